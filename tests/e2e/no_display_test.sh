#!/bin/sh
# End to end: the viewer where it cannot show itself ends at once with
# status 1 and one line on standard error saying in plain words what is
# missing, instead of the toolkit's assertions:
#   1. no display at all (DISPLAY and WAYLAND_DISPLAY not set);
#   2. an X server without OpenGL (Xvfb without its GLX extension).
# Usage: no_display_test.sh VIEWER SHOT_FOLDER, run from the repository root.
set -eu

viewer=$1
shots=$2
mkdir -p "$shots"
export XDG_CONFIG_HOME="$shots/config"
fail() {
    echo "no-display e2e: $*" >&2
    exit 1
}

# The viewer run by COMMAND...: what it said on its two outputs, then a
# last line "status N".
run() {
    status=0
    timeout 60 "$@" </dev/null 2>&1 || status=$?
    echo "status $status"
}

said=$(run env -u DISPLAY -u WAYLAND_DISPLAY "$viewer")
want="quorbel: cannot open the display: DISPLAY is not set (start the viewer in a desktop session, or set DISPLAY)
status 1"
[ "$said" = "$want" ] || fail "without a display it said: $said"
echo "no-display e2e: without a display: $said"

# An X server of the first free display from QUORBEL_XVFB_FIRST, as the
# other tests take theirs, without GLX.
said=$(xvfb-run -a -n "${QUORBEL_XVFB_FIRST:-99}" -s "-extension GLX -nolisten tcp" \
    sh -c 'status=0; timeout 60 "$0" </dev/null 2>&1 || status=$?; echo "$DISPLAY"; echo "status $status"' \
    "$viewer")
display=$(echo "$said" | tail -n 2 | head -n 1)
want="quorbel: the display $display has no OpenGL (no GLX extension)
$display
status 1"
[ "$said" = "$want" ] || fail "on a display without GLX it said: $said"
echo "no-display e2e: without GLX: $(echo "$said" | head -n 1)"
