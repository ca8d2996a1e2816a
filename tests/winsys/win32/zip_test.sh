#!/bin/sh
# The Windows zip as a user gets it:
#   1. built by CPack: quorbel-VERSION-win32.zip, one folder that holds the
#      build's programs, the data folder and README.txt (the Windows one,
#      with Windows line ends, not the Linux README.md), and no DLL;
#   2. unpacked into a folder whose name has non-ASCII letters, its
#      quorbel-cli.exe started under Wine from an empty folder (non-ASCII
#      too): --version, tally of the sample survey it carries, and chart and
#      render, which find the fonts and the map only in the zip's data
#      folder beside the program. Each answer is the Linux quorbel-cli's, run
#      from the repository: byte for byte, render's picture by same_picture.
#
#   zip_test.sh SOURCE_DIR OUT_DIR BUILD_DIR VERSION LINUX_CLI PROGRAMS WINDOWS_RUN...
#
# PROGRAMS: the programs the zip must hold, separated by commas;
# WINDOWS_RUN: the command that runs a Windows program (Wine's wrapper and
# its folder). OUT_DIR is made anew and kept for a look afterwards.
set -eu

src=$1
out=$2
build=$3
version=$4
linux=$5
programs=$6
shift 6

fail() {
    echo "zip test: $*" >&2
    exit 1
}
# shellcheck source=tests/winsys/win32/same_picture.sh
. "$(dirname "$0")/same_picture.sh"
[ -x "$linux" ] || fail "no Linux quorbel-cli at $linux (build the Linux tree first)"

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cpack --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; fail "cpack failed"; }
name="quorbel-$version-win32"
zip="$out/cpack/$name.zip"
[ -f "$zip" ] || fail "cpack made no $name.zip: $(ls "$out/cpack")"

# 1. What the zip holds.
cmake -E tar tf "$zip" | sed 's|/$||' | sort >"$out/contents"
top=$(cut -d/ -f1 "$out/contents" | sort -u)
[ "$top" = "$name" ] || fail "the zip's top level is not the one folder $name: $top"
expected_programs=$(echo "$programs" | tr ',' '\n')
for f in $expected_programs README.txt data/maps/lotto_dist.bmp data/maps/lotto_counties.bmp \
    data/fonts/DejaVuSans.ttf \
    data/fonts/DejaVuSans-Bold.ttf data/fonts/LICENSE data/samples/survey.lto \
    data/samples/survey.csv; do
    grep -qx "$name/$f" "$out/contents" || fail "the zip has no $f"
done
others=$(grep -i '\.\(exe\|dll\)$' "$out/contents" | sed "s|^$name/||" |
    grep -vxF "$expected_programs" || true)
[ -z "$others" ] || fail "the zip holds programs or DLLs besides $programs: $others"
! grep -qx "$name/README.md" "$out/contents" || fail "the zip holds the Linux README.md"
echo "zip test: $name.zip holds $(echo "$programs" | tr ',' ' '), the data folder and README.txt"

# 2. Unpacked and run from an empty folder.
root="$out/Programas de Íñigo"
mkdir -p "$root"
(cd "$root" && cmake -E tar xf "$zip")
readme="$root/$name/README.txt"
head -n 1 "$readme" | grep -q "^Quorbel $version for Windows" || fail "README.txt is not the Windows one"
if grep -q "[^$(printf '\r')]\$" "$readme"; then fail "a line of README.txt does not end in CR LF"; fi
cli="$root/$name/quorbel-cli.exe"
sample="$root/$name/data/samples/survey.lto"
home="$out/Inicio Ü"
mkdir "$home"
linux_out="$out/linux"
mkdir "$linux_out"

# The warning every load of the sample gives (its respondents in unknown or
# misspelt counties, its keying slips), as the Linux tool words it after
# the file's name.
linux_sample="$src/data/samples/survey.lto"
warning=$("$linux" tally "$linux_sample" 2>&1 >/dev/null)
warning=${warning#"quorbel-cli: warning: $linux_sample: "}
case "$warning" in
*" records read, "*) ;;
*) fail "the Linux tool gives no warning line for the sample: $warning" ;;
esac
# windows NAME ARGUMENT...: the unpacked tool in the empty folder, its
# output in NAME.out and NAME.err there; fails on a non-zero status or
# anything on standard error but the sample's warning.
windows() {
    what=$1
    shift
    (cd "$home" && "$@") >"$out/$what.out" 2>"$out/$what.err" </dev/null ||
        fail "quorbel-cli.exe $what failed: $(cat "$out/$what.err")"
    tr -d '\r' <"$out/$what.err" |
        grep -v -x -F "quorbel-cli: warning: $sample: $warning" \
            >"$out/$what.rest" || true
    [ ! -s "$out/$what.rest" ] || fail "quorbel-cli.exe $what said: $(cat "$out/$what.err")"
}
# And the Linux tool from the repository, its output in linux/NAME.out.
linux() {
    what=$1
    shift
    (cd "$src" && "$linux" "$@") >"$linux_out/$what.out" 2>"$linux_out/$what.err" </dev/null ||
        fail "the Linux quorbel-cli $what failed: $(cat "$linux_out/$what.err")"
}

windows version "$@" "$cli" --version
[ "$(cat "$out/version.out")" = "quorbel-cli $version" ] ||
    fail "quorbel-cli.exe --version: $(cat "$out/version.out")"

windows tally "$@" "$cli" tally "$sample"
linux tally tally "$src/data/samples/survey.lto"
[ -s "$out/tally.out" ] && cmp -s "$out/tally.out" "$linux_out/tally.out" ||
    fail "the unpacked tally differs from the Linux tool's"

windows chart "$@" "$cli" chart "$sample" "gráfico.png" --question 3 --chart 2 --where GEND=2
linux chart chart data/samples/survey.lto "$linux_out/chart.png" --question 3 --chart 2 --where GEND=2
cmp -s "$home/gráfico.png" "$linux_out/chart.png" ||
    fail "the unpacked chart differs from the Linux tool's"

windows render "$@" "$cli" render "$sample" "mapa.png" --size 640x480 --pitch 30
linux render render data/samples/survey.lto "$linux_out/render.png" --size 640x480 --pitch 30
same_picture "$home/mapa.png" "$linux_out/render.png" ||
    fail "the unpacked render differs from the Linux tool's (see $out)"

leftover=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$leftover" = "./gráfico.png ./mapa.png " ] || fail "the empty folder holds $leftover"
echo "zip test: the unpacked quorbel-cli.exe, started from an empty folder, counted, charted" \
    "and rendered the sample as the Linux tool does"
