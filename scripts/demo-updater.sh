#!/usr/bin/env bash
# The demo's stand-in for the update framework's updater ("UpdateNix" at the root of an install made by
# scripts/demo.sh). It understands the one command the launcher hands over:
#
#   apply [--silent] [--waitPid PID] --package FILE --root DIR [--packageDir DIR] -- [ARGS...]
#
# It waits for the launcher (PID) to end, replaces DIR/current with the package's "lib/app/" files and
# its description (as "sq.version"), and starts the package's main program again with ARGS, unless
# VELLMAR_DEMO_NO_RESTART is set (the demo then starts it itself). Every step goes to DIR/updater.log.
set -euo pipefail
[ "${1:-}" = "apply" ] || { echo "demo updater: only 'apply' is known" >&2; exit 2; }
shift
wait_pid="" package="" root=""
while [ $# -gt 0 ]; do
  case "$1" in
    --silent) shift ;;
    --waitPid) wait_pid=$2; shift 2 ;;
    --package) package=$2; shift 2 ;;
    --root) root=$2; shift 2 ;;
    --packageDir) shift 2 ;;
    --) shift; break ;;
    *) echo "demo updater: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$package" ] && [ -n "$root" ] || { echo "demo updater: --package and --root are needed" >&2; exit 2; }
log() { echo "$(date -u +%H:%M:%S) $*" >>"$root/updater.log"; }

log "apply $(basename "$package") (waiting for pid ${wait_pid:-none})"
if [ -n "$wait_pid" ]; then
  for _ in $(seq 1 600); do kill -0 "$wait_pid" 2>/dev/null || break; sleep 0.1; done
fi
next="$root/current.next"
rm -rf "$next" "$root/current.unpack"
mkdir -p "$root/current.unpack"
unzip -q "$package" -d "$root/current.unpack"
mv "$root/current.unpack/lib/app" "$next"
cp "$root/current.unpack/"*.nuspec "$next/sq.version"
rm -rf "$root/current.unpack"
main_exe="$(sed -n 's:.*<mainExe>\(.*\)</mainExe>.*:\1:p' "$next/sq.version")"
version="$(sed -n 's:.*<version>\(.*\)</version>.*:\1:p' "$next/sq.version")"
chmod +x "$next/$main_exe"
rm -rf "$root/current.old"
[ -d "$root/current" ] && mv "$root/current" "$root/current.old"
mv "$next" "$root/current"
rm -rf "$root/current.old"
log "applied $version"
if [ -z "${VELLMAR_DEMO_NO_RESTART:-}" ] && [ -n "$wait_pid" ]; then
  log "restarting $main_exe $*"
  cd "$root/current"
  exec "./$main_exe" "$@"
fi
