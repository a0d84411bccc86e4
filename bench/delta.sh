#!/usr/bin/env bash
# Delta updates inside large files, checked from outside against nginx on 127.0.0.1:
#
# 1. Version 1: two archives of MB megabytes each (default 200). Version 2: in each, a few scattered
#    changes and one 1 KiB insertion in the middle.
# 2. Publishing cost: both versions published three times into fresh stores with block signatures
#    (the default) and without (--delta-min 0); median wall times.
# 3. nginx serves the signed store, the unsigned one, and the signed one again on a second port with
#    `max_ranges 0` (a server that ignores Range and answers 200). Its access log records every
#    answer's status and body bytes.
# 4. Checks, each from a folder that holds version 1:
#    - update to version 2: bytes in 206 answers and in 200 answers of the objects (< 5% of the two
#      archives), result byte-exact, the "delta" log lines;
#    - kill -9 in the middle of the delta, then a second run: byte-exact, and every archive was at
#      all times either version 1 or version 2;
#    - the server that ignores Range: byte-exact;
#    - the unsigned store: byte-exact, objects fetched whole;
#    - the same update with --no-delta, timed, against the delta update.
#
# Usage: bench/delta.sh [--mb N] [--work DIR] [--port N] [--store-exe PATH]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

mb=200
work="${VELLMAR_DELTA_DIR:-/tmp/vellmar-delta}"
port=18180
store_exe=""
while (($#)); do
  case "$1" in
    --mb) mb="$2"; shift ;;
    --work) work="$2"; shift ;;
    --port) port="$2"; shift ;;
    --store-exe) store_exe="$2"; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
[[ -n "$store_exe" ]] || store_exe="$PWD/build/bin/vellmar-store"
[[ -x "$store_exe" ]] || { echo "vellmar-store not found; build it or pass --store-exe" >&2; exit 2; }
install_missing nginx:nginx python3:python3 curl:curl
nginx_exe="$(command -v nginx || echo /usr/sbin/nginx)"

rm -rf "$work"
mkdir -p "$work"/{v1,v2,nginx/tmp,out}
ms() { date +%s%3N; }

# --- content ---------------------------------------------------------------------------------------
python3 - "$work" "$mb" <<'PY'
import os, random, sys
work, mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(20)
for name in ("a.pak", "b.pak"):
    data = bytearray(rng.randbytes(mb << 20))
    open(f"{work}/v1/{name}", "wb").write(data)
    for _ in range(12):  # scattered changes of 4 KiB
        at = rng.randrange(len(data) - 4096)
        data[at:at + 4096] = rng.randbytes(4096)
    middle = len(data) // 2 + 777
    data[middle:middle] = rng.randbytes(1024)
    open(f"{work}/v2/{name}", "wb").write(data)
PY
printf 'v1\n' >"$work/v1/readme.txt"
printf 'v2\n' >"$work/v2/readme.txt"
total=$(($(stat -c %s "$work/v2/a.pak") + $(stat -c %s "$work/v2/b.pak")))

