#!/bin/sh
# The viewer's window and panels at 96, 120 and 144 DPI (dpi_test.cpp): for
# each, the Wine prefix's LogPixels set to it, the test program run, and at
# the end (failed or not) LogPixels back at 96, which the other tests of the
# prefix assume. It runs alone: the other tests share the prefix.
#
#   dpi_test.sh WINE_RUN WINE_DIR TEST_PROGRAM
set -u

wine_run=$1
wine_dir=$2
program=$3

set_dpi() {
    sh "$wine_run" "$wine_dir" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$1" /f >/dev/null
}
trap 'set_dpi 96' EXIT

status=0
for dpi in 96 120 144; do
    set_dpi "$dpi" || { echo "dpi test: can't set LogPixels to $dpi" >&2; exit 1; }
    echo "dpi test: at $dpi DPI"
    QUORBEL_EXPECTED_DPI=$dpi WINEDEBUG=-all sh "$wine_run" "$wine_dir" "$program" || status=1
done
exit $status
