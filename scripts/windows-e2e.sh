#!/usr/bin/env bash
# The Windows store tool end to end under Wine: publish a small folder (one file name outside ASCII),
# serve it on 127.0.0.1, sync it into a fresh folder, verify the copy and compare it byte for byte;
# the same for a file whose path is longer than Windows' classic limit, for a version that renames
# a file and a folder in letter case only, and in folders named outside ASCII; names Windows cannot
# hold are refused by publish and, in a store published elsewhere, by sync.
# Then a file held open by another program (without delete sharing) fails alone while the rest of the
# version lands, and the sync after its release completes.
# Then the same over HTTPS with a certificate from an authority that only the Windows certificate
# store of the Wine prefix knows: refused before the authority is installed there, accepted after
# (and with --ca-file), refused again once it is removed; refused, with the authority installed, for a
# certificate fit for client authentication only and for one that names another host, as Windows'
# Schannel refuses them.
#
#   scripts/windows-e2e.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
STORE_EXE="$BUILD/bin/vellmar-store.exe"
CERT_STORE_EXE="$BUILD/bin/vellmar_cert_store.exe"
FILE_HOLDER_EXE="$BUILD/bin/vellmar_file_holder.exe"
RUN="$ROOT/scripts/wine-run.sh"
export WINEPREFIX="${WINEPREFIX:-$BUILD/wine-prefix}"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vellmar-e2e.XXXXXX")"
SERVER_PID=""
HOLDER_PID=""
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
  if [ -n "$HOLDER_PID" ]; then
    touch "$WORK/held/release" 2>/dev/null || true
    wait "$HOLDER_PID" 2>/dev/null || true
  fi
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

# A file whose Windows path passes the classic limit of 260 characters, at the source and once synced;
# the platform layer refuses, as Windows does by default, a long path that reaches it without the
# extended-length form (Wine would take it).
export VELLMAR_STRICT_LONG_PATHS=1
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
unset VELLMAR_STRICT_LONG_PATHS
cmp "$LONG_SRC$DEEP/arquivo-longo.bin" "$LONG_DIR$DEEP/arquivo-longo.bin" || {
  echo "windows-e2e: the file at a long path differs after the sync" >&2
  exit 1
}
echo "windows-e2e: a file at a $(( $(win "$LONG_DIR$DEEP/arquivo-longo.bin" | wc -m) - 1 ))-character path published, synced and verified"

# A version that renames a file and a folder in letter case only (Readme.txt, Data/x.bin become
# README.txt, data/x.bin), synced over the first one: a folder that ignores case must keep both
# files, under the new names (the Unix side sees the names as they are on disk).
CASE_V1="$WORK/case-v1"
CASE_V2="$WORK/case-v2"
CASE_DIR="$WORK/case-installed"
mkdir -p "$CASE_V1/Data" "$CASE_V2/data"
printf 'leia-me\n' >"$CASE_V1/Readme.txt"
head -c 50000 /dev/urandom >"$CASE_V1/Data/x.bin"
cp "$CASE_V1/Readme.txt" "$CASE_V2/README.txt"
cp "$CASE_V1/Data/x.bin" "$CASE_V2/data/x.bin"
store publish "$(win "$CASE_V1")" "$(win "$WORK/www/case")" --version 1.0.0 --channel e2e >/dev/null
store sync "${URL}case/" "$(win "$CASE_DIR")" --channel e2e >"$WORK/case-sync-1.out"
store publish "$(win "$CASE_V2")" "$(win "$WORK/www/case")" --version 2.0.0 --channel e2e >/dev/null
store sync "${URL}case/" "$(win "$CASE_DIR")" --channel e2e >"$WORK/case-sync-2.out"
store verify "$(win "$CASE_DIR")" >"$WORK/case-verify.out" || {
  echo "windows-e2e: verify fails after a version renamed files in letter case only" >&2
  cat "$WORK/case-sync-2.out" "$WORK/case-verify.out" >&2
  exit 1
}
CASE_NAMES="$(cd "$CASE_DIR" && find . -name '.zd-*' -prune -o -print | sort | tr '\n' ' ')"
[ "$CASE_NAMES" = ". ./README.txt ./data ./data/x.bin " ] || {
  echo "windows-e2e: after a case-only rename the folder holds: $CASE_NAMES" >&2
  exit 1
}
diff -r "$CASE_V2" "$CASE_DIR" --exclude='.*' >/dev/null
echo "windows-e2e: a version that renamed a file and a folder in letter case only kept both, under the new names"
# A file held open without delete sharing (the game, an editor, a scanner) while a version changes it and
# nine others: that file fails alone (status 1, not the local-disk status 4), the nine land, and once it
# is released the next sync completes.
HELD_SRC="$WORK/held-source"
HELD_DIR="$WORK/held-installed"
mkdir -p "$HELD_SRC/data" "$WORK/held"
for i in $(seq 0 9); do printf 'one %s\n' "$i" >"$HELD_SRC/data/f$i.bin"; done
printf 'game one\n' >"$HELD_SRC/game.dat"
store publish "$(win "$HELD_SRC")" "$(win "$WORK/www/held")" --version 1.0.0 --channel e2e >/dev/null
store sync "${URL}held/" "$(win "$HELD_DIR")" --channel e2e >"$WORK/held-sync1.out"
for i in $(seq 1 9); do printf 'two %s\n' "$i" >"$HELD_SRC/data/f$i.bin"; done
printf 'game two\n' >"$HELD_SRC/game.dat"
store publish "$(win "$HELD_SRC")" "$(win "$WORK/www/held")" --version 2.0.0 --channel e2e >/dev/null
"$RUN" "$FILE_HOLDER_EXE" "$(win "$HELD_DIR/game.dat")" "$(win "$WORK/held/release")" >"$WORK/held/holder.out" &
HOLDER_PID=$!
for _ in $(seq 1 300); do
  grep -q '^held' "$WORK/held/holder.out" 2>/dev/null && break
  sleep 0.1
