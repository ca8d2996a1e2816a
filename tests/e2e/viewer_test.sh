#!/bin/sh
# End to end: the real viewer in its own X server (Xvfb, Mesa llvmpipe
# through GLX) under a window manager, driven with xdotool and checked by
# screenshots.
#   1. it starts 1024 x 768 and shows the map;
#   2. the keyboard focus is on the Display combo: Down there shows
#      "Chart #1" over the map, Up the map again;
#   3. a Ctrl + left double click on a county (two presses within the
#      double-click time) opens the Info panel with two reports, docked
#      under the map;
#   4. two Ctrl + right clicks within the double-click time recentre twice,
#      as two clicks far apart do;
#   5. a right drag turns the view (the picture changes);
#   6. File > Quit from the keyboard ends it with status 0.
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
[ "$OUTER_WIDTH" -eq 1024 ] && [ "$OUTER_HEIGHT" -eq 768 ] ||
    fail "window is ${OUTER_WIDTH}x$OUTER_HEIGHT with its frame, not 1024x768"

# Where things are: the drawing area, and in it the chart (at the bottom
# left, about half the area's width, the empty store's picture some 170
# pixels high).
drawing_area
cx=$((AREA_X + AREA_W / 2)) # the drawing area's middle
cy=$((AREA_Y + AREA_H / 2))
chart="300x150+$((AREA_X + 10))+$((AREA_Y + AREA_H - 155))"

# 1. The map: the middle of the drawing area is neither black nor the
# grey clear colour once the first frame is up, and start-up is over when
# the picture stops changing (the panels are laid out).
whole="${WIDTH}x$HEIGHT+$X+$Y"
wait_for_map "$cx" "$cy" "$whole"
echo "e2e: map shown (centre pixel $p)"

# 2. The focus is on the Display combo: its keys change the display.
xdotool key Down
n=$(wait_changed start chart1 "$chart" 35000)
[ "$n" -gt 35000 ] || fail "Down at start-up showed no chart ($n pixels): the Display combo lacks the focus"
xdotool key Up
n=$(wait_changed chart1 map_again "$chart" 35000)
[ "$n" -gt 35000 ] || fail "Up did not bring the map back ($n pixels)"
[ "$(changed start map_again "$area")" -lt 100 ] || fail "the map did not come back as it was"
echo "e2e: the Display combo had the focus at start-up (Down: Chart #1, Up: Map)"

# 3. A Ctrl + left double click: two reports, three lines each, in the
# Info panel, which opens docked under the drawing area: the area keeps
# its place and width and gives up height to it, and nothing lies over the
# map.
xdotool mousemove "$cx" "$cy"
sleep 0.3
before_x=$AREA_X before_y=$AREA_Y before_w=$AREA_W before_h=$AREA_H
xdotool keydown ctrl click --repeat 2 --delay 150 1 keyup ctrl
sleep 1.5
shot reports
drawing_area
[ "$AREA_X" -eq "$before_x" ] && [ "$AREA_Y" -eq "$before_y" ] && [ "$AREA_W" -eq "$before_w" ] &&
    [ "$AREA_H" -lt $((before_h - 60)) ] ||
    fail "the Info panel did not open under the drawing area (${before_w}x$before_h+$before_x+$before_y, then $area)"
info_text="300x120+$((AREA_X + 10))+$((AREA_Y + AREA_H + 28))"
lines=$(text_lines reports "$info_text")
[ "$lines" -eq 6 ] || fail "a Ctrl + left double click gave $lines report lines, not 6 (two reports)"
echo "e2e: a Ctrl + left double click gave two reports ($lines lines) in the Info panel under the map"

# 4. Ctrl + right clicks on a county left of and above the middle of the
# drawing area (as the Info panel left it), from the whole state (Home):
# first with a second between them, then within the double-click time. The
# second click recentres on the county that the first brought under the
# mouse, both times.
activate_viewer
px=$((AREA_X + AREA_W / 2 - 40))
py=$((AREA_Y + AREA_H / 2 - 25))
xdotool key Home
sleep 1
xdotool mousemove "$px" "$py"
sleep 0.3
xdotool keydown ctrl click 3 keyup ctrl
sleep 1
shot recentred_once
xdotool keydown ctrl click 3 keyup ctrl
sleep 1
shot recentred_slowly
n=$(changed recentred_once recentred_slowly "$area")
[ "$n" -gt 20000 ] || fail "a second Ctrl + right click did not recentre ($n pixels)"
xdotool key Home
sleep 1
xdotool keydown ctrl click --repeat 2 --delay 150 3 keyup ctrl
sleep 1
shot recentred_quickly
n=$(changed recentred_slowly recentred_quickly "$area")
[ "$n" -lt 200 ] || fail "two quick Ctrl + right clicks ended elsewhere than two slow ones ($n pixels differ)"
echo "e2e: two Ctrl + right clicks within the double-click time recentred twice"

# 5. A right drag turns and tilts the view.
xdotool mousemove "$cx" $((Y + 250))
sleep 0.3
xdotool mousedown 3
sleep 0.3
for _ in 1 2 3 4 5 6; do
    xdotool mousemove_relative -- 10 8
    sleep 0.1
done
xdotool mouseup 3
n=$(wait_changed recentred_quickly turned "$area" 100000)
[ "$n" -gt 100000 ] || fail "the right drag did not turn the view ($n pixels changed)"
echo "e2e: right drag turned the view ($n pixels changed)"

# 6. File > Quit from the keyboard ends the viewer with status 0.
quit_from_file_menu menu
