#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command over an empty /root and /mnt in a private mount namespace, where this
# machine allows one: a host makes the library's dump directory under /root, and making
# an object discovers and mounts partitions, none of which may touch the machine that
# runs the tests. The entries of /root and /mnt that hold the command's files (a clone in
# root's home) stay visible. Where no namespace can be made (not root), runs the command as it
# is; it then cannot write /root or mount either.
# Usage: run_private.sh COMMAND [ARG...]
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
if unshare -m --propagation private true 2> /dev/null; then
    exec unshare -m --propagation private bash -c \
        'source "$0/common.sh" && tb_private_tmpfs none /mnt 755 "$PWD" "$@" && tb_empty_root "$PWD" "$@" && exec "$@"' \
        "$testbed" "$@"
fi
exec "$@"
