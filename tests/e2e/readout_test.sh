#!/bin/sh
# End to end: reading the survey from the map. The real viewer starts with
# the sample survey named on its command line (Q1 = Yes, no criteria).
#   1. the mouse goes over Galveston, then Harris: the status bar names each
#      county with its district, count, base and shares, read from the
#      screenshot by OCR and compared with quorbel-cli tally's rows, and the
#      hover ring is drawn; the second field says what is counted;
#   2. the mouse leaves the drawing area: the county's line goes;
#   3. File > Export Table.. writes the table, the very text quorbel-cli
#      tally prints for the same selection;
#   4. File > Quit ends the viewer with status 0.
# Usage: readout_test.sh VIEWER SHOT_FOLDER, run from the repository root.
# The screenshots stay in SHOT_FOLDER (hover_galveston.png and
# hover_harris.png show the read-out).
set -eu

e2e_name="read-out e2e"
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin

cli="$(dirname "$viewer")/quorbel-cli"
sample="$(pwd)/data/samples/survey.lto"
[ -f "$sample" ] || fail "no sample survey at $sample"
[ -x "$cli" ] || fail "no quorbel-cli beside the viewer ($cli)"
table="$files/table.csv"

# Loaded from $files, where the file choosers then open.
cp "$sample" "$files/survey.lto"
start_viewer "$files/survey.lto"
trace_seen=$viewer_start
wait_box Info
close_box Info

# The drawing area is the main window's one native child window (the GL
# surface).
drawing_area
area_w=$AREA_W area_h=$AREA_H area_x=$AREA_X area_y=$AREA_Y
[ "$area_w" -gt 300 ] && [ "$area_h" -gt 300 ] || fail "a drawing area of ${area_w}x$area_h"
echo "$e2e_name: drawing area ${area_w}x$area_h at $area_x,$area_y"

shot before
last=before
for row in 84 101; do # Galveston, Harris: both in the Houston district
    # shellcheck disable=SC2046 # two numbers
    set -- $(screen_of $(position_of "$row"))
    name=$(county_name_of "$row")
    want=$(expected_readout "$row" --where Q1=1)
    trace_mark
    xdotool mousemove "$1" "$2"
    # The read-out, then the frame with the hover ring (a redraw, no
    # rebuild: the legend stays as it was), then the status bar drawn.
    trace_wait "status 0 $(quoted_start "$name, ")" "the read-out of $name"
    # (The range's en dash written as the hyphen the expected text has.)
    [ "$(printf '%s' "$traced" | sed 's/\xe2\x80\x93/-/g')" = "status 0 $(trace_text "$want")" ] ||
        fail "the status bar over $name is set to ${traced#status 0 }, not \"$want\""
    wait_frame "the hover ring around $name"
    trace_wait 'painted status' "the status bar drawn with $name"
    shot "hover_$name"
    n=$(changed "$last" "hover_$name" "40x40+$(($1 - 20))+$(($2 - 20))")
    [ "$n" -gt 20 ] || fail "no hover ring around $name ($n pixels changed)"
    text=$(status_text "hover_$name" 0 | sed 's/\xe2\x80\x93/-/g; s/\xe2\x80\x94/-/g')
    [ "$text" = "$want" ] || fail "the status bar over $name reads \"$text\", not \"$want\""
    echo "$e2e_name: over $name the status bar reads \"$text\""
    last="hover_$name"
done
text=$(status_text hover_Harris 1)
# How many respondents the count went over and how many of them are in no
# county, from quorbel-cli tally's state, unknown and not-found rows (no
# criteria).
respondent_counts
# The OCR reads the "1" of "Q1", with no digits beside it, as an "l" as
# often as not.
case "$text" in
Q[1l]" = Yes; no demographic criteria | $respondents respondents, $unknown in unknown counties"*) ;;
*) fail "the second status field reads \"$text\", not ... \"$respondents respondents, $unknown in unknown counties\"" ;;
esac
echo "$e2e_name: the second field reads \"$text\""

# 2. Out of the drawing area, onto the Demographics panel.
trace_mark
xdotool mousemove "$((area_x - 100))" "$((area_y + 100))"
trace_wait 'status 0 ""' "the read-out emptied when the mouse left the map"
trace_wait 'painted status' "the status bar drawn without a county"
shot left
text=$(status_text left 0)
[ -z "$text" ] || fail "the county's line stays after the mouse left: \"$text\""
echo "$e2e_name: the county's line went with the mouse"

# 3. File > Export Table..: the File menu's third item, after Load Data..
# and Export CSV...
open_menu 0
xdotool key Down Down Down
shot export_menu
xdotool key Return
choose_name table.csv
wait_box Info
shot export_complete
close_box Info
[ -f "$table" ] || fail "Export Table.. wrote no $table"
"$cli" tally "$sample" --where Q1=1 >"$shots/cli_table.csv"
cmp -s "$table" "$shots/cli_table.csv" || fail "the exported table differs from quorbel-cli tally's"
echo "$e2e_name: Export Table.. wrote quorbel-cli tally's table ($(wc -l <"$table") lines)"

quit_from_file_menu
