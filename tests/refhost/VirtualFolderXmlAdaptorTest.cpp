// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/E_VIRTUAL_FOLDER_XML_RESULT.h"
#include "storvane/host/CVIRTUALFOLDER_XML_ADAPTOR.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// These tests write small XML files, have CVIRTUALFOLDER_XML_ADAPTOR look up one folder set by
// name, and check the result code and the record it fills. The fixture owns a temporary directory;
// write() puts the text there and read() makes a new reader for each lookup. Successful reads are
// checked field by field, while two parameter tables cover broken files and the accepted forms of
// the mode attribute. The sample below names "Media" twice, so that the tests can tell which set
// wins.
const char* const kTwoSets = R"(<?xml version="1.0" encoding="UTF-8"?>
<virtualFolders>
  <!-- a comment -->
  <folderSet name="Media" rootPath="mnt//media/" mode="4">
    <folder name="Music" location="" realName="Music" realLocation="D:\Media"/>
    <folder name="M&#xFC;sik &amp; Co" location="C:\Users\Public" realName="Mu" realLocation="/mnt/usbb"/>
  </folderSet>
  <folderSet name="Kiosk" rootPath="/mnt" mode="-3">
  </folderSet>
  <folderSet name="Media" rootPath="/second" mode="1"/>
</virtualFolders>
)";

class VirtualFolderXmlAdaptorTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "storvane-vfxml-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_directory = pattern;
    }

    void TearDown() override { fs::remove_all(m_directory); }

    // Every call writes the same file name, so a second write in one test replaces the first.
    // Binary mode keeps the bytes exactly as given.
    std::string write(const std::string& content) const {
        const fs::path path = m_directory / "virtual-folders.xml";
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // The reader is new for each call, so nothing can carry over from an earlier lookup except
    // what the caller's record already holds.
    static int read(const std::string& xmlPath, const std::string& name, SVIRTUAL_FOLDER_INFO& info) {
        CVIRTUALFOLDER_XML_ADAPTOR reader(xmlPath.c_str());
        return reader.getFolderInfo(name, info);
    }

    fs::path m_directory;
};

TEST_F(VirtualFolderXmlAdaptorTest, readsTheFirstSetOfTheName) {
    const std::string xmlPath = write(kTwoSets);
    SVIRTUAL_FOLDER_INFO info;

    ASSERT_EQ(read(xmlPath, "Media", info), E_VIRTUAL_FOLDER_XML_RESULT_OK);

    EXPECT_EQ(info.sName, "Media");
    // The root path comes back as written: the doubled slash stays and no leading slash is added.
    EXPECT_EQ(info.sRootPath, "mnt//media/");
    EXPECT_EQ(info.nMode, 4);
    // The second "Media" has no folders and the root "/second", so two items here mean that the
    // first set was taken.
    ASSERT_EQ(info.vItems.size(), 2u);
    EXPECT_EQ(info.vItems[0]->sName, "Music");
    // An attribute that is present but empty is valid; leaving one out is an error, as the failure
    // table shows.
    EXPECT_EQ(info.vItems[0]->sLocation, "");
    EXPECT_EQ(info.vItems[0]->sRealName, "Music");
    EXPECT_EQ(info.vItems[0]->sRealLocation, "D:\\Media");
    // The reference &#xFC; stands for U+00FC, which is the two bytes C3 BC in UTF-8, and &amp;
    // becomes a plain ampersand.
    EXPECT_EQ(info.vItems[1]->sName, "M\xC3\xBCsik & Co");
    EXPECT_EQ(info.vItems[1]->sLocation, "C:\\Users\\Public");
    EXPECT_EQ(info.vItems[1]->sRealName, "Mu");
    EXPECT_EQ(info.vItems[1]->sRealLocation, "/mnt/usbb");
}

