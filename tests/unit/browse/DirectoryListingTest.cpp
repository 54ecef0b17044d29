// SPDX-License-Identifier: Apache-2.0
#include "tests/host/FakeXmlAdaptor.h"
#include "tests/unit/CRealFilesPlatform.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Texts = std::vector<std::string>;

class DirectoryListingTest : public PartitionFixture {
protected:
    DirectoryListingTest() {
        fakehost::resetXmlFiles();
        listPartitions(partition("/dev/hda1", "b"));
        m_platform.addDirectory("/mnt/hda1/WINDOWS");
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
        m_platform.addFile("/etc/mtab", "");
    }
    ~DirectoryListingTest() override {
        for (CDocumentItem* item : m_items) {
            delete item;
        }
    }

    // Loads one folder set with `mode` whose folders are (name, location) pairs, all
    // standing for /mnt/hda1/Media/<name>.
    void loadFolders(int mode, const std::vector<std::pair<std::string, std::string>>& folders) {
        fakehost::SFAKE_FOLDER_SET set;
        set.sName = "tv";
        set.sRootPath = "/mnt";
        set.nMode = mode;
        for (const auto& folder : folders) {
            set.items.push_back({folder.first, folder.second, folder.first, "C:\\Media"});
        }
        fakehost::addFolderSet("/folders.xml", set);
        char path[] = "/folders.xml";
        object().runCommand(1, path, "tv");
    }

    int list(const std::string& path, int recursive = 0) {
        return object().listDirectory(path, m_items, recursive);
    }
    Texts items() const { return fakehost::itemTexts(m_items); }
    void giveOldItems() { m_items = {new fakehost::SFakeItem("old 1"), new fakehost::SFakeItem("old 2")}; }

    std::list<CDocumentItem*> m_items;
};

