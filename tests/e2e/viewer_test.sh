#!/bin/sh
# End to end: the real viewer in its own X server (Xvfb, Mesa llvmpipe
# through GLX), driven with xdotool and checked by screenshots.
#   1. it starts and shows the map;
#   2. a Ctrl + left click on a county opens the Info panel;
#   3. a right drag turns the view (the picture changes);
#   4. File > Quit from the keyboard ends it with status 0.
# Usage: viewer_test.sh VIEWER SHOT_FOLDER, run from the repository root
# (the viewer finds data/ below its working directory). The screenshots
# stay in SHOT_FOLDER.
set -eu

viewer=$1
shots=$2

if [ -z "${QUORBEL_E2E_INNER:-}" ]; then
    for tool in xvfb-run xdotool import compare convert; do
        command -v "$tool" >/dev/null 2>&1 || { echo "e2e: $tool is missing" >&2; exit 1; }
    done
    mkdir -p "$shots"
    rm -f "$shots"/*.png "$shots"/viewer.log
    QUORBEL_E2E_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        sh "$0" "$viewer" "$shots"
fi

export LIBGL_ALWAYS_SOFTWARE=1
log="$shots/viewer.log"
fail() {
    echo "e2e: $*" >&2
    [ -f "$log" ] && sed 's/^/viewer: /' "$log" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}

shot() { import -window root "$shots/$1.png"; }
# "r,g,b" of one pixel of a screenshot.
pixel() { convert "$shots/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:; }
# How many pixels of a region (WxH+X+Y) differ between two screenshots.
changed() {
    convert "$shots/$1.png" -crop "$3" +repage "$shots/.a.png"
    convert "$shots/$2.png" -crop "$3" +repage "$shots/.b.png"
    compare -metric AE -fuzz 3% "$shots/.a.png" "$shots/.b.png" null: 2>&1 || true
}

# Takes screenshot NAME until at least LIMIT pixels of REGION differ from
# screenshot BASE (or ten seconds pass); prints the last count.
wait_changed() {
    count=0
    for _ in $(seq 40); do
        shot "$2"
        count=$(changed "$1" "$2" "$3")
        [ "$count" -gt "$4" ] && break
        sleep 0.25
    done
    echo "$count"
}

"$viewer" >"$log" 2>&1 &
pid=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --name '^Quorbel 1.0a$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the viewer ended before showing its window"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled Quorbel 1.0a"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 1024 ] && [ "$HEIGHT" -eq 768 ] || fail "window is ${WIDTH}x$HEIGHT, not 1024x768"

# 1. The map: the middle of the drawing area is neither black nor the
# grey clear colour once the first frame is up.
cx=$((X + 512))
cy=$((Y + 384))
for _ in $(seq 50); do
    shot start
    p=$(pixel start "$cx" "$cy")
    [ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] && break
    sleep 0.2
done
[ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] || fail "no map in the window (centre pixel $p)"
# Start-up is over when the picture stops changing (the panels are laid out).
whole="1024x768+$X+$Y"
for _ in $(seq 40); do
    sleep 0.25
    shot settled
    [ "$(changed start settled "$whole")" -eq 0 ] && break
    mv "$shots/settled.png" "$shots/start.png"
done
rm -f "$shots/settled.png"
p=$(pixel start "$cx" "$cy")
echo "e2e: map shown (centre pixel $p)"

# 2. Ctrl + left click on the county under the middle of the view opens the
# Info panel, docked under the drawing area.
xdotool mousemove "$cx" "$cy"
sleep 0.3
xdotool keydown ctrl click 1 keyup ctrl
bottom="1024x150+$X+$((Y + 600))"
n=$(wait_changed start picked "$bottom" 20000)
[ "$n" -gt 20000 ] || fail "the Info panel did not open ($n pixels changed at the bottom)"
echo "e2e: Info panel opened ($n pixels changed at the bottom)"

# 3. A right drag turns and tilts the view.
xdotool mousemove "$cx" $((Y + 250))
sleep 0.3
xdotool mousedown 3
sleep 0.3
for _ in 1 2 3 4 5 6; do
    xdotool mousemove_relative -- 10 8
    sleep 0.1
done
xdotool mouseup 3
view="1024x500+$X+$((Y + 40))"
n=$(wait_changed picked turned "$view" 100000)
[ "$n" -gt 100000 ] || fail "the right drag did not turn the view ($n pixels changed)"
echo "e2e: right drag turned the view ($n pixels changed)"

# 4. File > Quit from the keyboard: F10 opens the File menu, Up takes its
# last item, Quit.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F10
sleep 0.5
shot menu
xdotool key Up
sleep 0.3
xdotool key Return
for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "File > Quit did not end the viewer"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the viewer ended with status $status"
if grep -E -q 'CRITICAL|AddressSanitizer|LeakSanitizer|runtime error' "$log"; then
    fail "the viewer reported errors"
fi
rm -f "$shots/.a.png" "$shots/.b.png"
echo "e2e: File > Quit ended the viewer with status 0"
