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
# and the viewer's trace stay in SHOT_FOLDER.
set -eu

e2e_name=e2e
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin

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
[ "$(trace_last 'frame ')" = "frame ${AREA_W}x$AREA_H" ] ||
    fail "the last frame ($(trace_last 'frame ')) is not the drawing area's size, ${AREA_W}x$AREA_H"

# 1. The map: once laid out, the middle of the drawing area is neither black
# nor the grey clear colour.
activate_viewer
shot start
p=$(pixel start "$cx" "$cy")
[ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] || fail "no map in the window (centre pixel $p)"
echo "e2e: map shown (centre pixel $p)"

# 2. The focus is on the Display combo: its keys change the display.
trace_mark
xdotool key Down
trace_wait 'chart [0-9]' "a chart after Down at start-up: the Display combo lacks the focus"
[ "$traced" = "chart 1 drawn" ] || fail "Down at start-up gave \"$traced\", not chart 1 drawn"
wait_frame "the frame with Chart #1"
shot chart1
n=$(changed start chart1 "$chart")
[ "$n" -gt 35000 ] || fail "Chart #1 is not over the map ($n pixels changed)"
trace_mark
xdotool key Up
trace_wait 'chart 0 none' "the map again after Up"
wait_frame "the frame without the chart"
shot map_again
n=$(changed chart1 map_again "$chart")
[ "$n" -gt 35000 ] || fail "Up did not take the chart away ($n pixels)"
[ "$(changed start map_again "$area")" -lt 100 ] || fail "the map did not come back as it was"
echo "e2e: the Display combo had the focus at start-up (Down: Chart #1, Up: Map)"

# 3. A Ctrl + left double click: two reports, three lines each, in the
# Info panel, which opens docked under the drawing area: the area keeps
# its place and width and gives up height to it, and nothing lies over the
# map.
xdotool mousemove "$cx" "$cy"
before_x=$AREA_X before_y=$AREA_Y before_w=$AREA_W before_h=$AREA_H
trace_wait 'status 0 ' "the county under the mouse in the status bar"
trace_mark
xdotool keydown ctrl click --repeat 2 --delay 150 1 keyup ctrl
trace_wait 'report ' "the first report"
trace_wait 'report ' "the second report"
frame_size=""
while [ -z "$frame_size" ] || [ "$frame_size" = "${before_w}x$before_h" ]; do
    wait_frame "a frame of the drawing area the docked Info panel made smaller"
done
drawing_area
[ "$AREA_X" -eq "$before_x" ] && [ "$AREA_Y" -eq "$before_y" ] && [ "$AREA_W" -eq "$before_w" ] &&
    [ "$AREA_H" -lt $((before_h - 60)) ] ||
    fail "the Info panel did not open under the drawing area (${before_w}x$before_h+$before_x+$before_y, then $area)"
info_text="300x120+$((AREA_X + 10))+$((AREA_Y + AREA_H + 28))"
# shellcheck disable=SC2016 # expanded by until_drawn
until_drawn 'shot reports; lines=$(text_lines reports "$info_text"); [ "$lines" -eq 6 ]' \
    'dialog 106' "two reports' six lines in the Info panel"
echo "e2e: a Ctrl + left double click gave two reports ($lines lines) in the Info panel under the map"

# 4. Ctrl + right clicks on a county left of and above the middle of the
# drawing area (as the Info panel left it), from the whole state (Home):
# first with a second between them, then within the double-click time. The
# second click recentres on the county that the first brought under the
# mouse, both times.
activate_viewer
px=$((AREA_X + AREA_W / 2 - 40))
py=$((AREA_Y + AREA_H / 2 - 25))
trace_mark
xdotool key Home
wait_view_change "the whole state after Home"
xdotool mousemove "$px" "$py"
trace_mark
xdotool keydown ctrl click 3 keyup ctrl
wait_view_change "the view recentred by a Ctrl + right click"
shot recentred_once
trace_mark
xdotool keydown ctrl click 3 keyup ctrl
wait_view_change "the view recentred by a second Ctrl + right click"
slow=$view_line
shot recentred_slowly
n=$(changed recentred_once recentred_slowly "$area")
[ "$n" -gt 20000 ] || fail "a second Ctrl + right click did not recentre ($n pixels)"
trace_mark
xdotool key Home
wait_view_change "the whole state after Home"
trace_mark
xdotool keydown ctrl click --repeat 2 --delay 150 3 keyup ctrl
wait_view_change "the view recentred by the first of two quick Ctrl + right clicks"
wait_view_change "the view recentred by the second of two quick Ctrl + right clicks"
[ "$view_line" = "$slow" ] ||
    fail "two quick Ctrl + right clicks ended at \"$view_line\", two slow ones at \"$slow\""
shot recentred_quickly
n=$(changed recentred_slowly recentred_quickly "$area")
[ "$n" -lt 200 ] || fail "two quick Ctrl + right clicks look other than two slow ones ($n pixels differ)"
echo "e2e: two Ctrl + right clicks within the double-click time recentred twice"

# 5. A right drag turns and tilts the view: the press and each step of the
# drag are waited for, so that none is merged with the next (and GTK holds
# back a motion that arrives right behind a press until a later event).
xdotool mousemove "$cx" $((Y + 250))
trace_mark
xdotool mousedown 3
trace_wait 'capture main' "the right press taking the mouse"
for _ in 1 2 3 4 5 6; do
    trace_mark
    xdotool mousemove_relative -- 10 8
    wait_view_change "the view turned by a step of the right drag"
done
trace_mark
xdotool mouseup 3
trace_wait 'capture released' "the right button let go"
shot turned
n=$(changed recentred_quickly turned "$area")
[ "$n" -gt 100000 ] || fail "the right drag did not turn the view ($n pixels changed)"
echo "e2e: right drag turned the view ($n pixels changed; ${view_line#view })"

# 6. File > Quit from the keyboard ends the viewer with status 0.
quit_from_file_menu menu
