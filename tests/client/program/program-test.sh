#!/usr/bin/env bash
# The Corvane program as a user's desktop runs it: one client at a time, the
# command-line stop, the crash dump and a missing resource file.
#   program-test.sh <build/bin folder> <corvane_plant_block> <version of the build>
# Runs under its own X server inside a private network namespace.
set -u
bin=$1
plant=$2
version=$3
work=$(mktemp -d /tmp/corvane-program.XXXXXX) || exit 1
pids=()
failures=0
# A failed run keeps its folder: the program folders hold the clients' logs.
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  if [ "$failures" -gt 0 ]; then
    echo "program-test: kept $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
. "$(dirname "$0")/../../tools/steps.sh"
own_runtime_dir
# Milliseconds of the monotonic clock (since boot): a step of the wall clock
# cannot shorten or stretch a measured time.
now_ms() {
  local up
  read -r up _ </proc/uptime
  echo $((${up%.*} * 1000 + 10#${up#*.} * 10))
}
# fail_client <pid> <text>: a failure with what it needs to be understood:
# whether the client runs or how it ended, and the end of the log.
fail_client() {
  local state rc
  if kill -0 "$1" 2>/dev/null; then
    state="still runs"
  else
    wait "$1" 2>/dev/null
    rc=$?
    state="exited $rc"
  fi
  fail "$2 (client $1 $state); last lines of $log:"
  tail -15 "$log" >&2 2>/dev/null
}

# A fresh program folder: a copy of the build's bin folder.
fresh() {
  prog=$work/prog.$1
  cp -a "$bin/." "$prog/"
  log=$prog/log/Corvane.log
}
start_client() {
  "$prog/Corvane" "$@" &
  client=$!
  pids+=("$client")
  wait_log "SetEvent(FWCORVANEIDEL)" || fail "the client did not start: $(tail -5 "$log")"
}
count_log() { grep -cF -- "$1" "$log"; }
# The trailer's line names, in the order a dump carries them.
trailer_order() { grep -aoE '^(Module|MeetVer|ExeLastModied|DumpTime|MeetID|PCID|IP|LastLogData):' "$1" | tr -d '\n'; }
whole_table="Module:MeetVer:ExeLastModied:DumpTime:MeetID:PCID:IP:LastLogData:"
either_gone() { gone "$1" || gone "$2"; }


echo "== a second start raises the first and ends"
fresh second
start_client
first=$client
timeout 20 "$prog/Corvane"
rc=$?
[ "$rc" = 255 ] || fail "second start exited $rc, not 255"
grep -qF "Corvane is running!" "$log" || fail "no 'Corvane is running!'"
[ "$(count_log "Corvane SetEvent(FWCORVANEIDEL)=1")" -ge 2 ] || fail "the second start did not set the idle event"
kill -0 "$first" 2>/dev/null || fail "the first client ended"

echo "== a hung client is ended after the time-out and the new one takes over"
kill -STOP "$first"
begin=$(now_ms)
"$prog/Corvane" &
second=$!
pids+=("$second")
# The second start's own start-up comes before its 2 s wait: on a loaded
# machine that takes seconds more.
wait_gone "$first" 300 || fail "the stopped client was not ended"
took=$(($(now_ms) - begin))
echo "stopped client ended after ${took} ms"
# The wait alone is 2000 ms; the margin is for the clock's 10 ms steps.
[ "$took" -ge 1900 ] || fail_client "$second" "the stopped client was ended before the time-out (${took} ms)"
wait_log "kill pre-instace pid:$first, success!" || fail_client "$second" "no takeover line"

echo "== -do=stop with a client"
timeout 20 "$prog/Corvane" -do=stop
rc=$?
[ "$rc" = 0 ] || fail "-do=stop with a client exited $rc"
wait_gone "$second" 30 || fail "-do=stop left the client running"

echo "== -do=stop without a client"
timeout 20 "$prog/Corvane" -do=stop
rc=$?
[ "$rc" = 0 ] || fail "-do=stop without a client exited $rc"

echo "== a foreign pid in the block is never ended"
sleep 300 &
foreign=$!
pids+=("$foreign")
"$plant" "$foreign" > "$work/plant.out" &
planter=$!
pids+=("$planter")
wait_file "$work/plant.out" planted 50
timeout 20 "$prog/Corvane" -do=stop
rc=$?
[ "$rc" = 1 ] || fail "-do=stop of a foreign pid exited $rc, not 1"
kill -0 "$foreign" 2>/dev/null || fail "the foreign process was ended"
grep -qF "terminate pre-instace Err!" "$log" || fail "no failed-termination line"
kill "$planter" "$foreign" 2>/dev/null
wait "$planter" "$foreign" 2>/dev/null

echo "== two clients started at the same moment: one runs, the other ends 255"
fresh race
rounds=12
for round in $(seq 1 "$rounds"); do
  "$prog/Corvane" &
  a=$!
  "$prog/Corvane" &
  b=$!
  pids+=("$a" "$b")
  # The one that found the other ends by itself; bounded by the wait for a
  # starting client (10 s) and the message time-out (2 s).
  loser=""
  if wait_until 200 either_gone "$a" "$b"; then
    loser=$a winner=$b
    gone "$a" || { loser=$b winner=$a; }
  fi
  if [ -z "$loser" ]; then
    fail "round $round: both clients still run: $(tail -15 "$log")"
    kill -9 "$a" "$b" 2>/dev/null
    wait "$a" "$b" 2>/dev/null
    continue
  fi
  wait "$loser"
  rc=$?
  [ "$rc" = 255 ] || fail "round $round: the second client exited $rc, not 255: $(tail -15 "$log")"
  kill -0 "$winner" 2>/dev/null || fail_client "$winner" "round $round: no client runs"
  kill -9 "$winner" 2>/dev/null
  wait "$winner" 2>/dev/null
done
[ "$(count_log "kill pre-instace")" = 0 ] || fail "a client that was starting or answering was ended: $(grep -F "kill pre-instace" "$log")"
[ "$(count_log "Corvane is running!")" = "$rounds" ] || fail "not every loser found the running client"

echo "== a crash writes a dump with the crash text"
fresh crash
start_client
kill -SEGV "$client"
wait "$client" 2>/dev/null
dump=$(ls "$prog"/log/*.dmp 2>/dev/null | head -1)
if [ -z "$dump" ]; then
  fail "no dump in $prog/log"
else
  [[ $(basename "$dump") =~ ^[0-9a-fA-F-]{36}\.dmp$ ]] || fail "dump name $(basename "$dump")"
  head -c 4 "$dump" | grep -q MDMP || fail "the dump is no minidump"
  [ "$(trailer_order "$dump")" = "$whole_table" ] || fail "the dump's trailer lines: $(trailer_order "$dump")"
  # A copy of the build's folder is installed as it stands: with its version.
  grep -aqxF "MeetVer:$version" "$dump" || fail "the dump's version line: $(grep -a '^MeetVer:' "$dump")"
fi

echo "== a crash during start-up writes the whole crash text"
# log-writer: a fault inside the log's writer, holding its lock; double-free:
# an abort inside free on another thread, holding a heap lock. A crash hook
# that allocated or locked would hang there instead of ending the process.
for step in settings sdk log-writer double-free; do
  if [ "$step" = double-free ] && [ -n "${CORVANE_SANITIZED:-}" ]; then
    echo "skipped: the sanitizer reports a double free itself"
    continue
  fi
  signal=11
  [ "$step" = double-free ] && signal=6
  fresh "crash-$step"
  mkdir -p "$prog/log"
  # With one heap arena every thread allocates where the double free holds
  # the lock.
  heap=()
  [ "$step" = double-free ] && heap=(MALLOC_ARENA_MAX=1)
  env "${heap[@]}" CORVANE_CLIENT_TEST_CRASH_AT=$step timeout 60 "$prog/Corvane"
  rc=$?
  [ "$rc" = $((128 + signal)) ] || fail "a crash at $step ended with $rc, not with signal $signal"
  dump=$(ls "$prog"/log/*.dmp 2>/dev/null | head -1)
  if [ -z "$dump" ]; then
    fail "a crash at $step wrote no dump"
    continue
  fi
  [ "$(trailer_order "$dump")" = "$whole_table" ] || fail "a crash at $step: trailer lines $(trailer_order "$dump")"
  grep -aqE '^Module:Corvane$' "$dump" || fail "a crash at $step: no module name"
  grep -aqE '^ExeLastModied:[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$' "$dump" ||
    fail "a crash at $step: no executable time"
  grep -aqE '^PCID:[0-9a-fA-F-]{36}$' "$dump" || fail "a crash at $step: no installation id"
  head -c 4 "$dump" | grep -q MDMP || fail "a crash at $step: the dump is no minidump"
  # The log opens after the settings step.
  [ "$step" = settings ] || grep -qE "\\[[0-9]+\\] app dumped to: log/$(basename "$dump")\$" "$log" ||
    fail "a crash at $step: the crash hook's log line is missing"
done

echo "== a missing resource file ends the start"
fresh nores
rm "$prog/Res/Corvane.rcc"
timeout 20 "$prog/Corvane"
rc=$?
[ "$rc" = 255 ] || fail "without Corvane.rcc the client exited $rc, not 255"

[ "$failures" = 0 ] && echo "program tests: all passed"
exit $((failures > 0))
