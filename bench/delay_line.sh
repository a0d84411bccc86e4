#!/usr/bin/env bash
# A real-network link for benchmarks: two network namespaces joined by bench/delay_line (TAP devices,
# a fixed one-way delay, a byte rate and a bounded queue, all in user space, for kernels without
# netem). Needs root.
#
# Usage: bench/delay_line.sh up [--delay-ms MS] [--rate-mbit N] [--queue-ms MS] [--bin PATH]
#        bench/delay_line.sh down
#        bench/delay_line.sh status
#
#   up      creates the namespaces vl-client (10.77.0.1/24) and vl-server (10.77.0.2/24) and starts the
#           delay line between them (defaults: 20 ms one way, so a 40 ms round trip; 200 Mbit/s; a
#           40 ms queue). Run programs on either side with `ip netns exec vl-client|vl-server CMD`.
#           The client's /etc/hosts (ip netns exec binds /etc/netns/vl-client/hosts) names the server
#           "store.vl" and, for connection racing, "racing.vl": first the dead address 10.77.0.3
#           (nobody answers it), then the server.
#   down    stops the delay line and removes both namespaces (and with them the devices); safe to
#           run at any time, also after a failed up.
#   status  prints whether the line runs and its settings.
#
# Environment: VELLMAR_DELAY_LINE_NS (default vl) names the namespaces NS-client and NS-server, so that
# two lines can run at once; VELLMAR_DELAY_LINE_DIR (default /run/vellmar-delay-line, with "-NS"
# appended for another NS) holds the pid, settings and log.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
prefix="${VELLMAR_DELAY_LINE_NS:-vl}"
default_state=/run/vellmar-delay-line
[[ "$prefix" == vl ]] || default_state="/run/vellmar-delay-line-$prefix"
state="${VELLMAR_DELAY_LINE_DIR:-$default_state}"
client_ns="$prefix-client"
server_ns="$prefix-server"
tap=vltap

down() {
  if [[ -f "$state/pid" ]]; then
    local pid
    pid="$(cat "$state/pid")"
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$state/pid"
  fi
  ip netns del "$client_ns" 2>/dev/null || true
  ip netns del "$server_ns" 2>/dev/null || true
  rm -rf "/etc/netns/$client_ns"
}

up() {
  local delay=20 rate=200 queue=40 bin=""
  while (($#)); do
    case "$1" in
      --delay-ms) delay="$2"; shift ;;
      --rate-mbit) rate="$2"; shift ;;
      --queue-ms) queue="$2"; shift ;;
      --bin) bin="$2"; shift ;;
      *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
  done
  if [[ -z "$bin" ]]; then
    for candidate in "$repo/build/bin/delay_line" "$repo/build-h5/bin/delay_line"; do
      [[ -x "$candidate" ]] && { bin="$candidate"; break; }
    done
  fi
  [[ -x "$bin" ]] || { echo "delay_line not found; build it (cmake --build build --target delay_line) or pass --bin" >&2; exit 2; }
  down
  mkdir -p "$state"
  trap 'down; exit 1' ERR INT TERM
  local ns address
  for ns in "$client_ns" "$server_ns"; do
    address=10.77.0.1
    [[ "$ns" == "$server_ns" ]] && address=10.77.0.2
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" tuntap add dev "$tap" mode tap
    ip -n "$ns" link set "$tap" mtu 1500 up
    ip -n "$ns" addr add "$address/24" dev "$tap"
  done
  mkdir -p "/etc/netns/$client_ns"
  printf '127.0.0.1 localhost\n10.77.0.2 store.vl\n10.77.0.3 racing.vl\n10.77.0.2 racing.vl\n' \
    >"/etc/netns/$client_ns/hosts"
  # Started in its own session, so it outlives this script and no terminal signal reaches it; with a
  # real-time priority where allowed, so that a busy machine does not add its scheduling delays to
  # the line's.
  local priority=()
  chrt -f 20 true 2>/dev/null && priority=(chrt -f 20)
  setsid "${priority[@]}" "$bin" "$client_ns" "$tap" "$server_ns" "$tap" "$delay" "$rate" "$queue" >"$state/log" 2>&1 </dev/null &
  echo $! >"$state/pid"
  for _ in $(seq 50); do
    grep -q '^ready' "$state/log" 2>/dev/null && break
    kill -0 "$(cat "$state/pid")" 2>/dev/null || { cat "$state/log" >&2; false; }
    sleep 0.1
  done
  grep -q '^ready' "$state/log" || { echo "the delay line did not start" >&2; false; }
  echo "delay ${delay} ms one way, ${rate} Mbit/s, queue ${queue} ms" >"$state/settings"
  trap - ERR INT TERM
  echo "delay line up: $client_ns 10.77.0.1 <-> $server_ns 10.77.0.2, $(cat "$state/settings")"
}

status() {
  if [[ -f "$state/pid" ]] && kill -0 "$(cat "$state/pid")" 2>/dev/null; then
    echo "up: $(cat "$state/settings")"
  else
    echo "down"
    return 1
  fi
}

case "${1:-}" in
  up) shift; up "$@" ;;
  down) down ;;
  status) status ;;
  *) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
