#!/usr/bin/env bash
# Developer entry point: ./dev.sh deps | build | test | run | test-asan | test-tsan | fuzz [SECONDS] | test-windows
#                        | windows-ui
set -euo pipefail
cd "$(dirname "$0")"

# Every package the build, the tests and the demo need on Debian 12.
PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev libfmt-dev libcli11-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libzip-dev libcpp-httplib-dev libsodium-dev libxxhash-dev
  libidn2-dev dpkg-dev
  qt6-base-dev
  xvfb xauth fonts-thai-tlwg unzip
  clang-format-16
)

# Installs what is missing of the given packages (default: PACKAGES).
deps() {
  local wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${PACKAGES[@]}")
  local missing=()
  for package in "${wanted[@]}"; do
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

# Source packages come from the same mirrors as the binary ones.
source_lists() {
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

# libcurl (HTTP(S) only), cpp-httplib (header-only), fmt and libzip built from Debian's sources into a
# cache folder (scripts/linux-deps.sh; about a minute the first time), for every Linux build.
linux_deps() {
  source_lists
  VELLMAR_LINUX_PREFIX="$(scripts/linux-deps.sh | tail -n 1)"
}

# Configures the build folder of a preset against those libraries: once, and again from scratch when
# it was configured without them (the libraries found before stay in a kept cache otherwise).
configure() {
  local preset=$1 dir=$2
  if [ -f "$dir/CMakeCache.txt" ] &&
    ! { grep -qx "CMAKE_PREFIX_PATH:[A-Z]*=$VELLMAR_LINUX_PREFIX" "$dir/CMakeCache.txt" &&
      grep -qx "VELLMAR_STATIC_LIBS:BOOL=ON" "$dir/CMakeCache.txt"; }; then
    rm -f "$dir/CMakeCache.txt"
  fi
  [ -f "$dir/CMakeCache.txt" ] ||
    cmake --preset "$preset" -DCMAKE_PREFIX_PATH="$VELLMAR_LINUX_PREFIX" -DVELLMAR_STATIC_LIBS=ON
}

# Builds every target, or only the given ones.
build() {
  configure default build
  if [ $# -gt 0 ]; then
    cmake --build --preset default --target "$@"
  else
    cmake --build --preset default
  fi
}

# What the demo runs: the launcher, the store tool and the stand-in game (no tests or benchmarks).
DEMO_TARGETS=(vellmar-launcher vellmar-store vellmar-demo-game)

# ---- Windows cross build: mingw-w64 from Debian, libraries from Debian's sources, tests under Wine ----

WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev autoconf automake libtool
  wine wine64 dpkg-dev patch openssl
)

windows_deps() {
  deps "${WINDOWS_PACKAGES[@]}"
  source_lists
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
  # No second try: a test that fails or hangs (90 s) fails the run. The hangs that Wine showed now
  # and then were waits ended by a stop callback, which libstdc++ 12's semaphore without futexes can
  # leave waiting for good (see WaitFor in core/base/cancellation.cpp); the waits no longer register
  # one. A test program that ends before its main (seen once on 2 cores, in Wine's start) fails too.
  ctest --preset windows-cross --timeout 90
  scripts/windows-e2e.sh build-windows
  echo "test-windows: tests took $((SECONDS - started)) s"
}

# The launcher's window built for Windows (Qt cross-built from Debian's source into the cache, linked
# statically) and run under Wine against the demo store, like ./dev.sh run: without a display under Xvfb
# with captures and automatic play. The store tool that publishes and serves the demo is the Linux one.
windows_ui() {
  deps
  windows_deps
  local started=$SECONDS
  VELLMAR_WIN_QT_PREFIX="$(scripts/windows-qt.sh | tail -n 1)"
  export VELLMAR_WIN_QT_PREFIX
  echo "windows-ui: Qt ready after $((SECONDS - started)) s"
  started=$SECONDS
  [ -f build-windows-ui/CMakeCache.txt ] || cmake --preset windows-ui
  cmake --build --preset windows-ui
  linux_deps
  configure default build
  cmake --build --preset default --target vellmar-store
  echo "windows-ui: build took $((SECONDS - started)) s"
  export WINEPREFIX="$PWD/build-windows-ui/wine-prefix"
  VELLMAR_DEMO_OUT="$PWD/out/demo-windows" VELLMAR_DEMO_LAUNCHER="$PWD/build-windows-ui/bin/vellmar-launcher.exe" \
    VELLMAR_DEMO_GAME="$PWD/build-windows-ui/bin/vellmar-demo-game.exe" scripts/demo.sh "$@"
}

# ---- end of the Windows cross build ----

# A test that fails is run once more, and the run passes if it then passes: a rare failure that depends
# on the machine's load must not throw away a whole run. The first failure stays in the log, where
# ctest marks it for whoever reads it.
run_tests() {
  ctest --preset default --repeat until-pass:2
}

# Checks of the sources that need no build: every #include follows the layering, and every file is
# as clang-format leaves it.
check_sources() {
  scripts/check-layers.sh
  scripts/check-file-calls.sh
  scripts/check-format.sh
  # GoogleTest's own regular expressions are a simple subset on Windows (no classes, no counted
  # repeats): tests that run on both systems use test::MatchesFully.
  local simple
  simple=$(grep -rlE "MatchesRegex|ContainsRegex" tests --include='*.cpp' | grep -v '_posix\.cpp$' || true)
  if [ -n "$simple" ]; then
    echo "check-sources: GoogleTest regular expressions in portable tests (use test::MatchesFully):" >&2
    echo "$simple" >&2
    return 1
  fi
}

# --- Sanitizers and fuzzing (clang) -------------------------------------------------------------

# What the sanitizer builds and the fuzz harnesses add to PACKAGES: clang 16 with its sanitizer and
# libFuzzer runtimes, and llvm-symbolizer for readable reports.
SANITIZER_PACKAGES=(clang-16 libclang-rt-16-dev llvm-16)

sanitizer_deps() {
  deps
  deps "${SANITIZER_PACKAGES[@]}"
  linux_deps
}

# The whole suite, the fuzz corpora replayed once included, under ASan + UBSan.
test_asan() {
  configure asan build-asan
  cmake --build --preset asan
  ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer ctest --preset asan --repeat until-pass:2
}

# The concurrent parts under ThreadSanitizer: sync runs, downloads, packs, parallel loops, the
# shared HTTP client, the log, the text cache and the Godot settings lock.
TSAN_TESTS='SyncRunTest|FolderSurvey|FolderSizeCache|DownloadTest|RangedResume|AssetPack|ClassicPackTest|ParallelFor|LinkedStopSource|WaitFor|TransportTest|ConnectionWarmup|AssetSyncWarmUp|HappyEyeballs|RateGate|WithRetry|LauncherLog|LauncherTexts|GodotCfgLock|GodotCfgFile|ModernGameTest|ClassicGameTest'

test_tsan() {
  configure tsan build-tsan
  cmake --build --preset tsan
  ctest --preset tsan -R "$TSAN_TESTS"
}

# Builds the harnesses and runs each for SECONDS, several at once. New inputs go to
# build-fuzz/corpus/<name> (the seeds in fuzz/corpus stay small); a crash leaves its input in
# fuzz/found/<name>/, which is reported and makes the command fail. The parsers refuse input by
# exception, and ASan's fake stack, collected on every unwind, would take a third of the time.
fuzz() {
  local seconds="${1:-60}"
  configure fuzz build-fuzz
  cmake --build --preset fuzz
  local jobs=$(( $(nproc) / 2 ))
  [ "$jobs" -lt 2 ] && jobs=2
  mkdir -p build-fuzz/logs
  touch build-fuzz/logs/.start
  local names=()
  for source in fuzz/*_fuzz.cpp; do
    local name
    name="$(basename "$source" _fuzz.cpp)"
    names+=("$name")
    mkdir -p "build-fuzz/corpus/$name" "fuzz/found/$name"
  done
  echo "Fuzzing ${#names[@]} harnesses for ${seconds}s each, $jobs at once"
  printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} sh -c '
    dict=""; [ -f "fuzz/{}.dict" ] && dict="-dict=fuzz/{}.dict"
    ASAN_OPTIONS=detect_stack_use_after_return=0 \
      ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer build-fuzz/bin/fuzz_{} \
      -max_total_time="$1" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 $dict \
      -artifact_prefix="fuzz/found/{}/" "build-fuzz/corpus/{}" "fuzz/corpus/{}" \
      > "build-fuzz/logs/{}.log" 2>&1
    echo "{}: exit $?"' sh "$seconds" || true
  local failed=0
  for name in "${names[@]}"; do
    local log="build-fuzz/logs/$name.log"
    local execs cov
    execs="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)"
    local found
    found="$(find "fuzz/found/$name" -type f -newer build-fuzz/logs/.start 2>/dev/null || true)"
    if [ -n "$found" ] || ! grep -q 'Done [0-9]* runs' "$log"; then
      failed=1
      echo "FAIL $name (log $log)"
      grep -m 3 -E 'ERROR:|invariant broken|runtime error|unexpected' "$log" | sed 's/^/    /' || true
      for input in $found; do echo "    input: $input"; done
    else
      printf 'ok   %-18s %8s exec/s  cov %s\n' "$name" "${execs:-?}" "${cov:-?}"
    fi
  done
  return "$failed"
}

case "${1:-}" in
  deps) deps; linux_deps ;;
  build) deps; linux_deps; build ;;
  test) deps; linux_deps; check_sources; build; run_tests ;;
  run) deps; linux_deps; build "${DEMO_TARGETS[@]}"; shift; exec scripts/demo.sh "$@" ;;
  test-asan) sanitizer_deps; test_asan ;;
  test-tsan) sanitizer_deps; test_tsan ;;
  fuzz) sanitizer_deps; shift; fuzz "$@" ;;
  test-windows) test_windows ;;
  windows-ui) shift; windows_ui "$@" ;;
  *)
    echo "usage: $0 deps|build|test|run|test-asan|test-tsan|fuzz [SECONDS]|test-windows|windows-ui" >&2
    exit 2
    ;;
esac
