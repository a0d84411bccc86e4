#!/usr/bin/env bash
# Developer entry point: ./dev.sh deps | build | test | run
set -euo pipefail
cd "$(dirname "$0")"

# Every package the build, the tests and the demo need on Debian 12.
PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev libfmt-dev libcli11-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libzip-dev libcpp-httplib-dev libsodium-dev
  qt6-base-dev
  xvfb xauth fonts-thai-tlwg
)

deps() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
  [ -f build/CMakeCache.txt ] || cmake --preset default
  cmake --build --preset default
}

run_tests() {
  ctest --preset default
}

case "${1:-}" in
  deps) deps ;;
  build) deps; build ;;
  test) deps; build; run_tests ;;
  run) deps; build; shift; exec scripts/demo.sh "$@" ;;
  *)
    echo "usage: $0 deps|build|test|run" >&2
    exit 2
    ;;
esac
