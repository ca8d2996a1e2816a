#!/bin/sh
# End to end on Windows: quorbel.exe under Wine, in the X server of the
# build's Wine session (cmake/wine-run.sh), driven with xdotool and checked
# by screenshots:
#   0. --version prints, and a refused option comes back as it was typed;
#   1. it starts and shows the map, with the panels over it;
#   2. File > Load Data.. loads the sample through the system's Open dialog,
#      and "Load complete" is confirmed in its message box;
#   3. a Ctrl + left click on a county opens the Info panel;
#   4. File > Quit from the keyboard ends it with exit code 0.
# Usage: viewer_wine_test.sh WINE_RUN WINE_DIR VIEWER SHOT_FOLDER, run from
# the repository root (the viewer finds data/ below its working directory).
# The screenshots stay in SHOT_FOLDER; picked.png shows the Info panel.
set -eu

e2e_name="e2e wine"
wine_run=$1
wine_dir=$2
viewer=$3
shots=$4
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../../support/e2e_lib.sh"
for tool in xdotool import compare convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$e2e_name: $tool is missing" >&2; exit 1; }
done
mkdir -p "$shots"
rm -f "$shots"/*.png "$shots"/viewer.log
log="$shots/viewer.log"
pid=""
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

# Waits up to ten seconds for a top-level window titled exactly $1 and
# prints its id.
find_window() {
    for _ in $(seq 100); do
        found=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to ten seconds for the window $1 to go.
window_gone() {
    for _ in $(seq 100); do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Keys to the window $1: Wine gives the keyboard to the window X focuses.
keys_to() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    shift
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

# 1. Start-up: the map in the middle of the client area, then the picture
# settles.
sh "$wine_run" "$wine_dir" "$viewer" >"$log" 2>&1 &
pid=$!
window=$(find_window 'Quorbel 1.0a') || fail "no window titled Quorbel 1.0a"
eval "$(xdotool getwindowgeometry --shell "$window")"
cx=$((X + WIDTH / 2))
cy=$((Y + HEIGHT / 2))
whole="${WIDTH}x$HEIGHT+$X+$Y"
wait_for_map "$cx" "$cy" "$whole"
echo "$e2e_name: map shown (centre pixel $p)"

# 2. File > Load Data..: a click on the map gives it the keyboard (the
# Question panel had it); F10 takes the menu bar, Down opens File at its
# first item. The Open dialog starts in the working directory.
xdotool mousemove "$cx" "$cy" click 1
sleep 0.3
keys_to "$window" F10 Down Return
chooser=$(find_window Open) || fail "File > Load Data.. opened no Open dialog"
xdotool windowfocus --sync "$chooser" 2>/dev/null || true
xdotool type --delay 15 'data\samples\survey.lto'
xdotool key Return
done_box=$(find_window Info) || fail "no \"Load complete\" box (an error box instead?)"
keys_to "$done_box" Return
window_gone "$done_box" || fail "the \"Load complete\" box stayed"
n=$(wait_changed start loaded "$whole" 300)
[ "$n" -gt 300 ] || fail "loading the sample changed nothing ($n pixels)"
echo "$e2e_name: sample loaded through the Open dialog ($n pixels changed)"

# 3. Ctrl + left click on the county under the middle of the view: the
# Info panel opens at its place along the bottom of the window.
xdotool mousemove "$cx" "$cy"
sleep 0.3
xdotool keydown ctrl click 1 keyup ctrl
bottom="${WIDTH}x150+$X+$((Y + HEIGHT - 150))"
n=$(wait_changed loaded picked "$bottom" 15000)
[ "$n" -gt 15000 ] || fail "the Info panel did not open ($n pixels changed at the bottom)"
echo "$e2e_name: Info panel opened ($n pixels changed at the bottom)"

# 4. File > Quit: F10, Down opens File, Up wraps to its last item.
keys_to "$window" F10 Down Up Return
expect_viewer_ended "File > Quit"
