#!/bin/sh
# The Windows quorbel-cli.exe against the Linux quorbel-cli, run on the
# sample survey with the same command lines:
#
#   compare_cli.sh SOURCE_DIR OUT_DIR LINUX_CLI WINDOWS_CLI...
#
# WINDOWS_CLI is the command that runs the Windows tool (Wine's wrapper, its
# folder and the program). Each case runs on both sides in a folder of its
# own (OUT_DIR/linux/CASE and OUT_DIR/windows/CASE), and must give the same
# exit status, the same bytes on standard output, the same error text (on
# Windows standard error is text, its lines end in CR LF) and the same files,
# name for name and byte for byte. Some cases write paths with non-ASCII
# letters, which must reach the disk as the same UTF-8 names.
#
# Two exceptions: the pictures of render (cases named render-...), drawn
# through a different OpenGL driver on each side, are compared by
# same_picture (same_picture.sh); and the CSV files export writes end their
# lines in CR LF on Windows, as that system's text files do, and in LF on
# Linux: they must be the same once the CRs are taken out, and every line of
# the Windows file must end in CR LF. A chart, drawn by the program itself,
# is compared byte for byte like everything else.
set -u

src=$1
out=$2
linux=$3
shift 3

samples="$src/data/samples"
if [ ! -x "$linux" ]; then
    echo "compare_cli.sh: no Linux quorbel-cli at $linux (build the Linux tree first)" >&2
    exit 1
fi

