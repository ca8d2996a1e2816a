#!/bin/sh
# The installed program: `cmake --install` into a fresh prefix, then
#   1. every file in its place: the two programs, the data folder, the
#      launcher, the MIME type, the icon at each hicolor size, the manual
#      pages and the metainfo;
#   2. the launcher and the metainfo pass their validators, the MIME type is
#      taken by update-mime-database, the manual pages format without a
#      warning and name every command of quorbel-cli;
#   3. both programs print the project's version;
#   4. started from an empty folder, the installed quorbel-cli finds the
#      installed data (the map is drawn), while the build tree's program,
#      with no data folder beside it, reports the missing map; a data folder
#      in the working directory still comes first; the installed fonts draw
#      the same chart as the repository's.
# Usage: install_test.sh BUILD_DIR VERSION
set -eu

build=$1
version=$2
name="install test"

fail() {
    echo "$name: $*" >&2
    exit 1
}
for tool in cmake desktop-file-validate appstream-util update-mime-database groff identify convert; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorbel-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

# 1. The files.
for f in bin/quorbel bin/quorbel-cli bin/quorbel-cli-render; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in share/quorbel/data/maps/lotto_dist.bmp share/quorbel/data/maps/lotto_counties.bmp \
    share/quorbel/data/samples/survey.lto \
    share/quorbel/data/fonts/DejaVuSans.ttf share/quorbel/data/fonts/DejaVuSans-Bold.ttf \
    share/quorbel/data/fonts/LICENSE \
    share/applications/quorbel.desktop share/mime/packages/quorbel.xml \
    share/metainfo/quorbel.metainfo.xml share/man/man1/quorbel.1 share/man/man1/quorbel-cli.1; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x$size/apps/quorbel.png"
    [ -f "$icon" ] || fail "no ${size}x$size icon"
    got=$(identify -format '%wx%h %[channels]' "$icon")
    [ "$got" = "${size}x$size srgba" ] || fail "the ${size}x$size icon is $got"
    # The corners are transparent (but for a trace of the smoothing), the
    # middle is drawn.
    corner=$(convert "$icon" -format '%[fx:int(255*p{0,0}.a)]' info:)
    middle=$(convert "$icon" -format "%[fx:int(255*p{$((size / 2)),$((size / 2))}.a)]" info:)
    [ "$corner" -lt 8 ] && [ "$middle" -eq 255 ] ||
        fail "the ${size}x$size icon has alpha $corner at a corner and $middle in the middle"
done
echo "$name: every file in its place"

# 2. Validators.
desktop="$prefix/share/applications/quorbel.desktop"
desktop-file-validate "$desktop" >"$tmp/validate.log" 2>&1 ||
    { cat "$tmp/validate.log" >&2; fail "desktop-file-validate refused the launcher"; }
grep -qx 'Categories=Science;DataVisualization;Education;' "$desktop" || fail "launcher categories"
grep -qx 'Exec=quorbel %f' "$desktop" || fail "the launcher does not pass the file"
grep -qx 'Icon=quorbel' "$desktop" || fail "the launcher's icon"
metainfo="$prefix/share/metainfo/quorbel.metainfo.xml"
appstream-util validate-relax --nonet "$metainfo" >"$tmp/validate.log" 2>&1 ||
    { cat "$tmp/validate.log" >&2; fail "appstream-util refused the metainfo"; }
grep -q '<launchable type="desktop-id">quorbel.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name the launcher"
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$newest" = "$version" ] ||
    fail "the metainfo's newest release is '$newest', the project's version $version"

# The launcher's type is the one the MIME package defines, for *.lto.
mime_type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$desktop")
[ -n "$mime_type" ] || fail "the launcher names no MIME type"
update-mime-database "$prefix/share/mime" >"$tmp/mime.log" 2>&1 ||
    { cat "$tmp/mime.log" >&2; fail "update-mime-database refused the MIME package"; }
grep -q ":$mime_type:\*\.lto$" "$prefix/share/mime/globs2" ||
    fail "*.lto is not $mime_type after update-mime-database"
[ -f "$prefix/share/mime/$mime_type.xml" ] || fail "no entry for $mime_type"

