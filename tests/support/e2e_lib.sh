# shellcheck shell=sh disable=SC2154 # e2e_name, viewer, shots: set by the sourcing script
# Shared steps of the end-to-end tests, which run the real viewer in an X
# server of their own (Xvfb, Mesa llvmpipe through GLX) under a window
# manager, drive it with xdotool and check what it shows by screenshots.
# Sourced by a test script that takes the arguments VIEWER SHOT_FOLDER and
# sets, before sourcing:
#   e2e_name  the prefix of its messages;
#   viewer    the viewer program;
#   shots     the folder the screenshots, the trace and the logs stay in;
# and may set e2e_screen, the X server's screen size (1280x1024 unless set).
# The script then calls e2e_begin first of all.
#
# Waiting. The viewer writes its test trace (QUORBEL_TRACE, described in
# winsys/winsys.h) to $trace: one line for each event a test waits for.
# A step waits for its line with a deadline (trace_wait), never for a
# fixed time, and a line that does not come fails the test with a message
# naming it. trace_seen is the number of lines already looked at: a wait
# looks at the lines after it only, and trace_mark moves it to the end, so
# that what an action causes is told from what came before it.
#
# Side by side: each test takes an X display of its own, the first free
# one from QUORBEL_XVFB_FIRST (99 unless set) on, with its own window
# manager, settings folder and trace, so CTest runs them in parallel.
#
# The state kept here is the shell's: log, trace, pid and window.

# Seconds a step waits for its line before the test fails: far more than
# any step takes, even in the sanitizer build on a loaded machine.
e2e_wait=${QUORBEL_E2E_WAIT:-60}