// A record that already held a set is given the new one in its place.
TEST_F(VirtualFolderXmlAdaptorTest, readsAnotherSetOfTheSameFileOverTheLast) {
    const std::string xmlPath = write(kTwoSets);
    SVIRTUAL_FOLDER_INFO info;
    ASSERT_EQ(read(xmlPath, "Media", info), E_VIRTUAL_FOLDER_XML_RESULT_OK);

    ASSERT_EQ(read(xmlPath, "Kiosk", info), E_VIRTUAL_FOLDER_XML_RESULT_OK);

    EXPECT_EQ(info.sName, "Kiosk");
    EXPECT_EQ(info.sRootPath, "/mnt");
    EXPECT_EQ(info.nMode, -3);
    // "Media" left two items in the record, so this fails if a read adds to the list instead of
    // replacing it.
    EXPECT_TRUE(info.vItems.empty());
}

// The documented example stays readable.
TEST_F(VirtualFolderXmlAdaptorTest, readsTheExampleOfTheDocumentation) {
    // The path is built from the location of this source file at compile time, so the test needs
    // the source tree to be there when it runs.
    const fs::path example = fs::path(__FILE__).parent_path() / "../../docs/examples/virtual-folders.xml";
    SVIRTUAL_FOLDER_INFO livingRoom;
    SVIRTUAL_FOLDER_INFO plain;
    SVIRTUAL_FOLDER_INFO kiosk;

    ASSERT_EQ(read(example.string(), "Living room", livingRoom), E_VIRTUAL_FOLDER_XML_RESULT_OK);
    ASSERT_EQ(read(example.string(), "Plain", plain), E_VIRTUAL_FOLDER_XML_RESULT_OK);
    ASSERT_EQ(read(example.string(), "Kiosk", kiosk), E_VIRTUAL_FOLDER_XML_RESULT_OK);
    // The names and values checked here are tied to the example, so a change to that document may
    // need one here too.
    EXPECT_EQ(livingRoom.vItems.size(), 3u);
    EXPECT_EQ(plain.nMode, 1);
    EXPECT_EQ(kiosk.sRootPath, "/media");
}

// One broken or unmatched input: the whole file text, the set asked for and the expected result.
// szWhat only labels the case in test output.
struct SFAILURE_CASE {
    const char* szWhat;
    std::string sContent;
    std::string sName;
    E_VIRTUAL_FOLDER_XML_RESULT eResult;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const SFAILURE_CASE& c, std::ostream* os) {
    *os << c.szWhat;
}

class VirtualFolderXmlFailureTest : public VirtualFolderXmlAdaptorTest,
                                    public testing::WithParamInterface<SFAILURE_CASE> {};

// The attributes are inserted unchecked, so a case can leave one out: passing only mode="4" gives
// a set without rootPath.
std::string oneSet(const std::string& setAttributes, const std::string& body) {
    return "<virtualFolders><folderSet name=\"Media\" " + setAttributes + ">" + body +
           "</folderSet></virtualFolders>";
}

// These attributes are complete, so a case that uses them can fail only because of the body.
const std::string kSetAttributes = "rootPath=\"/mnt\" mode=\"4\"";

TEST_P(VirtualFolderXmlFailureTest, describesNoSet) {
    const SFAILURE_CASE& c = GetParam();
    SVIRTUAL_FOLDER_INFO info;
    // Only the result code is checked; what the record holds after a failure is not tested.
    EXPECT_EQ(read(write(c.sContent), c.sName, info), c.eResult);
}

