// SPDX-License-Identifier: Apache-2.0
#include "storvane/vfolder/CPathMap.h"
#include "tests/host/FakeXmlAdaptor.h"
#include "tests/unit/CPathMapProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads folder sets registered with the fake XML host and checks what the map holds afterwards. A
// test registers a set under a file path and a name, loads it by that name, then reads back the
// name, root, mode and entries. A load that returns 0 replaces all of these but leaves the drive
// mappings alone, while one that returns 1 changes nothing. The fake host is shared state, so the
// fixture resets it before each test.
const char* const kXmlPath = "/host/virtualfolders.xml";

// Holds an entry's four texts by value, so that expected and actual lists compare by content and
// not by pointer.
struct SENTRY_TEXTS {
    std::string sName, sLocation, sRealName, sRealLocation;
    // EXPECT_EQ on two vectors of this type needs it.
    bool operator==(const SENTRY_TEXTS& other) const {
        return sName == other.sName && sLocation == other.sLocation && sRealName == other.sRealName &&
               sRealLocation == other.sRealLocation;
    }
};

void PrintTo(const SENTRY_TEXTS& e, std::ostream* os) {
    *os << '(' << e.sName << ", " << e.sLocation << ", " << e.sRealName << ", " << e.sRealLocation << ')';
}

class VirtualFolderLoadingTest : public testing::Test {
protected:
    void SetUp() override { fakehost::resetXmlFiles(); }

    // Every load deletes the reader it made, whatever the outcome.
    void TearDown() override {
        // TearDown also runs after a failed ASSERT, so the balance is checked even when a test
        // stops early.
        EXPECT_EQ(fakehost::xmlReadersDestroyed(), fakehost::xmlReadersConstructed());
    }

    // Copies the texts out at once, so the result does not depend on what a later load does to the
    // entries behind the pointers.
    std::vector<SENTRY_TEXTS> entries() const {
        std::vector<SFOLDER_ENTRY*> pointers;
        m_map.getFolderEntries(pointers);
        std::vector<SENTRY_TEXTS> texts;
        for (const SFOLDER_ENTRY* p : pointers) {
            texts.push_back({p->sName, p->sLocation, p->sRealName, p->sRealLocation});
        }
        return texts;
    }

    int mode() const {
        int mode = 0;
        m_map.getMode(mode);
        return mode;
    }

    CPathMap m_map;
};

TEST_F(VirtualFolderLoadingTest, keepsTheWholePreviousSetWhenTheFileDoesNotDescribeTheName) {
    fakehost::addFolderSet(kXmlPath, {"Media", "/media", 4, {{"Music", "", "Music", "/mnt/hda5/Media"}}});
    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Media"), 0);

    // Both failures print the same message, which names the requested set and not the file, so an
    // unknown file looks like an unknown set.
    testing::internal::CaptureStdout();
    const int unknownSet = m_map.loadVirtualFolders(kXmlPath, "Photos");
    const int unknownFile = m_map.loadVirtualFolders("/elsewhere.xml", "Media");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Virtual Folder XML file is not for Photos\n"
                                                      "Virtual Folder XML file is not for Media\n");

    EXPECT_EQ(unknownSet, 1);
    EXPECT_EQ(unknownFile, 1);
    EXPECT_EQ(CPathMapProbe::name(m_map), "Media");
    EXPECT_EQ(CPathMapProbe::rootPath(m_map), "/media");
    EXPECT_EQ(mode(), 4);
    EXPECT_EQ(entries(), (std::vector<SENTRY_TEXTS>{{"Music", "", "Music", "/mnt/hda5/Media"}}));
    // One reader for each of the three loads, the two failed ones included.
    EXPECT_EQ(fakehost::xmlReadersConstructed(), 3);
}

