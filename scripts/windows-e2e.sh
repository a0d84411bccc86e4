#!/usr/bin/env bash
# The Windows store tool end to end under Wine: publish a small folder (one file name outside ASCII),
# serve it on 127.0.0.1, sync it into a fresh folder, verify the copy and compare it byte for byte;
# the same for a file whose path is longer than Windows' classic limit; names Windows cannot hold are
# refused by publish and, in a store published elsewhere, by sync.
# Then the same over HTTPS with a certificate from an authority that only the Windows certificate
# store of the Wine prefix knows: refused before the authority is installed there, accepted after.
#
#   scripts/windows-e2e.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
STORE_EXE="$BUILD/bin/vellmar-store.exe"
CERT_STORE_EXE="$BUILD/bin/vellmar_cert_store.exe"
RUN="$ROOT/scripts/wine-run.sh"
export WINEPREFIX="${WINEPREFIX:-$BUILD/wine-prefix}"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vellmar-e2e.XXXXXX")"
SERVER_PID=""
ROOT_INSTALLED=""
stop_server() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  SERVER_PID=""
}
# Best effort: the checks are over, and a failing clean-up must not turn them into a failure (under
# `set -e` the last command of an && list ends the script).
cleanup() {
  stop_server
  if [ -n "$ROOT_INSTALLED" ]; then
    "$RUN" "$CERT_STORE_EXE" remove "$(win "$WORK/tls/root.pem")" >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK" || true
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

# serve_store NAME [ARGS...]: starts the server, sets URL to its address.
serve_store() {
  local name=$1
  shift
  # Started directly (not through the store function, whose subshell would take the signal) so that
  # stop_server ends the server itself.
  "$RUN" "$STORE_EXE" serve "$(win "$WORK/www")" --host 127.0.0.1 --port 0 "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  SERVER_PID=$!
  for _ in $(seq 1 300); do
    grep -q '^http' "$WORK/$name.out" 2>/dev/null && break
    sleep 0.1
  done
  URL="$(head -n 1 "$WORK/$name.out" | tr -d '\r')"
  [ -n "$URL" ] || { echo "windows-e2e: the server did not start" >&2; cat "$WORK/$name.err" >&2; exit 1; }
}

serve_store serve
store sync "${URL}store/" "$(win "$WORK/installed")" --channel e2e >"$WORK/sync.out"
store verify "$(win "$WORK/installed")" >"$WORK/verify.out"

diff -r "$SRC" "$WORK/installed" --exclude='*.json' --exclude='.*' >/dev/null || {
  echo "windows-e2e: the synced folder differs from the source" >&2
  diff -r "$SRC" "$WORK/installed" >&2 || true
  exit 1
}
echo "windows-e2e: publish, serve, sync and verify under Wine passed ($(find "$SRC" -type f | wc -l) files)"

# A file whose Windows path passes the classic limit of 260 characters, at the source and once synced.
LONG_SRC="$WORK/long-source"
LONG_DIR="$WORK/long-installed"
DEEP=""
while [ "$(win "$LONG_DIR$DEEP/arquivo-longo.bin" | wc -m)" -le 300 ]; do
  DEEP="$DEEP/pasta-$(( ${#DEEP} / 40 ))-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
done
mkdir -p "$LONG_SRC$DEEP"
head -c 100000 /dev/urandom >"$LONG_SRC$DEEP/arquivo-longo.bin"
store publish "$(win "$LONG_SRC")" "$(win "$WORK/www/long")" --version 1.0.0 --channel e2e >/dev/null
store sync "${URL}long/" "$(win "$LONG_DIR")" --channel e2e >"$WORK/long-sync.out"
store verify "$(win "$LONG_DIR")" >"$WORK/long-verify.out"
cmp "$LONG_SRC$DEEP/arquivo-longo.bin" "$LONG_DIR$DEEP/arquivo-longo.bin" || {
  echo "windows-e2e: the file at a long path differs after the sync" >&2
  exit 1
}
echo "windows-e2e: a file at a $(( $(win "$LONG_DIR$DEEP/arquivo-longo.bin" | wc -m) - 1 ))-character path published, synced and verified"

# Names Windows cannot hold. Wine cannot create them either, so the folders are made from Linux (drive
# Z: is the Unix root): publish must refuse each with exit 2 and name it.
for culprit in aux.txt trail. "trail " Data/a.txt; do
  UNSAFE="$WORK/unsafe-source"
  rm -rf "$UNSAFE"
  mkdir -p "$UNSAFE/data"
  printf 'ok\n' >"$UNSAFE/data/A.txt"
  mkdir -p "$(dirname "$UNSAFE/$culprit")"
  printf 'x\n' >"$UNSAFE/$culprit"
  status=0
  store publish "$(win "$UNSAFE")" "$(win "$WORK/www/unsafe")" --version 1.0.0 --channel e2e >"$WORK/unsafe.out" 2>&1 ||
    status=$?
  if [ "$status" -ne 2 ] || ! grep -qF "cannot hold" "$WORK/unsafe.out" || ! grep -qF "$culprit" "$WORK/unsafe.out" ||
    [ -e "$WORK/www/unsafe" ]; then
    echo "windows-e2e: publish of \"$culprit\" exited $status (2 expected, the name given, nothing written)" >&2
    cat "$WORK/unsafe.out" >&2
    exit 1
  fi
done
# A store published elsewhere with --allow-windows-unsafe, written by hand: the Windows client refuses it
# before it touches the folder, with exit 2. (That it fetches the manifest once is checked by the sync
# tests: under Wine the server's request log did not always hold the manifest's line yet.)
OBJECT_SHA="$(printf 'x\n' | sha256sum | cut -d' ' -f1)"
mkdir -p "$WORK/www/unsafe/objects/${OBJECT_SHA:0:2}" "$WORK/www/unsafe/manifests/e2e" "$WORK/www/unsafe/channels"
printf 'x\n' >"$WORK/www/unsafe/objects/${OBJECT_SHA:0:2}/$OBJECT_SHA"
printf '{"version":"1.0.0","created":"e2e","files":{"aux.txt":{"size":2,"sha256":"%s"}}}\n' "$OBJECT_SHA" \
  >"$WORK/www/unsafe/manifests/e2e/1.0.0.json"
printf '{"version":"1.0.0","manifest":"manifests/e2e/1.0.0.json"}\n' >"$WORK/www/unsafe/channels/e2e.json"
status=0
store sync "${URL}unsafe/" "$(win "$WORK/unsafe-installed")" --channel e2e >"$WORK/unsafe-sync.out" 2>&1 || status=$?
if [ "$status" -ne 2 ] || ! grep -q "aux.txt" "$WORK/unsafe-sync.out" || [ -e "$WORK/unsafe-installed" ]; then
  echo "windows-e2e: the sync of a manifest naming aux.txt exited $status (2 expected, folder untouched)" >&2
  cat "$WORK/unsafe-sync.out" >&2
  exit 1
fi
echo "windows-e2e: aux.txt, trail., \"trail \" and a case twin refused by publish; a manifest naming aux.txt refused by sync"
stop_server

# A root authority and a server certificate it signed for 127.0.0.1, made here with OpenSSL's tool.
# RSA keys, as most stores have: with ECDSA keys, Wine's chain check once refused the chain as not
# signature-valid (1 run in 46; 26 runs with RSA keys passed).
TLS="$WORK/tls"
mkdir -p "$TLS"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$TLS/root.key" -out "$TLS/root.pem" \
  -days 2 -subj "/O=Vellmar checks/CN=Vellmar check root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$TLS/server.key" -out "$TLS/server.csr" \
  -subj "/O=Vellmar checks/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' >"$TLS/ext"
openssl x509 -req -in "$TLS/server.csr" -CA "$TLS/root.pem" -CAkey "$TLS/root.key" -CAcreateserial -days 2 \
  -extfile "$TLS/ext" -out "$TLS/server.pem" 2>/dev/null

serve_store tls --tls-cert "$(win "$TLS/server.pem")" --tls-key "$(win "$TLS/server.key")"
if store sync "${URL}store/" "$(win "$WORK/tls-refused")" --channel e2e --retries 0 >"$WORK/refused.out" 2>&1; then
  echo "windows-e2e: a certificate from an unknown authority was accepted" >&2
  exit 1
fi
grep -qi "certif" "$WORK/refused.out" || {
  echo "windows-e2e: the refusal does not name the certificate" >&2
  cat "$WORK/refused.out" >&2
  exit 1
}
"$RUN" "$CERT_STORE_EXE" add "$(win "$TLS/root.pem")"
ROOT_INSTALLED=1
store sync "${URL}store/" "$(win "$WORK/tls-installed")" --channel e2e >"$WORK/tls-sync.out" 2>&1 || {
  echo "windows-e2e: the sync over HTTPS failed with the authority in the Windows store" >&2
  cat "$WORK/tls-sync.out" >&2
  exit 1
}
diff -r "$SRC" "$WORK/tls-installed" --exclude='.*' >/dev/null
echo "windows-e2e: HTTPS trusts the Windows certificate store (refused without the root, synced with it)"
