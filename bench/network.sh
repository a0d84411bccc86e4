#!/usr/bin/env bash
# `vellmar-store sync` against rclone and aria2c over a real-network line: the user-space delay line
# of bench/delay_line.sh (default 40 ms round trip, 200 Mbit/s) between a client and a server network
# namespace, nginx serving in the server's. Needs root. Times, in each round:
#   sync, rclone, aria2c   a fresh copy of the net set (5,000 files of 1-100 KiB) and of the big set
#                          (2 files of 500 MiB), 32 transfers each
#   pack                   the net set file by file and with --pack, at the launcher's default pacing
#                          (--rate 150) and unpaced
#   racing                 a fresh sync of the net set through a host name whose first address is dead
#                          (racing.vl), against the same through the live address only (store.vl)
# and prints each run's goodput as a share of the line rate. The namespaces, the delay line and nginx
# are removed however the script ends.
#
# Usage: bench/network.sh [--rounds N] [--work DIR] [--port N] [--store-exe PATH] [--no-big]
#                         [--delay-ms MS] [--rate-mbit N] [--compare PATH] [--peers-only]
#                         [--concurrency N] [--no-aria2c]
#   --rounds N      rounds (default 1); the table shows the median and every run
#   --work DIR      work folder prefix (default /tmp/vellmar-net; the sets live in DIR-net and DIR-big)
#   --no-big        leave the big set out (it takes about 45 s per tool at 200 Mbit/s)
#   --compare PATH  also times a second vellmar-store (the build before a change) in every round
#   --peers-only    only the sync and its peers: no racing and no pack runs
#   --concurrency N transfers of every tool (default 32)
# The line's namespaces are VELLMAR_DELAY_LINE_NS-client/-server (default vl), see delay_line.sh.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/common.sh
source "$here/common.sh"
repo="$(cd "$here/.." && pwd)"

rounds=1
work=/tmp/vellmar-net
port=18070
store_exe=""
big=1
delay=20
rate=200
compare=""
peers_only=0
concurrency=32
aria2c=1
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift ;;
    --work) work="$2"; shift ;;
    --port) port="$2"; shift ;;
    --store-exe) store_exe="$2"; shift ;;
    --no-big) big=0 ;;
    --delay-ms) delay="$2"; shift ;;
    --rate-mbit) rate="$2"; shift ;;
    --compare) compare="$2"; shift ;;
    --peers-only) peers_only=1 ;;
    --concurrency) concurrency="$2"; shift ;;
    --no-aria2c) aria2c=0 ;;
    -h | --help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
if [[ -z "$store_exe" ]]; then
  for candidate in "$repo/build-h5/bin/vellmar-store" "$repo/build/bin/vellmar-store"; do
    [[ -x "$candidate" ]] && { store_exe="$candidate"; break; }
  done
fi
[[ -x "$store_exe" ]] || { echo "vellmar-store not found; build it or pass --store-exe" >&2; exit 2; }
client_ns="${VELLMAR_DELAY_LINE_NS:-vl}-client"
server_ns="${VELLMAR_DELAY_LINE_NS:-vl}-server"
install_missing nginx:nginx aria2c:aria2 rclone:rclone /usr/bin/time:time python3:python3
nginx_exe="$(command -v nginx || echo /usr/sbin/nginx)"

sets=(net)
((big)) && sets+=(big)
www="$work/www"
dest="$work/dest"
results="$work/results"
mkdir -p "$www" "$results"
: >"$results/runs.tsv"
declare -A bytes
for set in "${sets[@]}"; do
  src="$work-$set/src"
  make_reference_set "$src" "$set"
  if [[ ! -f "$www/$set/store/channels/bench.json" ]]; then
    rm -rf "${www:?}/$set"
    "$store_exe" publish "$src" "$www/$set/store" --version 1.0 --channel bench >/dev/null
    "$store_exe" publish "$src" "$www/$set/flat" --version 1.0 --flat >/dev/null
    [[ "$set" == net ]] && "$store_exe" pack "$src" "$www/$set/install" --version 1.0 >/dev/null
  fi
  bytes[$set]=$(du -sb --apparent-size "$src" | cut -f1)
  if [[ ! -f "$work-$set/aria2-input.txt" ]]; then
    (cd "$src" && find . -type f -printf '%P\n' | sort) |
      awk -v base="http://store.vl:$port/$set/flat/" '{ print base $0; print "  out=" $0 }' >"$work-$set/aria2-input.txt"
  fi
done

