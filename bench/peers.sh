#!/usr/bin/env bash
# Side-by-side timing of `vellmar-store sync` against general download and hashing tools.
#
# Makes a deterministic content set, publishes it as a store channel and as a flat folder, serves
# both with nginx on 127.0.0.1 and times, in one run and several alternating rounds each:
#   fresh    vellmar-store sync into an empty folder (concurrency 32, rate 0)
#   aria2c   32 parallel downloads of the same files from an input list (one connection each)
#   rclone   copy of the flat folder over rclone's http backend, 32 transfers
#   no-op    vellmar-store sync again over the finished folder
#   adopt    vellmar-store sync with the install state removed (every file re-hashed, none fetched)
#   openssl  openssl dgst -sha256 over the same files: 8 processes of files/8 each (xargs -P8)
# then fresh, rclone, adopt and openssl once more on two cores only (taskset), and the peak resident
# memory of each (run_timed.c). With --compare, fresh, no-op and adopt of a second vellmar-store run
# in the same rounds, so before and after compare under the same load. Prints a table and the
# ratios that the sync engine is held to.
#
# Usage: bench/peers.sh [--set small|big|mixed|quick] [--rounds N] [--work DIR] [--port N]
#                       [--store-exe PATH] [--compare PATH] [--two-cores LIST] [--no-aria2c] [--cold]
#   --set         small: 20,000 files of 1-100 KiB (default); big: 2 files of 500 MiB; mixed: 2,000
#                 files of mixed sizes (1 GiB) plus 20,000 of 1-16 KiB; quick: a tenth of mixed
#   --small       the same as --set quick
#   --rounds N    timed rounds per tool (default 5); the table shows the median and the best
#   --work DIR    work folder prefix (default $VELLMAR_PEERS_DIR or /tmp/vellmar-peers); the set lives
#                 in DIR-SET and is kept and reused
#   --port N      nginx port on 127.0.0.1 (default 18080)
#   --store-exe   vellmar-store to measure (default: build-h5, then build, under the repository)
#   --compare     a second vellmar-store (for example the build before a change), timed alongside
#   --two-cores   the CPUs of the two-core runs (default 2,3; "none" skips them)
#   --no-aria2c   leave aria2c out (it is slow on small files)
#   --cold        also drop the page cache (needs root) before each adoption and openssl run
#
# Conditions: before every timed run the destination is deleted and `sync` flushes all dirty pages,
# so no run pays for the write-back of the one before. The source files stay in the page cache
# (nginx serves from memory), so the figures compare the clients, not the server's disk.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/common.sh
source "$here/common.sh"
repo="$(cd "$here/.." && pwd)"

set_kind=small
rounds=5
work="${VELLMAR_PEERS_DIR:-/tmp/vellmar-peers}"
port=18080
store_exe=""
compare_exe=""
two_cores=2,3
aria2=1
cold=0
while (($#)); do
  case "$1" in
    --small) set_kind=quick ;;
    --set) set_kind="$2"; shift ;;
    --compare) compare_exe="$2"; shift ;;
    --two-cores) two_cores="$2"; shift ;;
    --no-aria2c) aria2=0 ;;
    --rounds) rounds="$2"; shift ;;
    --work) work="$2"; shift ;;
    --port) port="$2"; shift ;;
    --store-exe) store_exe="$2"; shift ;;
    --cold) cold=1 ;;
    -h | --help) sed -n '2,34p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
work="$work-$set_kind"

if [[ -z "$store_exe" ]]; then
  for candidate in "$repo/build-h5/bin/vellmar-store" "$repo/build/bin/vellmar-store"; do
    [[ -x "$candidate" ]] && { store_exe="$candidate"; break; }
  done
fi
[[ -x "$store_exe" ]] || { echo "vellmar-store not found; build it or pass --store-exe" >&2; exit 2; }

