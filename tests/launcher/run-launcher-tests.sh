#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the launcher's tests under wine on a private X display, for each build in turn.
#
#   run-launcher-tests.sh [mcstarter.exe ...]
#
# Without arguments the builds are build/mingw-i686/mcstarter.exe (the deliverable, a PE32
# program that wine runs with its 32-bit loader) and then build/mingw-x64/mcstarter.exe (PE32+).
# Every build given is tested; recorder.exe and boxreader.exe, made by the same build, must lie
# beside each. A build that is missing, or that wine cannot run here, fails the run with a line
# that says why; another build is never tested in its place.
#
# Whether wine runs a build is decided from what its boxreader.exe prints, never from wine's
# exit status: a loader can fail to start a program and still exit with 0.
#
# The script starts Xvfb on a free display and makes one wine prefix for the whole run, then
# runs the test cases (test_launcher.py) once per build, after the tests of the screenshot checks
# (test_screenshot_check.py). Screenshots go to launcher-test-output/ beside each tested
# mcstarter.exe, or to a folder per build below $LAUNCHER_TEST_OUTPUT. Xvfb and the prefix's
# wineserver are ended however the script ends.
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

# "PE32" or "PE32+" for an executable, from its optional header's magic; fails for a file
# that is no Windows program.
pe_format() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(4096)
header = struct.unpack_from("<I", data, 0x3C)[0] if data[:2] == b"MZ" and len(data) >= 0x40 else 0
if not header or data[header:header + 4] != b"PE\0\0":
    sys.exit(1)
print({0x10B: "PE32", 0x20B: "PE32+"}.get(struct.unpack_from("<H", data, header + 24)[0], "unknown"))
PY
}

# Every build is there, with its helpers, before anything is started.
builds=()
formats=()
for candidate in "$@"; do
    [ -f "$candidate" ] || fail "not built: $candidate (cmake --preset mingw-i686 && cmake --build --preset mingw-i686; the same for mingw-x64)"
    for helper in recorder.exe boxreader.exe; do
        [ -f "$(dirname "$candidate")/$helper" ] || fail "not built: $helper beside $candidate"
    done
    format="$(pe_format "$candidate")" || fail "not a Windows program: $candidate"
    builds+=("$(cd "$(dirname "$candidate")" && pwd)/$(basename "$candidate")")
    formats+=("$format")
done

# wine64 is the loader: it runs PE32+ programs itself and hands PE32 ones to wine's 32-bit
# loader (Debian's wine32:i386, run through qemu-user where the kernel cannot run i386).
wine_loader=/usr/lib/wine/wine64
wine32_loader=/usr/lib/wine/wine
wine_server=/usr/lib/wine/wineserver64
for program in "$wine_loader" "$wine_server"; do
    [ -x "$program" ] || fail "wine is missing: no $program (scripts/setup-launcher.sh installs it)"
done
for format in "${formats[@]}"; do
    if [ "$format" = PE32 ] && [ ! -x "$wine32_loader" ]; then
        fail "wine's 32-bit loader is missing: no $wine32_loader (package wine32:i386; scripts/setup-launcher.sh installs it)"
    fi
done
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng python3 timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup-launcher.sh installs it)"
done

# The screenshot checks themselves, before they judge any screenshot.
checks="$(cd "$here" && python3 -B -m unittest -q test_screenshot_check 2>&1)" ||
    fail "the screenshot checks fail their own tests: $(tail -n1 <<<"$checks")"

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
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(grep -v '^$' "$work/xvfb.log" | tail -n1)"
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
# Where qemu-user runs wine's 32-bit loader, it gives the program 4 GiB of address space by
# default, and wine's reservation of everything above 2 GiB then takes tens of thousands of
# mmap calls, each a long scan of qemu's page table: a minute for every start of a 32-bit
# program. 2 GiB and 16 MiB leave wine what a 32-bit Windows program may use and make a start
# take seconds. Only qemu-user reads the variable.
export QEMU_RESERVED_VA=0x81000000

echo "Making a wine prefix (a few minutes where 32-bit programs run through qemu-user)..."
started=$SECONDS
run_child timeout 1800 "$wine_loader" wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -n1 "$work/wineboot.log")"
timeout 600 "$wine_server" -w || fail "wineserver did not settle after wineboot"
[ -f "$WINEPREFIX/system.reg" ] || fail "wineboot made no prefix: $(tail -n1 "$work/wineboot.log")"
# One wineserver for the whole run, so that each start of a program is quick.
"$wine_server" -p
echo "Wine prefix ready in $((SECONDS - started)) s on display $DISPLAY."

export LAUNCHER_WORK="$work/cases"
export WINE="$wine_loader"
results=()
failed=0
for index in "${!builds[@]}"; do
    launcher="${builds[index]}"
    format="${formats[index]}"
    build="$(dirname "$launcher")"
    echo "=== $launcher ($format)"

    # The build runs here only if its boxreader.exe printed its line, with the width that the
    # build's format means.
    expected="boxreader runs as a $([ "$format" = PE32 ] && echo 32 || echo 64)-bit program"
    probe_started=$SECONDS
    run_child timeout 600 "$wine_loader" "$build/boxreader.exe" --probe >"$work/probe.log" 2>&1 || true
    probe_seconds=$((SECONDS - probe_started))
    if ! tr -d '\r' <"$work/probe.log" | grep -qxF "$expected"; then
        seen="$(tr -d '\r' <"$work/probe.log" | grep -v '^$' | head -n1)"
        echo "run-launcher-tests: wine cannot run the $format build here: its boxreader.exe printed ${seen:+\"$seen\" and not }${seen:-nothing, not }\"$expected\"" >&2
        results+=("$format $launcher: not run, wine cannot run it here")
        failed=1
        continue
    fi

    if [ -n "${LAUNCHER_TEST_OUTPUT:-}" ]; then
        output="$LAUNCHER_TEST_OUTPUT/$(basename "$build")"
    else
        output="$build/launcher-test-output"
    fi
    mkdir -p "$LAUNCHER_WORK" "$output"
    # The tests wait for a program at most this long: a minute, or more where a start takes
    # long (the 32-bit loader under qemu-user on a busy machine can take minutes).
    start_timeout=$((probe_seconds * 4 + 30 > 60 ? probe_seconds * 4 + 30 : 60))
    echo "Started in $probe_seconds s; the tests wait up to $start_timeout s for a program."
    echo "Screenshots go to $output"
    status=0
    LAUNCHER_EXE="$launcher" LAUNCHER_SCREENSHOTS="$output" LAUNCHER_START_TIMEOUT="$start_timeout" \
        run_child python3 -B "$here/test_launcher.py" >"$work/tests.log" 2>&1 || status=$?
    cat "$work/tests.log"
    summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$work/tests.log" | tail -n1 || true)"
    results+=("$format $launcher: ${summary:-no result}")
    if [ "$status" -ne 0 ] || [ -z "$summary" ]; then
        failed=1
    fi
done

echo "=== launcher builds"
printf '%s\n' "${results[@]}"
exit "$failed"
