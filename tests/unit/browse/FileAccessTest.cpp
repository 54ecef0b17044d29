// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/CRealFilesPlatform.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Checks how the object under test opens, reads and closes files, and how it passes a file type
// filter to the host. The constructor lists one partition and puts files on the fake platform, so
// that a test can name the same song as C:\Music\song.txt or by its path under /mnt/hda1. The
// filter test sets the status a fake host call returns and compares the recorded calls. The last
// test does without the fixture and reads a real file under /tmp, so it resets the fake host
// itself.
class FileAccessTest : public PartitionFixture {
protected:
    FileAccessTest() {
        listPartitions(partition("/dev/hda1", "7"));
        m_platform.addDirectory("/mnt/hda1/WINDOWS");
        m_platform.addFile("/mnt/hda1/Music/song.txt", "la la la");
        m_platform.addFile("/top.txt", "top");
    }

    std::string readAll(FILE* file) {
        // The read asks for one-byte items, so the returned count is also the length in bytes. At
        // most 63 are taken, and at the end of the file the result is an empty string.
        char buffer[64] = {};
        const int count = object().readFile(buffer, 1, sizeof buffer - 1, file);
        return std::string(buffer, static_cast<size_t>(count));
    }
};

TEST_F(FileAccessTest, FilesOpenByDrivePathOrLinuxPath) {
    struct SCase {
        const char* path;
        const char* content;
    };
    // The second path mixes both kinds of slash and holds "//" and "/./", yet reaches the same
    // song as the first. The bare name top.txt is found as /top.txt.
    for (const SCase& c : {SCase{"C:\\Music\\song.txt", "la la la"},
                           SCase{"/mnt//hda1/./Music\\song.txt", "la la la"}, SCase{"top.txt", "top"}}) {
        FILE* file = object().openFile(c.path, "rb");
        ASSERT_NE(nullptr, file) << c.path;
        EXPECT_EQ(c.content, readAll(file)) << c.path;
        EXPECT_EQ(0, readAll(file).size());
        EXPECT_EQ(0, object().closeFile(file));
    }
    EXPECT_EQ(nullptr, object().openFile("C:\\Music\\missing.txt", "r"));
    EXPECT_EQ(nullptr, object().openFile("E:\\Music\\song.txt", "r"));
    EXPECT_EQ(nullptr, object().openFile(nullptr, "r"));
    EXPECT_EQ(nullptr, object().openFile("C:\\Music\\song.txt", nullptr));
}

// A medium's link at the last component of a path that a stream writes leads anywhere its
// maker chose: on the disc and on USB disks it is refused (ELOOP); reads follow it, and so
// do writes on a fixed disk. A file of the medium's own is written as ever.
TEST_F(FileAccessTest, AWriteOnARemovableMediumRefusesALinkAtTheLastComponent) {
    m_platform.addFile("/etc/shadow", "root's");
    m_platform.addFile("/mnt/usbb/own.txt", "stick's");
    for (const char* link : {"/mnt/usbb/notes.txt", "/mnt/usb/notes.txt", "/mnt/cdrom/notes.txt",
                             "/mnt/hda1/notes.txt", "/mnt/sdb1/notes.txt"}) {
        m_platform.addSymlink(link, "/etc/shadow");
    }
    const struct {
        const char* path;
        const char* mode;
        bool opens;
    } cases[] = {
        {"/mnt/usbb/notes.txt", "w", false},    {"/mnt/usbb/notes.txt", "ab", false},
        {"/mnt/usbb/notes.txt", "r+", false},   {"/mnt/usbb/notes.txt", "rb+", false},
        {"/mnt/usb/notes.txt", "w", false},     {"/mnt/cdrom/notes.txt", "w+", false},
        {"/mnt//usbb/./notes.txt", "w", false}, {"/mnt/usbb/notes.txt", "r", true},
        {"/mnt/cdrom/notes.txt", "rb", true},   {"/mnt/usbb/own.txt", "w", true},
        {"/mnt/hda1/notes.txt", "w", true},     {"C:\\notes.txt", "a+", true},
        {"/mnt/sdb1/notes.txt", "w", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.mode);
        // Cleared for each case, since an ELOOP left by the case before would satisfy the check
        // below without a new refusal.
        errno = 0;
        FILE* file = object().openFile(c.path, c.mode);
        if (c.opens) {
            ASSERT_NE(nullptr, file);
            EXPECT_EQ(0, object().closeFile(file));
        } else {
            EXPECT_EQ(nullptr, file);
            EXPECT_EQ(ELOOP, errno);
        }
    }
}