# --- publishing cost -------------------------------------------------------------------------------
publish_ms() {  # publish_ms DELTA_MIN: wall ms of publishing v1 then v2 into a fresh store
  rm -rf "$work/pub"
  sync
  local start end
  start=$(ms)
  "$store_exe" publish "$work/v1" "$work/pub" --version 1 --channel game --delta-min "$1" >/dev/null
  "$store_exe" publish "$work/v2" "$work/pub" --version 2 --channel game --delta-min "$1" >/dev/null
  end=$(ms)
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
with=() without=()
for _ in 1 2 3; do
  without+=("$(publish_ms 0)")
  with+=("$(publish_ms 8M)")
done
publish_without=$(printf '%s\n' "${without[@]}" | median)
publish_with=$(printf '%s\n' "${with[@]}" | median)

# --- stores and nginx ------------------------------------------------------------------------------
www="$work/www"
"$store_exe" publish "$work/v1" "$www/signed" --version 1 --channel game >/dev/null
"$store_exe" publish "$work/v1" "$www/plain" --version 1 --channel game --delta-min 0 >/dev/null
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log crit;
events { worker_connections 1024; }
http {
  log_format delta '\$status \$body_bytes_sent \$uri';
  access_log $work/nginx/access.log delta;
  sendfile on;
  keepalive_timeout 120s;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  default_type application/octet-stream;
  max_ranges 1;
  server { listen 127.0.0.1:$port; root $www; }
  server { listen 127.0.0.1:$((port + 1)); root $www; max_ranges 0; }
}
CONF
"$nginx_exe" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
trap 'kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fsS -o /dev/null "http://127.0.0.1:$port/signed/channels/game.json" 2>/dev/null && break
  sleep 0.1
done

sync_to() {  # sync_to URL DEST [OPTIONS...]: runs a sync, its output in $work/out/last.txt
  local url="$1" dest="$2"
  shift 2
  "$store_exe" sync "$url" "$dest" --channel game --rate 0 "$@" >"$work/out/last.txt" 2>&1
}
reset_log() { : >"$work/nginx/access.log"; }
# count STATUS: body bytes of the object answers with STATUS in the access log
count() { awk -v s="$1" '$1 == s && $3 ~ /\/objects\// && $3 !~ /\.blocks$/ { n += $2 } END { print n + 0 }' \
  "$work/nginx/access.log"; }
answers() { awk -v s="$1" '$1 == s && $3 ~ /\/objects\// { n++ } END { print n + 0 }' "$work/nginx/access.log"; }
exact() {  # exact DEST: 0 when DEST holds version 2 byte for byte
  cmp -s "$1/a.pak" "$work/v2/a.pak" && cmp -s "$1/b.pak" "$work/v2/b.pak" && cmp -s "$1/readme.txt" "$work/v2/readme.txt"
}
verdict() { if "$@"; then echo ok; else echo FAILED; fi; }

base="http://127.0.0.1:$port"
sync_to "$base/signed/" "$work/d1"
sync_to "$base/plain/" "$work/d1-plain"
"$store_exe" publish "$work/v2" "$www/signed" --version 2 --channel game >/dev/null
"$store_exe" publish "$work/v2" "$www/plain" --version 2 --channel game --delta-min 0 >/dev/null
cp -a "$work/d1" "$work/v1-installed"
sync  # nothing of the set-up is left to write back during the timed runs

# Update with deltas.
reset_log
start=$(ms)
sync_to "$base/signed/" "$work/d1"
delta_ms=$(($(ms) - start))
delta_partial=$(count 206)
delta_whole=$(count 200)
delta_requests=$(answers 206)
delta_lines=$(grep -c 'delta ' "$work/out/last.txt" || true)
delta_exact=$(verdict exact "$work/d1")
grep 'delta ' "$work/out/last.txt" | sed 's/^/    /' >"$work/out/delta-lines.txt" || true

# The same update without deltas.
rm -rf "$work/d2" && cp -a "$work/v1-installed" "$work/d2" && sync
start=$(ms)
sync_to "$base/signed/" "$work/d2" --no-delta
whole_ms=$(($(ms) - start))

# kill -9 in the middle of a delta, then a second run.
rm -rf "$work/d3" && cp -a "$work/v1-installed" "$work/d3" && sync
# Paced at 5 requests per second so that the delta takes a few seconds; killed once it writes.
"$store_exe" sync "$base/signed/" "$work/d3" --channel game --rate 5 >"$work/out/killed.txt" 2>&1 &
victim=$!
for _ in $(seq 1000); do
  compgen -G "$work/d3/*.zd-tmp-*" >/dev/null && break
  sleep 0.01
done
sleep 1
kill -9 "$victim" 2>/dev/null || true
wait "$victim" 2>/dev/null || true
killed_during=$(grep -c '^delta ' "$work/out/killed.txt" || true)
leftovers=$(find "$work/d3" -name '*.zd-tmp-*' -printf '%f (%s bytes) ' )
kill_states=ok
for f in a.pak b.pak; do
  cmp -s "$work/d3/$f" "$work/v1/$f" || cmp -s "$work/d3/$f" "$work/v2/$f" || kill_states=FAILED
done
reset_log
sync_to "$base/signed/" "$work/d3"
resume_exact=$(verdict exact "$work/d3")
resume_partial=$(count 206)
resume_whole=$(count 200)

# A server that ignores Range.
rm -rf "$work/d4" && cp -a "$work/v1-installed" "$work/d4"
reset_log
sync_to "http://127.0.0.1:$((port + 1))/signed/" "$work/d4"
ignore_exact=$(verdict exact "$work/d4")
ignore_whole=$(count 200)

# A store published without signatures.
reset_log
sync_to "$base/plain/" "$work/d1-plain"
plain_exact=$(verdict exact "$work/d1-plain")
plain_whole=$(count 200)
plain_partial=$(count 206)

pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f%%", 100 * a / b }'; }
cat <<REPORT
archives: 2 x $mb MiB; version 2 = 12 changes of 4 KiB + one 1 KiB insertion per archive ($total bytes)
publish v1+v2, median of 3: without signatures $publish_without ms, with $publish_with ms ($(pct $((publish_with - publish_without)) "$publish_without") more)
update with deltas:    $(pct "$delta_partial" "$total") of the archives fetched ($delta_partial bytes in $delta_requests 206 answers, $delta_whole in 200 answers), $delta_lines delta lines, $delta_ms ms, byte-exact: $delta_exact
$(cat "$work/out/delta-lines.txt")
update with --no-delta: $whole_ms ms
kill -9 during the delta ($killed_during of 2 deltas finished before): archives v1 or v2: $kill_states; left: ${leftovers:-nothing}
  next run: byte-exact: $resume_exact ($resume_partial bytes in 206 answers, $resume_whole in 200 answers)
server ignoring Range: byte-exact: $ignore_exact ($ignore_whole bytes in 200 answers)
store without signatures: byte-exact: $plain_exact ($plain_whole bytes in 200 answers, $plain_partial in 206)
REPORT
