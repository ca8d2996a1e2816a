#!/bin/sh
# End to end: the desktop's commands in the real viewer under a window
# manager, driven with xdotool and checked by screenshots and the files
# written.
#   1. a notch of the wheel over the map zooms in, a notch back out gives
#      the same picture again;
#   2. Home (Whole State) shows the whole map: the drawing area's edges are
#      the clear colour all round, where the start view cut the map;
#   3. Location > Save Location, a changed view, Ctrl+Q; the next run's
#      Location > Saved Location shows the saved view again;
#   4. Ctrl+I imports the sample's CSV export; Ctrl+O then asks before the
#      unsaved records go (No keeps them); Ctrl+S saves them, Ctrl+E
#      exports them, File > Save Picture.. writes the view as PNG at the
#      drawing area's size;
#   5. Ctrl+O loads the saved file; while "Load complete" is open, ">"
#      steps to the next question;
#   6. Ctrl+Q ends the viewer with status 0.
# Usage: desktop_test.sh VIEWER SHOT_FOLDER, run from the repository root.
# The screenshots and the files written stay in SHOT_FOLDER.
set -eu

e2e_name="desktop e2e"
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin "$@"

csv="$(pwd)/data/samples/survey.csv"
lto="$(pwd)/data/samples/survey.lto"
files="$shots/files"
[ -f "$csv" ] && [ -f "$lto" ] || fail "no sample survey in data/samples"

# Where things are, from the client area's top left corner, at the start
# size: the panels laid out by the wx backend with GTK's system font.
places() {
    drawing_area
    area_x=$AREA_X area_y=$AREA_Y area_w=$AREA_W area_h=$AREA_H
    cx=$((area_x + area_w / 2))
    cy=$((area_y + area_h / 2))
    question_text="780x20+$((X + 90))+$((Y + 60))" # control 1033
    next_x=$((X + 930))                            # ">"
    next_y=$((Y + 70))
}
# How many pixels of the drawing area's outermost two-pixel ring are not
# the clear colour (160, 160, 160).
cut_pixels() {
    convert "$shots/$1.png" -crop "$area" +repage -fill black -draw \
        "rectangle 2,2 $((area_w - 3)),$((area_h - 3))" -fuzz 2% -fill black -opaque '#A0A0A0' \
        -fill white +opaque black -format '%[fx:int(mean*w*h+0.5)]' info:
}
settle() {
    for _ in $(seq 40); do
        sleep 0.25
        shot "$1.next"
        if [ -f "$shots/$1.png" ] && [ "$(changed "$1" "$1.next" "$area")" -eq 0 ]; then break; fi
        mv "$shots/$1.next.png" "$shots/$1.png"
    done
    rm -f "$shots/$1.next.png"
}

start_viewer
places
settle start
activate_viewer

# 1. The wheel: a notch in, a notch out.
xdotool mousemove "$cx" "$cy"
sleep 0.3
xdotool click 4
n=$(wait_changed start wheel_in "$area" 20000)
[ "$n" -gt 20000 ] || fail "a notch of the wheel did not zoom ($n pixels changed)"
xdotool click 5
sleep 1
shot wheel_out
n=$(changed start wheel_out "$area")
[ "$n" -lt 200 ] || fail "a notch back did not give the start view again ($n pixels differ)"
echo "$e2e_name: a notch of the wheel zoomed in, one back out again"

# 2. Whole State.
before=$(cut_pixels start)
[ "$before" -gt 1000 ] || fail "the start view was expected to cut the map ($before pixels)"
xdotool key Home
n=$(wait_changed start whole "$area" 20000)
[ "$n" -gt 20000 ] || fail "Home did not change the view ($n pixels)"
after=$(cut_pixels whole)
[ "$after" -eq 0 ] || fail "Whole State still cuts the map ($after pixels at the edges)"
[ "$(pixel whole "$cx" "$cy")" != "160,160,160" ] || fail "Whole State shows no map"
echo "$e2e_name: Home showed the whole state ($before pixels cut before, none after)"

# 3. Save Location, another view, the next run's Saved Location.
xdotool key plus
sleep 0.3
xdotool key plus
sleep 0.3
xdotool mousemove "$cx" $((cy - 100)) mousedown 3
for _ in 1 2 3 4; do
    xdotool mousemove_relative -- 12 6
    sleep 0.1
