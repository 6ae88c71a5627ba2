#!/usr/bin/env bash
# Builds the threaded tests with clang and ThreadSanitizer in a folder of
# their own and runs them: the HTTP layer, the transfers, the message queues
# and threads, the window layer, the SDK's protocol and capture. Ends non-zero
# when a test fails or any process of the run (helpers the tests start
# included) made a report; the reports stay in a folder named at the end.
# A developer's tool, run by hand; not part of CI. On 8 CPUs the first build
# of the test binaries takes about 7 minutes (a busy machine), the run about
# 2 minutes.
#   tsan-suite.sh [--build DIR] [--minutes M] [--jobs J] [-- ctest args...]
#     --build    the build folder (default build-tsan/ of this tree)
#     --minutes  bound of the run, build excluded (default 30)
#     --jobs     build jobs and ctest's -j (default: the CPUs)
# Nothing is suppressed. Qt and glib are not built with the sanitizer, and
# Qt orders its threads through futex-based locks the sanitizer cannot see, so
# three kinds of report are listed apart and fail nothing:
#  - both accesses lie inside those libraries;
#  - the memory is a queued call's own storage: an argument copy Qt made for
#    a queued signal (allocated under QMetaType::create) or the call object of
#    a posted functor (allocated by QMetaObject::invokeMethod). Only the
#    posting thread writes it, before the post, and only the receiving thread
#    reads and frees it, after the delivery Qt's locks order;
#  - with ignore_noninstrumented_modules, the runtime's own calls made from
#    those libraries (their malloc, free, memcpy, write) are not checked.
# Hand-offs of our own that pass through Qt (a thread's end and its wait) say
# so to the sanitizer in the code (HappensBefore/HappensAfter). Every other
# report that reaches code of ours fails the run.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/needs.sh"
needs tsan-suite cmake=cmake ctest=cmake clang++=clang timeout=coreutils

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$top/build-tsan
minutes=30
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --build | --minutes | --jobs)
      [ $# -ge 2 ] || { echo "tsan-suite: $1 wants a value" >&2; exit 2; }
      printf -v "${1#--}" '%s' "$2"
      shift 2
      ;;
    --) shift; extra=("$@"); break ;;
    *) echo "tsan-suite: unknown option $1" >&2; exit 2 ;;
  esac
done
for number in "$minutes" "$jobs"; do
  [[ $number =~ ^[0-9]+$ ]] || { echo "tsan-suite: $number is not a count" >&2; exit 2; }
done

# The test binaries and the CTest entries that run them.
targets=(platform_kernel_tests platform_queue_tests platform_winhttp_tests platform_windowlayer_window_tests
  platform_windowlayer_dialog_tests updater_engine_threads_tests updater_engine_trace_tests
  updater_transfer_tests sdk_net_tests sdk_transctrl_tests sdk_capture_tests)
entries="^($(IFS='|'; echo "${targets[*]}"))(_noshm)?\$|^updater_transfer_failed_start\$"

out=$(mktemp -d /tmp/tsan-suite.XXXXXX) || exit 1
echo "tsan-suite: building in $build (log in $out/build.log)"
begin=$SECONDS
if ! { CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCORVANE_SANITIZE=thread -DCORVANE_BENCH=OFF &&
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"; } >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "tsan-suite: the build failed; the whole output is in $out/build.log" >&2
  exit 1
fi
echo "tsan-suite: built in $((SECONDS - begin)) s; running"

# Every process writes its reports to a file of its own (tsan.<pid>), the
# programs the tests start too, whose exit status a test may not look at. A
# report leaves the exit status alone (exitcode=0): which reports fail the run
# is decided below, a failed test still fails it.
export TSAN_OPTIONS="log_path=$out/tsan history_size=4 second_deadlock_stack=1 ignore_noninstrumented_modules=1 exitcode=0 ${TSAN_OPTIONS:-}"
begin=$SECONDS
timeout -k 30 "$((minutes * 60))" ctest --test-dir "$build" -R "$entries" -j "$jobs" --output-on-failure \
  "${extra[@]}" >"$out/ctest.log" 2>&1
rc=$?
echo "tsan-suite: ran in $((SECONDS - begin)) s"
sed -n '/tests passed/,$p' "$out/ctest.log"
[ "$rc" -eq 124 ] || [ "$rc" -eq 137 ] && echo "tsan-suite: the run did not end within $minutes minutes" >&2

# A report both of whose accesses a system library made (the first frame past
# the runtime's interceptors lies in a lib*.so) is that library's business; a
# report on a queued call's own storage is Qt's hand-off (see the top). Both
# are listed and fail nothing. Every other report names code of ours and fails.
classify() {
  awk '
    function flush() {
      if (inreport) print (queued ? "queued" : ours ? "ours" : "libs") "\t" summary
      inreport = 0
    }
    /^WARNING: ThreadSanitizer/ { flush(); inreport = 1; ours = 0; queued = 0; summary = ""; access = 0; location = 0; next }
    !inreport { next }
    /^  (Read|Write|Atomic|Previous)/ { access = 1; decided = 0; next }
    /^  Location is heap block/ { location = 1; next }
    /^$/ { access = 0; location = 0; next }
    /^SUMMARY/ { summary = $0; flush(); next }
    location && /^ +#[0-9]+ / {
      if ($0 ~ /QMetaType::create\(/ || ($0 ~ /^ +#1 / && $0 ~ /QMetaObject::invokeMethod</)) queued = 1
      next
    }
    access && !decided && /^ +#[0-9]+ / {
      library = $0 ~ /\(lib[^ ]*\.so[.0-9]*\+0x/
      if (!library && $0 ~ /<null> \([^ ]*\+0x/) next
      decided = 1
      if (!library) ours = 1
    }
    END { flush() }' "$out"/tsan.* 2>/dev/null
}
classified=$(classify)
ours=$(grep -c '^ours' <<<"$classified")
libs=$(grep -c '^libs' <<<"$classified")
queued=$(grep -c '^queued' <<<"$classified")
if [ "$libs" -gt 0 ]; then
  echo "tsan-suite: $libs reports inside system libraries only (not failing):"
  grep '^libs' <<<"$classified" | cut -f2 | sed 's/ (BuildId: [0-9a-f]*)//' | sort | uniq -c | sort -rn
fi
if [ "$queued" -gt 0 ]; then
  echo "tsan-suite: $queued reports on a queued call's own storage, Qt's hand-off (not failing):"
  grep '^queued' <<<"$classified" | cut -f2 | sed 's/ (BuildId: [0-9a-f]*)//' | sort | uniq -c | sort -rn
fi
if [ "$ours" -gt 0 ]; then
  echo "tsan-suite: $ours reports in our code:" >&2
  grep '^ours' <<<"$classified" | cut -f2 | sed 's/ (BuildId: [0-9a-f]*)//' | sort | uniq -c | sort -rn >&2
fi
echo "tsan-suite: the whole reports are in $out/tsan.<pid>"
[ "$rc" -eq 0 ] && [ "$ours" -eq 0 ]
