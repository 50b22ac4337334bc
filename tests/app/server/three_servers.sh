#!/usr/bin/env bash
# Three `fusebox serve` processes share one room directory in a Redis of their own, all on
# loopback: a room made on server A is joined by its code through servers B and C (each answers
# that the room is on A, and the seat follows to A), and two rooms made on different servers play
# at once to their ends, through a Redis that dies in the middle and comes back empty. Every seat
# of a room must print the same match in its result line, the directory must name the server
# holding each room while it plays (again once Redis is back), and forget it once it ends.
#
#   three_servers.sh FUSEBOX SCRATCH_DIR [TIME_SCALE]
#
# Exits 77 (skipped) when redis-server is not installed; tools/setup.sh installs it.
set -u
fusebox=$1
scratch=$2
scale=${3:-4}
deadline=$((SECONDS + 300))

redis_server=$(command -v redis-server || true)
[ -n "$redis_server" ] || [ ! -x /usr/bin/redis-server ] || redis_server=/usr/bin/redis-server
if [ -z "$redis_server" ]; then
  echo "three servers: skipped, redis-server is not installed (tools/setup.sh installs it)"
  exit 77
fi
redis_cli=$(command -v redis-cli || echo /usr/bin/redis-cli)

rm -rf "$scratch"
mkdir -p "$scratch/site" "$scratch/redis" "$scratch/replays" || exit 1
pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap finish EXIT
# Says what went wrong and the tail of every output (on standard error, so that it shows from
# inside a command substitution too), then ends the script or the substitution.
fail() {
  {
    echo "three servers: $*"
    local f
    for f in "$scratch"/*.out "$scratch"/*.err "$scratch/redis/redis.log"; do
      [ -s "$f" ] || continue
      echo "----- ${f##*/}"
      tail -n 15 "$f"
    done
  } >&2
  exit 1
}

# Free loopback ports, one per line: asked of the kernel together, so that they differ.
free_ports() {
  python3 - "$1" <<'EOF'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
for s in held:
    print(s.getsockname()[1])
EOF
}

# Waits until FILE has a line matching PATTERN and prints it; fails when the deadline passes or
# PID (when given) ends without writing it. Called as $(...), follow it with `|| exit 1`.
await_line() {
  local file=$1 pattern=$2 what=$3 pid=${4:-} line
  while :; do
    line=$(grep -m1 -E "$pattern" "$file" 2>/dev/null)
    [ -n "$line" ] && { echo "$line"; return 0; }
    [ $SECONDS -ge $deadline ] && fail "no $what in time"
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      line=$(grep -m1 -E "$pattern" "$file" 2>/dev/null)
      [ -n "$line" ] && { echo "$line"; return 0; }
      fail "no $what: the process ended first"
    fi
    sleep 0.1
  done
}

cli() { "$redis_cli" -h 127.0.0.1 -p "$redis_port" "$@"; }