# --- tools -------------------------------------------------------------------------------------
install_missing nginx:nginx aria2c:aria2 rclone:rclone openssl:openssl cc:gcc python3:python3
nginx_exe="$(command -v nginx || echo /usr/sbin/nginx)"

# --- content set -------------------------------------------------------------------------------
src="$work/src"
www="$work/www"
dest="$work/dest"
results="$work/results"
mkdir -p "$work" "$results"
make_reference_set "$src" "$set_kind"
if [[ ! -f "$www/flat/.zd-manifest.json" || ! -f "$www/store/channels/bench.json" ]]; then
  rm -rf "$www"
  mkdir -p "$www"
  "$store_exe" publish "$src" "$www/store" --version 1.0 --channel bench
  "$store_exe" publish "$src" "$www/flat" --version 1.0 --flat
fi
file_count=$(find "$src" -type f | wc -l)
set_bytes=$(du -sb --apparent-size "$src" | cut -f1)

# aria2c input list: every file of the flat folder with its path below the destination.
if [[ ! -f "$work/aria2-input.txt" ]]; then
  (cd "$src" && find . -type f -printf '%P\n' | sort) |
    awk -v base="http://127.0.0.1:$port/flat/" '{ print base $0; print "  out=" $0 }' >"$work/aria2-input.txt"
fi
sed -i "s#^http://127.0.0.1:[0-9]*/#http://127.0.0.1:$port/#" "$work/aria2-input.txt"

