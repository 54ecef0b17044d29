#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The guest's stand-in for udev's part in a medium change: the guest runs no udev.

The kernel polls a removable disk for a medium that comes or goes only while
block.events_dfl_poll_msecs is set (agent.sh sets it, as systemd's 60-block.rules do),
and then sends a "change" uevent with DISK_MEDIA_CHANGE=1. On a disk's "change" event
udev's rules run blkid on the disk, and that open is what makes the kernel read the new
medium's size and partition table: without it /sys/block/sdX/size stays 0 after a card
goes into a reader. This listener does the same: it hears the kernel's uevents (a
NETLINK_KOBJECT_UEVENT socket) and opens and closes the SCSI disk (sd*) of each "change"
event (a medium change, or a size that a rescan found), without blocking (O_NONBLOCK, as
blkid and udev's cdrom_id open). A disk whose change no one opens stays pending in the
kernel, which then reports no further change of it. Optical drives
(sr*) are left to the library's own disc monitor; an SD card in the PC's slot needs no
help (its host controller tells the kernel, which probes the card itself).

Started by agent.sh before it says it is ready; runs until the machine powers off. It
prints "listening" once its socket is bound, then a line for each disk it opens, on
standard error (agent.sh appends it to /run/vmbed/media-changes.log).
Usage: media-change-listener.py
"""
import os
import socket
import sys

NETLINK_KOBJECT_UEVENT = 15
KERNEL_GROUP = 1


def fields(message):
    """The uevent's KEY=VALUE fields (after its "ACTION@DEVPATH" heading)."""
    result = {}
    for item in message.split(b"\0")[1:]:
        key, equals, value = item.partition(b"=")
        if equals:
            result[key.decode(errors="replace")] = value.decode(errors="replace")
    return result


def main():
    listener = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_KOBJECT_UEVENT)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    listener.bind((0, KERNEL_GROUP))
    print("media-change-listener: listening", file=sys.stderr, flush=True)
    while True:
        event = fields(listener.recv(1 << 16))
        name = event.get("DEVNAME", "")
        if (event.get("ACTION") != "change" or event.get("SUBSYSTEM") != "block"
                or event.get("DEVTYPE") != "disk" or not name.startswith("sd")):
            continue
        what = "medium changed" if event.get("DISK_MEDIA_CHANGE") == "1" else "changed"
        try:
            os.close(os.open("/dev/" + name, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC))
            print(f"media-change-listener: {name}: {what}, opened", file=sys.stderr, flush=True)
        except OSError as error:
            print(f"media-change-listener: {name}: {error.strerror}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
