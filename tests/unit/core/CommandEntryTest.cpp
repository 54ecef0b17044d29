// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CQelUpgradeManager.h"
#include "tests/host/FakeXmlAdaptor.h"
#include "tests/unit/partitions/PartitionFixture.h"

namespace {

using Texts = std::vector<std::string>;

// Drives CStorvane through runCommand, where code 0 runs the patch check, code 1 loads a folder
// set and the other codes tried do nothing. The patch check tries partitions one by one, records
// an accepted one in the statics of CQelUpgradeManager and ends with a check against the installed
// version. The fakes log these calls in g_upgradeCalls, so the tests compare their order as well
// as their arguments.
class CommandEntryTest : public PartitionFixture {
protected:
    // The statics outlive each test, and a mount point left in them would turn up in the next
    // test's final check.
    CommandEntryTest() {
        CQelUpgradeManager::m_sCDriveDeviceMountPoint.clear();
        CQelUpgradeManager::m_sLoopbackDevice.clear();
        fakehost::resetXmlFiles();
    }

    // The answer comes back in the first byte of the buffer, as the number 0 or 1, while the
    // return value is 0 either way. The 'x' shows up if nothing is written, and the 'y' catches a
    // write past the first byte.
    char patchCheck() {
        char buffer[2] = {'x', 'y'};
        EXPECT_EQ(0, object().runCommand(0, buffer, nullptr));
        EXPECT_EQ('y', buffer[1]);
        return buffer[0];
    }
};

TEST_F(CommandEntryTest, ThePatchCheckSearchesTheLetteredPartitionsOnly) {
    listPartitions(partition("/dev/hda1", "7") + partition("/dev/hda2", "b") + partition("/dev/hda3", "83") +
                   partition("/dev/hdb1", "c") + partition("/dev/hdb2", "c"));
    m_platform.addDirectory("/mnt/hda1/WINDOWS");
    // A wait status carries the exit code in its high byte, so this is mount failing with 32; hdb1
    // then gets no check.
    m_platform.onCommand("mount -o utf8 -o nosuid,nodev -o ro /dev/hdb1",
                         CFakePlatform::SCommandResult{32 << 8, ""});
    fakehost::g_installedVersion[0] = 2;
    fakehost::g_installedVersion[3] = 7;

    EXPECT_EQ(0, patchCheck());
    EXPECT_EQ((Texts{"check /mnt/hda1/  1.0.1.0", "check /mnt/hda2/  1.0.1.0", "check /mnt/hdb2/  1.0.1.0",
                     "version LinZentrova_PATCHVERSION", "check   2.0.0.7"}),
              fakehost::g_upgradeCalls);
    EXPECT_EQ("", CQelUpgradeManager::m_sCDriveDeviceMountPoint);
}

TEST_F(CommandEntryTest, TheLastAcceptedPartitionIsRecordedAndCheckedAgainstTheInstalledVersion) {
    listPartitions(partition("/dev/hda1", "b") + partition("/dev/hda2", "7") + partition("/dev/hda5", "b") +
                   partition("/dev/hda6", "b"));
    m_platform.addDirectory("/mnt/hda2/WINDOWS"); // hda1 keeps its device name
    fakehost::g_acceptedPatchMounts = {"/mnt/hda2/", "/mnt/hda6/"};
    fakehost::g_sPatchLoopback = "/dev/loop7";

    EXPECT_EQ(1, patchCheck());
    EXPECT_EQ("/mnt/hda6/", CQelUpgradeManager::m_sCDriveDeviceMountPoint);
    EXPECT_EQ("/dev/loop7", CQelUpgradeManager::m_sLoopbackDevice);
    // Accepting hda2 records /dev/loop7, which the checks of hda5 and hda6 then receive. The
    // refused hda5 changes nothing, and hda6 replaces hda2 as the mount point used in the final
    // check.
    EXPECT_EQ((Texts{"check /mnt/hda2/  1.0.1.0", "check /mnt/hda5/ /dev/loop7 1.0.1.0",
                     "check /mnt/hda6/ /dev/loop7 1.0.1.0", "version LinZentrova_PATCHVERSION",
                     "check /mnt/hda6/ /dev/loop7 0.0.0.0"}),
              fakehost::g_upgradeCalls);
}

TEST_F(CommandEntryTest, WithoutPartitionsTheRecordedMountPointIsCheckedAgain) {
    CQelUpgradeManager::m_sCDriveDeviceMountPoint = "/mnt/old/";
    fakehost::g_acceptedPatchMounts = {"/mnt/old/"};
    fakehost::g_sPatchLoopback = "/dev/loop3";
    EXPECT_EQ(1, patchCheck());
    // Only the final check runs. It is called with the loopback device still empty, and /dev/loop3
    // is recorded from its result.
    EXPECT_EQ((Texts{"version LinZentrova_PATCHVERSION", "check /mnt/old/  0.0.0.0"}),
              fakehost::g_upgradeCalls);
    EXPECT_EQ("/mnt/old/", CQelUpgradeManager::m_sCDriveDeviceMountPoint);
    EXPECT_EQ("/dev/loop3", CQelUpgradeManager::m_sLoopbackDevice);
}

TEST_F(CommandEntryTest, LoadingFoldersKeepsThePreviousSetOnFailure) {
    fakehost::SFAKE_FOLDER_SET set;
    set.sName = "tv";
    set.sRootPath = "/mnt";
    set.nMode = 4;
    set.items.push_back({"Music", "", "Music", "/data"});
    fakehost::addFolderSet("/folders.xml", set);
    char path[] = "/folders.xml";
    EXPECT_EQ(0, object().runCommand(1, path, "tv"));
    std::string real;
    EXPECT_EQ(0, object().virtualToRealPath("/Music/x", real));

    testing::internal::CaptureStdout();
    // The file holds the set for "tv", so asking for "kitchen" loads nothing. The status is still
    // 0; only the printed message tells the caller.
    EXPECT_EQ(0, object().runCommand(1, path, "kitchen"));
    EXPECT_EQ("Virtual Folder XML file is not for kitchen\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, object().virtualToRealPath("/Music/x", real));
    EXPECT_EQ("/data/Music/x", real);
}

TEST_F(CommandEntryTest, OtherCommandsDoNothing) {
    object();
    char buffer[] = "untouched";
    // These codes lie on both sides of the handled 0 and 1.
    for (int command : {-1, 2, 99}) {
        EXPECT_EQ(0, object().runCommand(command, buffer, "tv"));
    }
    EXPECT_STREQ("untouched", buffer);
    EXPECT_TRUE(newCommands().empty());
    EXPECT_EQ(0, fakehost::xmlReadersConstructed());
}

} // namespace
