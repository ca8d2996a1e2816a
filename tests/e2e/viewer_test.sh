#!/bin/sh
# End to end: the real viewer in its own X server (Xvfb, Mesa llvmpipe
# through GLX), driven with xdotool and checked by screenshots.
#   1. it starts and shows the map;
#   2. a Ctrl + left click on a county opens the Info panel;
#   3. a right drag turns the view (the picture changes);
#   4. File > Quit from the keyboard ends it with status 0.
# Usage: viewer_test.sh VIEWER SHOT_FOLDER, run from the repository root
# (the viewer finds data/ below its working directory). The screenshots
# stay in SHOT_FOLDER.
set -eu

e2e_name=e2e
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin "$@"

start_viewer
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 1024 ] && [ "$HEIGHT" -eq 768 ] || fail "window is ${WIDTH}x$HEIGHT, not 1024x768"

# 1. The map: the middle of the drawing area is neither black nor the
# grey clear colour once the first frame is up, and start-up is over when
# the picture stops changing (the panels are laid out).
cx=$((X + 512))
cy=$((Y + 384))
whole="1024x768+$X+$Y"
wait_for_map "$cx" "$cy" "$whole"
echo "e2e: map shown (centre pixel $p)"

# 2. Ctrl + left click on the county under the middle of the view opens the
# Info panel, docked under the drawing area.
xdotool mousemove "$cx" "$cy"
sleep 0.3
xdotool keydown ctrl click 1 keyup ctrl
bottom="1024x150+$X+$((Y + 600))"
n=$(wait_changed start picked "$bottom" 20000)
[ "$n" -gt 20000 ] || fail "the Info panel did not open ($n pixels changed at the bottom)"
echo "e2e: Info panel opened ($n pixels changed at the bottom)"

# 3. A right drag turns and tilts the view.
xdotool mousemove "$cx" $((Y + 250))
sleep 0.3
xdotool mousedown 3
sleep 0.3
for _ in 1 2 3 4 5 6; do
    xdotool mousemove_relative -- 10 8
    sleep 0.1
done
xdotool mouseup 3
view="1024x500+$X+$((Y + 40))"
n=$(wait_changed picked turned "$view" 100000)
[ "$n" -gt 100000 ] || fail "the right drag did not turn the view ($n pixels changed)"
echo "e2e: right drag turned the view ($n pixels changed)"

# 4. File > Quit from the keyboard ends the viewer with status 0.
quit_from_file_menu menu
