#!/bin/sh
# End to end: one answer group and one comparison, chosen in the panels.
# The real viewer starts with the sample survey named on its command line
# (Q1 = Yes, no criteria).
#   1. ">" twice in the Question panel, to Q3, and the group "At least
#      monthly (weekly or monthly)" picked in its Answer combo: the scene
#      counts the state's matches as quorbel-cli tally --where Q3=1,2 does,
#      the second status field says so, and over Harris the first gives
#      tally's row for the county (the trace's status lines, and OCR);
#   2. Gender = Female (group A) in the Demographics panel, Map > Compare,
#      and Gender = Male (group B) in the same combo: the second status
#      field names both groups with quorbel-cli compare's statewide
#      difference; over Harris the first gives compare's row: both shares,
#      the difference, its range and the test (the trace; the OCR reads
#      what the field's width shows, down to the difference at least); the
#      legend's counts of counties without a base in either group and of
#      those where A lies above or below B are tally's and compare's (OCR);
#   3. File > Quit ends the viewer with status 0.
# Usage: groups_test.sh VIEWER SHOT_FOLDER, run from the repository root.
# The screenshots stay in SHOT_FOLDER (compare.png shows the comparison).
set -eu

e2e_name="groups e2e"
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin

cli="$(dirname "$viewer")/quorbel-cli"
sample="$(pwd)/data/samples/survey.lto"
[ -f "$sample" ] || fail "no sample survey at $sample"
[ -x "$cli" ] || fail "no quorbel-cli beside the viewer ($cli)"

# The answer group the test picks: the Answer combo's first item after
# Q3's own answers (the catalogue's rows of Q3), and the codes it stands
# for.
group_item=$("$cli" catalogue | awk -F, '$1 == 2 { n++ } END { print n + 0 }')
[ "$group_item" -gt 1 ] || fail "quorbel-cli catalogue lists $group_item answers of Q3"
group_label="At least monthly (weekly or monthly)"
group_codes=1,2
row=101 # Harris: a large base in both groups

cp "$sample" "$files/survey.lto"
start_viewer "$files/survey.lto"
trace_seen=$viewer_start
wait_box Info
close_box Info
drawing_area

# Where the panels' controls are, from the window's top left corner (the
# panels' templates laid out by the wx backend as tests/panels/panels_e2e.sh
# has them).
next_x=$((X + 938)) next_y=$((Y + 68))       # ">", Question panel
answer_x=$((X + 344)) answer_y=$((Y + 110))  # Answer combo, Question panel
gender_x=$((X + 200)) gender_y=$((Y + 227))  # Gender combo, Demographics panel
# shellcheck disable=SC2046 # two numbers
set -- $(screen_of $(position_of "$row"))
county_x=$1 county_y=$2
place=$(county_place "$row")

# scene_is TEXT WHAT: waits for the next scene rebuilt and for its frame;
# the selection it traces must be TEXT; sets scene_total, the state's
# matches it counted.
scene_is() {
    trace_wait 'scene ' "$2"
    e2e_scene=${traced#scene }
    scene_total=${e2e_scene%% *}
    [ "${e2e_scene#* }" = "$(trace_text "$1")" ] ||
        fail "the selection of $2 reads ${e2e_scene#* }, not \"$1\""
    wait_frame "the frame of $2"
}
# hover_county WHEN: the mouse to the county, and the county's read-out
# traced (WHEN names the step in a failure); sets readout (the en dash
# written as a hyphen).
hover_county() {
    trace_mark
    xdotool mousemove "$county_x" "$county_y"
    trace_wait "status 0 $(quoted_start "$place: ")" "the read-out of $place ($1)"
    readout=$(printf '%s' "${traced#status 0 }" | sed 's/\xe2\x80\x93/-/g; s/^"//; s/"$//')
    trace_wait 'painted status' "the status bar drawn over $place ($1)"
}
# The OCR of status field $2 of screenshot $1, its dashes as hyphens.
status_read() {
    status_text "$1" "$2" | sed 's/\xe2\x80\x93/-/g; s/\xe2\x80\x94/-/g'
}

# How many respondents the viewer counts and how many of them are in no
# county, from quorbel-cli tally's state, unknown and not-found rows.
respondent_counts

# 1. Q3 and its group.
activate_viewer
trace_mark
xdotool mousemove "$next_x" "$next_y" click 1
trace_wait 'scene [0-9]+ "Q2 = ' "the scene for Q2"
xdotool click 1
trace_wait 'scene [0-9]+ "Q3 = ' "the scene for Q3"
wait_frame "the frame for Q3"
keys=Home
for _ in $(seq "$group_item"); do keys="$keys Down"; done
# shellcheck disable=SC2086 # the keys, one word each
pick_from_combo "$answer_x" "$answer_y" $keys Return
state=$("$cli" tally "$sample" --where "Q3=$group_codes" 2>/dev/null | awk -F, '$1 == "state"')
[ -n "$state" ] || fail "quorbel-cli tally --where Q3=$group_codes gave no state row"
state_count=$(echo "$state" | cut -d, -f4)
not_answered=$(echo "$state" | cut -d, -f8)
counted="Q3 = $group_label; no demographic criteria | $respondents respondents, $unknown in unknown counties (state total only), $not_answered did not answer"
scene_is "$counted | Heights: count" "the scene for \"$group_label\""
[ "$scene_total" = "$state_count" ] ||
    fail "the scene counts $scene_total matches in the state, quorbel-cli tally --where Q3=$group_codes $state_count"
echo "$e2e_name: \"$group_label\" counts $scene_total in the state, as quorbel-cli tally --where Q3=$group_codes"

want=$(expected_readout "$row" --where "Q3=$group_codes")
hover_county "the group"
[ "$readout" = "$want" ] || fail "the status bar over $place is set to \"$readout\", not \"$want\""
shot group
text=$(status_read group 0)
[ "$text" = "$want" ] || fail "the status bar over $place reads \"$text\", not \"$want\""
echo "$e2e_name: over $place the status bar reads \"$text\""
# The second field, cut by the status bar's width: what is counted.
text=$(status_read group 1)
case "$text" in
"Q3 = $group_label; no demographic criteria | $respondents respondents, "*) ;;
*) fail "the second status field reads \"$text\", not \"Q3 = $group_label; no demographic criteria | $respondents respondents, ...\"" ;;
esac
echo "$e2e_name: the second field reads \"$text\""

