// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/RemovableMediaPath.h"

#include <gtest/gtest.h>

namespace {

// Checks path texts against the removable directories directly under /mnt after the path is
// resolved as text: empty and "." parts vanish, ".." removes the part before it but stops at the
// root, and a missing leading slash changes nothing. So /mnt/usbb/x/../../usbc/a.txt counts as
// /mnt/usbc/a.txt. Names may go on after usb, but cdrom must match whole.
TEST(RemovableMediaPathTest, TheDiscAndUsbDirectoriesOfMntAndWhatLiesBelowThem) {
    const struct {
        const char* path;
        bool removable;
    } cases[] = {
        {"/mnt/cdrom", true},
        {"/mnt/cdrom/", true},
        {"/mnt/cdrom/VIDEO_TS/a.vob", true},
        {"/mnt/usbb/a.txt", true},
        {"/mnt/usbb2/a.txt", true},
        {"/mnt/sdcard/DCIM/a.jpg", true},
        {"/mnt/sdcard2", true},
        {"/mnt/usb", true},
        {"/mnt/usbz1/x", true},
        {"/mnt/usb-notes.txt", true}, // the text cannot tell a file from a directory
        {"//mnt/./usbb//a.txt", true},
        {"/mnt/hda1/../usbb/a.txt", true},
        {"/mnt/usbb/x/../../usbc/a.txt", true},
        {"/../../mnt/usbb/a.txt", true},
        {"mnt/usbb/a.txt", true},
        {"/mnt/usbb/../hda1/a.txt", false},
        {"/mnt/usbb/..", false},
        {"/mnt/cdrom2/a.txt", false},
        {"/mnt/cdro", false},
        {"/mnt/us/a.txt", false},
        {"/mnt/hda1/usbb/a.txt", false},
        {"/mnt/sdb1/a.txt", false},
        {"/media/usbb/a.txt", false},
        {"/mntx/usbb/a.txt", false},
        {"/mnt", false},
        {"/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The path is printed on failure, since all rows share this line.
        EXPECT_EQ(c.removable, isOnRemovableMedium(c.path)) << c.path;
    }
}

} // namespace
