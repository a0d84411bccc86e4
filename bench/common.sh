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

# make_reference_set SRC KIND: a content set in SRC unless it is there. KIND:
#   0 or mixed  2,000 files of mixed sizes adding up to 1 GiB plus 20,000 files of 1-16 KiB
#   1 or quick  a tenth of the mixed set
#   small       20,000 files of 1-100 KiB (uniform sizes, about 990 MiB)
#   net         5,000 files of 1-100 KiB (about 250 MiB), for the slower real-network line
#   big         2 files of 500 MiB
make_reference_set() {
  local src="$1" kind="$2"
  [[ -d "$src" ]] && return 0
  local args
  case "$kind" in
    0 | mixed) args=(2000 $((1024 * 1024 * 1024)) 20000) ;;
    1 | quick) args=(200 $((100 * 1024 * 1024)) 2000) ;;
    small) args=(--small 20000 1024 102400) ;;
    net) args=(--small 5000 1024 102400) ;;
    big) args=(--big 2 $((500 * 1024 * 1024))) ;;
    *) echo "unknown content set: $kind" >&2; return 2 ;;
  esac
  echo "making the content set ($kind) in $src"
  rm -rf "$src.partial"
  mkdir -p "$src.partial"
  python3 "$(dirname "${BASH_SOURCE[0]}")/make_reference_set.py" "$src.partial" "${args[@]}"
  mv "$src.partial" "$src"
}
