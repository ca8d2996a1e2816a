# shellcheck shell=sh disable=SC2154 # e2e_name, viewer, shots: set by the sourcing script
# Shared steps of the end-to-end tests, which run the real viewer in its
# own X server (Xvfb, Mesa llvmpipe through GLX), drive it with xdotool and
# check it by screenshots. Sourced by a test script that takes the
# arguments VIEWER SHOT_FOLDER and sets, before sourcing:
#   e2e_name  the prefix of its messages;
#   viewer    the viewer program;
#   shots     the folder the screenshots and the viewer's log stay in;
# and may set e2e_screen, the X server's screen size (1280x1024 unless set).
# The script then calls e2e_begin "$@" first of all. The state kept here is
# the shell's: log, pid and window.

# Checks the tools and re-runs the calling script under xvfb-run with the
# same arguments, into a fresh screenshot folder; inside the X server it
# returns, with software GL chosen and the log's path set.
e2e_begin() {
    if [ -z "${QUORBEL_E2E_INNER:-}" ]; then
        for tool in xvfb-run xdotool import compare convert; do
            command -v "$tool" >/dev/null 2>&1 || { echo "$e2e_name: $tool is missing" >&2; exit 1; }
        done
        for tool in openbox xprop xwininfo identify tesseract; do
            command -v "$tool" >/dev/null 2>&1 || { echo "$e2e_name: $tool is missing" >&2; exit 1; }
        done
        mkdir -p "$shots"
        rm -rf "$shots"/*.png "$shots"/*.log "$shots/config" "$shots/files"
        # The first free display from QUORBEL_XVFB_FIRST (99, xvfb-run's
        # own first, unless set), as cmake/wine-run.sh takes it.
        QUORBEL_E2E_INNER=1 exec xvfb-run -a -n "${QUORBEL_XVFB_FIRST:-99}" \
            -s "-screen 0 ${e2e_screen:-1280x1024}x24 -nolisten tcp" sh "$0" "$@"
    fi
    export LIBGL_ALWAYS_SOFTWARE=1
    log="$shots/viewer.log"
    # The viewer's settings file goes into a folder of the test's own.
    export XDG_CONFIG_HOME="$shots/config"
    # GTK's own settings (the file chooser's) stay in memory: there is no
    # session bus to keep them.
    export GSETTINGS_BACKEND=memory
    mkdir -p "$XDG_CONFIG_HOME" "$shots/files"
    start_window_manager
}

# A window manager, as a desktop has one: it decorates, places and
# activates windows and honours their least size. Ended with the test.
start_window_manager() {
    openbox --sm-disable >"$shots/wm.log" 2>&1 &
    wm_pid=$!
    trap 'kill "$wm_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    fail "the window manager did not start"
}

# Reports the failure with the viewer's log, stops the viewer and ends the
# test with status 1.
fail() {
    echo "$e2e_name: $*" >&2
    [ -f "$log" ] && sed 's/^/viewer: /' "$log" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}

shot() { import -window root "$shots/$1.png"; }
# "r,g,b" of one pixel of a screenshot.
pixel() { convert "$shots/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:; }
# How many pixels of a region (WxH+X+Y) differ between two screenshots, by
# more than a fuzz of 3% (or the percentage given fourth).
changed() {
    convert "$shots/$1.png" -crop "$3" +repage "$shots/.a.png"
    convert "$shots/$2.png" -crop "$3" +repage "$shots/.b.png"
    compare -metric AE -fuzz "${4:-3}%" "$shots/.a.png" "$shots/.b.png" null: 2>&1 || true
}

# ocr_text NAME REGION: the text tesseract reads in REGION (WxH+X+Y) of
# screenshot NAME, grey and three times enlarged, on one line.
ocr_text() {
    convert "$shots/$1.png" -crop "$2" +repage -colorspace gray -resize 300% "$shots/.ocr.png"
    tesseract "$shots/.ocr.png" - 2>/dev/null | tr -s ' \n' ' ' | sed 's/ $//'
}

# wait_changed BASE NAME REGION LIMIT [FUZZ]: takes screenshot NAME until
# more than LIMIT pixels of REGION differ from screenshot BASE (or ten
# seconds pass); prints the last count.
wait_changed() {
    count=0
    for _ in $(seq 40); do
        shot "$2"
        count=$(changed "$1" "$2" "$3" "${5:-3}")
        [ "$count" -gt "$4" ] && break
        sleep 0.25
    done
    echo "$count"
}

# Starts the viewer with the arguments given, its output going to the log
# (added to, over the runs of one test), and waits up to ten seconds for
# its main window; sets pid and window, and the geometry (window_geometry)
# once the window manager has placed it.
start_viewer() {
    "$viewer" "$@" >>"$log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Quorbel 1.0a$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the viewer ended before showing its window"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled Quorbel 1.0a"
    for _ in $(seq 50); do
        xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' && break
        sleep 0.1
    done
    settle_geometry
}

# Reads the window's geometry until it has stayed the same for two seconds
# (up to thirty). GTK maps the frame before it knows the frame's
# decorations, at its least size, and gives it its own size once the
# viewer's start-up is done; the window manager places it each time. On a
# loaded machine the first geometry lasts more than a second.
settle_geometry() {
    last="" same=0
    for _ in $(seq 150); do
        window_geometry
        now="$X $Y $WIDTH $HEIGHT"
        if [ "$now" = "$last" ]; then
            same=$((same + 1))
            [ "$same" -ge 10 ] && return 0
        else
            same=0 last=$now
        fi
        sleep 0.2
    done
    fail "the window did not settle ($now)"
}

# X, Y: the screen position of the main window's client area (menu bar
# included); WIDTH, HEIGHT its size; OUTER_WIDTH, OUTER_HEIGHT the size with
# the window manager's frame.
window_geometry() {
    info=$(xwininfo -id "$window")
    X=$(echo "$info" | sed -n 's/^ *Absolute upper-left X: *//p')
    Y=$(echo "$info" | sed -n 's/^ *Absolute upper-left Y: *//p')
    WIDTH=$(echo "$info" | sed -n 's/^ *Width: *//p')
    HEIGHT=$(echo "$info" | sed -n 's/^ *Height: *//p')
    # left, right, top, bottom
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    set -- $extents
    OUTER_WIDTH=$((WIDTH + ${1:-0} + ${2:-0}))
    OUTER_HEIGHT=$((HEIGHT + ${3:-0} + ${4:-0}))
}

