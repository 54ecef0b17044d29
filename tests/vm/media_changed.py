#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Whether the kernel's own media-event poll leaves the flag of the CD-ROM ioctl
CDROM_MEDIA_CHANGED alone. Holds DEVICE open, clears the flag the kernel kept from before
the open, listens to the kernel's uevents and writes "ready" to READY; then waits (60 s at
most) for the uevent with which the kernel's poll tells that it saw the drive's medium
change (DISK_MEDIA_CHANGE=1 on the drive's block device) and asks the flag again. Prints
"flag N" with the ioctl's answer after the kernel's poll; status 0 when it is 1, 1 when the
poll took it, 2 when no uevent came. Runs in the virtual media PC, as root.
Usage: media_changed.py DEVICE READY"""
import fcntl
import os
import select
import socket
import sys
import time

CDROM_MEDIA_CHANGED = 0x5325
CDSL_CURRENT = 0x7FFFFFFF
NETLINK_KOBJECT_UEVENT = 15


def main():
    device, ready = sys.argv[1], sys.argv[2]
    name = os.path.basename(os.path.realpath(device))
    fd = os.open(device, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT)
    events = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_KOBJECT_UEVENT)
    events.bind((0, 1))
    with open(ready, "w") as out:
        out.write("ready\n")
    end = time.monotonic() + 60
    while True:
        left = end - time.monotonic()
        if left <= 0 or not select.select([events], [], [], left)[0]:
            print("no uevent of a medium change on %s within 60 s" % name)
            return 2
        fields = events.recv(65536).split(b"\0")
        if (fields[0].startswith(b"change@") and fields[0].endswith(b"/" + name.encode())
                and b"DISK_MEDIA_CHANGE=1" in fields):
            break
    print("uevent %s" % fields[0].decode())
    flag = fcntl.ioctl(fd, CDROM_MEDIA_CHANGED, CDSL_CURRENT)
    print("flag %d" % flag)
    return 0 if flag == 1 else 1


if __name__ == "__main__":
    sys.exit(main())