# --- nginx -------------------------------------------------------------------------------------
nginx_dir="$work/nginx"
write_nginx_conf "$nginx_dir" "127.0.0.1:$port" "$www" 'location /flat/ { autoindex on; autoindex_exact_size on; }'
"$nginx_exe" -p "$nginx_dir" -c "$nginx_dir/nginx.conf" &
nginx_pid=$!
cleanup() { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do
  curl -fsS -o /dev/null "http://127.0.0.1:$port/flat/.zd-manifest.json" 2>/dev/null && break
  sleep 0.1
done
curl -fsS -o /dev/null "http://127.0.0.1:$port/store/channels/bench.json" || { echo "nginx did not come up" >&2; exit 1; }

# Keep the served files in the page cache.
find "$www" -type f -print0 | xargs -0 -n 1000 cat >/dev/null

# --- timing ------------------------------------------------------------------------------------
store_url="http://127.0.0.1:$port/store/"
flat_url="http://127.0.0.1:$port/flat/"
: >"$results/runs.tsv"

# The timer counts the command's own process from fork to exit, nothing around it (see run_timed.c).
timer="$work/run_timed"
cc -O2 -o "$timer" "$here/run_timed.c"

# run NAME ROUND COMMAND...: times COMMAND (wall clock in µs, peak RSS in KiB) and logs to results.
run() {
  local name="$1" round="$2"
  shift 2
  local log="$results/$name.$round.log" status=0
  "$timer" "$results/$name.$round.rss" "$@" >"$log" 2>&1 || status=$?
  if ((status)); then
    echo "$name (round $round) failed with $status; see $log" >&2
    tail -5 "$log" >&2
    exit 1
  fi
  local usage
  read -r -a usage <"$results/$name.$round.rss"
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$round" "${usage[0]}" "${usage[1]}" "${usage[2]}" >>"$results/runs.tsv"
}

fresh_dest() {
  rm -rf "$dest"
  mkdir -p "$dest"
  sync
}

drop_cache_if_cold() {
  ((cold)) || return 0
  sync
  echo 3 >/proc/sys/vm/drop_caches
  find "$www" -type f -print0 | xargs -0 -n 1000 cat >/dev/null
}

# Eight processes, each hashing an eighth of the files: the hashing limit of 8 workers, not the cost
# of starting processes.
openssl_all() {
  cd "$dest" && find . -type f ! -name '.zd-*' -print0 |
    xargs -0 -P8 -s 2000000 -n $(((file_count + 7) / 8)) openssl dgst -sha256 >/dev/null
}
export -f openssl_all
export dest file_count

# The three runs of one vellmar-store binary: fresh, no-op, adoption. SUFFIX names the binary's rows.
sync_runs() {
  local exe="$1" suffix="$2" round="$3"
  fresh_dest
  run "fresh$suffix" "$round" "$exe" sync "$store_url" "$dest" --channel bench --concurrency 32 --rate 0
  ((round == 1)) && check_copy "fresh$suffix"
  sync
  if grep -q '^tentativa' "$results/fresh$suffix.$round.log"; then
    echo "the fresh sync of round $round retried requests; the server is not healthy (see $results)" >&2
    exit 1
  fi
  run "noop$suffix" "$round" "$exe" sync "$store_url" "$dest" --channel bench --concurrency 32 --rate 0
  rm -f "$dest/.zd-installed.json"
  sync
  drop_cache_if_cold
  run "adopt$suffix" "$round" "$exe" sync "$store_url" "$dest" --channel bench --concurrency 32 --rate 0
  grep -q 'para baixar (0.0 MB)' "$results/adopt$suffix.$round.log" ||
    { echo "adoption downloaded files; see $results/adopt$suffix.$round.log" >&2; exit 1; }
}

check_copy() {
  # Byte-exact check of one run's result against the source (outside the timing).
  diff -rq --exclude='.zd-*' --exclude='*.aria2' "$src" "$dest" >/dev/null ||
    { echo "$1 left a folder that differs from the source" >&2; exit 1; }
}

echo "measuring $store_exe against $file_count files, $((set_bytes / 1048576)) MiB, $rounds rounds"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs (other work on the machine skews every figure)"
for round in $(seq "$rounds"); do
  sync_runs "$store_exe" "" "$round"
  drop_cache_if_cold
  run openssl "$round" bash -c openssl_all
  [[ -n "$compare_exe" ]] && sync_runs "$compare_exe" "-b" "$round"

  if ((aria2)); then
    fresh_dest
    run aria2c "$round" aria2c --no-conf --input-file="$work/aria2-input.txt" --dir="$dest" \
      --max-concurrent-downloads=32 --max-connection-per-server=1 --split=1 --file-allocation=none \
      --allow-overwrite=true --auto-file-renaming=false --auto-save-interval=0 --optimize-concurrent-downloads=false \
      --console-log-level=warn --summary-interval=0 --download-result=hide --enable-http-keep-alive=true
    ((round == 1)) && check_copy aria2c
  fi

  fresh_dest
  run rclone "$round" env RCLONE_CONFIG=/dev/null rclone copy --http-url "$flat_url" :http: "$dest" \
    --transfers 32 --checkers 32 --http-no-head --no-update-modtime --retries 1 --low-level-retries 1
  ((round == 1)) && check_copy rclone
  # Informative: what it costs to make rclone's copy durable, which our sync does as part of its run.
  run rclone-flush "$round" sync -f "$dest"

  if [[ "$two_cores" != none ]]; then
    fresh_dest
    run fresh2 "$round" taskset -c "$two_cores" "$store_exe" sync "$store_url" "$dest" --channel bench \
      --concurrency 32 --rate 0
    rm -f "$dest/.zd-installed.json"
    sync
    run adopt2 "$round" taskset -c "$two_cores" "$store_exe" sync "$store_url" "$dest" --channel bench \
      --concurrency 32 --rate 0
    run openssl2 "$round" taskset -c "$two_cores" bash -c openssl_all
    fresh_dest
    run rclone2 "$round" taskset -c "$two_cores" env RCLONE_CONFIG=/dev/null rclone copy --http-url "$flat_url" \
      :http: "$dest" --transfers 32 --checkers 32 --http-no-head --no-update-modtime --retries 1 --low-level-retries 1
  fi
done

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- report ------------------------------------------------------------------------------------
python3 - "$results/runs.tsv" "$file_count" "$set_bytes" "$set_kind" "$two_cores" <<'PY'
import statistics, sys
rows = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()]
files, size, kind, two = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
label = {
    "fresh": "vellmar-store sync, fresh",
    "fresh-b": "  compared build, fresh",
    "aria2c": "aria2c -j32 -x1",
    "rclone": "rclone copy --transfers 32",
    "rclone-flush": "  sync -f after rclone (info)",
    "noop": "vellmar-store sync, no-op",
    "noop-b": "  compared build, no-op",
    "adopt": "vellmar-store sync, adoption",
    "adopt-b": "  compared build, adoption",
    "openssl": "openssl dgst, 8 x files/8",
    "fresh2": f"fresh on CPUs {two}",
    "rclone2": f"rclone on CPUs {two}",
    "adopt2": f"adoption on CPUs {two}",
    "openssl2": f"openssl 8 x files/8 on CPUs {two}",
}
names = [n for n in label if any(r[0] == n for r in rows)]
times = {n: [int(r[2]) / 1e6 for r in rows if r[0] == n] for n in names}
rss = {n: max(int(r[3]) for r in rows if r[0] == n) / 1024 for n in names}
cpu = {n: statistics.median(sum(map(float, r[4].split("+"))) for r in rows if r[0] == n) for n in names}
med = {n: statistics.median(t) for n, t in times.items()}
print(f"\n{kind} set: {files} files, {size / 2**20:.0f} MiB; wall seconds over {len(times['fresh'])} rounds "
      "(CPU = user + system seconds of the tool and its children, median)\n")
