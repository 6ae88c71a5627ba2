#!/usr/bin/env bash
# An update as the user sees it: versions N and N+1 written by the update
# fixture, N+1 served by nginx on a 127.0.0.x address, the fake client of N
# running, and CorvaneUpdate started from the client's folder with the
# argument the client builds, under an X server of its own. Ends with the
# log line of the client of N+1 that the update restarted.
#   bash scripts/update-demo.sh [--check] [--verbose]
# --check: exit non-zero, with the reason on one line, unless the updater
# ended with 0 and the restarted client found its folder to be N+1.
# --verbose: also print the fixture's folders, the argument and the command log.
# Needs a build (scripts/build.sh), nginx and Xvfb. Everything stays on
# 127.0.0.0/8 and every wait has a deadline.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
check=0
verbose=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    --verbose) verbose=1 ;;
    *) echo "usage: $0 [--check] [--verbose]" >&2; exit 2 ;;
  esac
done

. "$top/tests/tools/steps.sh"
# The demo stops at its first failure, with the reason on one line.
die() {
  echo "update-demo: FAILED: $*" >&2
  exit 1
}
say() { echo "update-demo: $*"; }
detail() { [ "$verbose" = 1 ] && echo "update-demo: $*"; return 0; }

updater=$build/bin/CorvaneUpdate
fixture=$build/tests/updatefixture
cmdline=$build/tests/updater_engine_client_cmdline
server=$build/tests/updateserver
for need in "$updater" "$fixture" "$cmdline" "$server"; do
  [ -x "$need" ] || die "$need is missing: build CorvaneUpdate, updatefixture_tool, updater_engine_client_cmdline and updateserver_tool"
done
needs update-demo Xvfb=xvfb timeout=coreutils
[ -x /usr/sbin/nginx ] || die "/usr/sbin/nginx is missing: install the Debian package nginx (scripts/build.sh installs scripts/packages.txt)"

work=$(mktemp -d /tmp/corvane-update-demo.XXXXXX) || die "no temporary folder"
# Named objects of our own: another updater running on this machine is not
# this demo's to end, nor is this one its.
own_runtime_dir || die "no runtime folder"
server_pid=""
client_pid=""
cleanup() {
  # The fixture stops its nginx on TERM.
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  # The client the update started records its own id.
  local restarted
  restarted=$(cat "$work/root/tools/client.pid" 2>/dev/null)
  [ -n "$restarted" ] && [ "$restarted" != "$client_pid" ] && kill "$restarted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Version N with the fake client, a packed library, a changed text and a file
# both versions share.
cat >"$work/layout" <<'EOF'
old 1.0.0.1
new 1.0.0.2
file Corvane client
file a.dll random 5000 zf7z changed
file b.txt text 3000 changed
file same.dat random 2000
EOF
"$fixture" "$work/layout" "$work/root" >"$work/fixture.out" 2>&1 || die "updatefixture: $(tail -n 1 "$work/fixture.out")"
field() { sed -n "s/^$1 *//p" "$work/fixture.out"; }
old=$(field 'program N:')
new=$(field 'program N+1:')
served=$(field 'served:')
tools=$(field 'tools:')
[ -d "$old" ] && [ -d "$served" ] || die "updatefixture printed no folders"
detail "N in $old, N+1 in $new, served from $served"

# nginx as the updater tests run it (the updateserver fixture's NginxServer):
# its own configuration and logs, on a free port of a 127.0.0.x address.
address=127.0.0.$((2 + RANDOM % 250))
"$server" --nginx --address "$address" --root "$served" >"$work/server.out" 2>&1 &
server_pid=$!
server_settled() { holds_line "$work/server.out" "port " || gone "$server_pid"; }
wait_until 300 server_settled
port=$(sed -n 's/^port //p' "$work/server.out")
[ -n "$port" ] || die "nginx did not listen on $address: $(tail -n 1 "$work/server.out")"
say "nginx serves $served on $address:$port"

# The running client of N, and the updater beside it, where the client's
# launch finds it.
"$old/Corvane" >/dev/null 2>&1 &
client_pid=$!
wait_file "$tools/order.log" " ver=" 50 >/dev/null 2>&1
before=$(grep -m1 '^Corvane.* ver=' "$tools/order.log" 2>/dev/null)
[ -n "$before" ] || die "the client of N wrote no log line"
say "client of N:   $before"
cp "$updater" "$old/CorvaneUpdate" || die "cannot copy the updater into $old"

# The argument exactly as the client's update launch builds it.
new_ver=1.0.0.2
servers="$address:$port/Update/Corvane/$new_ver/Win32/"
argument=$("$cmdline" corvane: "-SPVER=$new_ver" "-UPURL=$servers") || die "the command-line builder failed"
detail "argument $argument (-UPURL=$servers)"
say "running CorvaneUpdate $argument"
timeout -k 5 150 "$top/tests/tools/with-xvfb.sh" "$old/CorvaneUpdate" "$argument" >"$work/updater.out" 2>&1
status=$?
say "CorvaneUpdate ended with $status"

# The update restarts the client: its line names the new version.
wait_file "$tools/order.log" " ver=$new_ver" 100 >/dev/null 2>&1
after=$(grep "^Corvane.* ver=$new_ver" "$tools/order.log" 2>/dev/null | tail -n 1)
if [ "$verbose" = 1 ]; then
  say "command log:"
  sed 's/^/  /' "$tools/order.log"
fi
[ -n "$after" ] && say "client of N+1: $after"

reason=""
if [ "$status" != 0 ]; then
  reason="CorvaneUpdate ended with $status: $(tail -n 1 "$old/Log/AppLog.log" 2>/dev/null)"
elif [ -z "$after" ]; then
  reason="no client of $new_ver was started"
elif [ "${after##* folder=}" != ok ]; then
  reason="the restarted client found its folder wrong: ${after##* folder=}"
elif ! cmp -s "$old/UpdateInfo.ini" "$new/UpdateInfo.ini"; then
  reason="the installed version record is not $new_ver"
fi
if [ -n "$reason" ]; then
  [ "$check" = 1 ] && die "$reason"
  say "the update did not complete: $reason"
  exit 0
fi
say "update from 1.0.0.1 to $new_ver complete"
exit 0