TEST_F(DirectoryListingTest, WithoutAPathNothingHappens) {
    giveOldItems();
    testing::internal::CaptureStdout();
    EXPECT_EQ(2, list(""));
    EXPECT_EQ("The directory was not specified.\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ((Texts{"old 1", "old 2"}), items());
}

TEST_F(DirectoryListingTest, ItemsComeLastMadeFirstAndReplaceTheOldOnes) {
    m_platform.addFile("/mnt/hda1/Music/a.mp3", "12345");
    m_platform.addDirectory("/mnt/hda1/Music/b");
    m_platform.addFile("/mnt/hda1/Music/b/y.mp3", "");
    giveOldItems();
    const int alive = fakehost::g_nItemsAlive;
    fakehost::g_eFileType = E_DOCUMENT_ITEM_TYPE_AUDIO;

    EXPECT_EQ(8, list("C:\\Music"));
    EXPECT_EQ((Texts{"2 b /mnt/hda1/Music 0 0 0 0 4", "3 a.mp3 /mnt/hda1/Music 5 0 0 0 4"}), items());
    EXPECT_EQ(alive, fakehost::g_nItemsAlive);
    EXPECT_EQ(Texts{"getFileType /mnt/hda1/Music/a.mp3 true"}, fakehost::g_filterCalls);
}

TEST_F(DirectoryListingTest, ARecursiveWalkListsTheFilesOfEveryLevelBreadthFirst) {
    m_platform.addDirectory("/mnt/hda1/a");
    m_platform.addDirectory("/mnt/hda1/a/b");
    m_platform.addFile("/mnt/hda1/a/x", "");
    m_platform.addFile("/mnt/hda1/a/b/y", "");
    m_platform.addDirectory("/mnt/hda1/a/c");
    m_platform.addFile("/mnt/hda1/a/c/z", "");

    EXPECT_EQ(8, list("/mnt/hda1/a", 1));
    EXPECT_EQ(
        (Texts{"7 z /mnt/hda1/a/c 0 0 0 0 4", "7 y /mnt/hda1/a/b 0 0 0 0 4", "7 x /mnt/hda1/a 0 0 0 0 4"}),
        items());

    for (int notRecursive : {0, 2}) {
        EXPECT_EQ(8, list("/mnt/hda1/a", notRecursive));
        EXPECT_EQ(
            (Texts{"2 c /mnt/hda1/a 0 0 0 0 4", "7 x /mnt/hda1/a 0 0 0 0 4", "2 b /mnt/hda1/a 0 0 0 0 4"}),
            items());
    }
}

// A link to a directory is a file of the listing, never descended into.
TEST_F(DirectoryListingTest, ASymbolicLinkToADirectoryIsListedAsAFile) {
    m_platform.addDirectory("/mnt/hda1/d");
    m_platform.addDirectory("/mnt/hda1/target");
    m_platform.addFile("/mnt/hda1/target/inside", "");
    m_platform.addSymlink("/mnt/hda1/d/link", "/mnt/hda1/target");
    EXPECT_EQ(8, list("/mnt/hda1/d", 1));
    EXPECT_EQ(Texts{"7 link /mnt/hda1/d 0 0 0 0 4"}, items());
}

// The entries for the directory and its parent are skipped by name, wherever the file
// system lists them; entries that vanish and items the host refuses are left out.
TEST_F(DirectoryListingTest, OnlyTheDotEntriesAreSkipped) {
    m_platform.addDirectory("/mnt/hda1/d");
    for (const char* name : {"first", "second", "refused", "new\nline", "caf\xc3\xa9"}) {
        m_platform.addFile(std::string("/mnt/hda1/d/") + name, "");
    }
    m_platform.setDirectoryListing(
        "/mnt/hda1/d", {"first", "second", ".", "ghost", "refused", "..", "new\nline", "caf\xc3\xa9"});
    fakehost::g_noItemFor = {"refused"};
    EXPECT_EQ(8, list("/mnt/hda1/d"));
    EXPECT_EQ((Texts{"7 caf\xc3\xa9 /mnt/hda1/d 0 0 0 0 4", "7 new\nline /mnt/hda1/d 0 0 0 0 4",
                     "7 second /mnt/hda1/d 0 0 0 0 4", "7 first /mnt/hda1/d 0 0 0 0 4"}),
              items());
}

TEST_F(DirectoryListingTest, AnEmptyDirectoryEmptiesTheListAndAMissingOneKeepsIt) {
    m_platform.addDirectory("/mnt/hda1/empty");
    giveOldItems();
    EXPECT_EQ(8, list("/mnt/hda1/missing"));
    EXPECT_EQ((Texts{"old 1", "old 2"}), items());
    EXPECT_EQ(8, list("/mnt/hda1/empty"));
    EXPECT_TRUE(items().empty());
}

TEST_F(DirectoryListingTest, TheModeChoosesRealEntriesVirtualFoldersOrBoth) {
    m_platform.addDirectory("/mnt/hda1/Media");
    m_platform.addFile("/mnt/hda1/Media/real", "");
    loadFolders(4, {{"Music", "C:\\Media"}, {"Top", ""}, {"Elsewhere", "D:\\x"}});
    EXPECT_EQ(8, list("C:\\Media"));
    EXPECT_EQ((Texts{"2 Music /mnt/hda1/Media 0 0 0 0 4", "7 real /mnt/hda1/Media 0 0 0 0 4"}), items());

    // Mode 4 with a start directory that cannot be opened: the folder alone.
    m_platform.remove("/mnt/hda1/Media");
    EXPECT_EQ(8, list("C:\\Media"));
    EXPECT_EQ(Texts{"2 Music /mnt/hda1/Media 0 0 0 0 4"}, items());

    // Any other mode: virtual folders only, nothing opened, the list kept when none match.
    m_platform.addDirectory("/mnt/hda1/Media");
    for (int mode : {0, 2, 3}) {
        loadFolders(mode, {{"Music", "C:\\Media"}, {"Top", ""}});
        EXPECT_EQ(0, list("C:\\Media")) << mode;
        EXPECT_EQ(Texts{"2 Music /mnt/hda1/Media 0 0 0 0 4"}, items()) << mode;
        EXPECT_EQ(0, list("C:\\Nothing")) << mode;
        EXPECT_EQ(Texts{"2 Music /mnt/hda1/Media 0 0 0 0 4"}, items()) << mode;
    }
}

// Whether an entry is a folder is asked of its path as translated: an entry whose path
// begins with a virtual folder's path (by characters, "/mnt/hda1/d/su" begins
// "/mnt/hda1/d/sub") is judged by the directory it stands for, not by itself.
TEST_F(DirectoryListingTest, AnEntryInsideAVirtualFolderIsJudgedByWhatItStandsFor) {
    m_platform.addFile("/mnt/hda1/d/sub", "123");
    m_platform.addDirectory("/mnt/hda1/Media/sub");
    m_platform.addDirectory("/mnt/hda1/d/sublime");
    m_platform.addFile("/mnt/hda1/Media/sublime", "");
    m_platform.addFile("/mnt/hda1/d/other", "");
    loadFolders(4, {{"su", "C:\\d"}});
    fakehost::g_filterCalls.clear();

    EXPECT_EQ(8, list("C:\\d"));
    EXPECT_EQ((Texts{"2 su /mnt/hda1/d 0 0 0 0 4", "7 other /mnt/hda1/d 0 0 0 0 4",
                     "7 sublime /mnt/hda1/d 0 0 0 0 4", "2 sub /mnt/hda1/d 3 0 0 0 4"}),
              items());
    EXPECT_EQ((Texts{"getFileType /mnt/hda1/d/sublime true", "getFileType /mnt/hda1/d/other true"}),
              fakehost::g_filterCalls);
}

// A walk that descends below a virtual folder's path ("/mnt/hda1/d/sub/" begins with
// "/mnt/hda1/d/su") judges every entry there by what it stands for.
TEST_F(DirectoryListingTest, EveryEntryOfADirectoryInsideAVirtualFolderIsJudgedByWhatItStandsFor) {
    m_platform.addDirectory("/mnt/hda1/d/sub/e");
    m_platform.addFile("/mnt/hda1/Media/sub/e", "");
    loadFolders(4, {{"su", "C:\\d"}});
    fakehost::g_filterCalls.clear();

    EXPECT_EQ(8, list("/mnt/hda1/d", 1));
    EXPECT_EQ((Texts{"2 su /mnt/hda1/d 0 0 0 0 4", "7 e /mnt/hda1/d/sub 0 0 0 0 4"}), items());
    EXPECT_EQ(Texts{"getFileType /mnt/hda1/d/sub/e true"}, fakehost::g_filterCalls);
}

// While the mapping list stays empty, the listing runs discovery once (its answer from
// construction no longer holds), and the questions about its entries take that answer:
// whether one is a directory, and a file's item type. The items are those of a PC with
// partitions.
TEST_F(DirectoryListingTest, WhileNoPartitionIsFoundTheListingRunsDiscoveryOnce) {
    listPartitions("");
    object();
    m_platform.addFile("/mnt/hda1/d/x", "");
    m_platform.addDirectory("/mnt/hda1/d/y");
    m_platform.advanceClock(CEmptyDiscovery::kBoundMicroseconds);
    newCommands();

    EXPECT_EQ(8, list("/mnt/hda1/d"));
    EXPECT_EQ((Texts{"2 y /mnt/hda1/d 0 0 0 0 4", "7 x /mnt/hda1/d 0 0 0 0 4"}), items());
    const Texts commands = newCommands();
    EXPECT_EQ(1, std::count_if(commands.begin(), commands.end(),
                               [](const std::string& command) { return command.rfind("fdisk -l", 0) == 0; }));
}

TEST_F(DirectoryListingTest, AnAudioDiscIsListedAsItsTracks) {
    m_drive.setToc(1, 3, {{0, 2, 0}, {3, 2, 0}, {5, 0, 0}, {9, 0, 0}});
    fakehost::g_nDiscStatus = 2;
    EXPECT_EQ(3, list("/mnt/cdrom"));
    EXPECT_EQ((Texts{"track 1 2 240", "track 1 1 118", "track 1 0 180"}), items());
    EXPECT_EQ((Texts{"GetOrCreateObject", "CUIDiscDetect", "DeleteAutoDetect"}), fakehost::g_discDetectCalls);
    EXPECT_TRUE(newCommands().empty());
}

TEST_F(DirectoryListingTest, ADataDiscIsMountedForTheWalkAndReleased) {
    m_platform.addDirectory("/mnt/cdrom");
    m_platform.addFile("/mnt/cdrom/film.avi", "");
    fakehost::g_nDiscStatus = 4;
    object();
    EXPECT_EQ(0, list("/mnt/cdrom"));
    EXPECT_EQ(Texts{"7 film.avi /mnt/cdrom 0 0 0 0 4"}, items());
    EXPECT_EQ(
        (Texts{"mount -t iso9660 -o utf8 -o nosuid,nodev -o ro /dev/cdrom /mnt/cdrom ", "umount /dev/cdrom"}),
        newCommands());
    EXPECT_EQ(0, probe().cdromRefCount());

    // A path that only begins with the disc's mount point asks the detection too.
    fakehost::g_discDetectCalls.clear();
    m_platform.addDirectory("/mnt/cdrom2/x");
    list("/mnt/cdrom2/x");
    EXPECT_EQ(3u, fakehost::g_discDetectCalls.size());

    // A walk that stops gives the reference back all the same.
    m_platform.remove("/mnt/cdrom");
    EXPECT_EQ(8, list("/mnt/cdrom"));
    EXPECT_EQ(0, probe().cdromRefCount());
}

TEST_F(DirectoryListingTest, DiscStatusesThatReadNothing) {
    struct SCase {
        int status;
        int result;
    };
    object();
    giveOldItems();
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    for (const SCase& c : {SCase{4, 7}, SCase{16, 5}, SCase{19, 5}, SCase{20, 4}}) {
        fakehost::g_nDiscStatus = c.status;
        EXPECT_EQ(c.result, list("/mnt/cdrom")) << c.status;
        EXPECT_EQ((Texts{"old 1", "old 2"}), items());
    }
    EXPECT_EQ((Texts{"mount -t iso9660 -o utf8 -o nosuid,nodev -o ro /dev/cdrom /mnt/cdrom ",
                     "mount -t udf -o utf8 -o nosuid,nodev -o ro /dev/cdrom /mnt/cdrom "}),
              newCommands());
    EXPECT_EQ(0, probe().cdromRefCount());
}

// On the 32-bit target a size is passed as its low 32 bits.
TEST(DirectoryListingSizeTest, ALargeFileIsPassedWithTheSizeAnUnsignedLongHolds) {
    fakehost::reset();
    char directory[] = "/tmp/storvane-listing-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(directory));
    const std::string file = std::string(directory) + "/big";
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const long long size = 5LL << 30;
    ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(size)));
    close(fd);
    {
        CFakePlatform fake;
        CRealFilesPlatform platform(fake);
        CPlatformScope scope(platform);
        CStorvane object;
        std::list<CDocumentItem*> items;
        EXPECT_EQ(8, object.listDirectory(directory, items, 0));
        ASSERT_EQ(1u, items.size());
        const std::string low32 = std::to_string(static_cast<unsigned long>(size));
        EXPECT_EQ(sizeof(unsigned long) == 4 ? "1073741824" : "5368709120", low32);
        EXPECT_NE(std::string::npos,
                  fakehost::itemTexts(items)[0].find(" big " + std::string(directory) + " " + low32 + " "));
        delete items.front();
    }
    unlink(file.c_str());
    rmdir(directory);
}

} // namespace
