#!/usr/bin/env bash
# The rooms' benchmarks, over loopback on this machine:
#
#   bench/online/rooms.sh capacity [ROOMS] [SERVER_CORE] [CLIENT_CORES] [PROCESSES]
#       `fusebox serve` and every room's worker pinned (taskset) to SERVER_CORE, ROOMS rooms of
#       five seats played to their ends by PROCESSES bench_rooms_load processes pinned to
#       CLIENT_CORES (defaults: 200 rooms, core 14, cores 0-13, 8 processes). Prints the rooms'
#       ticks as the workers count them (every frame of every match, from the moment it was due
#       to the moment its snapshots were sent: p50, p99, max; and the frames skipped when a match
#       fell behind) and the seats' traffic.
#   bench/online/rooms.sh bandwidth
#       One real-time Game2 match of five autopiloted `fusebox join` seats (one maniac, four
#       kids): each seat's bytes a second down and up over its match, as the seat counts them
#       (WebSocket frames: payload and header; TCP/IP not counted).
#
# BUILD (default build/release) is the build tree; the release preset with its benchmarks.
set -u
mode=${1:-}
build=${BUILD:-build/release}
fusebox=$build/app/fusebox
load=$build/bench/bench_rooms_load
scratch=$(mktemp -d /tmp/fusebox-rooms-bench.XXXXXX)
pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ "${keep:-0}" = 1 ]; then
    echo "rooms.sh: the run's outputs are kept in $scratch" >&2
  else
    rm -rf "$scratch"
  fi
}
trap finish EXIT
trap 'exit 143' INT TERM  # through the EXIT trap: the server, its rooms and the seats go too
die() {
  echo "rooms.sh: $*" >&2
  keep=1
  exit 1
}
[ -x "$fusebox" ] || die "no $fusebox (build the release preset)"

# Starts serve (with the given extra flags and taskset prefix) and sets `url` to its rooms'
# address; not in a subshell, so that the server's process is among those stopped at the end.
start_server() {
  local prefix=$1
  shift
  mkdir -p "$scratch/site"
  $prefix "$fusebox" serve --port 0 --bind 127.0.0.1 --dir "$scratch/site" \
    --replays "$scratch/replays" "$@" \
    >"$scratch/serve.out" 2>"$scratch/serve.err" &
  pids+=($!)
  url=""
  for _ in $(seq 100); do
    url=$(grep -m1 -oE 'ws://[^ ]+' "$scratch/serve.out" 2>/dev/null)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || die "serve printed no rooms address: $(cat "$scratch/serve.err")"
}

# The workers' tick lines merged ("rooms: room CODE ticks: S stepped, K skipped, due to done
# (0.1 ms): bin:count,...", on serve's standard output).
tick_figures() {
  python3 - "$scratch/serve.out" <<'PY'
import re, sys
hist, stepped, skipped, rooms = {}, 0, 0, 0
for line in open(sys.argv[1]):
    m = re.search(r"ticks: (\d+) stepped, (\d+) skipped, due to done \(0\.1 ms\): (\S*)", line)
    if not m:
        continue
    rooms += 1
    stepped += int(m.group(1))
    skipped += int(m.group(2))
    for pair in filter(None, m.group(3).split(",")):
        b, c = pair.split(":")
        hist[int(b)] = hist.get(int(b), 0) + int(c)
def quantile(q):
    total, seen = sum(hist.values()), 0
    for b in sorted(hist):
        seen += hist[b]
        if seen >= q * total:
            return (b + 1) / 10
    return 0.0
if not hist:
    print("no tick figures from the workers")
    sys.exit(1)
print(f"rooms reporting {rooms}: {stepped} frames stepped, {skipped} skipped; "
      f"due to done p50 {quantile(0.5):.1f} ms, p99 {quantile(0.99):.1f} ms, "
      f"max {max(hist) / 10 + 0.1:.1f} ms (0.1 ms bins)")
PY
}

case "$mode" in
  capacity)
    rooms=${2:-200}
    core=${3:-14}
    clients=${4:-0-13}
    processes=${5:-8}
    [ -x "$load" ] || die "no $load (build the release preset with its benchmarks)"
    start_server "taskset -c $core" --max-rooms "$rooms" --rooms-per-address "$rooms" \
      --max-players $((rooms * 5 + 100))
    per=$((rooms / processes))
    extra=$((rooms % processes))
    loads=()
    for i in $(seq 0 $((processes - 1))); do
      n=$per
      [ "$i" -lt "$extra" ] && n=$((n + 1))
      [ "$n" -gt 0 ] || continue
      # Four rooms a second in all: the rooms are taken in as players would arrive.
      taskset -c "$clients" "$load" "$url" --rooms "$n" --seed $((i + 1)) --deadline 900 \
        --spacing $((processes * 250)) >"$scratch/load$i.out" 2>&1 &
      loads+=($!)
    done
    pids+=("${loads[@]}")
    failed=0
    for p in "${loads[@]}"; do wait "$p" || failed=1; done
    echo "capacity: $rooms rooms of 5 seats, serve on core $core, seats on cores $clients"
    cat "$scratch"/load*.out
    sleep 1  # the last workers' lines
    tick_figures
    [ $failed -eq 0 ] || die "some seats failed (above)"
    ;;
  bandwidth)
    start_server ""
    "$fusebox" join "$url" --new --side maniac --autopilot --start-at 5 \
      >"$scratch/maniac.out" 2>"$scratch/maniac.err" &
    joins=($!)
    code=""
    for _ in $(seq 100); do
      code=$(sed -n 's/^Room: //p' "$scratch/maniac.out")
      [ -n "$code" ] && break
      sleep 0.1
    done
    [ -n "$code" ] || die "the maniac made no room: $(cat "$scratch/maniac.err")"
    for k in 1 2 3 4; do
      "$fusebox" join "$url" --room "$code" --side kid --autopilot \
        >"$scratch/kid$k.out" 2>"$scratch/kid$k.err" &
      joins+=($!)
    done
    pids+=("${joins[@]}")
    for p in "${joins[@]}"; do wait "$p" || die "a seat failed: $(cat "$scratch"/*.err)"; done
    echo "bandwidth: one Game2 match, five autopiloted seats"
    for n in maniac kid1 kid2 kid3 kid4; do
      printf '%-7s %s\n' "$n" "$(grep -m1 '^Result: ' "$scratch/$n.out")"
      printf '        %s\n' "$(grep -m1 'traffic' "$scratch/$n.err" | sed 's/^fusebox join: //')"
    done
    ;;
  *)
    sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
