# The steps the test scripts, the demos and the client's benchmark share:
# waits with a bound on a file's line, a process's end, a window; failures
# counted; options; screenshots. Sourced, never run. The steps that write
# into the run's folder want `work` set; fail counts in `failures`; wait_log
# reads the log named by `log`. A script names the programs it calls with
# `needs` (needs.sh, sourced here) itself.
. "$(dirname "${BASH_SOURCE[0]}")/needs.sh"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# take_options <script> <--option>=<variable>... -- "$@": sets each variable
# from an "--option value" pair; an unknown option ends the script with 2.
take_options() {
  local script=$1
  shift
  local -A names=()
  while [ "$1" != -- ]; do
    names[${1%%=*}]=${1#*=}
    shift
  done
  shift
  while [ $# -gt 0 ]; do
    if [ -z "${names[$1]:-}" ] || [ $# -lt 2 ]; then
      echo "$script: unknown option $1" >&2
      exit 2
    fi
    printf -v "${names[$1]}" '%s' "$2"
    shift 2
  done
}

# begin_run <name>: the run's folder in `work`, no processes in `pids` and no
# failures yet. At the end the processes are killed, and the folder goes
# unless something failed: then it is kept and named.
begin_run() {
  work=$(mktemp -d "/tmp/corvane-$1.XXXXXX") || exit 1
  pids=()
  failures=0
  trap end_run EXIT
}
end_run() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  if [ "$failures" = 0 ]; then rm -rf "$work"; else echo "screenshots and logs kept in $work" >&2; fi
}

# Named objects of the run's own: another client on this machine is not ours.
# own_runtime_dir [name]: a runtime folder <name> (default run) in `work`.
own_runtime_dir() {
  export XDG_RUNTIME_DIR=$work/${1:-run}
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

step=0
shot() {
  step=$((step + 1))
  # xwd, not import: import grabs the pointer, which Qt takes for leaving.
  xwd -root -silent | convert xwd:- "$work/step$step-$1.png" ||
    echo "${0##*/}: screenshot $step ($1) failed" >&2
}

# wait_until <tries of 0.1 s> <command...>: true once the command succeeds,
# false after the tries. The one poll behind the waits below.
wait_until() {
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# A first start on a fresh machine builds the font caches before the first
# window maps: the waits for a client's start and its first window allow
# for that.
start_wait=600

# start_client_from <program folder>: starts its client from / (so nothing
# leans on the working folder) and waits for its start line; the process is
# `client`, and is in `pids`. False when it did not start.
start_client_from() {
  (cd / && exec "$1/Corvane") &
  client=$!
  pids+=("$client")
  wait_file "$1/log/Corvane.log" "SetEvent(FWCORVANEIDEL)" "$start_wait"
}

holds_line() { [ -f "$1" ] && grep -qF -- "$2" "$1"; }
# wait_file <file> <text> [tries of 0.1 s, 100]; a miss says what it waited
# for and how long, so the FAIL line after it needs no guessing.
wait_file() {
  local tries=${3:-100}
  wait_until "$tries" holds_line "$1" "$2" && return 0
  echo "${0##*/}: waited $((tries / 10)).$((tries % 10)) s for \"$2\" in $1" >&2
  return 1
}
# wait_log <text> [tries of 0.1 s, start_wait]: wait_file on the run's `log`.
wait_log() { wait_file "$log" "$1" "${2:-$start_wait}"; }

gone() { ! kill -0 "$1" 2>/dev/null; }
# wait_gone <pid> [tries of 0.1 s, 50]: true once the process has ended.
wait_gone() { wait_until "${2:-50}" gone "$1"; }

# visible_window <pid> <name pattern> [--all]: prints the id of the first
# visible window of the process of that name.
visible_window() {
  local id
  id=$(xdotool search "${@:3}" --onlyvisible --pid "$1" --name "$2" | head -1)
  [ -n "$id" ] && echo "$id"
}
# wait_window <pid> <name pattern>: prints the window id of the process's
# visible window of that name.
wait_window() {
  local id=""
  for _ in $(seq 1 "$start_wait"); do
    id=$(visible_window "$1" "$2") && { echo "$id"; return 0; }
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  echo "${0##*/}: waited up to $((start_wait / 10)) s for a visible window \"$2\" of process $1" >&2
  return 1
}

other_window() {
  local id
  id=$(xdotool search --onlyvisible --pid "$1" | grep -vx "$2" | tail -1)
  [ -n "$id" ] && echo "$id"
}
# wait_dialog <pid> <main window id> [tries of 0.1 s, 50]: prints the id of a
# visible window of the process other than its main window, once one maps.
wait_dialog() {
  local tries=${3:-50}
  wait_until "$tries" other_window "$1" "$2" && return 0
  echo "${0##*/}: waited $((tries / 10)).$((tries % 10)) s for a dialog of process $1" >&2
  return 1
}

# click_until <window> <x> <y> <file> <text> [tries of 0.1 s per click, 50]
# [clicks, 4]: clicks the point of the window until the file holds the text,
# the line the click's effect writes. A click that lands before the widget
# under it is ready is clicked again; one that was taken writes its line
# well within the tries, modal windows and page changes block a second one.
click_until() {
  local window=$1 x=$2 y=$3 file=$4 text=$5 tries=${6:-50} clicks=${7:-4} click
  for click in $(seq 1 "$clicks"); do
    xdotool mousemove --sync --window "$window" "$x" "$y" click 1
    wait_until "$tries" holds_line "$file" "$text" && return 0
    echo "${0##*/}: click $click at $x,$y brought no \"$text\" in $file" >&2
  done
  return 1
}

# enter_tile <window> <client log>: the first box tile's "enter" link, which
# shows while the pointer is over the tile, clicked until the client
# connects. The link starts right of the name; x 135 lies inside it in
# every language ("进入" ends at 148, "enter" at 158).
enter_tile() {
  xdotool mousemove --sync --window "$1" 100 93
  click_until "$1" 135 93 "$2" "connect to addr"
}