# 2. Group A: Female respondents (two items down from "All"), then Map >
# Compare (the Map menu's seventh item): B starts as A.
a=2 b=1 # the Gender codes of Female and Male
pick_from_combo "$gender_x" "$gender_y" Home Down Down Return
trace_wait 'scene [0-9]+ "Q3 = [^;]*; Gender = Female \|' "the scene for Female respondents"
wait_frame "the frame for Female respondents"
menu_pick 1 7
trace_wait 'scene [0-9]+ "Comparing Q3 = [^|]* with B: Gender = Female \|' "the comparison of Female with Female respondents"
wait_frame "the frame of the comparison begun"
# Group B: Male respondents, in the same combo, which now edits B.
pick_from_combo "$gender_x" "$gender_y" Home Down Return

compared=$("$cli" compare "$sample" --where "Q3=$group_codes" --a "GEND=$a" --b "GEND=$b" 2>/dev/null)
[ -n "$compared" ] || fail "quorbel-cli compare gave nothing"
# near SHOWN CLI: whether a figure shown to a tenth is quorbel-cli's, printed
# to a hundredth, rounded (within 0.05 of it, and as much again as the
# hundredth's own rounding).
near() {
    awk -v s="$1" -v c="$2" 'BEGIN { d = s - c; exit !(d <= 0.0551 && d >= -0.0551) }'
}
# shown_or_cli SHOWN CLI SIGN: the figure the viewer should show for
# quorbel-cli's figure CLI: SHOWN if it is that figure rounded, else CLI to
# a tenth; with a plus sign before a positive figure when SIGN is +.
shown_or_cli() {
    if near "$1" "$2"; then e2e_v=$1; else e2e_v=$2; fi
    awk -v v="$e2e_v" -v sign="${3:-}" 'BEGIN { printf "%s%.1f\n", (sign == "+" && v > 0) ? "+" : "", v }'
}
# The statewide difference of shares and its range, points to a tenth.
state_row=$(echo "$compared" | awk -F, '$1 == "state"')
IFS=, read -r _ _ _ count_a _ _ _ _ _ diff low high _ _ <<EOF2
$state_row
EOF2
not_answered=$("$cli" tally "$sample" --where "Q3=$group_codes" --where "GEND=$a" 2>/dev/null |
    awk -F, '$1 == "state" { print $8 }')