// A readable file without the name gives NO_SUCH_SET; bad XML or another root element gives
// UNREADABLE; a set that is found but incomplete gives BAD_SET. One faulty folder spoils the whole
// set, even after a good one. Names are case-sensitive, so "media" finds nothing and <Folder/> is
// a stray element.
INSTANTIATE_TEST_SUITE_P(
    Table, VirtualFolderXmlFailureTest,
    testing::Values(SFAILURE_CASE{"unknown set", kTwoSets, "Photos", E_VIRTUAL_FOLDER_XML_RESULT_NO_SUCH_SET},
                    SFAILURE_CASE{"set names are case-sensitive", kTwoSets, "media",
                                  E_VIRTUAL_FOLDER_XML_RESULT_NO_SUCH_SET},
                    SFAILURE_CASE{"malformed XML", "<virtualFolders><folderSet name=\"Media\">", "Media",
                                  E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE},
                    SFAILURE_CASE{"empty file", "", "Media", E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE},
                    SFAILURE_CASE{"other root element", "<folders/>", "Media",
                                  E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE},
                    SFAILURE_CASE{"folder lacks realLocation",
                                  oneSet(kSetAttributes, "<folder name=\"a\" location=\"\" realName=\"a\"/>"),
                                  "Media", E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET},
                    SFAILURE_CASE{"second folder lacks name",
                                  oneSet(kSetAttributes,
                                         "<folder name=\"a\" location=\"\" realName=\"a\" realLocation=\"\"/>"
                                         "<folder location=\"\" realName=\"a\" realLocation=\"\"/>"),
                                  "Media", E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET},
                    SFAILURE_CASE{"set lacks rootPath", oneSet("mode=\"4\"", ""), "Media",
                                  E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET},
                    SFAILURE_CASE{"set lacks mode", oneSet("rootPath=\"/mnt\"", ""), "Media",
                                  E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET},
                    SFAILURE_CASE{"stray element in set", oneSet(kSetAttributes, "<Folder/>"), "Media",
                                  E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET}));

// nMode is compared only when bValid is true; the refused texts carry 0 as a filler.
struct SMODE_CASE {
    std::string sText;
    bool bValid;
    int nMode;
};

void PrintTo(const SMODE_CASE& c, std::ostream* os) {
    *os << "mode=\"" << c.sText << '"';
}

class VirtualFolderXmlModeTest : public VirtualFolderXmlAdaptorTest,
                                 public testing::WithParamInterface<SMODE_CASE> {};

TEST_P(VirtualFolderXmlModeTest, takesOnlyADecimalInteger) {
    const SMODE_CASE& c = GetParam();
    SVIRTUAL_FOLDER_INFO info;
    // The text goes into the attribute unescaped, so a table entry must not contain a double
    // quote, an ampersand or "<".
    const int result = read(write(oneSet("rootPath=\"/mnt\" mode=\"" + c.sText + "\"", "")), "Media", info);
    if (c.bValid) {
        // A failed read ends the test here, so the mode is not compared with a value that was
        // never read.
        ASSERT_EQ(result, E_VIRTUAL_FOLDER_XML_RESULT_OK);
        EXPECT_EQ(info.nMode, c.nMode);
    } else {
        EXPECT_EQ(result, E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET);
    }
}

// The range is that of a 32-bit int: 2147483647 passes and 2147483648 fails. The minimum is
// written as a subtraction because 2147483648 does not fit an int before the minus applies. A
// leading plus is accepted, but leading space, trailing text and hexadecimal are not.
INSTANTIATE_TEST_SUITE_P(Table, VirtualFolderXmlModeTest,
                         testing::Values(SMODE_CASE{"1", true, 1}, SMODE_CASE{"+7", true, 7},
                                         SMODE_CASE{"-2147483648", true, -2147483647 - 1},
                                         SMODE_CASE{"2147483647", true, 2147483647},
                                         SMODE_CASE{"2147483648", false, 0}, SMODE_CASE{"four", false, 0},
                                         SMODE_CASE{"4x", false, 0}, SMODE_CASE{" 4", false, 0},
                                         SMODE_CASE{"", false, 0}, SMODE_CASE{"-", false, 0},
                                         SMODE_CASE{"0x4", false, 0}));

TEST_F(VirtualFolderXmlAdaptorTest, cannotReadAMissingFileOrADirectory) {
    SVIRTUAL_FOLDER_INFO info;
    EXPECT_EQ(read((m_directory / "missing.xml").string(), "Media", info),
              E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE);
    // Linux lets a directory be opened for reading and fails only at the read, so a successful
    // open does not prove the file readable.
    EXPECT_EQ(read(m_directory.string(), "Media", info), E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE);
    // Built directly, since read() takes a std::string, which cannot carry a null pointer. The
    // constructor must accept null, and the lookup then reports the failure.
    CVIRTUALFOLDER_XML_ADAPTOR withoutPath(nullptr);
    EXPECT_EQ(withoutPath.getFolderInfo("Media", info), E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE);
}

} // namespace
