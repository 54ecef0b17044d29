#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The demo's session on the media PC (run inside the testbed by demo.sh).
set -uo pipefail
show() {
    echo
    echo "\$ storvanectl $*"
    "$STORVANECTL" --library "$STORVANE_LIBRARY" "$@" 2> /dev/null || echo "(exit status $?)"
}

echo "The media PC's disk, as today's fdisk lists it:"
fdisk -l | grep -E '^(Device|/dev/)'

show drives
show ls 'C:\'
show ls -r 'D:\'
show cat 'C:\Documents\readme.txt'
show translate 'C:\Documents\readme.txt'
show translate /mnt/hda2/Documents/readme.txt
cat > /tmp/demo-folders.xml << 'XML'
<virtualFolders>
  <folderSet name="Living room" rootPath="/mnt" mode="4">
    <folder name="My Documents" location="" realName="Documents" realLocation="C:\"/>
  </folderSet>
</virtualFolders>
XML
show folders /tmp/demo-folders.xml 'Living room'
show --folders /tmp/demo-folders.xml 'Living room' ls '/My Documents'

echo
echo "\$ storvanectl watch    (a USB stick is plugged in, read and pulled out)"
"$STORVANECTL" --library "$STORVANE_LIBRARY" watch --seconds 60 > /tmp/demo-events 2> /tmp/demo-watch.err &
watcher=$!
until grep -q watching /tmp/demo-watch.err 2> /dev/null || ! kill -0 "$watcher" 2> /dev/null; do sleep 0.2; done
bash testbed/usb.sh plug > /dev/null
for _ in $(seq 300); do grep -q mounted /tmp/demo-events && break; sleep 0.1; done
echo "  /mnt/usbb/Notes.txt: $(cat /mnt/usbb/Notes.txt 2> /dev/null)"
bash testbed/usb.sh pull > /dev/null
for _ in $(seq 300); do grep -q unmounted /tmp/demo-events && break; sleep 0.1; done
kill -INT "$watcher"
wait "$watcher"
sed 's/^/  /' /tmp/demo-events

echo
echo "What the library left mounted or made under /mnt after the object is gone:"
left=$(awk '$2 ~ /^\/mnt\/(hd|sd|usb|cdrom)/ { print "  mount " $2 }' /proc/self/mounts; ls -d /mnt/hd* /mnt/usb* 2> /dev/null)
echo "${left:-  nothing}"
