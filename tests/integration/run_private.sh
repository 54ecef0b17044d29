#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command over an empty /root and /mnt in a private mount namespace, where this
# machine allows one: a host makes the library's dump directory under /root, and making
# an object discovers and mounts partitions, none of which may touch the machine that
# runs the tests. Where no namespace can be made (not root), runs the command as it is;
# it then cannot write /root or mount either.
# Usage: run_private.sh COMMAND [ARG...]
if unshare -m --propagation private true 2> /dev/null; then
    exec unshare -m --propagation private sh -c 'mount -t tmpfs none /mnt && mount -t tmpfs none /root && exec "$@"' \
        sh "$@"
fi
exec "$@"
