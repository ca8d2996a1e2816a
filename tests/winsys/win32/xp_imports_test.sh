#!/bin/sh
# The Windows programs start on Windows XP SP3: their headers ask for no
# newer system (operating-system and subsystem version at most 5.1), they
# import only DLLs Windows XP has, and none of the functions newer systems
# added (after_xp_functions.txt, and every msvcrt.dll name ending in _s or
# _l). The fixture, which imports GetTickCount64, must be refused: a check
# that finds nothing in it reads the import tables wrongly.
#
#   xp_imports_test.sh OBJDUMP LIST FIXTURE.exe PROGRAM.exe...
set -eu

objdump=$1
list=$2
fixture=$3
shift 3

# The DLLs of Windows XP SP3 a program of ours may use.
XP_DLLS=" kernel32 user32 gdi32 advapi32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32
 opengl32 msvcrt version uxtheme winmm imm32 ws2_32 "

# "dll function" for each import by name, DLL in lower case without .dll.
imports() {
    "$objdump" -p "$1" | awk '
        /^[ \t]*DLL Name:/ { dll = tolower($3); sub(/\.dll$/, "", dll); next }
        /^[ \t]*$/ { next }
        dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll, $3 }
        /^The Export Tables|^The Function Table|^PE File Base Relocations/ { dll = "" }'
}

# The header's version fields (MajorOSystemVersion 4 ...) as "name value".
header_versions() {
    "$objdump" -p "$1" | awk '/^M(ajor|inor)(OSystem|Subsystem)Version/ { print $1, $2 }'
}

# Prints what keeps PROGRAM from Windows XP SP3, one line each.
faults() {
    program=$1
    versions=$(header_versions "$program")
    for kind in OSystem Subsystem; do
        major=$(echo "$versions" | awk -v n="Major${kind}Version" '$1 == n { print $2 }')
        minor=$(echo "$versions" | awk -v n="Minor${kind}Version" '$1 == n { print $2 }')
        if [ -z "$major" ] || [ -z "$minor" ]; then
            echo "no $kind version in the header"
        elif [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$minor" -gt 1 ]; }; then
            echo "$kind version $major.$minor (Windows XP is 5.1)"
        fi
    done
    found=$(imports "$program")
    if [ -z "$found" ]; then
        echo "no imports read"
        return
    fi
    echo "$found" | awk -v xp="$XP_DLLS" -v list="$list" '
        BEGIN {
            n = split(xp, names, /[ \n]+/)
            for (i = 1; i <= n; i++) if (names[i] != "") allowed[names[i]] = 1
            while ((getline line < list) > 0) {
                if (line ~ /^#/ || line ~ /^[ \t]*$/) continue
                split(line, f, /[ \t]+/)
                newer[tolower(f[1]) " " f[2]] = 1
            }
        }
        !($1 in allowed) { if (!seen[$1]++) print "imports " $1 ".dll, which Windows XP does not have" }
        ($1 " " $2) in newer { print "imports " $1 "!" $2 }
        $1 == "msvcrt" && $2 ~ /[a-z0-9]_[sl]$/ { print "imports " $1 "!" $2 }'
}

status=0
if [ -z "$(faults "$fixture")" ]; then
    echo "FAIL: the fixture's import of GetTickCount64 was not found: the check reads nothing"
    status=1
fi
for program in "$@"; do
    name=$(basename "$program")
    problems=$(faults "$program")
    if [ -n "$problems" ]; then
        echo "$problems" | sed "s/^/FAIL: $name: /"
        status=1
    else
        echo "ok: $name ($(imports "$program" | wc -l) functions imported)"
    fi
done
exit $status
