#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Waits until the process PID has opened /sys/block COUNT times from now on, as the kernel
reports each opening through fanotify (the process's own, told by its id): every cycle of
the library's USB monitor begins with reading the directory, so that once this returns,
COUNT - 1 whole cycles of it at least have run since it was called. Gives up after 60 s
with one line and status 1. Runs in the virtual media PC, as root.
Usage: usb_scans.py PID COUNT"""
import ctypes
import os
import select
import struct
import sys
import time

FAN_CLASS_NOTIF = 0x0
FAN_MARK_ADD = 0x1
FAN_OPEN = 0x20
FAN_ONDIR = 0x40000000
AT_FDCWD = -100
# struct fanotify_event_metadata: event_len, vers, reserved, metadata_len, mask, fd, pid
METADATA = struct.Struct("=IBBHQii")

pid, count = int(sys.argv[1]), int(sys.argv[2])
libc = ctypes.CDLL(None, use_errno=True)
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
notifications = libc.fanotify_init(FAN_CLASS_NOTIF, os.O_RDONLY | os.O_CLOEXEC)
if notifications < 0 or libc.fanotify_mark(notifications, FAN_MARK_ADD, FAN_OPEN | FAN_ONDIR, AT_FDCWD,
                                           b"/sys/block") != 0:
    sys.exit("usb_scans: cannot watch /sys/block: " + os.strerror(ctypes.get_errno()))

deadline = time.monotonic() + 60
seen = 0
while seen < count:
    left = deadline - time.monotonic()
    if left <= 0 or not select.select([notifications], [], [], left)[0]:
        sys.exit("usb_scans: process %d read /sys/block %d times in 60 s, not %d" % (pid, seen, count))
    data = os.read(notifications, 4096)
    offset = 0
    while offset + METADATA.size <= len(data):
        length, _, _, _, mask, fd, opener = METADATA.unpack_from(data, offset)
        if fd >= 0:
            os.close(fd)
        if mask & FAN_OPEN and opener == pid:
            seen += 1
        offset += length
