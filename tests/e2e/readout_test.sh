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
e2e_begin "$@"

cli="$(dirname "$viewer")/quorbel-cli"
sample="$(pwd)/data/samples/survey.lto"
[ -f "$sample" ] || fail "no sample survey at $sample"
[ -x "$cli" ] || fail "no quorbel-cli beside the viewer ($cli)"
table="$shots/table.csv"
rm -f "$table"

start_viewer "$sample"
wait_box Info
close_box Info
sleep 1
window_geometry

# The drawing area is the main window's one native child window (the GL
# surface): its size and place, from the window's top left corner.
geometry=$(xwininfo -tree -id "$window" | awk '$1 ~ /^0x/ && $0 ~ /\+[0-9]+\+[0-9]+ +\+/ {
    for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$/) {
        split($i, g, /[x+]/); if (g[1] * g[2] > best) { best = g[1] * g[2]; out = g[1] " " g[2] " " g[3] " " g[4] }
    } } END { print out }')
# shellcheck disable=SC2086 # four numbers
set -- $geometry
[ $# -eq 4 ] || fail "no drawing area among the window's children"
area_w=$1 area_h=$2 area_x=$((X + $3)) area_y=$((Y + $4))
[ "$area_w" -gt 300 ] && [ "$area_h" -gt 300 ] || fail "a drawing area of ${area_w}x$area_h"
echo "$e2e_name: drawing area ${area_w}x$area_h at $area_x,$area_y"

# Where the start view shows map point ($1, $2): the target (941, 694) in
# the middle, 625 map units from there to the top edge.
screen_of() {
    awk -v mx="$1" -v my="$2" -v w="$area_w" -v h="$area_h" -v ox="$area_x" -v oy="$area_y" 'BEGIN {
        a = w / h; px = (mx - 941) / 625; py = (my - 694) / 625
        printf "%d %d\n", ox + int((px + a) * (w - 1) / (2 * a) + 0.5), oy + int((1 - py) * (h - 1) / 2 + 0.5) }'
}
# The county table's map position of a county row: "x y".
position_of() {
    "$cli" counties | awk -F, -v row="$1" '$1 == row { print $3, $4 }'
}
# The text of status field $2 (0 or 1) in screenshot $1: the row under the
# drawing area, enlarged three times for the OCR.
status_text() {
    ocr_text "$1" "${area_w}x24+$area_x+$((area_y + area_h + $2 * 24))"
}
# The read-out quorbel-cli tally's row of county $1 gives, as the status bar
# should show it (the OCR reads its en dash as a hyphen): the count, its
# share of those who answered to a tenth, rounded half away from zero from
# the exact fraction, and the Wilson range worked out here again from the
# count and base; the flags and the lean as the table has them.
expected_readout() {
    "$cli" tally "$sample" --where Q1=1 2>/dev/null | awk -F, -v row="$1" '
        $1 == "county" && $12 != "" { tested++ }
        $1 == "county" && $2 == row {
            name = $3; count = $4; base = $6; flag = $11; lean = $13
        }
        END {
            z = 1.959963984540054
            text = count " matching, "
            if (base == 0) text = text "no one answered"
            else if (flag == "too_small")
                text = text base " answered: too few for a share (a base under 10)"
            else {
                half = z * sqrt(count * (base - count) / base + z * z / 4) / (base + z * z)
                centre = (count + z * z / 2) / (base + z * z)
                low = count == 0 ? 0 : 100 * (centre - half)
                high = count == base ? 100 : 100 * (centre + half)
                tenths = int((2000 * count + base) / (2 * base))
                text = text sprintf("%d.%d %% of %d answered, 95 %% range %.1f-%.1f %%",
                                    int(tenths / 10), tenths % 10, base, low, high)
            }
            if (flag == "small") text = text "; small base: read with care"
            if (lean != "")
                text = text "; " lean " the rest of the state, after allowing for " tested \
                       " counties tested"
            print name "|" text
        }' | {
        IFS='|' read -r name figures
        district=$("$cli" districts | awk -F, -v d="$("$cli" counties | awk -F, -v row="$1" \
            '$1 == row { print $5 }')" '$1 == d { print $2 }')
        echo "$name, $district district: $figures"
    }
}

