#!/bin/sh
# Regenerates the sample survey and its record file from the program's own
# county and district tables:
#   data/samples/survey.csv  the survey's CSV export, as the import reads it
#   data/samples/survey.lto  its import, as "quorbel-cli import" saves it
# Run from the repository root with the build folder that holds quorbel-cli:
#   sh tools/sample/make_sample.sh build
set -eu
build=${1:-build}
cli="$build/bin/quorbel-cli"
if [ ! -x "$cli" ]; then
    echo "make_sample: $cli not found; build first (cmake --build $build)" >&2
    exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cli" counties >"$tmp/counties.csv"
"$cli" districts >"$tmp/districts.csv"
/usr/bin/python3 tools/sample/gen_survey.py "$tmp/counties.csv" "$tmp/districts.csv" \
    data/samples/survey.csv
# The import names the sample's few misspelt counties, and the lines that
# carry an interviewer's note after the 92nd column; it stores the rest.
"$cli" import data/samples/survey.csv data/samples/survey.lto