# Checks the tools, empties the screenshot folder and starts the X server,
# the window manager and the trace. Everything started here, and the
# viewer, ends with the script.
e2e_begin() {
    for tool in Xvfb xdotool import compare convert openbox xprop xwininfo identify tesseract \
        timeout tail mkfifo; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$e2e_name: $tool is missing" >&2; exit 1; }
    done
    mkdir -p "$shots"
    shots=$(cd "$shots" && pwd)
    rm -rf "$shots"/*.png "$shots"/*.log "$shots/config" "$shots/data" "$shots/files" \
        "$shots/.fifo"
    log="$shots/viewer.log"
    trace="$shots/trace.log"
    : >"$trace"
    trace_seen=0
    pid="" xvfb_pid="" wm_pid=""
    trap e2e_end EXIT
    trap 'exit 1' INT TERM
    mkfifo "$shots/.fifo"
    start_x_server
    export LIBGL_ALWAYS_SOFTWARE=1
    # The viewer's settings file, GTK's recent files and Mesa's cache go
    # into folders of the test's own.
    export XDG_CONFIG_HOME="$shots/config" XDG_DATA_HOME="$shots/data" XDG_CACHE_HOME="$shots/data"
    # GTK's own settings (the file chooser's) stay in memory: there is no
    # session bus to keep them.
    export GSETTINGS_BACKEND=memory
    files="$shots/files"
    mkdir -p "$XDG_CONFIG_HOME/quorbel" "$XDG_DATA_HOME" "$files"
    printf 'version=1\ndialog_folder=%s\n' "$files" >"$XDG_CONFIG_HOME/quorbel/settings"
    start_window_manager
}

# Ends what e2e_begin and start_viewer started, by their pids.
e2e_end() {
    for e2e_pid in $pid $wm_pid $xvfb_pid; do
        kill "$e2e_pid" 2>/dev/null || true
    done
    for e2e_pid in $pid $wm_pid $xvfb_pid; do
        wait "$e2e_pid" 2>/dev/null || true
    done
    rm -f "$shots/.fifo" "$shots/.a.png" "$shots/.b.png" "$shots/.ocr.png"
}

# Xvfb on the first free display from QUORBEL_XVFB_FIRST, of the twenty
# from there. Xvfb takes a display by its lock file, which only one server
# can make, so tests started at once never share one: a display taken by
# another ends the new server at once, and the next number is tried. Xvfb
# writes the display's number to the FIFO once it takes connections
# (-displayfd).
start_x_server() {
    e2e_first=${QUORBEL_XVFB_FIRST:-99}
    e2e_display=$e2e_first
    while [ "$e2e_display" -lt $((e2e_first + 20)) ]; do
        Xvfb ":$e2e_display" -screen 0 "${e2e_screen:-1280x1024}x24" -nolisten tcp -displayfd 3 3>"$shots/.fifo" \
            </dev/null >"$shots/xvfb.log" 2>&1 &
        xvfb_pid=$!
        e2e_ready=$(timeout "$e2e_wait" head -n 1 "$shots/.fifo" 2>/dev/null || true)
        if [ "$e2e_ready" = "$e2e_display" ]; then
            export DISPLAY=":$e2e_display"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
        e2e_display=$((e2e_display + 1))
    done
    fail "no X display free from :$e2e_first to :$((e2e_first + 19))"
}

# A window manager, as a desktop has one: it decorates, places and
# activates windows and honours their least size. Openbox runs its start-up
# command once it manages the screen; that command writes to the FIFO.
start_window_manager() {
    openbox --sm-disable --startup "sh -c 'echo ready >\"$shots/.fifo\"'" >"$shots/wm.log" 2>&1 &
    wm_pid=$!
    e2e_ready=$(timeout "$e2e_wait" head -n 1 "$shots/.fifo" 2>/dev/null || true)
    [ "$e2e_ready" = ready ] || fail "the window manager did not start"
}

# Reports the failure with the last lines of the trace and the viewer's
# log, keeps a screenshot of the moment (failure.png), and ends the test
# with status 1.
fail() {
    printf '%s\n' "$e2e_name: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then import -window root "$shots/failure.png" 2>/dev/null || true; fi
    if [ -s "$trace" ]; then
        echo "$e2e_name: the trace's last lines:" >&2
        tail -n 15 "$trace" | sed 's/^/trace: /' >&2
    fi
    [ -f "$log" ] && sed 's/^/viewer: /' "$log" >&2
    exit 1
}

# ---------------------------------------------------------------------------
# The trace

# Lines after this one are news to the next wait.
trace_mark() {
    trace_seen=$(wc -l <"$trace")
}

# trace_wait PATTERN WHAT [SECONDS]: waits for a line after trace_seen
# that matches the extended regular expression PATTERN (anchored at the
# line's start), for SECONDS (e2e_wait unless given); then sets traced to
# the line and trace_seen to its number. Fails naming WHAT if none comes,
# or as soon as the viewer has ended. (The trace is read as text whatever
# its bytes, grep -a: a path in it has the bytes the file system gave.)
trace_wait() {
    tail -n "+$((trace_seen + 1))" ${pid:+--pid="$pid"} -f "$trace" >"$shots/.fifo" 2>/dev/null &
    e2e_tail=$!
    e2e_found=$(timeout "${3:-$e2e_wait}" grep -a -n -m 1 -E -e "^($1)" "$shots/.fifo" || true)
    kill "$e2e_tail" 2>/dev/null || true
    wait "$e2e_tail" 2>/dev/null || true
    if [ -z "$e2e_found" ]; then
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            fail "the viewer ended before $2"
        fi
        fail "no $2 within ${3:-$e2e_wait} s (no trace line /^($1)/)"
    fi
    trace_seen=$((trace_seen + ${e2e_found%%:*}))
    traced=${e2e_found#*:}
}

# trace_last PATTERN: the last line so far that matches PATTERN, or none;
# trace_last_seen PATTERN, the same up to trace_seen.
trace_last() {
    grep -a -E -e "^($1)" "$trace" | tail -n 1
}
trace_last_seen() {
    head -n "$trace_seen" "$trace" | grep -a -E -e "^($1)" | tail -n 1
}

# The trace's way of writing a one-line text: in double quotes, with \
# and " escaped.
trace_text() {
    printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g; s/^/"/; s/$/"/'
}

# A pattern that matches the trace's writing of a text, and nothing else;
# quoted_start, of a text that begins so.
quoted() {
    trace_text "$1" | sed 's/[][\\.*^$(){}?+|]/\\&/g'
}
quoted_start() {
    quoted "$1" | sed 's/"$//'
}

# Waits for the next frame presented after trace_seen; sets frame_size
# ("WxH").
wait_frame() {
    trace_wait 'frame ' "${1:-a frame}"
    frame_size=${traced#frame }
}

# ---------------------------------------------------------------------------
# The viewer

# Starts the viewer with the arguments given, its output going to the log
# (added to, over the runs of one test), and waits for its main window to
# be laid out at its size; sets pid and window, the geometry
# (window_geometry) and viewer_start, the last line before the run's: a
# wait for what start-up did (a box it showed) starts there.
start_viewer() {
    trace_mark
    viewer_start=$trace_seen
    QUORBEL_TRACE="$trace" "$viewer" "$@" >>"$log" 2>&1 &
    pid=$!
    trace_wait 'laid-out ' "the main window laid out"
    window=$(xdotool search --onlyvisible --name '^Quorbel 1.0a$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || fail "no window titled Quorbel 1.0a once it was laid out"
    xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' ||
        fail "the window manager gave the main window no frame"
    window_geometry
}

# X, Y: the screen position of the main window's client area (menu bar
# included); WIDTH, HEIGHT its size; OUTER_WIDTH, OUTER_HEIGHT the size with
# the window manager's frame.
window_geometry() {
    e2e_info=$(xwininfo -id "$window")
    X=$(echo "$e2e_info" | sed -n 's/^ *Absolute upper-left X: *//p')
    Y=$(echo "$e2e_info" | sed -n 's/^ *Absolute upper-left Y: *//p')
    WIDTH=$(echo "$e2e_info" | sed -n 's/^ *Width: *//p')
    HEIGHT=$(echo "$e2e_info" | sed -n 's/^ *Height: *//p')
    # left, right, top, bottom
    e2e_extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    # shellcheck disable=SC2086 # four numbers
    set -- $e2e_extents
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

# Gives the main window the keyboard, as a click on its caption would,
# unless it has it.
activate_viewer() {
    trace_mark
    [ "$(trace_last_seen '(in)?active ')" = "active main" ] && return 0
    xdotool windowactivate "$window" 2>/dev/null || true
    trace_wait 'active main' "the main window's activation"
}

# Waits for the message box named $1 to be shown; box_line is its line.
wait_box() {
    trace_wait "box-shown $(quoted "$1")" "the message box \"$1\""
    box_line=$trace_seen
}

# Answers the box named $1, shown at box_line (wait_box), with the key $2
# (Return when not given) and waits for its answer. The key goes to the box
# once it has the keyboard: the window manager may give it to another
# window.
close_box() {
    trace_seen=$box_line
    trace_wait "painted box $(quoted "$1")" "the box \"$1\" drawn"
    trace_mark
    if [ "$(trace_last_seen '(in)?active ')" != "active box $(trace_text "$1")" ]; then
        e2e_box=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$e2e_box" ] || fail "no window of the box \"$1\""
        xdotool windowactivate "$e2e_box" 2>/dev/null || true
        trace_wait "active box $(quoted "$1")" "the box \"$1\" given the keyboard"
    fi
    trace_mark
    xdotool key "${2:-Return}"
    trace_wait "box-closed $(quoted "$1")" "the answer to the box \"$1\""
}

# In a file chooser the last step opened: waits for it to have the
# keyboard, types NAME after Ctrl + L and, once the chooser has taken the
# name in, Enter (GTK's chooser passes over an Enter that comes before);
# the chooser must give $files/NAME (a save chooser may add its type's
# extension). Every chooser opens in $files (the
# settings e2e_begin writes, kept by each run), and the names a test types
# there begin with letters of their own: GTK's completion then never has
# two names to offer and shows no list under the entry, which would take
# the Enter for itself.
choose_name() {
    trace_wait 'chooser-shown ' "a file chooser"
    xdotool key ctrl+l
    xdotool type --delay 15 "$1"
    # (A save chooser tells the name with its type's extension added.)
    trace_wait "chooser-selected $(quoted_start "$files/$1")(\\.[a-z]+)?\"" \
        "the chooser taking in \"$1\""
    xdotool key Return
    trace_wait 'chooser-closed ' "the file chooser's answer"
    printf '%s\n' "$traced" | grep -q -E -e "^chooser-closed $(quoted_start "$files/$1")(\\.[a-z]+)?\"\$" ||
        fail "the chooser gave ${traced#chooser-closed }, not the name typed in $files, \"$1\""
}

# pick_from_combo X Y KEY...: clicks the combo at X, Y, waits for its list
# to drop and picks with the keys, then waits for the list to close. Keys
# that start with Home count from the list's first item: which item is
# highlighted when the list drops depends on where it lies under the mouse.
pick_from_combo() {
    e2e_x=$1 e2e_y=$2
    shift 2
    trace_mark
    xdotool mousemove "$e2e_x" "$e2e_y" click 1
    trace_wait 'combo-dropped ' "the list of the combo at $e2e_x,$e2e_y"
    e2e_combo=${traced#combo-dropped }
    xdotool key "$@"
    trace_wait "combo-closed $e2e_combo" "the list of combo $e2e_combo closed"
}

# menu_pick POPUP ITEM: from the keyboard, item ITEM (1 the first,
# separators not counted) of the menu bar's pop-up POPUP (0 File, 1 Map,
# 2 Location, 3 Question, 4 Demographics, 5 Panel). F10 opens File; each
# Right opens the next pop-up.
menu_pick() {
    open_menu "$1"
    for _ in $(seq "$2"); do
        xdotool key Down
    done
    xdotool key Return
}

# open_menu POPUP: F10 and Right keys to the pop-up POPUP (0 File...), each
# waited for until it is open.
open_menu() {
    activate_viewer
    trace_mark
    xdotool key F10
    trace_wait 'menu-opened "File"' "the File menu"
    for _ in $(seq "$1"); do
        trace_mark
        xdotool key Right
        trace_wait 'menu-opened ' "the next menu after ${traced#menu-opened }"
    done
}

# File > Quit from the keyboard: F10 opens the File menu, Up takes its last
# item, Quit. With an argument, a screenshot of that name is taken while the
# menu is open. The viewer must end as expect_viewer_ended says.
quit_from_file_menu() {
    open_menu 0
    if [ -n "${1:-}" ]; then shot "$1"; fi
    xdotool key Up Return
    expect_viewer_ended "File > Quit"
}

# Waits for the viewer to end; it must end with status 0 and no error in
# its log.
expect_viewer_ended() {
    timeout "$e2e_wait" tail --pid="$pid" -s 0.1 -f /dev/null || true
    kill -0 "$pid" 2>/dev/null && fail "$1 did not end the viewer within $e2e_wait s"
    e2e_status=0
    wait "$pid" || e2e_status=$?
    pid=""
    [ "$e2e_status" -eq 0 ] || fail "the viewer ended with status $e2e_status"
    if grep -E -q 'CRITICAL|Gtk-WARNING|AddressSanitizer|LeakSanitizer|runtime error' "$log"; then
        fail "the viewer reported errors"
    fi
    echo "$e2e_name: $1 ended the viewer with status 0"
}

# ---------------------------------------------------------------------------
# Screenshots: what a user sees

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

# text_lines SHOT REGION: how many lines of dark text a region of a
# screenshot holds (runs of rows with a pixel darker than 40%).
text_lines() {
    convert "$shots/$1.png" -crop "$2" +repage -colorspace gray -threshold 40% \
        -negate -scale 1x! -threshold 0 txt:- |
        awk 'NR > 1 { dark = ($0 ~ /#FFFFFF|white/) } NR > 1 && dark && !was { n++ } NR > 1 { was = dark } END { print n + 0 }'
}

# Waits until a frame with another camera than the last one drawn up to
# trace_seen (the first view line after it that differs) is presented;
# sets view_line.
wait_view_change() {
    e2e_before=$(trace_last_seen 'view ')
    while :; do
        trace_wait 'view ' "${1:-a frame of another view}"
        [ "$traced" != "$e2e_before" ] && break
    done
    view_line=$traced
    wait_frame "${1:-a frame of another view}"
}

# until_drawn CHECK PART WHAT: runs CHECK (a command that takes a
# screenshot and succeeds once it shows what it should) now and after each
# new paint of PART (painted PART) until it succeeds; fails naming WHAT
# when no more paints come. The toolkit may lay a text out over more than
# one paint.
until_drawn() {
    while :; do
        eval "$1" && return 0
        trace_wait "painted $2" "$3 (the screen not yet so, and no more paints of $2)"
    done
}

# ---------------------------------------------------------------------------
# Reading the map. These need the script's cli (quorbel-cli beside the
# viewer) and sample (the record file the viewer shows), and the drawing
# area found (drawing_area) while the start view is in force.

# respondent_counts: sets respondents and unknown, how many respondents the
# viewer counts and how many of them are in no county, from one run of
# quorbel-cli tally (no criteria): its state row and its unknown and
# not-found rows.
respondent_counts() {
    # shellcheck disable=SC2046 # two numbers
    set -- $("$cli" tally "$sample" 2>/dev/null | awk -F, '
        $1 == "state" { state = $6 }
        $1 == "unknown" || $1 == "not_found" { n += $6; seen++ }
        END { if (state != "" && seen == 2) print state, n }')
    [ $# -eq 2 ] || fail "quorbel-cli tally gave no state or unknown row"
    respondents=$1 unknown=$2
}

# Where the start view shows map point ($1, $2): the target (941, 694) in
# the middle, 625 map units from there to the top edge.
screen_of() {
    awk -v mx="$1" -v my="$2" -v w="$AREA_W" -v h="$AREA_H" -v ox="$AREA_X" -v oy="$AREA_Y" 'BEGIN {
        a = w / h; px = (mx - 941) / 625; py = (my - 694) / 625
        printf "%d %d\n", ox + int((px + a) * (w - 1) / (2 * a) + 0.5), oy + int((1 - py) * (h - 1) / 2 + 0.5) }'
}
# The county table's map position of a county row: "x y".
position_of() {
    "$cli" counties | awk -F, -v row="$1" '$1 == row { print $3, $4 }'
}
# The county table's name of a county row.
county_name_of() {
    "$cli" counties | awk -F, -v row="$1" '$1 == row { print $2 }'
}
# How the read-out names county row $1: "Harris, Houston district".
county_place() {
    e2e_d=$("$cli" counties | awk -F, -v row="$1" '$1 == row { print $5 }')
    echo "$(county_name_of "$1"), $("$cli" districts | awk -F, -v d="$e2e_d" '$1 == d { print $2 }') district"
}
# The text of status field $2 (0 or 1) in screenshot $1: the row under the
# drawing area, enlarged three times for the OCR.
status_text() {
    ocr_text "$1" "${AREA_W}x24+$AREA_X+$((AREA_Y + AREA_H + $2 * 24))"
}
# expected_readout ROW CRITERIA...: the read-out that quorbel-cli tally's
# row of county ROW gives for the criteria (tally's options), as the status
# bar should show it (the OCR reads its en dash as a hyphen): the count, its
# share of those who answered to a tenth, rounded half away from zero from
# the exact fraction, and the Wilson range worked out here again from the
# count and base; the flags and the lean as the table has them.
expected_readout() {
    e2e_row=$1
    shift
    e2e_figures=$("$cli" tally "$sample" "$@" 2>/dev/null | awk -F, -v row="$e2e_row" '
        $1 == "county" && $12 != "" { tested++ }
        $1 == "county" && $2 == row {
            count = $4; base = $6; flag = $11; lean = $13
        }
        END {
            z = 1.959963984540054
            text = count " matching, "
            if (base == 0) text = text "no one answered"
            else if (flag == "too_small")
                text = text base " answered: too few for a share (a base under 10)"
            else {
                half = z * sqrt(count * (base - count) / base + z * z / 4) / (base + z * z)
                centre = (count + z * z / 2) / (base + z * z)
                low = count == 0 ? 0 : 100 * (centre - half)
                high = count == base ? 100 : 100 * (centre + half)
                tenths = int((2000 * count + base) / (2 * base))
                text = text sprintf("%d.%d %% of %d answered, 95 %% range %.1f-%.1f %%",
                                    int(tenths / 10), tenths % 10, base, low, high)
            }
            if (flag == "small") text = text "; small base: read with care"
            if (lean != "")
                text = text "; " lean " the rest of the state, after allowing for " tested \
                       " counties tested"
            print text
        }')
    echo "$(county_place "$e2e_row"): $e2e_figures"
}
