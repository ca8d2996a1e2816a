#!/bin/sh
# End to end on a HiDPI screen: the real viewer with GDK_SCALE=2 (each pixel
# of the desktop's measure two physical pixels a side) on a 1920 x 1080
# screen, the sample survey named on its command line.
#   1. the window opens within the screen, frame and all (at its 1024 x 768
#      it would be 2048 x 1536 physical pixels);
#   2. the view fills its drawing area: the map reaches the area's top and
#      bottom and is centred in it, where drawn in the toolkit's logical
#      pixels it would fill the lower-left quarter;
#   3. the mouse over Harris county: the status bar, read by OCR, names
#      Harris and its district, as picking in physical pixels finds it;
#   4. File > Quit ends the viewer with status 0.
# Usage: hidpi_test.sh VIEWER SHOT_FOLDER, run from the repository root.
# The screenshots stay in SHOT_FOLDER (hover.png shows the read-out).
set -eu

e2e_name="HiDPI e2e"
viewer=$1
shots=$2
e2e_screen=1920x1080
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin "$@"
export GDK_SCALE=2

cli="$(dirname "$viewer")/quorbel-cli"
sample="$(pwd)/data/samples/survey.lto"
[ -f "$sample" ] || fail "no sample survey at $sample"
[ -x "$cli" ] || fail "no quorbel-cli beside the viewer ($cli)"

start_viewer "$sample"
wait_box Info
close_box Info
settle_geometry

# 1. Within the screen.
[ "$OUTER_WIDTH" -le 1920 ] && [ "$OUTER_HEIGHT" -le 1080 ] ||
    fail "the window is ${OUTER_WIDTH}x$OUTER_HEIGHT with its frame, larger than the 1920x1080 screen"
echo "$e2e_name: the window is ${OUTER_WIDTH}x$OUTER_HEIGHT with its frame"

# 2. The map over the whole drawing area: the box of the map's sea colour
# (the map picture's rectangle round the state) spans the area's height
# and is centred across it.
drawing_area
[ "$AREA_W" -gt 400 ] && [ "$AREA_H" -gt 300 ] || fail "a drawing area of $area"
wait_for_map $((AREA_X + AREA_W / 2)) $((AREA_Y + AREA_H / 2)) "$area"
shot view
set -- $(convert "$shots/view.png" -crop "$area" +repage -fuzz 3% -fill black \
    +opaque 'rgb(221,228,236)' -trim -format '%w %h %X %Y' info: | tr -d '+')
map_w=$1 map_h=$2 map_x=$3
[ "$map_h" -ge $((AREA_H * 9 / 10)) ] ||
    fail "the map spans $map_h of the area's $AREA_H rows: the view does not fill its area"
left=$map_x right=$((AREA_W - map_x - map_w))
[ $((left - right)) -le $((AREA_W / 20)) ] && [ $((right - left)) -le $((AREA_W / 20)) ] ||
    fail "the map is not centred across the area ($left pixels left of it, $right right)"
echo "$e2e_name: the map fills the ${AREA_W}x$AREA_H drawing area (${map_w}x$map_h, centred)"

# 3. Harris county under the mouse. The start view shows map point (x, y)
# where the target (941, 694) lies in the middle and 625 map units span
# the middle to the top edge, in the area's physical pixels.
set -- $("$cli" counties | awk -F, '$2 == "Harris" { print $1, $3, $4, $5 }')
row=$1 hx=$2 hy=$3 district_row=$4
district=$("$cli" districts | awk -F, -v d="$district_row" '$1 == d { print $2 }')
set -- $(awk -v mx="$hx" -v my="$hy" -v w="$AREA_W" -v h="$AREA_H" -v ox="$AREA_X" -v oy="$AREA_Y" 'BEGIN {
    a = w / h; px = (mx - 941) / 625; py = (my - 694) / 625
    printf "%d %d\n", ox + int((px + a) * (w - 1) / (2 * a) + 0.5), oy + int((1 - py) * (h - 1) / 2 + 0.5) }')
xdotool mousemove "$1" "$2"
status="${AREA_W}x96+$AREA_X+$((AREA_Y + AREA_H))" # the status bar's rows, twice as high
n=$(wait_changed view hover "$status" 400)
[ "$n" -gt 400 ] || fail "the mouse over Harris changed no status text ($n pixels)"
sleep 0.5
shot hover
text=$(ocr_text hover "${AREA_W}x48+$AREA_X+$((AREA_Y + AREA_H))")
case "$text" in
"Harris, $district district:"*) ;;
*) fail "over Harris county (row $row) the status bar reads \"$text\"" ;;
esac
echo "$e2e_name: over Harris the status bar reads \"$text\""

quit_from_file_menu
