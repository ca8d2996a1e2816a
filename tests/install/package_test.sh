#!/bin/sh
# The Debian package as a user gets it: built by CPack, then
#   1. its control fields: the project's version, and dependencies that
#      dpkg-shlibdeps computed from the programs' libraries;
#   2. unpacked with dpkg-deb -x into a fresh folder, its quorbel-cli counts
#      the sample survey it carries, started from an empty home folder;
#   3. its viewer, started from that home folder under Xvfb, shows the map
#      (the districts' colours, not a white quad), and File > Quit ends it.
# Usage: package_test.sh SHOT_FOLDER BUILD_DIR VERSION
set -eu

e2e_name="package test"
shots=$1
build=$2
version=$3
viewer="" # set once the package is unpacked
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorbel-package-XXXXXX")
trap 'e2e_end; rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/out/*.deb)
[ -f "$deb" ] || fail "cpack made no .deb"

# 1. Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorbel ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
depends=$(field Depends)
for lib in libc6 libstdc++6 libwxgtk3.2 libwxgtk-gl3.2 libosmesa6 zlib1g; do
    echo "$depends" | grep -q "$lib" || fail "Depends does not name $lib: $depends"
done
echo "$e2e_name: $(basename "$deb"), version $version, depends on $depends"

# 2. Unpacked, run from an empty home folder.
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
home="$tmp/home"
mkdir "$home"
export HOME="$home"
cd "$home"
cli="$root/usr/bin/quorbel-cli"
sample="$root/usr/share/quorbel/data/samples/survey.lto"
[ "$("$cli" --version)" = "quorbel-cli $version" ] || fail "quorbel-cli --version: $("$cli" --version)"
"$cli" tally "$sample" >"$tmp/tally.csv" 2>"$tmp/tally.err" || fail "tally failed: $(cat "$tmp/tally.err")"
"$build/bin/quorbel-cli" tally "$sample" >"$tmp/tally-build.csv"
[ -s "$tmp/tally.csv" ] && cmp -s "$tmp/tally.csv" "$tmp/tally-build.csv" ||
    fail "the packaged tally differs from the build tree's"
state=$(grep '^state,' "$tmp/tally.csv")
echo "$e2e_name: the packaged quorbel-cli counted the sample ($state)"

# 3. The packaged viewer from the home folder.
viewer="$root/usr/bin/quorbel"
[ "$("$viewer" --version)" = "quorbel $version" ] || fail "quorbel --version: $("$viewer" --version)"
start_viewer

# How much of the window is coloured (the districts), from 0 to 1; a map
# that could not be read is white, the panels and columns grey.
coloured() {
    convert "$shots/$1.png" -crop "1024x768+$X+$Y" +repage -colorspace HSL -channel G -separate \
        +channel -threshold 25% -format '%[fx:mean]' info:
}
shot packaged
share=$(coloured packaged)
awk "BEGIN { exit !($share > 0.1) }" || fail "the packaged viewer shows no map ($share coloured)"
echo "$e2e_name: the packaged viewer shows the map ($share of the window coloured)"
quit_from_file_menu