done
grep -q '^held' "$WORK/held/holder.out" || { echo "windows-e2e: the file holder did not start" >&2; exit 1; }
status=0
store sync "${URL}held/" "$(win "$HELD_DIR")" --channel e2e --retries 1 >"$WORK/held-sync2.out" 2>&1 || status=$?
touch "$WORK/held/release"
wait "$HOLDER_PID" || true
HOLDER_PID=""
[ "$status" -eq 1 ] || {
  echo "windows-e2e: a sync with one held file ended with status $status, not 1" >&2
  cat "$WORK/held-sync2.out" >&2
  exit 1
}
for i in $(seq 1 9); do
  cmp -s "$HELD_SRC/data/f$i.bin" "$HELD_DIR/data/f$i.bin" || {
    echo "windows-e2e: data/f$i.bin was not updated beside the held file" >&2
    exit 1
  }
done
grep -q 'game one' "$HELD_DIR/game.dat" || { echo "windows-e2e: the held file changed" >&2; exit 1; }
store sync "${URL}held/" "$(win "$HELD_DIR")" --channel e2e >"$WORK/held-sync3.out" 2>&1 || {
  echo "windows-e2e: the sync after the release failed" >&2
  cat "$WORK/held-sync3.out" >&2
  exit 1
}
store verify "$(win "$HELD_DIR")" >"$WORK/held-verify.out"
diff -r "$HELD_SRC" "$HELD_DIR" --exclude='.*' >/dev/null
echo "windows-e2e: a held file failed alone (status 1, nine others updated) and synced after its release"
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

# Folders named outside ASCII, as players' profile folders often are: every command, its option checks
# included, must read them as the command line gives them.
ODD="$WORK/José Ñandú/Überprüfung"
mkdir -p "$ODD"
cp -r "$WORK/www/store" "$ODD/loja"
"$RUN" "$STORE_EXE" serve "$(win "$ODD")" --host 127.0.0.1 --port 0 >"$WORK/odd.out" 2>"$WORK/odd.err" &
SERVER_PID=$!
for _ in $(seq 1 300); do
  grep -q '^http' "$WORK/odd.out" 2>/dev/null && break
  sleep 0.1
done
URL="$(head -n 1 "$WORK/odd.out" | tr -d '\r')"
[ -n "$URL" ] || { echo "windows-e2e: serve refused a folder named outside ASCII" >&2; cat "$WORK/odd.err" >&2; exit 1; }
store sync "${URL}loja/" "$(win "$ODD/instalado")" --channel e2e >"$WORK/odd-sync.out"
store verify "$(win "$ODD/instalado")" >"$WORK/odd-verify.out"
stop_server
diff -r "$SRC" "$ODD/instalado" --exclude='*.json' --exclude='.*' >/dev/null
echo "windows-e2e: serve, sync and verify in folders named outside ASCII passed"

