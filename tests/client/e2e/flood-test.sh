#!/usr/bin/env bash
# End to end, as a user meets it: a machine on the network answers the
# client's search as 2,000 boxes, paced so that the client takes them in. The
# list stops at its bound with one log line, the client's memory stays flat
# while the rest pour in, and the real box, which answered first, is still
# listed and connects.
#   flood-test.sh <build/bin folder> <simbox>
# Runs under run-in-netns.sh and with-xvfb.sh, as root: the flood goes from
# the box namespace to the client's, over their veth pair. A failing run keeps
# its screenshots and logs in the folder it names.
set -u
bin=$1
simbox=$2
. "$(dirname "$0")/../../tools/steps.sh"
begin_run flood
needs flood-test xdotool=xdotool xwd=x11-apps convert=imagemagick ip=iproute2
own_runtime_dir

if [ -z "${CORVANE_NETNS_BOX:-}" ]; then
  echo "flood-test: run it under run-in-netns.sh" >&2
  exit 1
fi
flood=2000
# The client's list keeps this many boxes per search.
bound=256
# Far above what the tiles the bound lets in cost, far below what the
# remaining 1,700 would (each tile is a widget: tens of KiB).
flat_kib=$((32 * 1024))

boxlog=$work/box.log
ip netns exec "$CORVANE_NETNS_BOX" "$simbox" --bind 0.0.0.0 --name "Room 7" --accept --flood "$flood" \
  --seconds 110 >"$boxlog" 2>&1 &
box=$!
pids+=("$box")
wait_file "$boxlog" "simbox: ready" 50 || fail "the box did not start"

prog=$work/prog
cp -a "$bin/." "$prog/"
printf '[CFG]\nLanguage=en_US\n' >"$prog/UserCfg.ini"
log=$prog/log/Corvane.log
start_client_from "$prog" || fail "the client did not start"
window=$(wait_window "$client" '^Corvane$') || { fail "no main window"; exit 1; }
wait_file "$log" "box join Room 7" 50 || { fail "the box's tile did not appear"; exit 1; }

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$client/status"; }
before=$(rss_kib)
kill -USR1 "$box"
wait_file "$log" "box list full ($bound boxes)" 300 || fail "the list did not stop at $bound boxes"
at_bound=$(rss_kib)
wait_file "$boxlog" "simbox: flood sent" 300 || fail "the flood did not end"
grep -qF "simbox: flood sent $flood of $flood" "$boxlog" || fail "the box did not send the whole flood: $(grep -F 'flood sent' "$boxlog")"
# The box ends with a few answers of one id, spread out; once one of them is
# in the log, every answer before it has been taken or lost.
wait_file "$log" ":FLOOD-END " 300 || fail "the client did not take the flood's last answers"
after=$(rss_kib)
echo "client VmRSS: ${before} KiB before the flood, ${at_bound} KiB at the bound, ${after} KiB after it"
taken=$(grep -cE ":FLOOD-[0-9]+ " "$log")
echo "flood answers the client took: $taken"
[ "$(grep -cF "box list full" "$log")" = 1 ] || fail "the full list was not logged exactly once"
[ $((after - at_bound)) -lt "$flat_kib" ] ||
  fail "the client grew by $((after - at_bound)) KiB after its list was full"
kill -0 "$client" 2>/dev/null || { fail "the client ended under the flood"; exit 1; }
shot flooded

# The real box answered first: its tile is the first, and it connects.
enter_tile "$window" "$log"
wait_file "$boxlog" "recv act=2 " 100 || fail "the real box got no connect from its tile"
shot connected
kill "$client" "$box" 2>/dev/null
wait "$client" "$box" 2>/dev/null

[ "$failures" = 0 ] && echo "e2e flood: all passed"
exit $((failures > 0))
