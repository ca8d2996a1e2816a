#!/bin/sh
# Runs the Windows programs of a build folder under Wine.
#
#   wine-run.sh DIR PROGRAM [ARGUMENT]...  runs PROGRAM, with its exit status
#   wine-run.sh DIR --stop                 ends the session: wineserver and X server
#
# DIR (the build folder's wine/) holds everything Wine keeps: the 32-bit
# prefix, made on first use, the lock that serialises starting a session,
# and the number and pid of the session's X server. Nothing goes to the home
# folder. Runs in parallel share one session.
#
# A session is a wineserver with the programs Wine starts beside it
# (services, plug and play, the desktop) and an X server of its own (Xvfb):
# windows and OpenGL under Wine need one, and the desktop binds to the
# display it first sees, so the X server starts first and lives as long as
# the wineserver, which ends 30 s after its last program.
#
# Wine's own diagnostics are off (WINEDEBUG=-all): what a program prints is
# what it wrote. Mono and Gecko are never installed (the programs need no
# .NET or HTML engine), so making a prefix asks nothing and downloads nothing.
# Wine's debugger is off too (winedbg.exe=d): a program that faults ends at
# once with the fault's code as its status (5 for an access violation)
# instead of waiting in the debugger.
#
# Wine itself (its loader, not the Windows program) now and then dies of
# SIGSEGV as a program ends, on a loaded machine: twice in about ten runs of
# the whole Windows suite (some 2,600 programs), each time after the program
# had written all it had to, in tests that draw nothing. Such a
# run (status 139; a Windows program's own faults never end that way) is run
# once more, its output held back until it is known which run counts, and
# noted in DIR/wine-crashes.log.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: wine-run.sh DIR PROGRAM [ARGUMENT]... | wine-run.sh DIR --stop" >&2
    exit 2
fi
dir=$1
shift
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

export WINEPREFIX="$dir/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Wine reads the arguments and the names of Unix files in the Unix locale's
# character set: UTF-8, whatever the caller's locale, so that a path with
# non-ASCII letters reaches the program and the disk as it was given.
export LC_ALL=C.UTF-8

is_our_xvfb() {
    [ -n "$1" ] && (tr '\0' ' ' <"/proc/$1/cmdline") 2>/dev/null | grep -q '^Xvfb '
}

stop_xvfb() {
    pid=$(cat "$dir/xvfb.pid" 2>/dev/null || true)
    if is_our_xvfb "$pid"; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/display" "$dir/xvfb.pid"
}

# Starts Xvfb on the first free display of the twenty from
# QUORBEL_XVFB_FIRST (99 by default, as xvfb-run takes). Xvfb takes a
# display by its lock file, which only one server can make, so sessions
# started at once never share one: a display taken by another ends the new
# server at once and the next number is tried. Xvfb writes the display's
# number to the FIFO once it takes connections (-displayfd).
start_xvfb() {
    stop_xvfb
    first=${QUORBEL_XVFB_FIRST:-99}
    n=$first
    ready_fifo="$dir/xvfb-ready"
    while [ "$n" -lt $((first + 20)) ]; do
        rm -f "$ready_fifo"
        mkfifo "$ready_fifo"
        setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -displayfd 3 \
            </dev/null >/dev/null 2>&1 3>"$ready_fifo" 9>&- &
        pid=$!
        ready=$(timeout 30 head -n 1 "$ready_fifo" 2>/dev/null || true)
        rm -f "$ready_fifo"
        if [ "$ready" = "$n" ]; then
            echo "$pid" >"$dir/xvfb.pid"
            echo ":$n" >"$dir/display"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        n=$((n + 1))
    done
    echo "wine-run.sh: no X server could be started on :$first to :$((first + 19))" >&2
    exit 1
}

# Everything a session starts gets /dev/null as its standard streams (a
# program started in the background gets them itself, with no shell between
# holding the old ones):
# started by a run instead, Wine's programs would inherit the run's error
# pipe and hold it open for as long as the session lives, and whatever reads
# the run's output would wait for them. Nor may they inherit the lock
# (descriptor 9), or the next run would wait for them to end.
quiet() {
    "$@" </dev/null >/dev/null 2>&1 9>&-
}

start_session() {
    exec 9>"$dir/lock"
    flock 9
    mkdir -p "$WINEPREFIX"
    # Status 2: a wineserver runs already, and its session with it.
    if quiet wineserver -p30; then
        start_xvfb
        DISPLAY=$(cat "$dir/display")
        export DISPLAY
        # The X server ends with the wineserver.
        xvfb=$(cat "$dir/xvfb.pid")
        setsid sh -c "wineserver -w; kill $xvfb 2>/dev/null" </dev/null >/dev/null 2>&1 9>&- &
        if [ -f "$dir/prefix-ready" ]; then
            quiet wineboot
        else
            # Made anew: a prefix left half-made by an interrupted run is no use.
            quiet wineboot -i
            touch "$dir/prefix-ready"
        fi
    elif [ -f "$dir/display" ] && is_our_xvfb "$(cat "$dir/xvfb.pid" 2>/dev/null || true)"; then
        DISPLAY=$(cat "$dir/display")
        export DISPLAY
    else
        echo "wine-run.sh: the Wine session of $dir has no X server; run wine-run.sh $dir --stop" >&2
        exit 1
    fi
    exec 9>&-
}

case "$1" in
--stop)
    if [ -d "$WINEPREFIX" ]; then
        quiet wineserver -k || true
    fi
    stop_xvfb
    ;;
*)
    start_session
    held="$dir/held.$$"
    for try in 1 2; do
        if wine "$@" >"$held.out" 2>"$held.err"; then status=0; else status=$?; fi
        [ "$status" -eq 139 ] && [ "$try" -eq 1 ] || break
        echo "$(date -u '+%F %T') Wine crashed (SIGSEGV) running $*; run again" \
            >>"$dir/wine-crashes.log"
    done
    cat "$held.out"
    cat "$held.err" >&2
    rm -f "$held.out" "$held.err"
    exit "$status"
    ;;
esac
