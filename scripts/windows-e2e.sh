#!/usr/bin/env bash
# The Windows store tool end to end under Wine: publish a small folder (one file name outside ASCII),
# serve it on 127.0.0.1, sync it into a fresh folder, verify the copy and compare it byte for byte.
#
#   scripts/windows-e2e.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
STORE_EXE="$BUILD/bin/vellmar-store.exe"
RUN="$ROOT/scripts/wine-run.sh"
export WINEPREFIX="${WINEPREFIX:-$BUILD/wine-prefix}"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vellmar-e2e.XXXXXX")"
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Wine maps the Unix root to drive Z:.
win() { echo "Z:${1//\//\\}"; }

store() { "$RUN" "$STORE_EXE" "$@"; }

SRC="$WORK/source"
mkdir -p "$SRC/mapas/região" "$SRC/data"
printf 'Vellmar: à beira-mar\n' >"$SRC/mapas/região/ilha_ñandú.txt"
head -c 300000 /dev/urandom >"$SRC/data/chunk.bin"
printf '[Main]\nServer=demo\n' >"$SRC/main.ini"

store publish "$(win "$SRC")" "$(win "$WORK/www/store")" --version 1.0.0 --channel e2e >/dev/null

store serve "$(win "$WORK/www")" --host 127.0.0.1 --port 0 >"$WORK/serve.out" 2>"$WORK/serve.err" &
SERVER_PID=$!
for _ in $(seq 1 300); do
  grep -q '^http://' "$WORK/serve.out" 2>/dev/null && break
  sleep 0.1
done
URL="$(head -n 1 "$WORK/serve.out" | tr -d '\r')"
[ -n "$URL" ] || { echo "windows-e2e: the server did not start" >&2; cat "$WORK/serve.err" >&2; exit 1; }

store sync "${URL}store/" "$(win "$WORK/installed")" --channel e2e >"$WORK/sync.out"
store verify "$(win "$WORK/installed")" >"$WORK/verify.out"

diff -r "$SRC" "$WORK/installed" --exclude='*.json' --exclude='.*' >/dev/null || {
  echo "windows-e2e: the synced folder differs from the source" >&2
  diff -r "$SRC" "$WORK/installed" >&2 || true
  exit 1
}
echo "windows-e2e: publish, serve, sync and verify under Wine passed ($(find "$SRC" -type f | wc -l) files)"
