// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/DiscDetectStatus.h"
#include "storvane/host/CUIAUTODETECT.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <linux/cdrom.h>

namespace {

namespace fs = std::filesystem;

TEST(DiscDetectStatusTest, MapsWhatTheDriveReportsToTheListingsStatuses) {
    const int failed = -1;
    struct SCase {
        int driveStatus;
        int discStatus;
        E_DISC_DETECT_STATUS expected;
    };
    const SCase cases[] = {
        {CDS_DISC_OK, CDS_AUDIO, E_DISC_DETECT_STATUS_AUDIO},
        {CDS_DISC_OK, CDS_DATA_1, E_DISC_DETECT_STATUS_DATA},
        {CDS_DISC_OK, CDS_DATA_2, E_DISC_DETECT_STATUS_DATA},
        {CDS_DISC_OK, CDS_XA_2_1, E_DISC_DETECT_STATUS_DATA},
        {CDS_DISC_OK, CDS_XA_2_2, E_DISC_DETECT_STATUS_DATA},
        {CDS_DISC_OK, CDS_MIXED, E_DISC_DETECT_STATUS_DATA},
        {CDS_DISC_OK, CDS_NO_INFO, E_DISC_DETECT_STATUS_UNREADABLE},
        {CDS_DISC_OK, CDS_NO_DISC, E_DISC_DETECT_STATUS_NO_DISC},
        {CDS_DISC_OK, failed, E_DISC_DETECT_STATUS_UNREADABLE},
        {CDS_DISC_OK, 999, E_DISC_DETECT_STATUS_UNREADABLE},
        // A drive that cannot tell its state is judged by the disc.
        {CDS_NO_INFO, CDS_AUDIO, E_DISC_DETECT_STATUS_AUDIO},
        {CDS_NO_INFO, CDS_DATA_1, E_DISC_DETECT_STATUS_DATA},
        {CDS_NO_INFO, CDS_NO_INFO, E_DISC_DETECT_STATUS_UNREADABLE},
        // The drive's own state wins over whatever the disc request said.
        {CDS_TRAY_OPEN, CDS_AUDIO, E_DISC_DETECT_STATUS_TRAY_OPEN},
        {CDS_NO_DISC, CDS_DATA_1, E_DISC_DETECT_STATUS_NO_DISC},
        {CDS_DRIVE_NOT_READY, CDS_DATA_1, E_DISC_DETECT_STATUS_NOT_READY},
        {failed, CDS_AUDIO, E_DISC_DETECT_STATUS_NO_DRIVE},
        {7, CDS_AUDIO, E_DISC_DETECT_STATUS_UNREADABLE},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.expected, discDetectStatus(c.driveStatus, c.discStatus))
            << "drive " << c.driveStatus << ", disc " << c.discStatus;
    }
}

// Detection through a path that is no drive: the device is read when the detector is made.
TEST(DiscDetectorTest, AnswersNoDriveForAPathThatIsNoDrive) {
    std::string pattern = (fs::temp_directory_path() / "storvane-cdrom-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path directory = pattern;
    std::ofstream(directory / "plain-file") << "not a drive";

    for (const fs::path& device : {directory / "missing", directory / "plain-file", directory}) {
        setenv("STORVANE_HOST_CDROM", device.c_str(), 1);
        CUIAUTODETECT* detector = CUIAUTODETECT::GetOrCreateObject();
        ASSERT_NE(nullptr, detector);
        EXPECT_EQ(E_DISC_DETECT_STATUS_NO_DRIVE, detector->CUIDiscDetect()) << device;
        CUIAUTODETECT::DeleteAutoDetect();
    }
    unsetenv("STORVANE_HOST_CDROM");
    fs::remove_all(directory);
}

// Every user of the detector gets the same one, and it lives until the last user is done:
// a listing that ends does not pull it away from a listing still detecting.
TEST(DiscDetectorTest, OneDetectorLivesUntilItsLastUserDeletesIt) {
    setenv("STORVANE_HOST_CDROM", "/nonexistent/storvane-cdrom", 1);
    CUIAUTODETECT* first = CUIAUTODETECT::GetOrCreateObject();
    CUIAUTODETECT* second = CUIAUTODETECT::GetOrCreateObject();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);

    CUIAUTODETECT::DeleteAutoDetect();
    EXPECT_EQ(E_DISC_DETECT_STATUS_NO_DRIVE, second->CUIDiscDetect());
    CUIAUTODETECT::DeleteAutoDetect();
    CUIAUTODETECT::DeleteAutoDetect();

    CUIAUTODETECT* again = CUIAUTODETECT::GetOrCreateObject();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(E_DISC_DETECT_STATUS_NO_DRIVE, again->CUIDiscDetect());
    CUIAUTODETECT::DeleteAutoDetect();
    unsetenv("STORVANE_HOST_CDROM");
}

} // namespace
