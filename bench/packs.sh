#!/usr/bin/env bash
# Fresh installs seeded from an install pack and from an older install, against the file-by-file sync.
#
# Makes the reference content set of bench/peers.sh (same generator, same files), publishes it as the
# store channel "bench", builds an install pack of it with `vellmar-store pack` (default part size),
# keeps one synchronized copy as the "older install" on the same file system, serves store and pack
# with nginx on 127.0.0.1, and times, in several rounds each, into an empty folder:
#   fresh    vellmar-store sync, concurrency 32, rate 0 (one request per file)
#   pack     pack_seed_bench pack: the pack seed (4 parts at a time) and then the sync run, concurrency 32
#   legacy   pack_seed_bench legacy: the older-install seed (hard links) and then the sync run
# Prints a table and the ratios the installers are held to: pack (seed + sync) <= 0.6 x fresh, and the
# older-install reuse <= 5% of fresh.
#
# With --paced the content is 20,000 small files (1-16 KiB, the small-file part of the reference set),
# and each round times `vellmar-store sync` into an empty folder file by file and with `--pack`, at the
# launcher's default pacing (--rate 150, one paced request per file) and unpaced (--rate 0).
#
# Usage: bench/packs.sh [--small | --set KIND | --paced] [--rounds N] [--part-size MiB] [--work DIR] [--port N] [--bin DIR]
#   --small       the quick set (200 + 2,000 files, about 100 MiB) in DIR-small
#   --set KIND    another set of bench/common.sh (small: 20,000 files of 1-100 KiB; big) in DIR-set-KIND
#   --paced       20,000 small files, paced and unpaced, file by file against the pack (in DIR-paced)
#   --rounds N    timed rounds per case (default 3); the table shows the median and the best
#   --part-size   part size of the pack in MiB (default: that of `vellmar-store pack`, 256)
#   --work DIR    work folder (default $VELLMAR_PACKS_DIR or /tmp/vellmar-packs); reused when present
#   --port N      nginx port on 127.0.0.1 (default 18090)
#   --bin DIR     folder with vellmar-store and pack_seed_bench (default: build-h5b/bin, then build/bin)
#   --compare-seed PATH  a second pack_seed_bench (another build) whose older-install seed is timed in
#                 the same rounds
#
# Before every timed run the destination is deleted and `sync` flushes dirty pages; the served files
# stay in the page cache, so the figures compare the clients, not the server's disk.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=bench/common.sh
source "$here/common.sh"
repo="$(cd "$here/.." && pwd)"

small=0
paced=0
rounds=3
work="${VELLMAR_PACKS_DIR:-/tmp/vellmar-packs}"
port=18090
bin=""
compare_seed=""
part_size=256
while (($#)); do
  case "$1" in
    --small) small=1 ;;
    --set) small="$2"; shift ;;
    --paced) paced=1 ;;
    --rounds) rounds="$2"; shift ;;
    --part-size) part_size="$2"; shift ;;
    --work) work="$2"; shift ;;
    --port) port="$2"; shift ;;
    --bin) bin="$2"; shift ;;
    --compare-seed) compare_seed="$2"; shift ;;
    -h | --help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
case "$small" in
  0) ;;
  1) work="$work-small" ;;
  *) work="$work-set-$small" ;;
esac
((paced)) && work="$work-paced"

if [[ -z "$bin" ]]; then
  for candidate in "$repo/build-h5b/bin" "$repo/build/bin"; do
    [[ -x "$candidate/vellmar-store" && -x "$candidate/pack_seed_bench" ]] && { bin="$candidate"; break; }
  done
fi
[[ -x "$bin/vellmar-store" && -x "$bin/pack_seed_bench" ]] ||
  { echo "vellmar-store and pack_seed_bench not found; build them or pass --bin" >&2; exit 2; }
store_exe="$bin/vellmar-store"
seed_exe="$bin/pack_seed_bench"

install_missing nginx:nginx openssl:openssl python3:python3
nginx_exe="$(command -v nginx || echo /usr/sbin/nginx)"

# --- content set (shared with bench/peers.sh) ---------------------------------------------------
src="$work/src"
www="$work/www"
older="$work/older"
dest="$work/dest"
results="$work/results"
mkdir -p "$work" "$results"
if ((paced)); then
  if [[ ! -d "$src" ]]; then
    rm -rf "$src.partial" && mkdir -p "$src.partial"
    python3 "$here/make_reference_set.py" "$src.partial" 1 4096 20000
    mv "$src.partial" "$src"
  fi
