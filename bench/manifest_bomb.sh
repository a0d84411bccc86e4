#!/usr/bin/env bash
# Peak memory of `vellmar-store sync` when a store answers with hostile documents: a gzip bomb as the
# manifest (1.5 GiB of zeros, about 1.5 MB on the wire) and a pointer without end. Serves them from a
# small Python server on 127.0.0.1 and runs the sync under /usr/bin/time -v; prints the exit status,
# the first error line and the maximum resident set size of each run.
#
# Usage: bench/manifest_bomb.sh [--store-exe PATH] [--port N] [--work DIR]
set -euo pipefail

store_exe=build/bin/vellmar-store
port=18931
work=/tmp/vellmar-bomb
while [[ $# -gt 0 ]]; do
  case "$1" in
    --store-exe) store_exe=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
store_exe=$(realpath "$store_exe")
mkdir -p "$work"

python3 - "$work/bomb.gz" <<'PY'
import sys, zlib
out = open(sys.argv[1], 'wb')
c = zlib.compressobj(9, zlib.DEFLATED, 31)
zeros = b'\0' * (64 << 20)
for _ in range(24):
    out.write(c.compress(zeros))
out.write(c.flush())
PY

python3 - "$work/bomb.gz" "$port" <<'PY' &
import http.server, sys
bomb = open(sys.argv[1], 'rb').read()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def send(self, body, gzip=False):
        self.send_response(200)
        if gzip: self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path == '/store/channels/bomb.json': return self.send(b'{"version":"1.0"}')
        if self.path == '/store/manifests/bomb/1.0.json': return self.send(bomb, gzip=True)
        if self.path == '/store/channels/endless.json':
            self.send_response(200)
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            chunk = b' ' * 65536
            try:
                while True: self.wfile.write(b'%x\r\n%s\r\n' % (len(chunk), chunk))
            except OSError: return
        self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers()
    def handle(self):
        try: super().handle()
        except OSError: pass  # the client ends the transfer at its limit
    def log_message(self, *args): pass
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[2])), Handler).serve_forever()
PY
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 1

for channel in bomb endless; do
  rm -rf "$work/dest"
  status=0
  /usr/bin/time -v "$store_exe" sync "http://127.0.0.1:$port/store/" "$work/dest" --channel "$channel" --retries 0 \
    2>"$work/err.txt" >/dev/null || status=$?
  printf '%-8s exit %s, %s, peak %s KiB\n' "$channel" "$status" "$(head -1 "$work/err.txt")" \
    "$(grep 'Maximum resident' "$work/err.txt" | awk '{print $NF}')"
done
