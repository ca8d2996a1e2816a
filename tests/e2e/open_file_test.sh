#!/bin/sh
# End to end: a record file named on the viewer's command line, as a desktop
# passes a double-clicked file, is loaded as File > Load Data.. loads it.
#   1. the sample survey: the "Info" box ("Load complete") is shown, and once
#      it is closed the columns stand higher than after a start without it;
#   2. a file that is not there: the "ERROR!" box is shown, the viewer goes
#      on and File > Quit ends it with status 0;
#   3. the sample under a name that is not UTF-8, as the file system gives
#      it: loaded too, with the "Info" box.
# Usage: open_file_test.sh VIEWER SHOT_FOLDER, run from the repository root.
set -eu

e2e_name="open-file e2e"
viewer=$1
shots=$2
# shellcheck source=tests/support/e2e_lib.sh
. "$(dirname "$0")/../support/e2e_lib.sh"
e2e_begin "$@"

sample="$(pwd)/data/samples/survey.lto"
[ -f "$sample" ] || fail "no sample survey at $sample"

# A start without a file, for the picture of an empty store.
start_viewer
sleep 2
map="600x420+$((X + 400))+$((Y + 150))" # the drawing area right of the panels
shot empty
quit_from_file_menu

# 1. The sample named on the command line.
start_viewer "$sample"
wait_box Info
shot load_complete
close_box Info
n=$(wait_changed empty opened "$map" 300)
[ "$n" -gt 300 ] || fail "the named file raised no column ($n pixels changed)"
echo "$e2e_name: the sample was loaded at start ($n pixels changed)"
quit_from_file_menu

# 2. A file that is not there.
start_viewer "$shots/no-such-file.lto"
wait_box 'ERROR!'
shot cannot_open
close_box 'ERROR!'
echo "$e2e_name: a missing file was reported"
quit_from_file_menu

# 3. A name that is not UTF-8 (a byte 0xFF), taken as the file system has it.
odd="$shots/files/$(printf 'odd\377name.lto')"
cp "$sample" "$odd"
start_viewer "$odd"
wait_box Info
shot odd_name
close_box Info
n=$(wait_changed empty odd_loaded "$map" 300)
[ "$n" -gt 300 ] || fail "the file named in another encoding raised no column ($n pixels changed)"
echo "$e2e_name: a name that is not UTF-8 was loaded ($n pixels changed)"
quit_from_file_menu
