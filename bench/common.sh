# Shared by the side-by-side benchmark scripts (sourced, not run).

# install_missing COMMAND:PACKAGE...: installs with apt-get the packages whose command is missing.
install_missing() {
  local need=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || [[ -x "/usr/sbin/${pair%%:*}" ]] || need+=("${pair##*:}")
  done
  ((${#need[@]})) || return 0
  echo "installing: ${need[*]}"
  local sudo_cmd=()
  ((EUID)) && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y "${need[@]}" >/dev/null
}

# make_reference_set SRC SMALL: the content set R in SRC unless it is there (SMALL=1: a tenth of it):
# 2,000 files of mixed sizes adding up to 1 GiB plus 20,000 files of 1-16 KiB.
make_reference_set() {
  local src="$1" small="$2"
  [[ -d "$src" ]] && return 0
  local big_count=2000 big_total=$((1024 * 1024 * 1024)) tiny_count=20000
  if ((small)); then
    big_count=200 big_total=$((100 * 1024 * 1024)) tiny_count=2000
  fi
  echo "making the content set in $src"
  rm -rf "$src.partial"
  mkdir -p "$src.partial"
  python3 "$(dirname "${BASH_SOURCE[0]}")/make_reference_set.py" "$src.partial" "$big_count" "$big_total" "$tiny_count"
  mv "$src.partial" "$src"
}