# AREA_X, AREA_Y, AREA_W, AREA_H: the drawing area on the screen, the main
# window's largest native child window (the GL surface); area, the same as
# a region (WxH+X+Y).
drawing_area() {
    # shellcheck disable=SC2046 # four numbers
    set -- $(xwininfo -tree -id "$window" | awk '$1 ~ /^0x/ {
        for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+$/) {
            split($i, g, /[x+]/); if (g[1] * g[2] > best) { best = g[1] * g[2]; out = g[1] " " g[2] " " g[3] " " g[4] }
        } } END { print out }')
    [ $# -eq 4 ] || fail "no drawing area among the window's children"
    AREA_W=$1 AREA_H=$2 AREA_X=$((X + $3)) AREA_Y=$((Y + $4))
    area="${AREA_W}x$AREA_H+$AREA_X+$AREA_Y"
}

# pick_from_combo X Y KEY...: clicks the combo at X, Y, waits for its list
# to drop (the screen round the combo changes) and picks with the keys. On
# a loaded machine (the sanitizer build) the list can take more than a
# second to show, and keys sent before it would go to the closed combo.
# Keys that start with Home count from the list's first item: which item
# is highlighted when the list drops depends on where it lies under the
# mouse.
pick_from_combo() {
    px=$1 py=$2
    shift 2
    xdotool mousemove "$px" "$py"
    sleep 0.3
    shot .combo_closed
    around="320x320+$((px > 160 ? px - 160 : 0))+$((py > 160 ? py - 160 : 0))"
    xdotool click 1
    n=$(wait_changed .combo_closed .combo_open "$around" 1000)
    [ "$n" -gt 1000 ] || fail "the combo at $px,$py dropped no list ($n pixels changed)"
    sleep 0.3
    xdotool key "$@"
}

