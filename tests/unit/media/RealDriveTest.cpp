// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPosixPlatform.h"
#include "storvane/core/CStorvane.h"
#include "storvane/media/SAUDIO_DISC_INFO.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The track table read from a real drive through the kernel's CD-ROM ioctls. It runs on
// the virtual media PC, which puts a data disc into /dev/cdrom and says so with
// STORVANE_REAL_DRIVE=data; anywhere else it is skipped.
TEST(RealDriveTest, ADataDiscReadsWholeAndHasNoAudioTrack) {
    const char* drive = std::getenv("STORVANE_REAL_DRIVE");
    if (drive == nullptr || std::string(drive) != "data") {
        GTEST_SKIP() << "needs a data disc in the real /dev/cdrom (STORVANE_REAL_DRIVE=data)";
    }
    CPosixPlatform platform;
    CPlatformScope scope(platform);
    CStorvane object;
    SAUDIO_DISC_INFO tracks;
    std::memset(&tracks, 0, sizeof tracks);
    // 0: the header and every entry up to the lead-out were read.
    EXPECT_EQ(0, object.readAudioTracks(&tracks));
    EXPECT_EQ(0, tracks.nTrackCount);
    EXPECT_EQ(0, tracks.nTotalSeconds);
}

} // namespace
