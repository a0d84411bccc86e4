#!/usr/bin/env bash
# Runs a Windows program under Wine (64-bit) in the prefix named by WINEPREFIX, or by default in
# build-windows/wine-prefix of the working tree; the prefix is made on first use.
# The prefix says it is Windows 10 (Wine's own default is Windows 7): what players run, and what
# decides the paths that the libraries take (curl's Schannel credentials among them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build-windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=/usr/lib/wine/wine64
# Marks a prefix set to Windows 10, so that a prefix made before is set once too.
version_mark="$WINEPREFIX/.vellmar-win10"
if [ ! -f "$version_mark" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot -i </dev/null >/dev/null 2>&1; /usr/lib/wine/wineserver64 -w || true; }
    if [ ! -f "$version_mark" ]; then
      "$wine" winecfg /v win10 </dev/null >/dev/null 2>&1
      /usr/lib/wine/wineserver64 -w || true
      touch "$version_mark"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# The first program of a Wine session starts the server and its background services, which inherit
# that program's standard output and keep it open for as long as they run: a caller reading the output
# (CTest, a pipe) would wait for them rather than for the program. So a new session is opened here,
# detached, and the server lingers a little between programs.
if /usr/lib/wine/wineserver64 -p30 </dev/null >/dev/null 2>&1; then
  "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
