#!/usr/bin/env bash
# Five headless seats and a server over loopback play one match to its end: `fusebox serve` on
# 127.0.0.1 (a free port), one maniac that makes the room and starts it when five people sit,
# four kids that join by its code, every seat on autopilot. Every seat must print a result line,
# all of them must agree on the match (the maniac's score and the match time), and the server's
# replay of the match, played headless by `fusebox run --replay`, must give the result line of the
# seat it tells its result from.
#
#   five_seats.sh FUSEBOX SCRATCH_DIR [TIME_SCALE]
#
# TIME_SCALE (default 4) runs the server's match that many times as fast as real time; the
# seats follow the server's step. Fails with what differed, and the tail of every output.
set -u
fusebox=$1
scratch=$2
scale=${3:-4}
deadline=$((SECONDS + 300))

rm -rf "$scratch"
mkdir -p "$scratch/site" "$scratch/replays" || exit 1
pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap finish EXIT
trap 'exit 143' INT TERM  # through the EXIT trap: the server and the seats go too
fail() {
  echo "five seats: $*"
  local f
  for f in "$scratch"/*.out "$scratch"/*.err; do
    [ -s "$f" ] || continue
    echo "----- ${f##*/}"
    tail -n 15 "$f"
  done
  exit 1
}

# Waits until FILE has a line matching PATTERN while process PID runs; prints the line.
await_line() {
  local file=$1 pattern=$2 what=$3 pid=$4 line
  while :; do
    line=$(grep -m1 -E "$pattern" "$file" 2>/dev/null)
    [ -n "$line" ] && { echo "$line"; return 0; }
    kill -0 "$pid" 2>/dev/null || fail "no $what: the process ended first"
    [ $SECONDS -ge $deadline ] && fail "no $what in time"
    sleep 0.1
  done
}

"$fusebox" serve --port 0 --bind 127.0.0.1 --dir "$scratch/site" --replays "$scratch/replays" \
  --time-scale "$scale" >"$scratch/serve.out" 2>"$scratch/serve.err" &
pids+=($!)
server=$!
url=$(await_line "$scratch/serve.out" 'rooms on ws://' "server address" "$server" |
  grep -oE 'ws://[^ ]+')
[ -n "$url" ] || fail "the server printed no rooms address"

"$fusebox" join "$url" --new --side maniac --autopilot --start-at 5 \
  >"$scratch/maniac.out" 2>"$scratch/maniac.err" &
joins=($!)
room=$(await_line "$scratch/maniac.out" '.' "first line from the maniac" "${joins[0]}")
case "$room" in
  "Room: "*) code=${room#Room: } ;;
  *) fail "the maniac's first line is \"$room\", not \"Room: CODE\"" ;;
esac
for k in 1 2 3 4; do
  "$fusebox" join "$url" --room "$code" --side kid --autopilot \
    >"$scratch/kid$k.out" 2>"$scratch/kid$k.err" &
  joins+=($!)
done
pids+=("${joins[@]}")

names=(maniac kid1 kid2 kid3 kid4)
for i in 0 1 2 3 4; do
  pid=${joins[$i]}
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && fail "${names[$i]} still playing after 300 s"
    sleep 0.2
  done
  wait "$pid"
  code_=$?
  [ $code_ -eq 0 ] || fail "${names[$i]} exited with $code_"
done

# Result: OUTCOME  maniac M  kids K  reward R  (match time T s)
declare -A line outcome maniac time seat
for n in "${names[@]}"; do
  line[$n]=$(grep -m1 '^Result: ' "$scratch/$n.out")
  [ -n "${line[$n]}" ] || fail "$n printed no result line"
  read -r _ outcome[$n] _ maniac[$n] _ _ _ _ _ _ time[$n] _ <<<"${line[$n]}"
  seat[$n]=$(sed -n 's/^Match: .*; this seat \([0-9]\).*/\1/p' "$scratch/$n.out")
done
[ "${seat[maniac]}" = 0 ] || fail "the maniac sat in seat ${seat[maniac]}"
for n in kid1 kid2 kid3 kid4; do
  [ "${maniac[$n]}" = "${maniac[maniac]}" ] ||
    fail "$n saw the maniac score ${maniac[$n]}, the maniac ${maniac[maniac]}"
  [ "${time[$n]}" = "${time[maniac]}" ] ||
    fail "$n saw the match end at ${time[$n]} s, the maniac at ${time[maniac]} s"
  [ "${seat[$n]}" != 0 ] || fail "$n sat in the maniac's seat"
done
[ "${outcome[maniac]}" != "" ] || fail "the maniac's match did not finish: ${line[maniac]}"

replay=$(ls "$scratch/replays/"*"-$code.json" 2>/dev/null | head -n 1)
for _ in $(seq 50); do
  [ -n "$replay" ] && break
  sleep 0.1
  replay=$(ls "$scratch/replays/"*"-$code.json" 2>/dev/null | head -n 1)
done
[ -n "$replay" ] || fail "the server saved no replay of room $code in $scratch/replays"
"$fusebox" run --replay "$replay" >"$scratch/replay.out" 2>"$scratch/replay.err"
status=$?
[ $status -eq 0 ] || fail "run --replay exited with $status"
played=$(grep -m1 '^Result: ' "$scratch/replay.out")
[ -n "$played" ] || fail "run --replay printed no result line"
# The replay tells its result from one seat's side (its "online" block names the seat).
from=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["online"]["seat"])' \
  "$replay" 2>&1) || fail "the replay names no seat its result is told from: $from"
match=""
for n in "${names[@]}"; do [ "${seat[$n]}" = "$from" ] && match=$n; done
[ -n "$match" ] || fail "the replay is told from seat $from, which no seat here held"
[ "${line[$match]}" = "$played" ] || fail "the replay (told from seat $from, the $match) ends
  \"$played\", the $match's seat
  \"${line[$match]}\""
echo "five seats: room $code, every seat and the replay agree: ${line[maniac]}"