shot before
last=before
for row in 84 101; do # Galveston, Harris: both in the Houston district
    # shellcheck disable=SC2046 # two numbers
    set -- $(screen_of $(position_of "$row"))
    xdotool mousemove "$1" "$2"
    name=$("$cli" counties | awk -F, -v row="$row" '$1 == row { print $2 }')
    n=$(wait_changed "$last" "hover_$name" "${area_w}x48+$area_x+$((area_y + area_h))" 200)
    [ "$n" -gt 200 ] || fail "moving over $name changed no status text ($n pixels)"
    sleep 0.5
    shot "hover_$name"
    # The hover ring: the map around the county changed, a redraw of the
    # frame (no rebuild: the legend stays as it was).
    n=$(changed "$last" "hover_$name" "40x40+$(($1 - 20))+$(($2 - 20))")
    [ "$n" -gt 20 ] || fail "no hover ring around $name ($n pixels changed)"
    text=$(status_text "hover_$name" 0 | sed 's/\xe2\x80\x93/-/g; s/\xe2\x80\x94/-/g')
    want=$(expected_readout "$row")
    [ "$text" = "$want" ] || fail "the status bar over $name reads \"$text\", not \"$want\""
    echo "$e2e_name: over $name the status bar reads \"$text\""
    last="hover_$name"
done
text=$(status_text hover_Harris 1)
# How many respondents the count went over and how many of them are in no
# county, from quorbel-cli tally's state, unknown and not-found rows (no
# criteria).
respondents=$("$cli" tally "$sample" 2>/dev/null | awk -F, '$1 == "state" { print $6 }')
unknown=$("$cli" tally "$sample" 2>/dev/null |
    awk -F, '$1 == "unknown" || $1 == "not_found" { n += $6; seen++ } END { if (seen == 2) print n }')
[ -n "$respondents" ] && [ -n "$unknown" ] || fail "quorbel-cli tally gave no state or unknown row"
# The OCR reads the "1" of "Q1", with no digits beside it, as an "l" as
# often as not.
case "$text" in
Q[1l]" = Yes; no demographic criteria | $respondents respondents, $unknown in unknown counties"*) ;;
*) fail "the second status field reads \"$text\", not ... \"$respondents respondents, $unknown in unknown counties\"" ;;
esac
echo "$e2e_name: the second field reads \"$text\""

# 2. Out of the drawing area, onto the Demographics panel.
xdotool mousemove "$((area_x - 100))" "$((area_y + 100))"
sleep 1
shot left
text=$(status_text left 0)
[ -z "$text" ] || fail "the county's line stays after the mouse left: \"$text\""
echo "$e2e_name: the county's line went with the mouse"

# 3. File > Export Table..: F10 opens the File menu, Down takes its first
# item, two more Downs the third, Export Table.. after Export CSV...
activate_viewer
xdotool key F10
sleep 0.5
xdotool key Down Down Down
sleep 0.3
shot export_menu
xdotool key Return
sleep 1.5
xdotool key ctrl+l
sleep 0.4
xdotool type --delay 15 "$table"
sleep 0.3
xdotool key Return
wait_box Info
shot export_complete
close_box Info
[ -f "$table" ] || fail "Export Table.. wrote no $table"
"$cli" tally "$sample" --where Q1=1 >"$shots/cli_table.csv"
cmp -s "$table" "$shots/cli_table.csv" || fail "the exported table differs from quorbel-cli tally's"
echo "$e2e_name: Export Table.. wrote quorbel-cli tally's table ($(wc -l <"$table") lines)"

rm -f "$shots/.status.png"
quit_from_file_menu
