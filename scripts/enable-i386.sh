#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes 32-bit x86 programs runnable. Does nothing where they run natively; where the
# kernel refuses them ("Exec format error"), registers qemu-user for i386 ELF files
# through binfmt_misc. A 32-bit program counts as running only when it printed its line:
# a loader's exit status alone does not show that the program ran.
set -euo pipefail

probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf '#include <stdio.h>\nint main(void) { printf("%%d-bit program runs\\n", (int)sizeof(void*) * 8); return 0; }\n' \
    > "$probe_dir/probe.c"
gcc -m32 "$probe_dir/probe.c" -o "$probe_dir/probe"
runs() {
    [ "$("$probe_dir/probe" 2>/dev/null)" = "32-bit program runs" ]
}
if runs; then
    exit 0
fi

binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [ ! -e "$binfmt/qemu-i386" ]; then
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" > "$binfmt/register"
    echo "setup: 32-bit x86 programs now run through qemu-user"
fi
runs || { echo "setup: 32-bit programs still do not run" >&2; exit 1; }
