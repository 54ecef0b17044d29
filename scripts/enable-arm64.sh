#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes arm64 programs runnable on this machine: where the kernel refuses them, registers
# qemu-user for aarch64 ELF files through binfmt_misc, with the F flag so that the emulator
# also serves programs in a chroot. An arm64 program counts as running only when it printed
# its line: an exit status alone does not show that the program ran. Needs clang and the
# arm64 C library (scripts/setup.sh installs both); needs root only when it registers.
set -euo pipefail

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf '#include <stdio.h>\nint main(void) { printf("arm64 program runs\\n"); return 0; }\n' > "$probe_dir/probe.c"
clang --target=aarch64-linux-gnu "$probe_dir/probe.c" -o "$probe_dir/probe"
runs() {
    [ "$("$probe_dir/probe" 2> /dev/null)" = "arm64 program runs" ]
}
if runs; then
    exit 0
fi

binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [ ! -e "$binfmt/qemu-aarch64" ]; then
    magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
    mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-aarch64:M::$magic:$mask:/usr/bin/qemu-aarch64-static:F" > "$binfmt/register"
    echo "setup: arm64 programs now run through qemu-user"
fi
runs || { echo "setup: arm64 programs still do not run" >&2; exit 1; }
