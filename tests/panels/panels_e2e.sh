#!/bin/sh
# End to end through the panels: the real viewer in its own X server (Xvfb,
# Mesa llvmpipe through GLX), driven with xdotool, checked by screenshots.
#   1. File > Load Data.. loads data/samples/survey.lto through the file
#      chooser, driven from the keyboard: the columns rise;
#   2. "Female" picked in the Demographics panel's Gender combo: the columns
#      change;
#   3. ">" clicked twice in the Question panel, to Q3: the columns change;
#   4. "Chart #1" chosen in the Display combo: the chart drawn from the
#      records covers the bottom left of the view; "Male" picked instead
#      of "Female": the chart itself changes, and the status bar (read by
#      OCR) counts Male respondents; "Map" again: it goes;
#   5. Ctrl + left click on a county: the Info panel opens with a report;
#   6. File > Quit ends the viewer with status 0 and nothing reported.
# Usage: panels_e2e.sh VIEWER SHOT_FOLDER, run from the repository root. The
# screenshots stay in SHOT_FOLDER.
set -eu

e2e_name="panels e2e"
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin "$@"

sample="$(pwd)/data/samples/survey.lto"
[ -f "$sample" ] || fail "no sample survey at $sample"
# How many near-white pixels a region (WxH+X+Y) of a screenshot has.
white() {
    convert "$shots/$1.png" -crop "$2" +repage -colorspace gray -threshold 97.5% \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}

start_viewer
sleep 2

# Where things are, from the window's top left corner: the panels' templates
# laid out by the wx backend with GTK's 10-point system font (2 pixels a
# horizontal dialog unit, 17/8 a vertical one), under the menu bar and the
# panes' captions.
map="600x420+$((X + 400))+$((Y + 150))"     # the drawing area right of the panels
bottom="1024x150+$X+$((Y + 600))"           # where the Info panel docks
gender_x=$((X + 200))                       # Gender combo, Demographics panel
gender_y=$((Y + 227))
next_x=$((X + 938))                         # ">", Question panel
next_y=$((Y + 68))
income="200x30+$((X + 140))+$((Y + 718))"   # Income combo, the panel's last row
display_x=$((X + 885))                      # Display combo, Question panel
display_y=$((Y + 110))
drawing_area
chart="300x120+$((AREA_X + 10))+$((AREA_Y + AREA_H - 210))" # inside a chart at the view's bottom left, above the legend
county_x=$((X + 700))                       # a county left of the map's middle
county_y=$((Y + 450))

shot start

# 1. File > Load Data..: F10 opens the File menu, Down takes its first item.
activate_viewer
xdotool key F10
sleep 0.5
xdotool key Down
sleep 0.3
xdotool key Return
sleep 1.5
shot chooser
# The chooser takes a typed path after Ctrl + L.
xdotool key ctrl+l
sleep 0.4
xdotool type --delay 15 "$sample"
sleep 0.3
xdotool key Return
sleep 2
shot load_complete
xdotool key Return # the "Load complete" box
n=$(wait_changed start loaded "$map" 300)
[ "$n" -gt 300 ] || fail "loading the sample changed no column ($n pixels)"
echo "panels e2e: sample loaded, columns rose ($n pixels changed)"

# 2. Gender: the click drops the list with "All" highlighted; two items down
# is "Female".
sleep 0.5
shot loaded
pick_from_combo "$gender_x" "$gender_y" Home Down Down Return
n=$(wait_changed loaded female "$map" 300)
[ "$n" -gt 300 ] || fail "choosing Female changed no column ($n pixels)"
echo "panels e2e: Female chosen, columns changed ($n pixels)"

# 3. Two steps with ">": Q1 to Q3.
sleep 0.5
shot female
xdotool mousemove "$next_x" "$next_y" click 1
sleep 0.6
xdotool click 1
n=$(wait_changed female q3 "$map" 300)
[ "$n" -gt 300 ] || fail "stepping to Q3 changed no column ($n pixels)"
echo "panels e2e: stepped to Q3, columns changed ($n pixels)"

# 4. The chart of Q3 over the view, following the criteria. Its light
# background over the light map (the sea among it) changes each pixel by
# at least 5% of a pixel's range, so its coming and going shows beyond that;
# while it stays, the columns seen through it (15%) change less than 20%
# of the range, so a change beyond 20% inside it is the chart's own.
sleep 0.5
shot q3
# chart_changes BASE NAME LIMIT FUZZ WHAT: screenshot NAME shows more than
# LIMIT pixels of the chart changed from BASE by more than FUZZ percent.
chart_changes() {
    limit=$3 what=$5
    n=$(wait_changed "$1" "$2" "$chart" "$limit" "$4")
    [ "$n" -gt "$limit" ] || fail "$what, but the chart region did not change ($n pixels)"
    echo "panels e2e: $what, the chart region changed ($n pixels)"
    sleep 0.5
    shot "$2"
}
pick_from_combo "$display_x" "$display_y" Home Down Return
chart_changes q3 chart 25000 5 "Chart #1 chosen"
pick_from_combo "$gender_x" "$gender_y" Home Down Return
chart_changes chart chart_male 300 20 "Male chosen instead of Female"
# The status bar's second row says what is counted.
counted=$(ocr_text chart_male "${AREA_W}x24+$AREA_X+$((AREA_Y + AREA_H + 24))")
case "$counted" in
    *"Gender = Male |"*) ;;
    *) fail "the status bar does not count Male respondents: \"$counted\"" ;;
esac
pick_from_combo "$display_x" "$display_y" Home Return
chart_changes chart_male map_again 25000 5 "Map chosen again"

# 5. Ctrl + left click on a county: the Info panel opens under the view.
sleep 0.5
shot q3
xdotool mousemove "$county_x" "$county_y"
sleep 0.3
xdotool keydown ctrl click 1 keyup ctrl
n=$(wait_changed q3 report "$bottom" 20000)
[ "$n" -gt 20000 ] || fail "the Info panel did not open ($n pixels changed)"
# The report is dark text in the panel's white text box, which the map
# and the panels never show that much of.
sleep 0.5
shot report
w=$(($(white report "$bottom") - $(white q3 "$bottom")))
[ "$w" -gt 15000 ] || fail "no report text box in the Info panel ($w more white pixels)"
echo "panels e2e: county picked, Info panel shows the report ($n pixels changed, $w more white)"
# The Info panel docks under the drawing area, not under the Demographics
# panel: its last row stays in view.
n=$(changed q3 report "$income")
[ "$n" -lt 100 ] || fail "the Info panel covers the Demographics panel's last row ($n pixels)"

# 6. File > Quit ends the viewer with status 0 and nothing reported.
quit_from_file_menu