done
xdotool mouseup 3
sleep 1
shot saved_view
convert "$shots/saved_view.png" -crop "$area" +repage "$shots/saved_area.png"
saved_place="$X,$Y ${WIDTH}x$HEIGHT"
menu_pick 2 4 # Location > Save Location
sleep 0.5
grep -q '^location=' "$XDG_CONFIG_HOME/quorbel/settings" ||
    fail "Save Location wrote no location to the settings file"
xdotool key Home
sleep 0.5
xdotool key ctrl+q
expect_viewer_ended "Ctrl+Q"

start_viewer
places
[ "$X,$Y ${WIDTH}x$HEIGHT" = "$saved_place" ] ||
    fail "the next run's window is at $X,$Y ${WIDTH}x$HEIGHT, not where the last left it ($saved_place)"
settle restarted
# The crops of the two runs, each at its own window's place.
same_as_saved() {
    convert "$shots/$1.png" -crop "$area" +repage "$shots/.a.png"
    compare -metric AE -fuzz 3% "$shots/saved_area.png" "$shots/.a.png" null: 2>&1 || true
}
n=$(same_as_saved restarted)
[ "$n" -gt 20000 ] || fail "the next run did not start with its own start view ($n pixels)"
menu_pick 2 2 # Location > Saved Location
n=$(wait_changed restarted restored "$area" 20000)
sleep 0.5
shot restored
n=$(same_as_saved restored)
[ "$n" -lt 200 ] || fail "Saved Location in the next run is not the saved view ($n pixels differ)"
echo "$e2e_name: the next run's window came back to its place; Saved Location showed the saved view"

# 4. The file commands from their shortcuts and the menu.
activate_viewer
xdotool key ctrl+i
choose_path "$csv"
wait_box Info
shot import_complete
close_box Info
echo "$e2e_name: Ctrl+I imported the sample's export"

activate_viewer
xdotool key ctrl+o
choose_path "$lto"
wait_box Confirm
shot confirm_replace
close_box Confirm Escape # No
echo "$e2e_name: Ctrl+O asked before the unsaved imported records went"

activate_viewer
xdotool key ctrl+s
choose_path "$files/saved"
wait_box Info
close_box Info
size=$(stat -c %s "$files/saved.lto" 2>/dev/null || echo 0)
[ "$size" -gt 0 ] && [ $((size % 80)) -eq 0 ] || fail "Ctrl+S wrote no record file ($size bytes)"
echo "$e2e_name: Ctrl+S saved $((size / 80)) records"

activate_viewer
xdotool key ctrl+e
choose_path "$files/exported"
wait_box Info
close_box Info
[ "$(wc -l <"$files/exported.csv")" -eq $((size / 80 + 1)) ] ||
    fail "Ctrl+E exported $(wc -l <"$files/exported.csv") lines for $((size / 80)) records"
echo "$e2e_name: Ctrl+E exported the records"

menu_pick 0 8 # File > Save Picture..
choose_path "$files/view"
wait_box Info
close_box Info
[ -f "$files/view.png" ] || fail "Save Picture wrote no file"
dims=$(identify -format '%wx%h' "$files/view.png")
[ "$dims" = "${area_w}x$area_h" ] || fail "the picture is $dims, the drawing area ${area_w}x$area_h"
# The view as shown once the viewer has drawn again where the boxes were
# (a slow build takes a while): up to ten seconds for it to match.
for _ in $(seq 40); do
    shot after_picture
    convert "$shots/after_picture.png" -crop "$area" +repage "$shots/.a.png"
    n=$(compare -metric AE -fuzz 3% "$shots/.a.png" "$files/view.png" null: 2>&1 || true)
    [ "$n" -lt 200 ] && break
    sleep 0.25
done
[ "$n" -lt 200 ] || fail "the saved picture is not the view ($n pixels differ)"
echo "$e2e_name: File > Save Picture.. wrote the view, $dims"

# 5. Load with ">" clicked while "Load complete" is open.
shot before_load
activate_viewer
xdotool key ctrl+o
choose_path "$files/saved.lto"
wait_box Info
xdotool mousemove "$next_x" "$next_y" click 1
n=$(wait_changed before_load next_in_box "$question_text" 200)
[ "$n" -gt 200 ] || fail "\">\" did nothing while \"Load complete\" was open ($n pixels)"
xdotool search --onlyvisible --name '^Info$' >/dev/null 2>&1 ||
    fail "the box went when \">\" was clicked"
close_box Info
echo "$e2e_name: \">\" stepped to Q2 while \"Load complete\" was open"

# 6. Ctrl+Q.
activate_viewer
xdotool key ctrl+q
expect_viewer_ended "Ctrl+Q"