else
  make_reference_set "$src" "$small"
fi
install="install-$part_size"
if [[ ! -f "$www/store/channels/bench.json" ]]; then
  rm -rf "$www"
  mkdir -p "$www"
  "$store_exe" publish "$src" "$www/store" --version 1.0 --channel bench
fi
if [[ ! -f "$www/$install/assets-pack.json" ]]; then
  rm -rf "$www/$install"
  "$store_exe" pack "$src" "$www/$install" --version 1.0 --part-size "$part_size"
fi
file_count=$(find "$src" -type f | wc -l)
set_bytes=$(du -sb --apparent-size "$src" | cut -f1)
part_count=$(find "$www/$install/parts" -name '*.zip' | wc -l)

# --- nginx -------------------------------------------------------------------------------------
nginx_dir="$work/nginx"
write_nginx_conf "$nginx_dir" "127.0.0.1:$port" "$www"
"$nginx_exe" -p "$nginx_dir" -c "$nginx_dir/nginx.conf" &
nginx_pid=$!
cleanup() { kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do
  curl -fsS -o /dev/null "http://127.0.0.1:$port/store/channels/bench.json" 2>/dev/null && break
  sleep 0.1
done
curl -fsS -o /dev/null "http://127.0.0.1:$port/$install/assets-pack.json" || { echo "nginx did not come up" >&2; exit 1; }
find "$www" -type f -print0 | xargs -0 -n 1000 cat >/dev/null

store_url="http://127.0.0.1:$port/store/"
index_url="http://127.0.0.1:$port/$install/assets-pack.json"

# The older install: one complete synchronized copy on the same file system as the destination.
if ((!paced)) && [[ ! -f "$older/.zd-installed.json" ]]; then
  rm -rf "$older"
  "$store_exe" sync "$store_url" "$older" --channel bench --concurrency 32 --rate 0 >/dev/null
fi

# --- timing ------------------------------------------------------------------------------------
: >"$results/runs.tsv"

# run NAME ROUND COMMAND...: wall clock of COMMAND in microseconds, plus the "seed" and "sync" lines
# that pack_seed_bench prints.
run() {
  local name="$1" round="$2"
  shift 2
  local log="$results/$name.$round.log" start end status=0
  start=$(date +%s%N)
  "$@" >"$log" 2>&1 || status=$?
  end=$(date +%s%N)
  if ((status)); then
    echo "$name (round $round) failed with $status; see $log" >&2
    tail -5 "$log" >&2
    exit 1
  fi
  local seed sync_s
  seed=$(awk '/^seed /{print $2}' "$log")
  sync_s=$(awk '/^sync /{print $2}' "$log")
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$round" $(((end - start) / 1000)) "${seed:-0}" "${sync_s:-0}" \
    >>"$results/runs.tsv"
}

fresh_dest() {
  rm -rf "$dest"
  mkdir -p "$dest"
  sync
}

check_copy() {
  diff -rq --exclude='.zd-*' "$src" "$dest" >/dev/null ||
    { echo "$1 left a folder that differs from the source" >&2; exit 1; }
}

echo "$file_count files, $((set_bytes / 1048576)) MiB, pack of $part_count parts of up to $part_size MiB; $rounds rounds"
if ((paced)); then
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
  for round in $(seq "$rounds"); do
    for rate in 150 0; do
      fresh_dest
      run "fresh-$rate" "$round" "$store_exe" sync "$store_url" "$dest" --channel bench --concurrency 32 --rate "$rate" -q
      ((round == 1)) && check_copy "fresh-$rate"
      fresh_dest
      run "pack-$rate" "$round" "$store_exe" sync "$store_url" "$dest" --channel bench --concurrency 32 --rate "$rate" \
        --pack "$index_url"
      ((round == 1)) && check_copy "pack-$rate"
      grep -q '^pronto: .* 0 baixados' "$results/pack-$rate.$round.log" ||
        { echo "the sync after the pack fetched files; see $results/pack-$rate.$round.log" >&2; exit 1; }
    done
  done
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$results/runs.tsv" "$file_count" "$set_bytes" <<'PY'
import statistics, sys
rows = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()]
files, size = int(sys.argv[2]), int(sys.argv[3])
med = statistics.median
def col(name):
    return [float(r[2]) * 1e-6 for r in rows if r[0] == name]
