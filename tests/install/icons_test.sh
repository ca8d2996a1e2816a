#!/bin/sh
# The committed icons are what tools/icons/make_icons.py draws: the
# generator run again into a fresh folder gives the same files, byte for
# byte, and nothing more or less.
# Usage: icons_test.sh, run from the repository root.
set -eu

fail() {
    echo "icons test: $*" >&2
    exit 1
}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorbel-icons-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 tools/icons/make_icons.py "$tmp" >/dev/null || fail "the generator failed"
[ "$(ls "$tmp")" = "$(ls desktop/icons)" ] || fail "the generator writes other files than desktop/icons holds"
for f in "$tmp"/*.png; do
    cmp -s "$f" "desktop/icons/$(basename "$f")" ||
        fail "desktop/icons/$(basename "$f") is not what the generator draws; run tools/icons/make_icons.py"
done
echo "icons test: the $(ls "$tmp" | wc -l) committed icons are the generator's"
