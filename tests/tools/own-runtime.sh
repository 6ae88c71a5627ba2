#!/usr/bin/env bash
# Runs a command with a runtime folder of its own (XDG_RUNTIME_DIR), removed
# afterwards. The named objects of the programs it starts (events, mutexes,
# the instance blocks) then meet neither a client the user runs nor another
# run of the same tests: two runs of one suite on one machine (CI beside a
# developer, two worktrees) would otherwise share every named object.
set -u
folder=$(mktemp -d /tmp/corvane-run.XXXXXX) || exit 1
child=""
# ctest ends a test that runs too long with a signal: the command goes with us.
trap '[ -n "$child" ] && kill "$child" 2>/dev/null' TERM INT
XDG_RUNTIME_DIR=$folder "$@" &
child=$!
wait "$child"
rc=$?
# A signal interrupts the first wait; the command's own status comes after.
kill -0 "$child" 2>/dev/null && { wait "$child"; rc=$?; }
rm -rf "$folder"
exit "$rc"