# Manual pages: no formatting warning, the version in the header, and every
# command that quorbel-cli lists described.
for page in quorbel quorbel-cli; do
    man="$prefix/share/man/man1/$page.1"
    warnings=$(groff -man -ww -z "$man" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    grep -q "^\.TH .*\"Quorbel $version\"" "$man" || fail "$page.1 does not carry version $version"
done
commands=$("$prefix/bin/quorbel-cli" help | sed -n 's/^  \([a-z][a-z]*\).*/\1/p')
[ -n "$commands" ] || fail "quorbel-cli help lists no command"
for c in $commands; do
    grep -Eq "^\.BI? \"?$c[ \"]|^\.BI? $c$" "$prefix/share/man/man1/quorbel-cli.1" ||
        fail "quorbel-cli.1 does not describe the command $c"
done
echo "$name: launcher, metainfo, MIME type and manual pages pass"

# 3. Versions.
got=$("$prefix/bin/quorbel" --version)
[ "$got" = "quorbel $version" ] || fail "quorbel --version says '$got'"
got=$("$prefix/bin/quorbel-cli" --version)
[ "$got" = "quorbel-cli $version" ] || fail "quorbel-cli --version says '$got'"
echo "$name: both programs say version $version"

# 4. From an empty folder, home included, as a launcher starts a program.
run="$tmp/empty"
mkdir "$run"
sample="$prefix/share/quorbel/data/samples/survey.lto"
# How much of a PNG is coloured (the districts), from 0 to 1.
coloured() {
    convert "$1" -colorspace HSL -channel G -separate +channel -threshold 25% -format '%[fx:mean]' info:
}
# render NAME CLI: quorbel-cli render of the sample, run from $run, into
# $tmp/NAME.png, its standard error in $tmp/NAME.err; the status of the run.
render() {
    (cd "$run" && HOME="$run" "$2" render "$sample" "$tmp/$1.png" --size 160x120 2>"$tmp/$1.err")
}
# What NAME's run said beyond the one warning every load of the sample gives
# (its misspelt counties are not in the county table).
said() {
    grep -v "^quorbel-cli: warning: .*county code above" "$tmp/$1.err" || true
}

render installed "$prefix/bin/quorbel-cli" || fail "installed: render failed: $(cat "$tmp/installed.err")"
[ -z "$(said installed)" ] || fail "the installed program said: $(said installed)"
share=$(coloured "$tmp/installed.png")
awk "BEGIN { exit !($share > 0.3) }" || fail "the installed program drew no map ($share coloured)"

# The build tree is laid out as the install is: its program finds the data
# from an empty folder too, and draws the same map.
render build "$build/bin/quorbel-cli" || fail "build tree: render failed: $(cat "$tmp/build.err")"
[ -z "$(said build)" ] || fail "the build tree's program said: $(said build)"
share=$(coloured "$tmp/build.png")
awk "BEGIN { exit !($share > 0.3) }" || fail "the build tree's program drew no map ($share coloured)"

# A copy of the programs with no data beside them finds no map from an empty
# folder: it says so, and where it looked, and writes no picture.
mkdir -p "$tmp/lone/bin"
cp "$build/bin/quorbel-cli" "$build/bin/quorbel-cli-render" "$tmp/lone/bin/"
if render lone "$tmp/lone/bin/quorbel-cli"; then
    fail "a program without its data rendered without a map"
fi
grep -q "make_map() - can't read map! .*; the program looked for .* and $tmp/lone/share/quorbel/data/maps/lotto_dist.bmp" "$tmp/lone.err" ||
    fail "a program without its data said: $(cat "$tmp/lone.err")"
[ ! -e "$tmp/lone.png" ] || fail "a picture was written without a map"

# The working directory's own map comes first: a plain red one.
mkdir -p "$run/data/maps"
convert -size 64x64 xc:'#ff0000' -type TrueColor BMP3:"$run/data/maps/lotto_dist.bmp"
render own "$prefix/bin/quorbel-cli" || fail "own: render failed: $(cat "$tmp/own.err")"
[ -z "$(said own)" ] || fail "with its own map the program said: $(said own)"
red=$(convert "$tmp/own.png" -format '%[fx:int(255*p{80,60}.r)],%[fx:int(255*p{80,60}.g)]' info:)
[ "$red" = "255,0" ] || fail "the working directory's map was not used (middle pixel r,g $red)"
rm -r "$run/data"

# The tally does not depend on where the program is started.
(cd "$run" && HOME="$run" "$prefix/bin/quorbel-cli" tally "$sample" --where GEND=2) >"$tmp/tally.csv"
"$build/bin/quorbel-cli" tally "$sample" --where GEND=2 >"$tmp/tally-build.csv"
[ -s "$tmp/tally.csv" ] && cmp -s "$tmp/tally.csv" "$tmp/tally-build.csv" ||
    fail "the installed tally differs from the build tree's"
# The charts are drawn with the installed fonts: from an empty folder the
# installed program draws the very picture the build tree's draws in the
# repository, while a copy of the programs with no fonts beside it cannot.
(cd "$run" && HOME="$run" "$prefix/bin/quorbel-cli" chart "$sample" "$tmp/chart.png" \
    --question 3 --chart 2 2>"$tmp/chart.err") ||
    fail "the installed chart failed: $(cat "$tmp/chart.err")"
# (The test runs from the repository root.)
"$build/bin/quorbel-cli" chart "$sample" "$tmp/chart-build.png" --question 3 --chart 2 ||
    fail "the build tree's chart failed in the repository"
cmp -s "$tmp/chart.png" "$tmp/chart-build.png" || fail "the installed chart differs from the build tree's"
if (cd "$run" && HOME="$run" "$tmp/lone/bin/quorbel-cli" chart "$sample" "$tmp/none.png" \
    --question 3 --chart 2 2>"$tmp/none.err"); then
    fail "a program without its data drew a chart without fonts"
fi
grep -q "can't use the chart font" "$tmp/none.err" || fail "no font error: $(cat "$tmp/none.err")"
echo "$name: from an empty folder the installed data is found, the working directory's first"
