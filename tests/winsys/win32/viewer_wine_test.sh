#!/bin/sh
# End to end on Windows: quorbel.exe under Wine, in the X server of a Wine
# session of its own (cmake/wine-run.sh), driven with xdotool, waiting for
# the viewer's trace (winsys/winsys.h) and checked by screenshots:
#   0. --version prints, and a refused option comes back as it was typed;
#   1. it starts and shows the map, with the panels over it;
#   2. File > Load Data.. loads the sample through the system's Open dialog,
#      and "Load complete" is confirmed in its message box;
#   3. a Ctrl + left click on a county opens the Info panel;
#   4. File > Quit from the keyboard ends it with exit code 0.
# Usage: viewer_wine_test.sh WINE_RUN WINE_DIR VIEWER SHOT_FOLDER, run from
# the repository root (the viewer finds data/ below its working directory).
# The screenshots and the trace stay in SHOT_FOLDER; picked.png shows the
# Info panel.
set -eu

e2e_name="e2e wine"
wine_run=$1
wine_dir=$2
viewer=$3
shots=$4
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../../support/e2e_lib.sh"
for tool in xdotool import compare convert timeout tail mkfifo; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$e2e_name: $tool is missing" >&2; exit 1; }
done
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
rm -f "$shots"/*.png "$shots"/*.log "$shots/.fifo"
mkfifo "$shots/.fifo"
log="$shots/viewer.log"
trace="$shots/trace.log"
: >"$trace"
trace_seen=0
pid=""
# The session is this test's own: it ends with the test.
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
      sh "$wine_run" "$wine_dir" --stop; rm -f "$shots/.fifo"' EXIT
# The viewer keeps its settings in the prefix's application-data folder
# (Wine sets APPDATA itself), and every run of this test shares the
# prefix: a window place or a chooser folder kept by an earlier run would
# change what this one sees. Each run starts without them.
rm -rf "$wine_dir"/prefix/drive_c/users/*/AppData/Roaming/Quorbel

# A GUI program's standard output still reaches its caller; running one
# also starts the session, whose X server is then known.
version=$(sh "$wine_run" "$wine_dir" "$viewer" --version)
case "$version" in
"quorbel "*) ;;
*) fail "--version printed '$version'" ;;
esac
DISPLAY=$(cat "$wine_dir/display")
export DISPLAY
# The command line reaches the program as UTF-8 words: a refused option
# comes back letter for letter.
status=0
refusal=$(sh "$wine_run" "$wine_dir" "$viewer" --zählen 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "an unknown option ended with exit code $status, not 2"
case "$refusal" in
"quorbel: unknown option --zählen"*) ;;
*) fail "the refusal of --zählen reads '$refusal'" ;;
esac

# keys_to WINDOW KEY...: the keys to the window, which X focuses first
# (Wine gives the keyboard to the window X focuses).
keys_to() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    shift
    if [ $# -gt 0 ]; then xdotool key "$@"; fi
}
# named: the X window of the top-level window titled exactly $1, which the
# trace said is there.
find_named() {
    named=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$named" ] || fail "no window titled $1"
}

# 1. Start-up: the main window laid out, the map in the middle of its
# client area. The trace is a file of the host: its path with Wine's drive
# for the host's root.
QUORBEL_TRACE="Z:$trace" sh "$wine_run" "$wine_dir" "$viewer" >"$log" 2>&1 &
pid=$!
trace_wait 'laid-out ' "the main window laid out"
find_named 'Quorbel 1.0a'
window=$named
eval "$(xdotool getwindowgeometry --shell "$window")"
cx=$((X + WIDTH / 2))
cy=$((Y + HEIGHT / 2))
whole="${WIDTH}x$HEIGHT+$X+$Y"
shot start
p=$(pixel start "$cx" "$cy")
[ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] || fail "no map in the window (centre pixel $p)"
echo "$e2e_name: map shown (centre pixel $p)"

# 2. File > Load Data..: a click on the map gives it the keyboard (the
# Question panel had it); F10 takes the menu bar, Down opens File at its
# first item. The Open dialog starts in the working directory.
xdotool mousemove "$cx" "$cy" click 1
trace_mark
keys_to "$window" F10 Down
trace_wait 'menu-opened "File"' "the File menu"
xdotool key Return
trace_wait 'chooser-shown open' "the Open dialog"
find_named Open
keys_to "$named"
xdotool type --delay 15 'data\samples\survey.lto'
xdotool key Return
trace_wait 'chooser-closed ' "the Open dialog's answer"
case "$traced" in
*'data\\samples\\survey.lto"') ;;
*) fail "the Open dialog gave ${traced#chooser-closed }" ;;
esac
trace_wait 'box-shown "Info" "Load complete' "the \"Load complete\" box (an error box instead?)"
trace_wait 'active box "Info"' "the \"Load complete\" box made"
find_named Info
keys_to "$named" Return
trace_wait 'box-closed "Info" ok' "the \"Load complete\" box answered"
# shellcheck disable=SC2016 # expanded by until_drawn
until_drawn 'shot loaded; n=$(changed start loaded "$whole"); [ "$n" -gt 300 ]' windows \
    "the loaded sample's columns drawn"
echo "$e2e_name: sample loaded through the Open dialog ($n pixels changed)"

# 3. Ctrl + left click on the county under the middle of the view: the
# Info panel opens at its place along the bottom of the window.
trace_mark
xdotool mousemove "$cx" "$cy"
xdotool keydown ctrl click 1 keyup ctrl
trace_wait 'report ' "the county's report"
bottom="${WIDTH}x150+$X+$((Y + HEIGHT - 150))"
# shellcheck disable=SC2016 # expanded by until_drawn
until_drawn 'shot picked; n=$(changed loaded picked "$bottom"); [ "$n" -gt 15000 ]' windows \
    "the Info panel drawn at the bottom"
echo "$e2e_name: Info panel opened ($n pixels changed at the bottom)"

# 4. File > Quit: F10, Down opens File, Up wraps to its last item.
trace_mark
keys_to "$window" F10 Down
trace_wait 'menu-opened "File"' "the File menu"
xdotool key Up Return
expect_viewer_ended "File > Quit"