// The same two items are registered under modes 4, 1 and 0, so differences in the result come from
// the mode alone. Loading Plain after Browse shows that mode 1 also drops folders kept by an
// earlier load.
TEST_F(VirtualFolderLoadingTest, modeOneKeepsNoFoldersAndAnotherModeKeepsThemAllInOrder) {
    const std::vector<SVIRTUAL_FOLDER_ITEM> items{{"Music", "", "Music", "/m"},
                                                  {"Films", "/Video", "F", "/f"}};
    const std::vector<SENTRY_TEXTS> expected{{"Music", "", "Music", "/m"}, {"Films", "/Video", "F", "/f"}};
    fakehost::addFolderSet(kXmlPath, {"Browse", "/mnt", 4, items});
    fakehost::addFolderSet(kXmlPath, {"Plain", "/mnt", 1, items});
    fakehost::addFolderSet(kXmlPath, {"Virtual", "/mnt", 0, items});

    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Browse"), 0);
    EXPECT_EQ(entries(), expected);

    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Plain"), 0);
    EXPECT_EQ(mode(), 1);
    EXPECT_TRUE(entries().empty());

    // Loading Browse again shows that mode 1 has no lasting effect.
    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Browse"), 0);
    EXPECT_EQ(mode(), 4);
    EXPECT_EQ(entries(), expected);

    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Virtual"), 0);
    EXPECT_EQ(mode(), 0);
    EXPECT_EQ(CPathMapProbe::name(m_map), "Virtual");
    EXPECT_EQ(entries(), expected);
}

// The root is stored in canonical form and is the one the folder locations of the same load
// are placed under.
TEST_F(VirtualFolderLoadingTest, storesTheRootCanonicalAndTranslatesUnderIt) {
    // The map has no drive mappings here, so C: and E: become directories under the root. The new
    // root must be in place before the locations are translated; otherwise "C:\\Media" would land
    // under the initial /mnt as /mnt/C:/Media.
    fakehost::addFolderSet(kXmlPath, {"Media", "mnt//media/", 4, {{"Music", "C:\\Media", "Music", "E:\\"}}});
    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Media"), 0);

    EXPECT_EQ(CPathMapProbe::rootPath(m_map), "/mnt/media");
    EXPECT_EQ(entries(),
              (std::vector<SENTRY_TEXTS>{{"Music", "/mnt/media/C:/Media", "Music", "/mnt/media/E:"}}));
    std::string out;
    // The result 1 reports that no mapping fitted, yet the output is still filled with a path
    // under the loaded root.
    EXPECT_EQ(m_map.windowsToLinuxPath("E:\\x", out), 1);
    EXPECT_EQ(out, "/mnt/media/E:/x");
}

TEST_F(VirtualFolderLoadingTest, translatesDriveLettersWithTheMappingsOfTheMoment) {
    // Must come before the load, because the locations are translated while loading: C: then
    // becomes /mnt/hda1, while D: has no mapping and falls under the root.
    m_map.addDriveMapping("/mnt/hda1", "C:");
    fakehost::addFolderSet(kXmlPath, {"Media",
                                      "/mnt",
                                      4,
                                      {{"Mapped", "C:\\Media", "Real", "C:\\Media\\Store\\"},
                                       {"Unmapped", "D:\\Media", "Real", "D:Store"},
                                       {"Top", "", "Real", "/mnt/hda1//Store/./"}}});
    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Media"), 0);

    // "D:Store" has no separator after the colon and none is inserted, giving /mnt/D:Store. An
    // empty location stays empty and does not turn into "/". A location that is already a Linux
    // path is only normalized.
    EXPECT_EQ(entries(),
              (std::vector<SENTRY_TEXTS>{{"Mapped", "/mnt/hda1/Media", "Real", "/mnt/hda1/Media/Store"},
                                         {"Unmapped", "/mnt/D:/Media", "Real", "/mnt/D:Store"},
                                         {"Top", "", "Real", "/mnt/hda1/Store"}}));
    EXPECT_EQ(CPathMapProbe::driveMappings(m_map), (CPathMapProbe::Mappings{{"/mnt/hda1", "C:"}}));
}

TEST_F(VirtualFolderLoadingTest, replacesRatherThanMergesTheFolders) {
    fakehost::addFolderSet(kXmlPath, {"First", "/mnt", 4, {{"A", "", "A", "/a"}, {"B", "", "B", "/b"}}});
    // Repeats A from the first set, so a merge would show up either as a leftover B or as a second
    // A.
    fakehost::addFolderSet(kXmlPath, {"Second", "/mnt", 4, {{"A", "", "A", "/a"}}});
    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "First"), 0);
    ASSERT_EQ(m_map.loadVirtualFolders(kXmlPath, "Second"), 0);
    EXPECT_EQ(entries(), (std::vector<SENTRY_TEXTS>{{"A", "", "A", "/a"}}));
}

} // namespace
