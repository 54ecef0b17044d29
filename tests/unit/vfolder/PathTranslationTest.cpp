// SPDX-License-Identifier: Apache-2.0
#include "storvane/vfolder/CPathMap.h"
#include "tests/host/FakeXmlAdaptor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Translation = int (CPathMap::*)(const std::string&, std::string&) const;

const Translation kWindowsToLinux = &CPathMap::windowsToLinuxPath;
const Translation kLinuxToWindows = &CPathMap::linuxToWindowsPath;
const Translation kVirtualToReal = &CPathMap::virtualToRealPath;

// Root /mnt. Drive mappings, in this order: /mnt/hda1 to C:, /mnt/hda5 to D:, a relative
// mount path hdx to X:, an empty mount path to Y:, /mnt/hdd/x to Z:. Folder entries, in
// this order: Music shown at the top standing for /mnt/hda5/Media/Music, Rock shown in
// /Music standing for /mnt/hda1/Rock, Top shown in "/" standing for /mnt/hda1/Top.
class PathTranslationFixture {
protected:
    PathTranslationFixture() {
        fakehost::resetXmlFiles();
        fakehost::addFolderSet("/vf.xml", {"Media",
                                           "/mnt",
                                           4,
                                           {{"Music", "", "Music", "/mnt/hda5/Media"},
                                            {"Rock", "/Music", "Rock", "/mnt/hda1"},
                                            {"Top", "/", "Top", "/mnt/hda1"}}});
        m_map.loadVirtualFolders("/vf.xml", "Media");
        m_map.addDriveMappings({"/mnt/hda1", "/mnt/hda5", "hdx", "", "/mnt/hdd/x"},
                               {"C:", "D:", "X:", "Y:", "Z:"});
    }

    CPathMap m_map;
};

struct STRANSLATION_CASE {
    const char* szOperation;
    Translation translate;
    std::string sInput;
    std::string sOutput;
    int nResult;
};

void PrintTo(const STRANSLATION_CASE& c, std::ostream* os) {
    *os << c.szOperation << " \"" << c.sInput << '"';
}

STRANSLATION_CASE toLinux(const std::string& in, const std::string& out, int result) {
    return {"windowsToLinuxPath", kWindowsToLinux, in, out, result};
}
STRANSLATION_CASE toWindows(const std::string& in, const std::string& out, int result) {
    return {"linuxToWindowsPath", kLinuxToWindows, in, out, result};
}
STRANSLATION_CASE toReal(const std::string& in, const std::string& out, int result) {
    return {"virtualToRealPath", kVirtualToReal, in, out, result};
}

class PathTranslationTest : public PathTranslationFixture,
                            public testing::TestWithParam<STRANSLATION_CASE> {};

TEST_P(PathTranslationTest, translatesAsTheMapSays) {
    const STRANSLATION_CASE& c = GetParam();
    std::string out = "left over";
    EXPECT_EQ((m_map.*c.translate)(c.sInput, out), c.nResult);
    EXPECT_EQ(out, c.sOutput);

    std::string inOut = c.sInput;
    EXPECT_EQ((m_map.*c.translate)(inOut, inOut), c.nResult);
    EXPECT_EQ(inOut, c.sOutput);
}

const STRANSLATION_CASE kWindowsToLinuxCases[] = {
    toLinux("", "", 1),
    toLinux("C:\\Music\\a.mp3", "/mnt/hda1/Music/a.mp3", 0),
    toLinux("C:", "/mnt/hda1", 0),
    toLinux("C:Music", "/mnt/hda1Music", 0),
    toLinux("c:\\Music", "/mnt/c:/Music", 1),
    toLinux("E:\\x", "/mnt/E:/x", 1),
    toLinux("_:x", "/mnt/_:x", 1),
    toLinux("1:x", "/1:x", 1),
    toLinux("Music\\x", "/Music/x", 1),
    toLinux("X:\\a", "/mnt/hdx/a", 0), // relative mount path
    toLinux("Y:\\a", "/mnt/a", 0),     // empty mount path
    toLinux("z:", "/mnt/z:", 1),
    toLinux("@:x", "/@:x", 1),
    toLinux("{:x", "/{:x", 1),
    toLinux("\xE4:x", "/\xE4:x", 1),
    toLinux("C", "/C", 1),
    toLinux("\\\\C:\\x", "/C:/x", 1),
};

