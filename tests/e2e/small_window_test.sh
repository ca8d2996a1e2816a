#!/bin/sh
# End to end: the viewer in a 640 x 480 window under a window manager, every
# control still reached.
#   1. the window is made 640 x 480 with its frame; asked for 400 x 300 it
#      stays at that least size, the map still shown;
#   2. the Question panel scrolls sideways with the wheel: ">" then steps
#      to Q2 and the Display combo shows "Chart #1" over the map;
#   3. the Demographics panel scrolls down with the wheel, over its combo
#      boxes too, none of which changes: its last row, Income, is picked;
#   4. keys pressed over the map are the map's: Up and then Esc there leave
#      the Question panel where it is;
#   5. File > Quit ends the viewer with status 0.
# Usage: small_window_test.sh VIEWER SHOT_FOLDER, run from the repository
# root. The screenshots stay in SHOT_FOLDER.
set -eu

e2e_name="small window e2e"
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin "$@"

# outer_size W H: asks for an outer size of W x H; the geometry follows.
outer_size() {
    xdotool windowsize --sync "$window" $(($1 - OUTER_WIDTH + WIDTH)) $(($2 - OUTER_HEIGHT + HEIGHT)) ||
        true
    sleep 1
    window_geometry
}

start_viewer
activate_viewer
outer_size 640 480
[ "$OUTER_WIDTH" -eq 640 ] && [ "$OUTER_HEIGHT" -eq 480 ] ||
    fail "the window is ${OUTER_WIDTH}x$OUTER_HEIGHT, not 640x480"
outer_size 400 300
[ "$OUTER_WIDTH" -eq 640 ] && [ "$OUTER_HEIGHT" -eq 480 ] ||
    fail "asked for 400x300 the window became ${OUTER_WIDTH}x$OUTER_HEIGHT, below its least size"

# Where things are at this size, from the client area's top left corner.
drawing_area
map_x=$((X + 520))
map_y=$((Y + 300))
question_pane_x=$((X + 300)) # over the Question panel's Answer row
question_pane_y=$((Y + 130))
question_text="500x20+$((X + 20))+$((Y + 60))"
next_x=$((X + 602)) # ">" once the panel is scrolled to its right end
next_y=$((Y + 70))
display_x=$((X + 544))
display_y=$((Y + 110))
demographics_x=$((X + 250)) # over the Demographics panel's combo boxes
demographics_y=$((Y + 350))
demographics="370x290+$X+$((Y + 180))"
income_x=$((X + 249)) # Income, once the panel is scrolled to its end
income_y=$((Y + 428))
income="220x30+$((X + 140))+$((Y + 413))"
question_pane="630x110+$X+$((Y + 25))"

sleep 1
shot small
p=$(pixel small "$map_x" "$map_y")
[ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] || fail "no map in the small window (pixel $p)"
echo "$e2e_name: 640x480 is the least size, the map shown"

# turn_wheel X Y BUTTON TIMES: the wheel turned over X, Y (button 4 up,
# 5 down, 6 left, 7 right).
turn_wheel() {
    xdotool mousemove "$1" "$2"
    sleep 0.2
    for _ in $(seq "$4"); do
        xdotool click "$3"
        sleep 0.05
    done
}
# expect_change BASE NAME REGION LIMIT WHAT: screenshot NAME differs from
# BASE in more than LIMIT pixels of REGION once the picture has settled.
expect_change() {
    n=$(wait_changed "$1" "$2" "$3" "$4")
    [ "$n" -gt "$4" ] || fail "$5 ($n pixels changed)"
    sleep 0.5
    shot "$2"
}

# 2. The Question panel, scrolled to its right end.
turn_wheel "$question_pane_x" "$question_pane_y" 7 15
expect_change small question_scrolled "$question_pane" 2000 "the Question panel did not scroll sideways"
xdotool mousemove "$next_x" "$next_y" click 1
expect_change question_scrolled q2 "$question_text" 200 "\">\" did not step to Q2"
pick_from_combo "$display_x" "$display_y" Home Down Return
expect_change q2 chart "$area" 20000 "Chart #1 did not show over the map"
pick_from_combo "$display_x" "$display_y" Home Return
expect_change chart map_again "$area" 20000 "the map did not come back"
echo "$e2e_name: the Question panel scrolled; \">\" and the Display combo were reached"

# 3. The Demographics panel, scrolled to its end over its combo boxes.
turn_wheel "$demographics_x" "$demographics_y" 5 20
expect_change map_again demographics_scrolled "$demographics" 5000 \
    "the Demographics panel did not scroll"
pick_from_combo "$income_x" "$income_y" Home Down Return
expect_change demographics_scrolled income_picked "$income" 50 "Income could not be picked"
# Scrolled back up: every combo above Income still says "All", as it did.
turn_wheel "$demographics_x" "$demographics_y" 4 20
xdotool mousemove "$map_x" "$map_y" # no combo drawn as under the mouse
expect_change income_picked demographics_back "$demographics" 5000 \
    "the Demographics panel did not scroll back"
n=$(changed map_again demographics_back "$demographics")
[ "$n" -lt 100 ] || fail "scrolling over the combo boxes changed them ($n pixels differ)"
echo "$e2e_name: the Demographics panel scrolled; Income was reached and no combo changed"

# 4. Up, then Esc, over the map.
xdotool mousemove "$map_x" "$map_y" click 1
sleep 0.3
xdotool key Up
sleep 0.3
xdotool key Escape
sleep 0.8
shot keys_on_map
n=$(changed demographics_back keys_on_map "$question_pane")
[ "$n" -lt 100 ] || fail "Up and Esc over the map changed the Question panel ($n pixels)"
echo "$e2e_name: Up and Esc over the map left the panels alone"

# 5. File > Quit.
quit_from_file_menu
