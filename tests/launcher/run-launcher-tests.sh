#!/usr/bin/env bash
# Runs the launcher's tests under wine on a private X display.
#
#   run-launcher-tests.sh [mcstarter.exe ...]
#
# The first of the given builds that wine can run here is tested; without arguments these are
# build/mingw-i686/mcstarter.exe (the 32-bit program) and build/mingw-x64/mcstarter.exe.
# recorder.exe and boxreader.exe, made by the same build, must lie beside each.
#
# The script starts Xvfb on a free display and makes one wine prefix for the whole run, then
# runs the test cases (test_launcher.py). Screenshots go to $LAUNCHER_TEST_OUTPUT, by default
# launcher-test-output/ beside the tested mcstarter.exe. Xvfb and the prefix's wineserver are
# ended however the script ends.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ $# -eq 0 ]; then
    set -- "$root/build/mingw-i686/mcstarter.exe" "$root/build/mingw-x64/mcstarter.exe"
fi

fail() {
    echo "run-launcher-tests: $*" >&2
    exit 1
}

wine_loader="$(command -v wine64 || true)"
[ -n "$wine_loader" ] || wine_loader=/usr/lib/wine/wine64
wine_server="$(command -v wineserver || true)"
[ -n "$wine_server" ] || wine_server=/usr/lib/wine/wineserver64
for tool in "$wine_loader" "$wine_server" Xvfb xdotool xwd xwdtopnm pnmtopng python3 timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-launcher.sh installs it)"
done

work="$(mktemp -d /tmp/launcher-tests.XXXXXX)"
xvfb_pid=""
child_pid=""
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$child_pid" ]; then
        kill "$child_pid" 2>/dev/null || true
        wait "$child_pid" 2>/dev/null || true
    fi
    if [ -d "$work/prefix" ]; then
        WINEPREFIX="$work/prefix" timeout 20 "$wine_server" -k >/dev/null 2>&1 || true
        WINEPREFIX="$work/prefix" timeout 20 "$wine_server" -w >/dev/null 2>&1 || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a command in the background and waits for it, so that a signal to this script is
# handled at once instead of after the command; gives the command's status.
run_child() {
    "$@" &
    child_pid=$!
    local status=0
    wait "$child_pid" || status=$?
    child_pid=""
    return "$status"
}

# Xvfb picks a free display itself and writes its number to the file.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within 10 s"
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

export WINEPREFIX="$work/prefix"
export WINELOADER="$wine_loader"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

echo "Making a wine prefix (about a minute)..."
started=$SECONDS
run_child timeout 300 "$wine_loader" wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -5 "$work/wineboot.log")"
timeout 300 "$wine_server" -w || fail "wineserver did not settle after wineboot"
# One wineserver for the whole run, so that each start of a program is quick.
"$wine_server" -p
echo "Wine prefix ready in $((SECONDS - started)) s on display $DISPLAY."

media_center_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Media Center'
timeout 60 "$wine_loader" reg delete "$media_center_key" /f >/dev/null 2>&1 || true

# The first build whose programs wine can run here is the one to test; its windowless helper
# boxreader.exe is the probe, so that a fault of the launcher itself is never taken for a
# build that wine cannot run.
launcher=""
for candidate in "$@"; do
    if [ ! -f "$candidate" ]; then
        echo "Not built: $candidate"
        continue
    fi
    for helper in recorder.exe boxreader.exe; do
        [ -f "$(dirname "$candidate")/$helper" ] || fail "$helper is missing beside $candidate"
    done
    if timeout 60 "$wine_loader" "$(dirname "$candidate")/boxreader.exe" >"$work/probe.log" 2>&1; then
        launcher="$(cd "$(dirname "$candidate")" && pwd)/$(basename "$candidate")"
        break
    fi
    echo "Wine cannot run the programs of $(dirname "$candidate") here: $(head -n1 "$work/probe.log")"
done
[ -n "$launcher" ] || fail "none of the builds runs under wine: $*"
pe_kind="$(python3 - "$launcher" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(4096)
header = struct.unpack_from("<I", data, 0x3C)[0]
machine = struct.unpack_from("<H", data, header + 4)[0]
print({0x14C: "PE32, i386", 0x8664: "PE32+, x86-64"}.get(machine, "machine %#x" % machine))
PY
)"
echo "Testing $launcher ($pe_kind)"

export LAUNCHER_EXE="$launcher"
export LAUNCHER_WORK="$work/cases"
export LAUNCHER_TEST_OUTPUT="${LAUNCHER_TEST_OUTPUT:-$(dirname "$launcher")/launcher-test-output}"
export WINE="$wine_loader"
mkdir -p "$LAUNCHER_WORK" "$LAUNCHER_TEST_OUTPUT"

echo "Screenshots go to $LAUNCHER_TEST_OUTPUT"
run_child python3 "$here/test_launcher.py"
