// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// Whether the absolute path `path` names the mount directory of a removable medium or
// something below it: /mnt/cdrom, where the disc is mounted, or a directory of /mnt whose
// name begins with "usb" (/mnt/usbb, /mnt/usbb2, where a USB disk's volumes are mounted) or
// "sdcard" (/mnt/sdcard, the card of the PC's SD slot). Decided by the text alone,
// after "." and empty components are dropped and each ".." takes away the component before
// it ("/mnt/hda1/../usbb/x" lies on a medium, "/mnt/usbb/../hda1/x" does not); no link is
// looked at. A relative path is read as though it began with "/". A pure function, for any
// thread; lets std::bad_alloc through.
bool isOnRemovableMedium(const std::string& path);
