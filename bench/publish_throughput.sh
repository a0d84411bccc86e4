#!/usr/bin/env bash
# Hashing throughput of `vellmar-store publish` against cores x single-core `openssl dgst -sha256`,
# measured in the same run on files that sit in the page cache.
#
#   bench/publish_throughput.sh [build-folder] [files] [MiB-per-file]
#
# The second publish of an unchanged folder writes nothing (every object is present), so its wall
# time is listing plus hashing: that is the figure compared.
set -euo pipefail

build=${1:-build}
files=${2:-32}
mib=${3:-32}
store_tool="$build/bin/vellmar-store"
[ -x "$store_tool" ] || { echo "no $store_tool (build first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
for i in $(seq 1 "$files"); do
  head -c "$((mib * 1048576))" /dev/urandom >"$work/src/file$i.bin"
done
cat "$work"/src/* >/dev/null
total_mib=$((files * mib))
cores=$(nproc)

now() { date +%s.%N; }
rate() { awk -v mib="$1" -v t0="$2" -v t1="$3" 'BEGIN { printf "%.0f", mib / (t1 - t0) }'; }

# Single core: openssl over four files one after the other.
t0=$(now)
for i in 1 2 3 4; do openssl dgst -sha256 "$work/src/file$i.bin" >/dev/null; done
t1=$(now)
single=$(rate $((4 * mib)) "$t0" "$t1")

"$store_tool" publish "$work/src" "$work/store" --version 1 >/dev/null
t0=$(now)
"$store_tool" publish "$work/src" "$work/store" --version 1 >/dev/null
t1=$(now)
publish=$(rate "$total_mib" "$t0" "$t1")

awk -v s="$single" -v c="$cores" -v p="$publish" -v n="$files" -v m="$mib" 'BEGIN {
  printf "files: %d x %d MiB, cores: %d\n", n, m, c
  printf "openssl dgst -sha256, one core: %d MiB/s; x cores: %d MiB/s\n", s, s * c
  printf "vellmar-store publish (unchanged folder): %d MiB/s = %.0f%% of cores x openssl\n", p, 100 * p / (s * c)
}'
