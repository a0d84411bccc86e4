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

# write_nginx_conf DIR LISTEN ROOT [SERVER_LINES]: DIR/nginx.conf for a static server of ROOT on LISTEN
# (address:port), tuned for many small requests; SERVER_LINES go inside its server block.
write_nginx_conf() {
  local nginx_dir="$1" listen="$2" www="$3" extra="${4:-}"
  mkdir -p "$nginx_dir/tmp"
  cat >"$nginx_dir/nginx.conf" <<EOF
daemon off;
master_process on;
worker_processes 4;
worker_rlimit_nofile 65536;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/error.log crit;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 120s;
  keepalive_requests 1000000;
  client_body_temp_path $nginx_dir/tmp;
  proxy_temp_path $nginx_dir/tmp;
  fastcgi_temp_path $nginx_dir/tmp;
  uwsgi_temp_path $nginx_dir/tmp;
  scgi_temp_path $nginx_dir/tmp;
  types { application/json json; }
  default_type application/octet-stream;
  server {
    listen $listen;
    root $www;
    $extra
  }
}
EOF
}
