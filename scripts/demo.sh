#!/usr/bin/env bash
# The main job: builds the 32-bit library and the reference host, and lets the host
# drive the real shared library.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset i386 > /dev/null
cmake --build --preset i386 --target storvane storvanectl > /dev/null

storvanectl=build/i386/refhost/storvanectl
library=build/i386/storvane/libstorvane.so
run() {
    echo
    echo "\$ storvanectl $*"
    "$storvanectl" --library "$library" "$@" || echo "(exit status $?)"
}
readelf -h "$library" | grep -E "Class|Machine"
run drives
run tray lock
run tray unlock
run tray open
