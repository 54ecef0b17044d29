#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Listens to the kernel's uevents (NETLINK_KOBJECT_UEVENT, the kernel's own group) and prints
one line for each block disk that the kernel adds: "MICROSECONDS add NAME", the monotonic
clock's time (CLOCK_MONOTONIC) as the message was read, then the disk's name (sdb). Only
messages whose sender is the kernel (port id 0) are taken; partitions are left out. Writes
the file READY once it listens, and ends after SECONDS, or at SIGTERM. Runs in the virtual
media PC, as root.
Usage: block_uevents.py READY SECONDS"""
import os
import select
import socket
import sys
import time

NETLINK_KOBJECT_UEVENT = 15

ready, seconds = sys.argv[1], float(sys.argv[2])
listener = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_KOBJECT_UEVENT)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
listener.bind((0, 1))
with open(ready, "w", encoding="ascii"):
    pass

deadline = time.monotonic() + seconds
while True:
    left = deadline - time.monotonic()
    if left <= 0 or not select.select([listener], [], [], left)[0]:
        break
    message, (sender, _) = listener.recvfrom(65536)
    stamp = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    if sender != 0:
        continue
    fields = dict(part.split("=", 1) for part in message.decode(errors="replace").split("\0") if "=" in part)
    if fields.get("ACTION") == "add" and fields.get("SUBSYSTEM") == "block" and fields.get("DEVTYPE") == "disk":
        print("%d add %s" % (stamp, fields.get("DEVNAME", "?")), flush=True)
os.close(listener.detach())