print(f"| {'run':34} | {'median s':>8} | {'best s':>7} | {'CPU s':>6} | {'peak RSS MiB':>12} | all runs (s)")
print(f"|{'-' * 36}|{'-' * 10}|{'-' * 9}|{'-' * 8}|{'-' * 14}|{'-' * 40}")
for n in names:
    runs = " ".join(f"{t:.3f}" for t in times[n])
    print(f"| {label[n]:34} | {med[n]:8.3f} | {min(times[n]):7.3f} | {cpu[n]:6.2f} | {rss[n]:12.1f} | {runs}")

def ratio(title, a, b, limit, unit="x"):
    if a not in med or b not in med:
        return
    value = med[a] / med[b]
    verdict = "met" if value <= limit else "MISSED"
    shown = f"{value * 100:.1f}%" if unit == "%" else f"{value:.2f}x"
    bound = f"{limit * 100:.0f}%" if unit == "%" else f"{limit:.2f}x"
    print(f"  {title:44} {shown:>8}  (goal <= {bound})  {verdict}")

print("\nratios (medians):")
ratio("fresh / rclone", "fresh", "rclone", 0.9 if kind == "big" else 0.7)
ratio("fresh / aria2c", "fresh", "aria2c", 0.3)
ratio("no-op / fresh", "noop", "fresh", 0.02, "%")
ratio("adoption / openssl 8 x files/8", "adopt", "openssl", 1.0)
ratio(f"fresh / rclone on CPUs {two}", "fresh2", "rclone2", 0.9 if kind == "big" else 0.7)
ratio(f"adoption / openssl on CPUs {two}", "adopt2", "openssl2", 1.0)
for n in ("fresh", "noop", "adopt"):
    if n + "-b" in med:
        print(f"  {'(before/after) ' + n + ': this / compared build':44} {med[n] / med[n + '-b']:7.2f}x")
if "rclone-flush" in med:
    print(f"  {'(info) fresh / (rclone + sync -f)':44} {med['fresh'] / (med['rclone'] + med['rclone-flush']):7.2f}x"
          "  (rclone's copy made durable, as the sync's is)")
value = max(rss[n] for n in ("fresh", "noop", "adopt", "fresh2", "adopt2") if n in rss)
print(f"  {'peak RSS of vellmar-store sync':44} {value:6.1f} MiB  (goal <= 64 MiB)  {'met' if value <= 64 else 'MISSED'}")
PY
