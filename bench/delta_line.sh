#!/usr/bin/env bash
# A delta update against a whole-file download on the delay line of bench/delay_line.sh (default
# 40 ms round trip, 200 Mbit/s), nginx serving in the server's namespace. Needs root.
#
# Content (made once in DIR/content, reused): a 1 GiB archive (version 1) and its next version, in
# which 1% of its 64 KiB blocks are changed (64 bytes at a random place in each of 164 distinct
# blocks) and 1 KiB is inserted in the middle. Both versions are published into one store (block
# signatures by default); the client holds version 1 (adopted by hashing, nothing fetched). Each
# round restores that version-1 folder and times, one after the other:
#   delta   vellmar-store sync to version 2 (the launcher's defaults: 32 in flight, 150 requests/s)
#   whole   the same with --no-delta: the archive downloaded whole
# Each result is compared with version 2 byte for byte (outside the timing); nginx's access log
# gives the answers and body bytes of each run. Prints every run, the medians and the ratio.
#
# Usage: bench/delta_line.sh [--rounds N] [--work DIR] [--port N] [--store-exe PATH] [--delay-ms MS]
#                            [--rate-mbit N] [--wait-line S]
#   --rounds N     rounds (default 3)
#   --work DIR     work folder (default /tmp/vellmar-delta-line)
#   --wait-line S  wait up to S seconds (default 900) while another benchmark holds the delay line
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/common.sh
source "$here/common.sh"
repo="$(cd "$here/.." && pwd)"

rounds=3
work=/tmp/vellmar-delta-line
port=18090
store_exe=""
delay=20
rate=200
wait_line=900
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift ;;
    --work) work="$2"; shift ;;
    --port) port="$2"; shift ;;
    --store-exe) store_exe="$2"; shift ;;
    --delay-ms) delay="$2"; shift ;;
    --rate-mbit) rate="$2"; shift ;;
    --wait-line) wait_line="$2"; shift ;;
    -h | --help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
[[ -n "$store_exe" ]] || store_exe="$repo/build/bin/vellmar-store"
[[ -x "$store_exe" ]] || { echo "vellmar-store not found; build it or pass --store-exe" >&2; exit 2; }
install_missing nginx:nginx python3:python3 curl:curl cmp:diffutils
nginx_exe="$(command -v nginx || echo /usr/sbin/nginx)"

content="$work/content"
www="$work/www"
dest="$work/dest"
installed="$work/installed-v1"
results="$work/results"
mkdir -p "$results"

# --- content and store -----------------------------------------------------------------------------
if [[ ! -f "$content/done" ]]; then
  rm -rf "$content" "$www" "$installed"
  mkdir -p "$content"/{v1,v2}
  python3 - "$content" <<'PY'