const STRANSLATION_CASE kLinuxToWindowsCases[] = {
    toWindows("/mnt/hda1/Music/a.mp3", "C:\\Music\\a.mp3", 0),
    toWindows("/mnt/hda1/", "C:", 0),
    toWindows("//mnt/hda5//x/", "D:\\x", 0),
    toWindows("mnt/hda1/x", "C:\\x", 0),
    toWindows("/mnt/hdb1/x", "/mnt/hdb1/x", 1),
    toWindows("/mnt/cdrom/x", "/mnt/cdrom/x", 1),
    toWindows("/mnt/hdd/x/y", "Z:\\y", 0), // a mount directory named only with "/mnthd"
    toWindows("/mnt/hda10/x", "/mnt/hda10/x", 1),
    toWindows("/mnt/hd", "/mnt/hd", 1),
    toWindows("", "/", 1),
    toWindows("/Music/x", "/Music/x", 1), // the empty mount path is no parent
    toWindows("/hdx/a", "/hdx/a", 1),     // nor is the relative one
};

const STRANSLATION_CASE kVirtualToRealCases[] = {
    toReal("/Music/Rock", "/mnt/hda5/Media/Music/Rock", 0), // the first entry wins, not the longest
    toReal("Music/", "/mnt/hda5/Media/Music", 0),
    toReal("/MusicBox/x", "/mnt/hda5/Media/MusicBox/x", 0),
    toReal("/Video/", "/Video", 1),
    toReal("/Musi", "/Musi", 1),
    toReal("/Top/x", "/Top/x", 1), // a location of "/" never matches
};

INSTANTIATE_TEST_SUITE_P(WindowsToLinux, PathTranslationTest, testing::ValuesIn(kWindowsToLinuxCases));
INSTANTIATE_TEST_SUITE_P(LinuxToWindows, PathTranslationTest, testing::ValuesIn(kLinuxToWindowsCases));
INSTANTIATE_TEST_SUITE_P(VirtualToReal, PathTranslationTest, testing::ValuesIn(kVirtualToRealCases));

// Discovery's mappings on a machine whose media disk is vda, in its order: vda1 before the
// Windows partition named by its device, vda2 "C:", vda5 "D:"; then the disc and a USB disk,
// which carry no drive name; an old-style hda1 named by its device.
class TodaysNamesTranslationTest : public testing::TestWithParam<STRANSLATION_CASE> {
protected:
    TodaysNamesTranslationTest() {
        m_map.addDriveMappings({"/mnt/vda1", "/mnt/vda2", "/mnt/vda5", "/mnt/cdrom", "/mnt/usbb", "/mnt/hda1"},
                               {"/dev/vda1", "C:", "D:", "", "", "/dev/hda1"});
    }

    CPathMap m_map;
};

TEST_P(TodaysNamesTranslationTest, lettersEveryFixedMountAndLeavesTheRest) {
    const STRANSLATION_CASE& c = GetParam();
    std::string out;
    EXPECT_EQ((m_map.*c.translate)(c.sInput, out), c.nResult);
    EXPECT_EQ(out, c.sOutput);
}

const STRANSLATION_CASE kTodaysNamesCases[] = {
    toWindows("/mnt/vda2/Documents/readme.txt", "C:\\Documents\\readme.txt", 0),
    toWindows("//mnt/vda5/", "D:", 0),
    toWindows("mnt/vda5/Videos", "D:\\Videos", 0),
    toWindows("/mnt/vda20/x", "/mnt/vda20/x", 1), // a prefix of characters is no parent
    toWindows("/mnt/vda1/Music", "/mnt/vda1/Music", 1), // named by its device, not lettered
    toWindows("/mnt/cdrom/x", "/mnt/cdrom/x", 1),
    toWindows("/mnt/usbb/Notes.txt", "/mnt/usbb/Notes.txt", 1),
    toWindows("/mnt", "/mnt", 1),
    toWindows("/mnt/hda1/x", "\\dev\\hda1\\x", 0), // "/mnt/hd" paths keep their old rule
};

INSTANTIATE_TEST_SUITE_P(LinuxToWindows, TodaysNamesTranslationTest, testing::ValuesIn(kTodaysNamesCases));

class LongPathTranslationTest : public PathTranslationFixture, public testing::Test {
protected:
    static std::string repeated(const std::string& part) {
        std::string text;
        for (int i = 0; i < 100000; ++i) {
            text += part;
        }
        return text;
    }
};

TEST_F(LongPathTranslationTest, translatesAHundredThousandComponents) {
    std::string out;
    EXPECT_EQ(m_map.windowsToLinuxPath("C:" + repeated("\\x"), out), 0);
    EXPECT_EQ(out, "/mnt/hda1" + repeated("/x"));
    EXPECT_EQ(m_map.linuxToWindowsPath("/mnt/hda1" + repeated("/x"), out), 0);
    EXPECT_EQ(out, "C:" + repeated("\\x"));
    EXPECT_EQ(m_map.virtualToRealPath("/Music" + repeated("/x"), out), 0);
    EXPECT_EQ(out, "/mnt/hda5/Media/Music" + repeated("/x"));
}

} // namespace