# One case a line: a name, then commands separated by ';', each one of
#   cli ARGUMENT...   the tool (on each side its own);
#   mkdir FOLDER      a folder, made the same on both sides;
#   copy FROM TO      a file copied in, made the same on both sides;
#   copytree FROM TO  a folder copied in (the data the tool looks for in
#                     ./data: the fonts, the map).
# Arguments are split as the shell splits them.
cases() {
    cat <<EOF
catalogue|cli catalogue
counties|cli counties
districts|cli districts
tally|cli tally '$samples/survey.lto'
tally-where|cli tally '$samples/survey.lto' --where Q1=1 --where GEND=2
tally-where-demographics|cli tally '$samples/survey.lto' --where Q59=2 --where Q70=1 --where Q12=3
tally-where-nobody|cli tally '$samples/survey.lto' --where Q1=1 --where GEND=7
tally-no-such-answer|cli tally '$samples/survey.lto' --where Q1=15
tally-thresholds|cli tally '$samples/survey.lto' --where Q3=1 --where GEND=2 --small-base 50 --min-base 20
tally-groups|cli tally '$samples/survey.lto' --where Q3=1,2 --where Q72=4,5
compare|cli compare '$samples/survey.lto' --where Q3=1,2 --a GEND=1 --b GEND=2
compare-ranges|cli compare '$samples/survey.lto' --where Q31=1 --a Q72=1,2,3 --b Q72=5,6
chartdata|cli chartdata '$samples/survey.lto'
chartdata-where|cli chartdata '$samples/survey.lto' --where Q64=1 --where GEND=2 --small-base 40
crosstab|cli crosstab '$samples/survey.lto' --question 3 --by state --by district --by county --by GEND --by Q72
crosstab-where|cli crosstab '$samples/survey.lto' --question 48 --by Q74 --by district --where GEND=2 --where Q73=1 --small-base 40 --min-base 15
crosstab-own-question|cli crosstab '$samples/survey.lto' --question 3 --by district --where Q3=1
import|cli import '$samples/survey.csv' imported.lto
export|cli export '$samples/survey.lto' exported.csv
import-then-export|cli import '$samples/survey.csv' again.lto; cli export again.lto again.csv
replace-existing|copy '$samples/survey.csv' old.csv; cli export '$samples/survey.lto' old.csv; copy '$samples/survey.csv' old.lto; cli import '$samples/survey.csv' old.lto
non-ascii-names|mkdir 'Señora Müller'; cli import '$samples/survey.csv' 'Señora Müller/año 2024.lto'; cli tally 'Señora Müller/año 2024.lto' --where Q1=1; cli export 'Señora Müller/año 2024.lto' 'Señora Müller/exportación.csv'
non-ascii-input|mkdir 'Łódź'; copy '$samples/survey.csv' 'Łódź/ankieta ÄÖÜ.csv'; cli import 'Łódź/ankieta ÄÖÜ.csv' 'Łódź/wynik.lto'; cli tally 'Łódź/wynik.lto'
missing-record-file|cli tally missing.lto
missing-survey|cli import missing.csv out.lto
missing-non-ascii|cli tally 'fehlt-ü.lto'
no-such-folder|cli export '$samples/survey.lto' no-such-folder/out.csv
field-not-allowed|cli tally '$samples/survey.lto' --where Q67=1
code-too-large|cli tally '$samples/survey.lto' --where Q1=99
bad-where|cli tally '$samples/survey.lto' --where Q1
unknown-command|cli frobnicate
too-few-arguments|cli import '$samples/survey.csv'
chart|copytree '$src/data/fonts' data/fonts; cli chart '$samples/survey.lto' q3.png --question 3 --chart 2
chart-where|copytree '$src/data/fonts' data/fonts; cli chart '$samples/survey.lto' q12.png --question 12 --chart 3 --where GEND=2 --where Q70=1
chart-statewide|copytree '$src/data/fonts' data/fonts; cli chart '$samples/survey.lto' q58.png --question 58 --chart 1 --where Q1=2
chart-non-ascii|copytree '$src/data/fonts' data/fonts; mkdir 'Gráficos Ñandú'; cli chart '$samples/survey.lto' 'Gráficos Ñandú/pregunta ½.png' --question 7 --chart 2
chart-replace-existing|copytree '$src/data/fonts' data/fonts; copy '$samples/survey.csv' old.png; cli chart '$samples/survey.lto' old.png --question 1 --chart 1
chart-without-fonts|cli chart '$samples/survey.lto' q3.png --question 3 --chart 2
chart-bad-question|cli chart '$samples/survey.lto' q.png --question 59 --chart 1
render-default|copytree '$src/data/maps' data/maps; cli render '$samples/survey.lto' map.png
render-tilted-picked|copytree '$src/data/maps' data/maps; cli render '$samples/survey.lto' tilted.png --size 640x480 --pitch 35 --yaw 20 --zoom 150 --pick 101 --where Q1=1
render-with-chart|copytree '$src/data/maps' data/maps; copytree '$src/data/fonts' data/fonts; cli render '$samples/survey.lto' chart.png --size 800x600 --question 3 --chart 2
render-non-ascii|copytree '$src/data/maps' data/maps; mkdir 'Ansichten für Jürgen'; copy '$samples/survey.lto' 'Ansichten für Jürgen/Umfrage.lto'; cli render 'Ansichten für Jürgen/Umfrage.lto' 'Ansichten für Jürgen/Karte ß.png' --size 320x240
render-without-map|cli render '$samples/survey.lto' white.png --size 64x48
render-bad-size|cli render '$samples/survey.lto' r.png --size 0x10
EOF
}

# run_case SIDE NAME COMMANDS: runs the commands in OUT_DIR/SIDE/NAME; the
# standard output, standard error and statuses of the tool go to files
# beside that folder.
run_case() {
    side=$1
    name=$2
    commands=$3
    folder="$out/$side/$name"
    mkdir -p "$folder"
    : >"$folder.stdout"
    : >"$folder.stderr"
    : >"$folder.status"
    (
        cd "$folder" || exit 1
        echo "$commands" | tr ';' '\n' | while read -r command; do
            eval "set -- $command"
            what=$1
            shift
            case "$what" in
            cli)
                if [ "$side" = linux ]; then
                    "$linux" "$@" >>"$folder.stdout" 2>>"$folder.stderr" </dev/null
                else
                    "$windows_cli" "$@" >>"$folder.stdout" 2>>"$folder.stderr" </dev/null
                fi
                echo $? >>"$folder.status"
                ;;
            mkdir) mkdir -p "$1" ;;
            copy) cp "$1" "$2" ;;
            copytree) mkdir -p "$(dirname "$2")" && cp -R "$1" "$2" ;;
            *) echo "unknown step $what" >>"$folder.status" ;;
            esac
        done
    )
}