mapfile -t ports < <(free_ports 4)
[ ${#ports[@]} -eq 4 ] || fail "could not find four free ports"
redis_port=${ports[0]}
# Starts Redis on redis_port, empty, and waits until it answers.
start_redis() {
  "$redis_server" --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no \
    --dir "$scratch/redis" --logfile "$scratch/redis/redis.log" --daemonize no &
  pids+=($!)
  redis_pid=$!
  until [ "$(cli ping 2>/dev/null)" = PONG ]; do
    [ $SECONDS -ge $deadline ] && fail "redis-server did not start on port $redis_port"
    sleep 0.1
  done
}
start_redis

names=(A B C)
declare -A url server_pid
for i in 0 1 2; do
  s=${names[$i]}
  port=${ports[$((i + 1))]}
  url[$s]="ws://127.0.0.1:$port/rooms"
  "$fusebox" serve --port "$port" --bind 127.0.0.1 --dir "$scratch/site" \
    --replays "$scratch/replays" --time-scale "$scale" \
    --redis "redis://127.0.0.1:$redis_port/0" --public-url "${url[$s]}" \
    >"$scratch/serve$s.out" 2>"$scratch/serve$s.err" &
  pids+=($!)
  server_pid[$s]=$!
done
for s in "${names[@]}"; do
  await_line "$scratch/serve$s.out" 'rooms on ws://' "rooms address from server $s" \
    "${server_pid[$s]}" >/dev/null || exit 1
  await_line "$scratch/serve$s.out" "room directory: Redis at redis://127.0.0.1:$redis_port/0" \
    "room directory line from server $s" "${server_pid[$s]}" >/dev/null || exit 1
done

# new_room NAME SERVER START_AT: a maniac making a room on SERVER; sets `code` to its code.
new_room() {
  local name=$1 server=$2 start_at=$3 first
  "$fusebox" join "${url[$server]}" --new --side maniac --start-at "$start_at" \
    >"$scratch/$name.out" 2>"$scratch/$name.err" &
  pids+=($!)
  seats+=("$name:$!")
  first=$(await_line "$scratch/$name.out" '.' "first line from $name" $!) || exit 1
  case "$first" in
    "Room: "*) code=${first#Room: } ;;
    *) fail "$name's first line is \"$first\", not \"Room: CODE\"" ;;
  esac
}
# kid NAME SERVER CODE: a kid joining by the code through SERVER.
kid() {
  "$fusebox" join "${url[$2]}" --room "$3" --side kid \
    >"$scratch/$1.out" 2>"$scratch/$1.err" &
  pids+=($!)
  seats+=("$1:$!")
}

seats=()
# Room one: made on A, its four kids through B and C.
new_room maniac1 A 5
one=$code
[ "$(cli get "fusebox:room:$one")" = "${url[A]}" ] ||
  fail "the directory does not name server A for room $one: \"$(cli get "fusebox:room:$one")\""
ttl=$(cli pttl "fusebox:room:$one")
[ "$ttl" -gt 0 ] 2>/dev/null || fail "room $one's key lives for ever (PTTL $ttl)"
kid kid1a B "$one"
kid kid1b B "$one"
kid kid1c C "$one"
kid kid1d C "$one"
# Room two, at the same time: made on C, its kids through A and B.
new_room maniac2 C 3
two=$code
[ "$(cli get "fusebox:room:$two")" = "${url[C]}" ] ||
  fail "the directory does not name server C for room $two"
kid kid2a A "$two"
kid kid2b B "$two"

# Redis dies while both matches play, and comes back empty: the matches play on, the servers
# holding rooms say they lost it, and once it is back they claim their rooms' codes again.
for n in maniac1 maniac2; do
  await_line "$scratch/$n.out" '^Match: ' "match start for $n" >/dev/null || exit 1
done
kill -KILL "$redis_pid"
wait "$redis_pid" 2>/dev/null
for s in A C; do
  await_line "$scratch/serve$s.out" "room directory: lost Redis" \
    "word from server $s that Redis went" "${server_pid[$s]}" >/dev/null || exit 1
done
start_redis
for s in A C; do
  await_line "$scratch/serve$s.out" "room directory: Redis at .* is back; 1 room code" \
    "word from server $s that Redis is back" "${server_pid[$s]}" >/dev/null || exit 1
done
[ "$(cli get "fusebox:room:$one")" = "${url[A]}" ] ||
  fail "server A did not claim room $one again: \"$(cli get "fusebox:room:$one")\""
[ "$(cli get "fusebox:room:$two")" = "${url[C]}" ] ||
  fail "server C did not claim room $two again: \"$(cli get "fusebox:room:$two")\""

declare -A status
for entry in "${seats[@]}"; do
  name=${entry%%:*}
  pid=${entry##*:}
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && fail "$name still playing after 300 s"
    sleep 0.2
  done
  wait "$pid"
  status[$name]=$?
done

# check_room CODE HOLDER MANIAC KID...: every seat sat in one match on HOLDER, the kids having
# been sent there by the servers they asked, and every seat saw the same end.
# Result: OUTCOME  maniac M  kids K  reward R  (match time T s)
check_room() {
  local code=$1 holder=$2 maniac=$3
  shift 3
  local n match seen line m t lm lt
  declare -A taken=()
  match=$(grep -m1 '^Match: ' "$scratch/$maniac.out")
  [ -n "$match" ] || fail "$maniac's match in room $code never started"
  match=${match%%; this seat*}
  for n in "$maniac" "$@"; do
    seat=$(sed -n 's/^Seat: \([0-9]\).*/\1/p' "$scratch/$n.out" | tail -n 1)
    [ -n "$seat" ] || fail "$n never sat in room $code"
    [ -z "${taken[$seat]:-}" ] || fail "$n and ${taken[$seat]} both sat in seat $seat of $code"
    taken[$seat]=$n
    seen=$(grep -m1 '^Match: ' "$scratch/$n.out")
    [ "${seen%%; this seat*}" = "$match" ] ||
      fail "$n played \"${seen%%; this seat*}\", $maniac \"$match\""
  done
  for n in "$@"; do
    # join says where it was sent ("the room is on URL; asking there").
    grep -qF "${url[$holder]}" "$scratch/$n.err" ||
      fail "$n was not sent on to server $holder (${url[$holder]})"
  done
  grep -q "room $code made" "$scratch/serve$holder.out" || fail "server $holder never made $code"
  for s in "${names[@]}"; do
    [ "$s" = "$holder" ] && continue
    ! grep -q "room $code made" "$scratch/serve$s.out" || fail "server $s made room $code too"
  done
  for n in "$maniac" "$@"; do
    [ "${status[$n]}" -eq 0 ] || fail "$n exited with ${status[$n]}"
  done
  line=$(grep -m1 '^Result: ' "$scratch/$maniac.out")
  [ -n "$line" ] || fail "$maniac printed no result line"
  read -r _ _ _ m _ _ _ _ _ _ t _ <<<"$line"
  for n in "$@"; do
    line=$(grep -m1 '^Result: ' "$scratch/$n.out")
    [ -n "$line" ] || fail "$n printed no result line"
    read -r _ _ _ lm _ _ _ _ _ _ lt _ <<<"$line"
    [ "$lm" = "$m" ] || fail "$n saw the maniac score $lm in room $code, $maniac $m"
    [ "$lt" = "$t" ] || fail "$n saw room $code end at $lt s, $maniac at $t s"
  done
}
check_room "$one" A maniac1 kid1a kid1b kid1c kid1d
check_room "$two" C maniac2 kid2a kid2b

# Once its players have gone, a room ends, and its code leaves the directory.
for code in "$one" "$two"; do
  while [ "$(cli exists "fusebox:room:$code")" != 0 ]; do
    [ $SECONDS -ge $deadline ] && fail "room $code's key outlived the room"
    sleep 0.2
  done
done
echo "three servers: room $one (made on A, joined through B and C) and room $two (made on C," \
  "joined through A and B) played to their ends through a Redis restart:" \
  "$(grep -m1 '^Result: ' "$scratch/maniac1.out")"
