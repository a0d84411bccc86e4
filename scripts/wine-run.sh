#!/usr/bin/env bash
# Runs a Windows program under Wine (64-bit) in the prefix named by WINEPREFIX, or by default in
# build-windows/wine-prefix of the working tree; the prefix is made on first use.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot -i >/dev/null 2>&1; /usr/lib/wine/wineserver64 -w || true; }
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
