#!/usr/bin/env bash
# Runs the whole suite several times, as `ctest -j8` would on a busy machine:
# beside each run it keeps some CPUs busy with a load of its own. Prints each
# run's failures and ends non-zero if any run failed. A developer's tool, run
# by hand after a build; not part of CI.
#   stress-suite.sh [--runs N] [--jobs J] [--load L] [--build DIR] [--minutes M] [-- ctest args...]
#     --runs     how many runs (default 3)
#     --jobs     ctest's -j (default 8)
#     --load     busy processes beside each run (default: half the CPUs, at least 2)
#     --build    the build folder (default build/ of this tree, or $BUILD_DIR)
#     --minutes  bound of one run, load included (default 30)
# The per-run output stays in a folder of its own, named at the end.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/needs.sh"
needs stress-suite ctest=cmake timeout=coreutils

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=3
jobs=8
cpus=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
load=$((cpus / 2))
[ "$load" -ge 2 ] || load=2
build=${BUILD_DIR:-$top/build}
minutes=30
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs | --jobs | --load | --build | --minutes)
      [ $# -ge 2 ] || { echo "stress-suite: $1 wants a value" >&2; exit 2; }
      printf -v "${1#--}" '%s' "$2"
      shift 2
      ;;
    --) shift; extra=("$@"); break ;;
    *) echo "stress-suite: unknown option $1" >&2; exit 2 ;;
  esac
done
for number in "$runs" "$jobs" "$load" "$minutes"; do
  [[ $number =~ ^[0-9]+$ ]] || { echo "stress-suite: $number is not a count" >&2; exit 2; }
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "stress-suite: no built suite in $build" >&2; exit 2; }

out=$(mktemp -d /tmp/stress-suite.XXXXXX) || exit 1
busy=()
stop_load() {
  local p
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${busy[@]}"; do wait "$p" 2>/dev/null; done
  busy=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM

# Each busy process ends by itself after the run's bound even if this script
# is killed outright (SIGKILL leaves no trap to run).
start_load() {
  local i
  for ((i = 0; i < load; i++)); do
    timeout "$((minutes * 60))" bash -c 'while :; do :; done' &
    busy+=($!)
  done
}

echo "stress-suite: $runs runs of ctest -j$jobs in $build, $load busy processes beside each; output in $out"
failed_runs=0
for run in $(seq 1 "$runs"); do
  log=$out/run$run.log
  start_load
  begin=$SECONDS
  timeout -k 30 "$((minutes * 60))" ctest --test-dir "$build" -j "$jobs" --output-on-failure "${extra[@]}" >"$log" 2>&1
  rc=$?
  stop_load
  took=$((SECONDS - begin))
  # ctest lists the failed tests after this line, one a line ("  12 - name (Failed)").
  failures=$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - //p')
  if [ "$rc" -eq 0 ]; then
    echo "run $run: passed ($took s)"
    continue
  fi
  failed_runs=$((failed_runs + 1))
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "run $run: did not end within $minutes minutes ($log)"
  elif [ -z "$failures" ]; then
    echo "run $run: ctest exited $rc ($log)"
  else
    echo "run $run: failed ($took s, $log):"
    sed 's/^/  /' <<<"$failures"
  fi
done
echo "stress-suite: $failed_runs of $runs runs failed"
[ "$failed_runs" -eq 0 ]