trace_wait 'scene ' "the comparison of Female with Male respondents"
seen=$(printf '%s' "${traced#scene }" | sed 's/^[0-9]* "//; s/"$//')
# shellcheck disable=SC2046 # three figures
set -- $(printf '%s\n' "$seen" | sed -n 's/.*; statewide \([-0-9.]*\) points (95 % \([-0-9.]*\) to \([-0-9.]*\))$/\1 \2 \3/p')
want="Comparing Q3 = $group_label of A: Gender = Female with B: Gender = Male | $respondents respondents, $unknown in unknown counties (state total only), $not_answered did not answer | Heights: difference of shares, A - B; statewide $(shown_or_cli "${1:-x}" "$diff") points (95 % $(shown_or_cli "${2:-x}" "$low") to $(shown_or_cli "${3:-x}" "$high"))"
[ "$seen" = "$want" ] || fail "the comparison's selection reads \"$seen\", not \"$want\""
scene_total=${traced#scene }
scene_total=${scene_total%% *}
[ "$scene_total" = "$count_a" ] ||
    fail "the comparison counts $scene_total matches of A in the state, quorbel-cli compare $count_a"
wait_frame "the frame of the comparison"
echo "$e2e_name: compared, the selection reads \"$seen\""

# Over Harris: both groups' shares (to a tenth, rounded half away from
# zero from the exact fraction, as the figures' own read-out has them), the
# difference and its range in points, and the test after allowing for the
# counties tested (those with a p value), from quorbel-cli compare's rows;
# each group's base flag from quorbel-cli tally's.
expected_comparison() {
    # flag_of CODE: county row's base flag in the group of Gender = CODE.
    flag_of() {
        "$cli" tally "$sample" --where "Q3=$group_codes" --where "GEND=$1" 2>/dev/null |
            awk -F, -v row="$row" '$1 == "county" && $2 == row { print $11 }'
    }
    e2e_figures=$(echo "$compared" | awk -F, -v row="$row" -v fa="$(flag_of "$a")" -v fb="$(flag_of "$b")" '
        function share(name, count, base, flag, tenths) {
            if (base == 0) return name " no one answered"
            if (flag == "too_small") return name " " base " answered"
            tenths = int((2000 * count + base) / (2 * base))
            return sprintf("%s %d.%d %% of %d", name, int(tenths / 10), tenths % 10, base)
        }
        $1 == "county" && $13 != "" { tested++ }
        $1 == "county" && $2 == row { split($0, r, ",") }
        END {
            text = share("A", r[4], r[5], fa) ", " share("B", r[7], r[8], fb)
            if (r[13] == "") print text
            else if (fa == "too_small" || fb == "too_small")
                print text ": too few for a difference (a base under 10)"
            else print text "|" r[10] "|" r[11] "|" r[12] "|" \
                (r[14] == "yes" ? "differs" : "not shown to differ") " after allowing for " tested \
                " counties tested" (fa == "small" || fb == "small" ? "; small base: read with care" : "")
        }')
    case "$e2e_figures" in
    *"|"*)
        IFS='|' read -r e2e_shares e2e_diff e2e_low e2e_high e2e_test <<EOF2
$e2e_figures
EOF2
        # The figures the viewer shows, where they are quorbel-cli's rounded.
        # shellcheck disable=SC2046 # three figures
        set -- $(printf '%s\n' "$readout" |
            sed -n 's/.*: \([-+0-9.]*\) points, 95 % range \([-+0-9.]*\) to \([-+0-9.]*\);.*/\1 \2 \3/p')
        echo "$place: $e2e_shares: $(shown_or_cli "${1:-x}" "$e2e_diff" +) points, 95 % range $(shown_or_cli "${2:-x}" "$e2e_low" +) to $(shown_or_cli "${3:-x}" "$e2e_high" +); $e2e_test"
        ;;
    *) echo "$place: $e2e_figures" ;;
    esac
}
hover_county "the comparison"
want=$(expected_comparison)
[ "$readout" = "$want" ] || fail "the status bar over $place is set to \"$readout\", not \"$want\""
shot compare
# The status bar cuts a text too long for it with an ellipsis (the whole
# is its tooltip): what shows must be the read-out's start, down to the
# difference at least.
text=$(status_read compare 0)
shown=${text%...}
shown=${shown%…}
case "$want" in
"$shown"*) [ "${#shown}" -ge "$(printf '%s' "${want%% points*}" | wc -m)" ] ||
    fail "the status bar over $place shows only \"$text\" of \"$want\"" ;;
*) fail "the status bar over $place reads \"$text\", not \"$want\"" ;;
esac
echo "$e2e_name: over $place the status bar reads \"$text\""

# The legend, at the drawing area's bottom left: how many counties lack a
# base in either group (quorbel-cli tally's too-small flags of A and B),
# and how many show A above or below B (compare's significant counties by
# the difference's sign).
flagged=$(for g in "$a" "$b"; do
    "$cli" tally "$sample" --where "Q3=$group_codes" --where "GEND=$g" 2>/dev/null |
        awk -F, '$1 == "county" && $11 == "too_small" { print $2 }'
done | sort -u | wc -l)
above=$(echo "$compared" | awk -F, '$1 == "county" && $14 == "yes" && $10 > 0' | wc -l)
below=$(echo "$compared" | awk -F, '$1 == "county" && $14 == "yes" && $10 < 0' | wc -l)
# (The OCR keeps or drops the spaces around a slash.)
legend=$(ocr_text compare "480x150+$AREA_X+$((AREA_Y + AREA_H - 150))")
for line in "in either group: no column ($flagged counties)" \
    "A above / below B (Fisher, BH 5%): $above / $below"; do
    case "$(printf '%s' "$legend" | sed 's| */ *|/|g')" in
    *"$(printf '%s' "$line" | sed 's| */ *|/|g')"*) ;;
    *) fail "the legend does not read \"$line\": \"$legend\"" ;;
    esac
done
echo "$e2e_name: the legend reads \"$legend\""

quit_from_file_menu
