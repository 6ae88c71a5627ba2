#!/usr/bin/env bash
# End to end, as a user meets it: a copy of a fresh build's program folder
# shows its version in About. The same folder without its UpdateInfo.ini
# shows "Version: " with nothing after it, so the two windows differ on the
# version's line and nowhere else.
#   about-test.sh <build/bin folder> <version of the build>
# Runs under run-in-netns.sh (the client searches as it starts) and
# with-xvfb.sh. A failing run keeps its screenshots and logs in the folder it
# names.
set -u
bin=$1
version=$2
. "$(dirname "$0")/../../tools/steps.sh"
begin_run about
needs about-test xdotool=xdotool xwd=x11-apps convert=imagemagick ip=iproute2 compare=imagemagick
own_runtime_dir

grep -qxF "Ver=$version" "$bin/UpdateInfo.ini" 2>/dev/null ||
  fail "the build's folder has no UpdateInfo.ini of version $version: $(cat "$bin/UpdateInfo.ini" 2>&1)"

# about <name> [bare]: opens About in a client started from a copy of the
# build's folder (without its UpdateInfo.ini when bare) and takes its
# picture into $work/about-<name>.png.
about() {
  local name=$1 bare=${2:-} prog=$work/prog-$1
  cp -a "$bin/." "$prog/"
  [ "$bare" = bare ] && rm -f "$prog/UpdateInfo.ini"
  printf '[CFG]\nLanguage=en_US\n' >"$prog/UserCfg.ini"
  local client
  start_client_from "$prog" || { fail "$name: the client did not start"; return; }
  local window dialog=""
  window=$(wait_window "$client" '^Corvane$') || { fail "$name: no main window"; return; }
  # The title bar's "i" button, left of the menu and close buttons.
  xdotool mousemove --window "$window" 458 20 click 1
  dialog=$(wait_until 100 visible_window "$client" '^About Corvane$' --all) || { fail "$name: About did not open"; return; }
  # Away from the dialog, so that no hover differs between the two runs.
  xdotool mousemove 0 0
  sleep 1
  # The dialog has an alpha channel: a grab of the root leaves its pixels
  # undefined, a grab of the window itself has them.
  xwd -id "$dialog" -silent | convert xwd:- "$work/about-$name.png" || fail "$name: no picture of About"
  kill "$client"
  wait "$client" 2>/dev/null
}

about built
about bare bare
if [ -f "$work/about-built.png" ] && [ -f "$work/about-bare.png" ]; then
  # AE: the number of pixels that differ; compare prints it on stderr.
  differ=$(compare -metric AE "$work/about-built.png" "$work/about-bare.png" null: 2>&1)
  echo "About with and without the build's version differ in ${differ} pixels"
  [ "${differ%%[^0-9]*}" -gt 0 ] 2>/dev/null || fail "About shows no version: it looks the same without UpdateInfo.ini"
  # Where they differ: one line of text, not the whole dialog.
  compare "$work/about-built.png" "$work/about-bare.png" -compose Src -highlight-color white \
    -lowlight-color black "$work/about-diff.png" 2>/dev/null
  box=$(convert "$work/about-diff.png" -trim -format '%w %h' info: 2>/dev/null)
  echo "the difference spans ${box:-nothing} (width height)"
  height=${box#* }
  [ -n "$box" ] && [ "$height" -le 40 ] 2>/dev/null || fail "About differs beyond its version line: ${box:-?}"
fi

[ "$failures" = 0 ] && echo "e2e about: all passed"
exit $((failures > 0))