# A root authority and server certificates it signed for 127.0.0.1, made here with OpenSSL's tool.
# RSA keys, as most stores have: with ECDSA keys, Wine's chain check once refused the chain as not
# signature-valid (1 run in 46; 26 runs with RSA keys passed).
TLS="$WORK/tls"
mkdir -p "$TLS"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$TLS/root.key" -out "$TLS/root.pem" \
  -days 2 -subj "/O=Vellmar checks/CN=Vellmar check root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

# server_certificate NAME SUBJECT EXTENSIONS: $TLS/NAME.pem and NAME.key, signed by the root.
server_certificate() {
  local name=$1 subject=$2 extensions=$3
  openssl req -newkey rsa:2048 -nodes -keyout "$TLS/$name.key" -out "$TLS/$name.csr" -subj "$subject" 2>/dev/null
  printf '%b' "$extensions" >"$TLS/$name.ext"
  openssl x509 -req -in "$TLS/$name.csr" -CA "$TLS/root.pem" -CAkey "$TLS/root.key" -CAcreateserial -days 2 \
    -extfile "$TLS/$name.ext" -out "$TLS/$name.pem" 2>/dev/null
}
server_certificate server "/O=Vellmar checks/CN=127.0.0.1" \
  'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n'
# Fit for client authentication only: Schannel refuses it for a server.
server_certificate client-only "/O=Vellmar checks/CN=127.0.0.1" \
  'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=clientAuth\nbasicConstraints=CA:FALSE\n'
# Names another host only.
server_certificate elsewhere "/O=Vellmar checks/CN=elsewhere.invalid" \
  'subjectAltName=DNS:elsewhere.invalid\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n'

serve_tls() { serve_store "$1" --tls-cert "$(win "$TLS/$1.pem")" --tls-key "$(win "$TLS/$1.key")"; }

# refused WHAT NAME BASE [ARGS...]: a sync from the store below BASE must fail on its certificate.
refused() {
  local what=$1 name=$2 base=$3
  shift 3
  if store sync "${base}store/" "$(win "$WORK/$name")" --channel e2e --retries 0 "$@" >"$WORK/$name.out" 2>&1; then
    echo "windows-e2e: $what was accepted" >&2
    exit 1
  fi
  grep -qi "certif" "$WORK/$name.out" || {
    echo "windows-e2e: the refusal of $what does not name the certificate" >&2
    cat "$WORK/$name.out" >&2
    exit 1
  }
}

# accepted WHAT NAME BASE [ARGS...]: a sync from the store below BASE must succeed and copy the source.
accepted() {
  local what=$1 name=$2 base=$3
  shift 3
  store sync "${base}store/" "$(win "$WORK/$name")" --channel e2e "$@" >"$WORK/$name.out" 2>&1 || {
    echo "windows-e2e: $what was refused" >&2
    cat "$WORK/$name.out" >&2
    exit 1
  }
  diff -r "$SRC" "$WORK/$name" --exclude='.*' >/dev/null
}

cert_store() { "$RUN" "$CERT_STORE_EXE" "$1" "$(win "$TLS/root.pem")"; }

# By address the name check is curl's (Wine's SSL policy knows DNS names only), by name Microsoft's
# SSL policy's.
serve_tls server
refused "a certificate from an unknown authority" tls-refused "$URL"
cert_store add
ROOT_INSTALLED=1
accepted "a server certificate with its authority in the Windows store" tls-installed "$URL"
accepted "a server certificate for localhost, by name" tls-by-name "${URL/127.0.0.1/localhost}"
accepted "a server certificate from the authority in --ca-file" tls-ca-file "$URL" --ca-file "$(win "$TLS/root.pem")"
stop_server

serve_tls client-only
refused "a certificate for client authentication only" tls-client-only "$URL"
refused "a certificate for client authentication only (--ca-file)" tls-client-only-ca-file "$URL" \
  --ca-file "$(win "$TLS/root.pem")"
stop_server

serve_tls elsewhere
refused "a certificate for another host" tls-elsewhere "${URL/127.0.0.1/localhost}"
stop_server

serve_tls server
cert_store remove
ROOT_INSTALLED=""
refused "a certificate whose authority was removed from the Windows store" tls-removed "$URL"
echo "windows-e2e: HTTPS trusts the Windows certificate store (refused without the root, synced with it" \
  "by address and by name, refused again after its removal; refused for client authentication only and" \
  "for another host)"
