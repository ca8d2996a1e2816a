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
# root. The screenshots and the viewer's trace stay in SHOT_FOLDER.
set -eu

e2e_name="small window e2e"
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin

start_viewer
activate_viewer

# outer_size W H: asks for an outer size of W x H and waits for the window
# laid out at it; the geometry follows.
outer_size() {
    trace_mark
    xdotool windowsize "$window" $(($1 - OUTER_WIDTH + WIDTH)) $(($2 - OUTER_HEIGHT + HEIGHT))
    trace_wait "laid-out $1x$2 " "the window laid out at $1x$2"
    window_geometry
}
outer_size 640 480
[ "$OUTER_WIDTH" -eq 640 ] && [ "$OUTER_HEIGHT" -eq 480 ] ||
    fail "the window is ${OUTER_WIDTH}x$OUTER_HEIGHT, not 640x480"
# Asked for less, the window manager keeps the least size. The move asked
# for after it is laid out only once the size asked for first has been
# dealt with: by then the window must still be 640 x 480.
trace_mark
xdotool windowsize "$window" $((400 - OUTER_WIDTH + WIDTH)) $((300 - OUTER_HEIGHT + HEIGHT))
xdotool windowmove "$window" 20 20
trace_wait 'laid-out [0-9]+x[0-9]+ at ' "the window moved after the size below its least"
[ "${traced%% at *}" = "laid-out 640x480" ] ||
    fail "asked for 400x300 the window became ${traced#laid-out }, below its least size"
window_geometry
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

shot small
p=$(pixel small "$map_x" "$map_y")
[ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] || fail "no map in the small window (pixel $p)"
echo "$e2e_name: 640x480 is the least size, the map shown"

# turn_wheel X Y BUTTON TIMES DIALOG END: the wheel turned over X, Y
# (button 4 up, 5 down, 6 left, 7 right) until panel DIALOG has scrolled
# to END (a pattern of its scrolled line's position: "[0-9]+,0" the top).
turn_wheel() {
    trace_mark
    xdotool mousemove "$1" "$2"
    for _ in $(seq "$4"); do
        xdotool click "$3"
    done
    trace_wait "scrolled dialog $5 $6\$" "panel $5 scrolled to its end ($6)"
}
# expect_change BASE NAME REGION LIMIT PART WHAT: screenshot NAME differs
# from BASE in more than LIMIT pixels of REGION once PART is drawn.
expect_change() {
    # shellcheck disable=SC2016 # expanded by until_drawn
    until_drawn "shot $2; n=\$(changed $1 $2 $3); [ \"\$n\" -gt $4 ]" "$5" "$6"
}

# 2. The Question panel, scrolled to its right end.
turn_wheel "$question_pane_x" "$question_pane_y" 7 15 103 '([0-9]+),[0-9]+ of \2,[0-9]+'
expect_change small question_scrolled "$question_pane" 2000 'dialog 103' \
    "the Question panel did not scroll sideways"
trace_mark
xdotool mousemove "$next_x" "$next_y" click 1
trace_wait 'scene [0-9]+ "Q2 = ' "the scene for Q2 after \">\""
expect_change question_scrolled q2 "$question_text" 200 'dialog 103' "\">\" did not step to Q2"
pick_from_combo "$display_x" "$display_y" Home Down Return
trace_wait 'chart 1 drawn' "Chart #1 drawn"
wait_frame "the frame with Chart #1"
shot chart
n=$(changed q2 chart "$area")
[ "$n" -gt 20000 ] || fail "Chart #1 did not show over the map ($n pixels changed)"
pick_from_combo "$display_x" "$display_y" Home Return
trace_wait 'chart 0 none' "the chart taken away"
wait_frame "the frame without the chart"
shot map_again
n=$(changed chart map_again "$area")
[ "$n" -gt 20000 ] || fail "the map did not come back ($n pixels changed)"
echo "$e2e_name: the Question panel scrolled; \">\" and the Display combo were reached"

# 3. The Demographics panel, scrolled to its end over its combo boxes.
turn_wheel "$demographics_x" "$demographics_y" 5 20 101 '[0-9]+,([0-9]+) of [0-9]+,\2'
expect_change map_again demographics_scrolled "$demographics" 5000 'dialog 101' \
    "the Demographics panel did not scroll"
pick_from_combo "$income_x" "$income_y" Home Down Return
trace_wait 'scene [0-9]+ "[^|]*Income = ' "the scene with an Income criterion"
expect_change demographics_scrolled income_picked "$income" 50 'dialog 101' \
    "Income could not be picked"
# Scrolled back up: every combo above Income still says "All", as it did.
turn_wheel "$demographics_x" "$demographics_y" 4 20 101 '[0-9]+,0 of [0-9]+,[0-9]+'
trace_mark
xdotool mousemove "$map_x" "$map_y" # no combo drawn as under the mouse
trace_wait 'status 0 ' "the county under the mouse"
# shellcheck disable=SC2016 # expanded by until_drawn
until_drawn 'shot demographics_back; n=$(changed map_again demographics_back "$demographics"); [ "$n" -lt 100 ]' \
    'dialog 101' "the Demographics panel back at its top as it was: scrolling over the combo boxes changed them"
echo "$e2e_name: the Demographics panel scrolled; Income was reached and no combo changed"

# 4. Up, then Esc, over the map: the map has the keyboard once clicked.
trace_mark
xdotool mousemove "$map_x" "$map_y" click 1
xdotool key Up Escape
# Both keys reach the main window procedure; each release draws the frame
# again, with the view as it was.
wait_frame "the frame after Up"
wait_frame "the frame after Esc"
shot keys_on_map
n=$(changed demographics_back keys_on_map "$question_pane")
[ "$n" -lt 100 ] || fail "Up and Esc over the map changed the Question panel ($n pixels)"
echo "$e2e_name: Up and Esc over the map left the panels alone"

# 5. File > Quit.
quit_from_file_menu