print(f"\n{files} files, {size / 2**20:.1f} MiB; wall seconds\n")
print(f"| {'run':40} | {'median s':>8} | {'best s':>7} | all runs (s)")
print(f"|{'-' * 42}|{'-' * 10}|{'-' * 9}|{'-' * 30}")
for rate in ("150", "0"):
    for label, name in (("file by file", f"fresh-{rate}"), ("--pack, then sync", f"pack-{rate}")):
        values = col(name)
        title = f"{label}, --rate {rate}"
        print(f"| {title:40} | {med(values):8.3f} | {min(values):7.3f} | " + " ".join(f"{v:.3f}" for v in values))
print("\nratios (medians):")
print(f"  pack / file by file at --rate 150: {med(col('pack-150')) / med(col('fresh-150')):.3f}x (expected well under 0.2x)")
print(f"  pack / file by file at --rate 0:   {med(col('pack-0')) / med(col('fresh-0')):.3f}x")
PY
  exit 0
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
for round in $(seq "$rounds"); do
  fresh_dest
  run fresh "$round" "$store_exe" sync "$store_url" "$dest" --channel bench --concurrency 32 --rate 0
  ((round == 1)) && check_copy fresh

  fresh_dest
  run pack "$round" "$seed_exe" pack "$store_url" bench "$index_url" "$dest" 32
  ((round == 1)) && check_copy pack
  grep -q '^sync .*(0 fetched' "$results/pack.$round.log" ||
    { echo "the sync after the pack fetched files; see $results/pack.$round.log" >&2; exit 1; }

  fresh_dest
  run legacy "$round" "$seed_exe" legacy "$store_url" bench "$older" "$dest" 32
  ((round == 1)) && check_copy legacy
  grep -q "instalação antiga: $file_count links e 0 cópias" "$results/legacy.$round.log" ||
    { echo "the older-install seed did not link every file; see $results/legacy.$round.log" >&2; exit 1; }
  if [[ -n "$compare_seed" ]]; then
    fresh_dest
    run legacy-b "$round" "$compare_seed" legacy "$store_url" bench "$older" "$dest" 32
  fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results/runs.tsv" "$file_count" "$set_bytes" <<'PY'
import statistics, sys
rows = [line.split("\t") for line in open(sys.argv[1]).read().splitlines()]
files, size = int(sys.argv[2]), int(sys.argv[3])
def col(name, index, scale=1.0):
    return [float(r[index]) * scale for r in rows if r[0] == name]
fresh = col("fresh", 2, 1e-6)
pack, pack_seed, pack_sync = col("pack", 2, 1e-6), col("pack", 3), col("pack", 4)
legacy, legacy_seed, legacy_sync = col("legacy", 2, 1e-6), col("legacy", 3), col("legacy", 4)
compared_seed = col("legacy-b", 3)
med = statistics.median
print(f"\n{files} files, {size / 2**20:.0f} MiB; wall seconds over {len(fresh)} rounds\n")
print(f"| {'run':46} | {'median s':>8} | {'best s':>7} | all runs (s)")
print(f"|{'-' * 48}|{'-' * 10}|{'-' * 9}|{'-' * 30}")
for label, values in [("file-by-file sync (fresh)", fresh),
                      ("pack seed + sync, whole process", pack),
                      ("  of which the pack seed", pack_seed),
                      ("  of which the sync run", pack_sync),
                      ("older-install seed + sync, whole process", legacy),
                      ("  of which the older-install seed (links)", legacy_seed),
                      ("  of which the sync run (adopts by hashing)", legacy_sync)] + (
                          [("  compared build: the older-install seed", compared_seed)] if compared_seed else []):
    print(f"| {label:46} | {med(values):8.3f} | {min(values):7.3f} | " + " ".join(f"{v:.3f}" for v in values))

def ratio(title, value, limit):
    verdict = "met" if value <= limit else "MISSED"
    print(f"  {title:52} {value * 100:6.1f}%  (target <= {limit * 100:.0f}%)  {verdict}")

print("\nratios (medians):")
ratio("pack seed + sync / fresh", med(pack) / med(fresh), 0.6)
ratio("older-install reuse (seed) / fresh", med(legacy_seed) / med(fresh), 0.05)
if compared_seed:
    print(f"  {'(before/after) seed: this / compared build':52} {med(legacy_seed) / med(compared_seed):6.2f}x")
print(f"  {'(info) older-install seed + sync / fresh':52} {med(legacy) / med(fresh) * 100:6.1f}%")
PY