# Gives the main window the keyboard, as a click on its caption would.
activate_viewer() {
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 0.3
}

# Waits up to ten seconds for a window named exactly $1; sets box.
wait_box() {
    box=""
    for _ in $(seq 100); do
        box=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$box" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the viewer ended before showing \"$1\""
        sleep 0.1
    done
    fail "no message box \"$1\""
}

# Answers the box named $1 with the key $2 (Return when not given) and
# waits for it to go. On a loaded machine (the sanitizer build) the key can
# arrive before the box has the keyboard: then it is given once more, up to
# three times, and only while the box is still there.
close_box() {
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$box" 2>/dev/null || true
        sleep 0.2
        xdotool key "${2:-Return}"
        for _ in $(seq 30); do
            xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
            sleep 0.1
        done
    done
    fail "the box \"$1\" did not close"
}

# wait_for_map CX CY REGION: takes screenshot start until the pixel at
# CX,CY is neither black nor the grey clear colour (the first frame is up),
# then again until REGION (WxH+X+Y) stops changing (start-up is over).
# Sets p to that pixel's "r,g,b".
wait_for_map() {
    for _ in $(seq 50); do
        shot start
        p=$(pixel start "$1" "$2")
        [ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] && break
        sleep 0.2
    done
    [ "$p" != "0,0,0" ] && [ "$p" != "160,160,160" ] || fail "no map in the window (centre pixel $p)"
    for _ in $(seq 40); do
        sleep 0.25
        shot settled
        [ "$(changed start settled "$3")" -eq 0 ] && break
        mv "$shots/settled.png" "$shots/start.png"
    done
    rm -f "$shots/settled.png"
    p=$(pixel start "$1" "$2")
}

# In a file chooser that has just opened: the path typed after Ctrl + L,
# then Enter.
choose_path() {
    sleep 1.2
    xdotool key ctrl+l
    sleep 0.4
    xdotool type --delay 15 "$1"
    sleep 0.3
    xdotool key Return
}

# text_lines SHOT REGION: how many lines of dark text a region of a
# screenshot holds (runs of rows with a pixel darker than 40%).
text_lines() {
    convert "$shots/$1.png" -crop "$2" +repage -colorspace gray -threshold 40% \
        -negate -scale 1x! -threshold 0 txt:- |
        awk 'NR > 1 { dark = ($0 ~ /#FFFFFF|white/) } NR > 1 && dark && !was { n++ } NR > 1 { was = dark } END { print n + 0 }'
}

# Waits up to fifteen seconds for the viewer to end; it must end with status
# 0 and no error in its log.
expect_viewer_ended() {
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "$1 did not end the viewer"
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "the viewer ended with status $status"
    if grep -E -q 'CRITICAL|Gtk-WARNING|AddressSanitizer|LeakSanitizer|runtime error' "$log"; then
        fail "the viewer reported errors"
    fi
    rm -f "$shots/.a.png" "$shots/.b.png"
    echo "$e2e_name: $1 ended the viewer with status 0"
}

# menu_pick POPUP ITEM: from the keyboard, item ITEM (1 the first,
# separators not counted) of the menu bar's pop-up POPUP (0 File, 1 Map,
# 2 Location, 3 Question, 4 Demographics, 5 Panel).
menu_pick() {
    activate_viewer
    xdotool key F10
    sleep 0.4
    for _ in $(seq "$1"); do
        xdotool key Right
        sleep 0.2
    done
    for _ in $(seq "$2"); do
        xdotool key Down
        sleep 0.1
    done
    sleep 0.2
    xdotool key Return
}

# File > Quit from the keyboard: F10 opens the File menu, Up takes its last
# item, Quit. With an argument, a screenshot of that name is taken while the
# menu is open. The viewer must end as expect_viewer_ended says.
quit_from_file_menu() {
    activate_viewer
    xdotool key F10
    sleep 0.5
    if [ -n "${1:-}" ]; then shot "$1"; fi
    xdotool key Up
    sleep 0.3
    xdotool key Return
    expect_viewer_ended "File > Quit"
}
