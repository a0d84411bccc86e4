#!/usr/bin/env bash
# Developer entry point: ./dev.sh deps | build | test | run | test-windows
set -euo pipefail
cd "$(dirname "$0")"

# Every package the build, the tests and the demo need on Debian 12.
PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev libfmt-dev libcli11-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libzip-dev libcpp-httplib-dev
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

# ---- Windows cross build: mingw-w64 from Debian, libraries from Debian's sources, tests under Wine ----

WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine wine64 dpkg-dev patch openssl
)

# Source packages come from the same mirrors as the binary ones.
windows_source_lists() {
  grep -rqs "^Types: deb-src\|^deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/ && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Adding Debian's source lists"
  $sudo tee /etc/apt/sources.list.d/vellmar-deb-src.sources >/dev/null <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
  $sudo apt-get update -q
}

windows_packages() {
  local missing=()
  for package in "${WINDOWS_PACKAGES[@]}"; do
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

windows_deps() {
  windows_packages
  windows_source_lists
  VELLMAR_WIN_PREFIX="$(scripts/windows-deps.sh | tail -n 1)"
  export VELLMAR_WIN_PREFIX
}

windows_build() {
  windows_deps
  local started=$SECONDS
  [ -f build-windows/CMakeCache.txt ] || cmake --preset windows-cross
  cmake --build --preset windows-cross
  echo "test-windows: build took $((SECONDS - started)) s"
}

# The core tests under Wine, then the store tool end to end (publish, serve, sync, verify).
# One Wine session (server and services) stays up for the whole run, so no test pays for or races with
# the start of a new one.
test_windows() {
  windows_build
  local started=$SECONDS
  export WINEPREFIX="$PWD/build-windows/wine-prefix"
  scripts/wine-run.sh cmd.exe /c exit
  /usr/lib/wine/wineserver64 -p </dev/null >/dev/null 2>&1 || true
  trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
  # A rare hang under Wine (about one test in a few runs, never the same one, each passes alone) is not
  # explained yet: a test that hangs is given a second try instead of failing the run.
  ctest --preset windows-cross --timeout 90 --repeat after-timeout:2
  scripts/windows-e2e.sh build-windows
  echo "test-windows: tests took $((SECONDS - started)) s"
}

# ---- end of the Windows cross build ----

run_tests() {
  ctest --preset default
}

case "${1:-}" in
  deps) deps ;;
  build) deps; build ;;
  test) deps; build; run_tests ;;
  run) deps; build; shift; exec scripts/demo.sh "$@" ;;
  test-windows) test_windows ;;
  *)
    echo "usage: $0 deps|build|test|run|test-windows" >&2
    exit 2
    ;;
esac