# The Windows tool as one command name for run_case.
windows_cli="$out/windows-cli"
mkdir -p "$out"
{
    echo '#!/bin/sh'
    printf 'exec'
    for word in "$@"; do printf " '%s'" "$word"; done
    echo ' "$@"'
} >"$windows_cli"
chmod +x "$windows_cli"

# shellcheck source=tests/winsys/win32/same_picture.sh
. "$(dirname "$0")/same_picture.sh"

rm -rf "$out/linux" "$out/windows"
failed=0
ran=0
tab=$(printf '\t')
while IFS='|' read -r name commands; do
    ran=$((ran + 1))
    run_case linux "$name" "$commands"
    run_case windows "$name" "$commands"
    l="$out/linux/$name"
    w="$out/windows/$name"
    problems=""
    cmp -s "$l.status" "$w.status" || problems="$problems exit status ($(tr '\n' ' ' <"$l.status")against $(tr '\n' ' ' <"$w.status")),"
    cmp -s "$l.stdout" "$w.stdout" || problems="$problems standard output,"
    tr -d '\r' <"$w.stderr" >"$w.stderr-lf"
    cmp -s "$l.stderr" "$w.stderr-lf" || problems="$problems standard error,"
    # Every line of the Windows tool's standard error ends in CR LF.
    if grep -q "[^$(printf '\r')]\$" "$w.stderr" 2>/dev/null; then
        problems="$problems a line of standard error without CR LF,"
    fi
    # What the tool wrote (the data copied in is no part of it).
    (cd "$l" && find . -path ./data -prune -o -type f -print | sort) >"$l.files"
    (cd "$w" && find . -path ./data -prune -o -type f -print | sort) >"$w.files"
    # The CSV files of a case that exports are its exports.
    case "$commands" in
    *"cli export "*) kind=export ;;
    *) kind=other ;;
    esac
    if cmp -s "$l.files" "$w.files"; then
        while IFS= read -r f; do
            case "$kind:$name:$f" in
            *:render-*:*.png) same_picture "$l/$f" "$w/$f" || problems="$problems picture $f,";;
            export:*.csv)
                tr -d '\r' <"$w/$f" >"$w.csv-lf"
                cmp -s "$l/$f" "$w.csv-lf" || problems="$problems file $f,"
                if grep -q "[^$(printf '\r')]\$" "$w/$f" || [ -n "$(tail -c 1 "$w/$f")" ]; then
                    problems="$problems a line of $f without CR LF,"
                fi
                ;;
            *) cmp -s "$l/$f" "$w/$f" || problems="$problems file $f," ;;
            esac
        done <"$l.files"
    else
        problems="$problems the files written ($(tr '\n' "$tab" <"$l.files")against $(tr '\n' "$tab" <"$w.files")),"
    fi
    if [ -n "$problems" ]; then
        failed=$((failed + 1))
        echo "DIFFERS $name:$problems" | sed 's/,$//'
        for stream in stdout stderr; do
            if ! cmp -s "$l.$stream" "$w.$stream"; then
                for s in linux windows; do
                    echo "  $s $stream (first lines):"
                    head -n 5 "$out/$s/$name.$stream" | cut -c 1-100 | sed 's/^/    /'
                done
            fi
        done
    else
        echo "same    $name"
    fi
done <<EOF
$(cases)
EOF

echo "$ran cases compared, $failed differ"
[ "$failed" -eq 0 ] && [ "$ran" -gt 0 ]
