#!/usr/bin/env bash
# Fails when an #include runs against the layering of the code (docs/architecture.md):
#   base <- platform <- net, config <- content <- texts, update, games, maintenance <- app
# Each folder of core/ names the folders it may include, and the core includes no Qt. The store tool,
# the tests of the core and the benchmarks include the core only; the gallery, the window's tests and
# the ui_* benchmarks may also include the window (ui/).
set -euo pipefail
cd "$(dirname "$0")/.."

core_folders="base platform net config content texts update games maintenance"
declare -A allowed=(
  [core/base]="base"
  [core/platform]="base platform"
  [core/net]="base platform net"
  [core/config]="base platform config"
  [core/content]="base platform net config content"
  [core/texts]="base platform net config texts"
  [core/update]="base platform net config content update"
  [core/games]="base platform net config content texts games"
  [core/maintenance]="base platform config maintenance"
  [app]="$core_folders ui"
  [tools/vellmar-store]="$core_folders serving"
  [tools/demo-game]="$core_folders"
  [tools/vellmar-gallery]="$core_folders ui"
  [tests/ui]="$core_folders ui support"
  [tests/app]="$core_folders ui support serving"
  [bench]="$core_folders"
  [bench/ui]="$core_folders ui"
)
for area in $core_folders; do allowed[tests/$area]="$core_folders support serving"; done
# Where Qt may not be included.
qt_free="core/ tools/vellmar-store/ bench/"

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

# The rules of a file: those of the longest listed folder that holds it.
rules_of() {
  local path="$1"
  rules=""
  local dir="${path%/*}"
  [[ "$path" == bench/ui_* ]] && dir="bench/ui"
  while [ -n "$dir" ]; do
    if [ -n "${allowed[$dir]+set}" ]; then
      rules="${allowed[$dir]}"
      return 0
    fi
    [[ "$dir" == */* ]] || return 1
    dir="${dir%/*}"
  done
  return 1
}

while IFS= read -r hit; do
  file="${hit%%:*}"
  line="${hit#*:}"
  rules_of "$file" || continue
  if [[ "$line" =~ \<Q ]]; then
    for prefix in $qt_free; do
      [[ "$file" == "$prefix"* && "$file" != bench/ui_* ]] && fail "$file: includes Qt, which only the window may use"
    done
    continue
  fi
  target="${line#*\"}"
  target="${target%%\"*}"
  if [[ "$target" != */* ]]; then
    # Without a folder: a file beside this one; the window, its tests and its gallery also reach the
    # program's root, its build and the tools' own headers.
    [ -e "${file%/*}/$target" ] || [[ "$file" =~ ^(app|tests/ui|tests/app|tools/vellmar-gallery)/ ]] ||
      fail "$file: includes \"$target\", which is not beside it"
    continue
  fi
  first="${target%%/*}"
  [[ " $rules " == *" $first "* ]] || fail "$file: includes \"$target\" (${first}/ is not below this layer)"
done < <(grep -rHE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<Q)' \
  core app tools tests bench)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) against the layering" >&2
  exit 1
fi
echo "check-layers: every include follows the layering"
