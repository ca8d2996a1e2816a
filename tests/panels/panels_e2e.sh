#!/bin/sh
# End to end through the panels: the real viewer in its own X server (Xvfb,
# Mesa llvmpipe through GLX), driven with xdotool, checked by screenshots.
#   1. File > Load Data.. loads data/samples/survey.lto through the file
#      chooser, driven from the keyboard: the columns rise;
#   2. "Female" picked in the Demographics panel's Gender combo: the columns
#      change;
#   3. ">" clicked twice in the Question panel, to Q3: the columns change;
#   4. Ctrl + left click on a county: the Info panel opens with a report;
#   5. File > Quit ends the viewer with status 0 and nothing reported.
# Usage: panels_e2e.sh VIEWER SHOT_FOLDER, run from the repository root. The
# screenshots stay in SHOT_FOLDER.
set -eu

viewer=$1
shots=$2

if [ -z "${QUORBEL_PANELS_E2E_INNER:-}" ]; then
    for tool in xvfb-run xdotool import compare convert; do
        command -v "$tool" >/dev/null 2>&1 || { echo "panels e2e: $tool is missing" >&2; exit 1; }
    done
    mkdir -p "$shots"
    rm -f "$shots"/*.png "$shots"/viewer.log
    QUORBEL_PANELS_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        sh "$0" "$viewer" "$shots"
fi

export LIBGL_ALWAYS_SOFTWARE=1
log="$shots/viewer.log"
sample="$(pwd)/data/samples/survey.lto"
fail() {
    echo "panels e2e: $*" >&2
    [ -f "$log" ] && sed 's/^/viewer: /' "$log" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}
[ -f "$sample" ] || fail "no sample survey at $sample"

shot() { import -window root "$shots/$1.png"; }
# How many pixels of a region (WxH+X+Y) differ between two screenshots.
changed() {
    convert "$shots/$1.png" -crop "$3" +repage "$shots/.a.png"
    convert "$shots/$2.png" -crop "$3" +repage "$shots/.b.png"
    compare -metric AE -fuzz 3% "$shots/.a.png" "$shots/.b.png" null: 2>&1 || true
}
# How many near-white pixels a region (WxH+X+Y) of a screenshot has.
white() {
    convert "$shots/$1.png" -crop "$2" +repage -colorspace gray -threshold 97.5% \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Waits until the region differs from screenshot $1 by more than $3 pixels,
# keeping the last screenshot as $2.
await_change() {
    n=0
    for _ in $(seq 40); do
        shot "$2"
        n=$(changed "$1" "$2" "$4")
        [ "$n" -gt "$3" ] && return 0
        sleep 0.25
    done
    return 1
}

"$viewer" >"$log" 2>&1 &
pid=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Quorbel 1.0a$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the viewer ended before showing its window"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled Quorbel 1.0a"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"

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
county_x=$((X + 700))                       # a county left of the map's middle
county_y=$((Y + 450))

shot start

# 1. File > Load Data..: F10 opens the File menu, Down takes its first item.
xdotool windowfocus --sync "$window" 2>/dev/null || true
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
await_change start loaded 300 "$map" || fail "loading the sample changed no column ($n pixels)"
echo "panels e2e: sample loaded, columns rose ($n pixels changed)"

# 2. Gender: the click drops the list with "All" highlighted; two items down
# is "Female".
sleep 0.5
shot loaded
xdotool mousemove "$gender_x" "$gender_y" click 1
sleep 0.8
shot gender_list
xdotool key Down Down Return
await_change loaded female 300 "$map" || fail "choosing Female changed no column ($n pixels)"
echo "panels e2e: Female chosen, columns changed ($n pixels)"

# 3. Two steps with ">": Q1 to Q3.
sleep 0.5
shot female
xdotool mousemove "$next_x" "$next_y" click 1
sleep 0.6
xdotool click 1
await_change female q3 300 "$map" || fail "stepping to Q3 changed no column ($n pixels)"
echo "panels e2e: stepped to Q3, columns changed ($n pixels)"

# 4. Ctrl + left click on a county: the Info panel opens under the view.
sleep 0.5
shot q3
xdotool mousemove "$county_x" "$county_y"
sleep 0.3
xdotool keydown ctrl click 1 keyup ctrl
await_change q3 report 20000 "$bottom" || fail "the Info panel did not open ($n pixels changed)"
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

# 5. File > Quit: F10, then Up to the File menu's last item.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F10
sleep 0.5
xdotool key Up
sleep 0.3
xdotool key Return
for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "File > Quit did not end the viewer"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the viewer ended with status $status"
if grep -E -q 'CRITICAL|AddressSanitizer|LeakSanitizer|runtime error' "$log"; then
    fail "the viewer reported errors"
fi
rm -f "$shots/.a.png" "$shots/.b.png"
echo "panels e2e: File > Quit ended the viewer with status 0"