import random, sys
content = sys.argv[1]
rng = random.Random(1024)
size, block = 1 << 30, 64 << 10
data = bytearray(b"".join(rng.randbytes(1 << 20) for _ in range(size >> 20)))
open(f"{content}/v1/archive.pak", "wb").write(data)
for index in rng.sample(range(size // block), size // block // 100):
    at = index * block + rng.randrange(block - 64)
    data[at:at + 64] = rng.randbytes(64)
middle = size // 2 + 12345
data[middle:middle] = rng.randbytes(1024)
open(f"{content}/v2/archive.pak", "wb").write(data)
PY
  printf 'v1\n' >"$content/v1/readme.txt"
  printf 'v2\n' >"$content/v2/readme.txt"
  touch "$content/done"
fi
if [[ ! -f "$www/store/manifests/game/2.json" ]]; then
  rm -rf "$www"
  "$store_exe" publish "$content/v1" "$www/store" --version 1 --channel game >/dev/null
fi
archive_bytes=$(stat -c %s "$content/v2/archive.pak")

# --- the line and the server -----------------------------------------------------------------------
for ((waited = 0; waited < wait_line; waited += 10)); do
  ip netns list | grep -q '^vl-' || break
  ((waited == 0)) && echo "the delay line is in use; waiting up to $wait_line s"
  sleep 10
done
ip netns list | grep -q '^vl-' && { echo "the delay line is still in use" >&2; exit 1; }
nginx_dir="$work/nginx"
nginx_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
  "$here/delay_line.sh" down
}
trap cleanup EXIT
trap 'exit 1' INT TERM
"$here/delay_line.sh" up --delay-ms "$delay" --rate-mbit "$rate"
write_nginx_conf "$nginx_dir" "10.77.0.2:$port" "$www" "access_log $nginx_dir/access.log;"
ip netns exec vl-server "$nginx_exe" -p "$nginx_dir" -c "$nginx_dir/nginx.conf" &
nginx_pid=$!
url="http://store.vl:$port/store/"
for _ in $(seq 50); do
  ip netns exec vl-client curl -fsS -o /dev/null "${url}channels/game.json" 2>/dev/null && break
  sleep 0.2
done
ip netns exec vl-client curl -fsS -o /dev/null "${url}channels/game.json" ||
  { echo "nginx did not answer over the line" >&2; exit 1; }

# The client's version 1: the files in place, adopted by a sync that hashes them and fetches nothing.
if [[ ! -f "$installed/.zd-installed.json" ]]; then
  rm -rf "$installed"
  cp -a "$content/v1" "$installed"
  ip netns exec vl-client "$store_exe" sync "$url" "$installed" --channel game -q
fi
[[ -f "$www/store/manifests/game/2.json" ]] ||
  "$store_exe" publish "$content/v2" "$www/store" --version 2 --channel game >/dev/null
find "$www" -type f -print0 | xargs -0 cat >/dev/null

# run NAME ROUND [OPTIONS...]: restores version 1, times its sync to version 2, checks the result.
run() {
  local name="$1" round="$2"
  shift 2
  rm -rf "$dest"
  cp -a "$installed" "$dest"
  sync
  : >"$nginx_dir/access.log"
  local log="$results/$name.$round.log" start end status=0
  start=$(date +%s%N)
  ip netns exec vl-client "$store_exe" sync "$url" "$dest" --channel game "$@" >"$log" 2>&1 || status=$?
  end=$(date +%s%N)
  if ((status)); then
    echo "$name (round $round) failed with $status; see $log" >&2
    tail -5 "$log" >&2
    exit 1
  fi
  local exact=byte-exact
  cmp -s "$dest/archive.pak" "$content/v2/archive.pak" && cmp -s "$dest/readme.txt" "$content/v2/readme.txt" ||
    exact=DIFFERENT
  # combined log format: $7 path, $9 status, $10 body bytes
  local counts
  counts=$(awk '$7 ~ /\/objects\// { n[$9]++; b[$9] += $10 }
    END { printf "200: %d answers %d bytes; 206: %d answers %d bytes", n[200], b[200], n[206], b[206] }' \
    "$nginx_dir/access.log")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$round" $(((end - start) / 1000000)) "$exact" "$counts" \
    "$(grep -o 'delta .*' "$log" | head -1)" | tee -a "$results/runs.tsv"
}

: >"$results/runs.tsv"
echo "line: $(cat "${VELLMAR_DELAY_LINE_DIR:-/run/vellmar-delay-line}/settings"); archive $archive_bytes bytes; $rounds rounds"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
for ((round = 1; round <= rounds; ++round)); do
  run delta "$round"
  run whole "$round" --no-delta
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
delta_ms=$(awk '$1 == "delta" { print $3 }' "$results/runs.tsv" | median)
whole_ms=$(awk '$1 == "whole" { print $3 }' "$results/runs.tsv" | median)
echo "median: delta $delta_ms ms, whole $whole_ms ms"
awk -v d="$delta_ms" -v w="$whole_ms" 'BEGIN { printf "delta / whole: %.1f%% (goal: at most 10%%)\n", 100 * d / w }'