TEST_F(FileAccessTest, NegativeSizesMoveNothing) {
    FILE* file = object().openFile("C:\\Music\\song.txt", "rb");
    ASSERT_NE(nullptr, file);
    char buffer[4];
    EXPECT_EQ(0, object().readFile(buffer, -1, 1, file));
    EXPECT_EQ(0, object().readFile(buffer, 1, -1, file));
    EXPECT_EQ(0, object().writeFile(buffer, -1, 1, file));
    // Two items of two bytes fill the four-byte buffer; the result counts items, so it is 2 and
    // not 4. The stream is still usable after the refused sizes.
    EXPECT_EQ(2, object().readFile(buffer, 2, 2, file));
    object().closeFile(file);
}

TEST_F(FileAccessTest, TheFilterIsClearedThenSet) {
    const std::vector<E_DOCUMENT_ITEM_TYPE> none;
    EXPECT_EQ(0, object().setFileTypes(none));
    fakehost::g_nSetStatus = 4;
    EXPECT_EQ(4, object().setFileTypes({E_DOCUMENT_ITEM_TYPE_AUDIO, E_DOCUMENT_ITEM_TYPE_VIDEO}));
    EXPECT_EQ((std::vector<std::string>{"clearFileExtensionList", "setFileExtensionList 0",
                                        "clearFileExtensionList", "setFileExtensionList 2"}),
              fakehost::g_filterCalls);

    fakehost::g_filterCalls.clear();
    // The set status is still 4 here, so the 3 can only come from the clear; when that fails, the
    // list is not set.
    fakehost::g_nClearStatus = 3;
    EXPECT_EQ(3, object().setFileTypes(none));
    EXPECT_EQ(std::vector<std::string>{"clearFileExtensionList"}, fakehost::g_filterCalls);
}

} // namespace

namespace {

// Large-file support on the 32-bit target: a 5 GiB file opens and reads past 4 GiB.
TEST(LargeFileAccessTest, AFileOfFiveGibibytesReadsPastFourGibibytes) {
    fakehost::reset();
    char directory[] = "/tmp/storvane-large-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(directory));
    const std::string file = std::string(directory) + "/big";
    // The offset is 4294967296 + 12345 = 4294979641, more than 32 bits hold; cut to 32 bits it
    // would be 12345, where the file holds only zeros.
    const off_t marker = static_cast<off_t>((4LL << 30) + 12345);
    {
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(5LL << 30)));
        ASSERT_EQ(4, pwrite(fd, "mark", 4, marker));
        close(fd);
    }
    {
        CFakePlatform fake;
        CRealFilesPlatform platform(fake);
        CPlatformScope scope(platform);
        CStorvane object;
        FILE* stream = object.openFile(file.c_str(), "rb");
        ASSERT_NE(nullptr, stream);
        ASSERT_EQ(0, fseeko(stream, marker, SEEK_SET));
        char buffer[4] = {};
        EXPECT_EQ(4, object.readFile(buffer, 1, 4, stream));
        EXPECT_EQ("mark", std::string(buffer, 4));
        EXPECT_EQ(0, object.closeFile(stream));
    }
    // The file goes first, because rmdir removes only an empty directory.
    unlink(file.c_str());
    rmdir(directory);
}

} // namespace