# --- the line and the server ---------------------------------------------------------------------
nginx_dir="$work/nginx"
nginx_pid=""
cleanup() {
  [[ -n "$nginx_pid" ]] && { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
  "$here/delay_line.sh" down
}
trap cleanup EXIT
trap 'exit 1' INT TERM
"$here/delay_line.sh" up --delay-ms "$delay" --rate-mbit "$rate"
write_nginx_conf "$nginx_dir" "10.77.0.2:$port" "$www" 'location ~ /flat/ { autoindex on; autoindex_exact_size on; }'
ip netns exec "$server_ns" "$nginx_exe" -p "$nginx_dir" -c "$nginx_dir/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  ip netns exec "$client_ns" curl -fsS -o /dev/null "http://store.vl:$port/net/store/channels/bench.json" 2>/dev/null && break
  sleep 0.2
done
ip netns exec "$client_ns" curl -fsS -o /dev/null "http://store.vl:$port/net/store/channels/bench.json" ||
  { echo "nginx did not answer over the line" >&2; exit 1; }
find "$www" -type f -print0 | xargs -0 -n 1000 cat >/dev/null

# run NAME ROUND SET COMMAND...: times COMMAND in the client namespace.
run() {
  local name="$1" round="$2" set="$3"
  shift 3
  local log="$results/$name.$round.log" start end status=0
  start=$(date +%s%N)
  ip netns exec "$client_ns" /usr/bin/time -f '%M' -o "$results/$name.$round.rss" "$@" >"$log" 2>&1 || status=$?
  end=$(date +%s%N)
  if ((status)); then
    echo "$name (round $round) failed with $status; see $log" >&2
    tail -5 "$log" >&2
    exit 1
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$round" $(((end - start) / 1000)) "$(tail -1 "$results/$name.$round.rss")" \
    "${bytes[$set]}" "$(cut -d' ' -f1 /proc/loadavg)" >>"$results/runs.tsv"
}

fresh_dest() {
  rm -rf "$dest"
  mkdir -p "$dest"
  sync
}

# sync_args HOST SET RATE [EXE]: the arguments of a fresh sync, in the array `args`.
sync_args() {
  args=("${4:-$store_exe}" sync "http://$1:$port/$2/store/" "$dest" --channel bench --concurrency "$concurrency"
    --rate "$3")
}

echo "line: $(cat "${VELLMAR_DELAY_LINE_DIR:-/run/vellmar-delay-line}/settings"); $rounds rounds"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
for round in $(seq "$rounds"); do
  for set in "${sets[@]}"; do
    fresh_dest
    sync_args store.vl "$set" 0
    run "sync-$set" "$round" "$set" "${args[@]}"
    if [[ -n "$compare" ]]; then
      fresh_dest
      sync_args store.vl "$set" 0 "$compare"
      run "before-$set" "$round" "$set" "${args[@]}"
    fi
    fresh_dest
    run "rclone-$set" "$round" "$set" env RCLONE_CONFIG=/dev/null rclone copy --http-url "http://store.vl:$port/$set/flat/" \
      :http: "$dest" --transfers "$concurrency" --checkers "$concurrency" --http-no-head --no-update-modtime \
      --retries 1 --low-level-retries 1
    ((aria2c)) || continue
    fresh_dest
    run "aria2c-$set" "$round" "$set" aria2c --no-conf --input-file="$work-$set/aria2-input.txt" --dir="$dest" \
      --max-concurrent-downloads="$concurrency" --max-connection-per-server=1 --split=1 --file-allocation=none \
      --allow-overwrite=true --auto-file-renaming=false --auto-save-interval=0 --optimize-concurrent-downloads=false \
      --console-log-level=warn --summary-interval=0 --download-result=hide --enable-http-keep-alive=true
  done
  ((peers_only)) && continue
  fresh_dest
  sync_args racing.vl net 0
  run racing-dead-first "$round" net "${args[@]}"
  for pace in 150 0; do
    fresh_dest
    sync_args store.vl net "$pace"
    run "files-rate$pace" "$round" net "${args[@]}"
    fresh_dest
    run "pack-rate$pace" "$round" net "${args[@]}" --pack "http://store.vl:$port/net/install/assets-pack.json"
    grep -q '^pronto: .* 0 baixados' "$results/pack-rate$pace.$round.log" ||
      { echo "the sync after the pack fetched files; see $results/pack-rate$pace.$round.log" >&2; exit 1; }
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results/runs.tsv" "$rate" <<'PY'
import statistics, sys
rows = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()]
line_bits = float(sys.argv[2]) * 1e6
names = list(dict.fromkeys(r[0] for r in rows))
med = {}
print(f"\n| {'run':22} | {'median s':>8} | {'goodput Mbit/s':>14} | {'of line rate':>12} | {'peak RSS MiB':>12} | all runs (s) | load")
print(f"|{'-' * 24}|{'-' * 10}|{'-' * 16}|{'-' * 14}|{'-' * 14}|{'-' * 30}|{'-' * 12}")
for n in names:
    times = [int(r[2]) / 1e6 for r in rows if r[0] == n]
    size = int(next(r[4] for r in rows if r[0] == n))
    rss = max(int(r[3]) for r in rows if r[0] == n) / 1024
    med[n] = statistics.median(times)
    rate = size * 8 / med[n]
    print(f"| {n:22} | {med[n]:8.3f} | {rate / 1e6:14.1f} | {rate / line_bits * 100:11.1f}% | {rss:12.1f} | "
          + " ".join(f"{t:.3f}" for t in times) + " | " + " ".join(r[5] for r in rows if r[0] == n))
print("\n(payload goodput; TCP/IP and Ethernet headers take 4.4% of a full 1514-byte frame, so 95.6% is the ceiling)")
def ratio(title, a, b):
    if a in med and b in med:
        print(f"  {title:44} {med[a] / med[b]:6.2f}x")
print("\nratios (medians):")
for s in ("net", "big"):
    ratio(f"sync / rclone, {s} set", f"sync-{s}", f"rclone-{s}")
    ratio(f"sync / aria2c, {s} set", f"sync-{s}", f"aria2c-{s}")
    ratio(f"sync / before, {s} set", f"sync-{s}", f"before-{s}")
    ratio(f"before / rclone, {s} set", f"before-{s}", f"rclone-{s}")
ratio("pack / file by file at --rate 150", "pack-rate150", "files-rate150")
ratio("pack / file by file at --rate 0", "pack-rate0", "files-rate0")
ratio("dead first address / live address only", "racing-dead-first", "sync-net")
PY
