// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPosixPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A directory of its own under /tmp, removed with everything in it.
class CScratchDirectory {
public:
    CScratchDirectory() {
        char path[] = "/tmp/storvane-posix-XXXXXX";
        if (mkdtemp(path) != nullptr) {
            m_sPath = path;
        }
    }
    ~CScratchDirectory() {
        if (!m_sPath.empty()) {
            nftw(
                m_sPath.c_str(),
                [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
                FTW_DEPTH | FTW_PHYS);
        }
    }
    CScratchDirectory(const CScratchDirectory&) = delete;
    CScratchDirectory& operator=(const CScratchDirectory&) = delete;

    const std::string& path() const { return m_sPath; }
    void addFile(const std::string& name, long long size) const {
        const int fd = open((m_sPath + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(size)));
        close(fd);
    }

private:
    std::string m_sPath;
};

// Names long enough that the directory takes more than one read of the reader's buffer.
TEST(CPosixPlatformTest, ADirectoryIsReadWholeAcrossBatches) {
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    std::map<std::string, int> expected = {{".", 1}, {"..", 1}};
    for (int i = 0; i < 1000; ++i) {
        const std::string name = std::to_string(i) + std::string(200, 'x');
        scratch.addFile(name, 0);
        expected[name] = 1;
    }

    CPosixPlatform platform;
    const std::unique_ptr<CDirectoryReader> reader = platform.openDirectory(scratch.path());
    ASSERT_NE(nullptr, reader);
    std::map<std::string, int> seen;
    std::string name;
    while (reader->next(name)) {
        ++seen[name];
    }
    EXPECT_EQ(expected, seen);
    EXPECT_FALSE(reader->next(name));

    errno = 0;
    EXPECT_EQ(nullptr, platform.openDirectory(scratch.path() + "/missing"));
    EXPECT_EQ(ENOENT, errno);
    errno = 0;
    EXPECT_EQ(nullptr, platform.openDirectory(scratch.path() + "/0" + std::string(200, 'x')));
    EXPECT_EQ(ENOTDIR, errno);
}

// The status of an entry is read in the directory that is open, even once its path leads
// elsewhere; a link is described, not followed.
TEST(CPosixPlatformTest, AnEntrysStatusIsReadInTheOpenDirectory) {
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string directory = scratch.path() + "/d";
    ASSERT_EQ(0, mkdir(directory.c_str(), 0755));
    ASSERT_EQ(0, mkdir((directory + "/sub").c_str(), 0755));
    scratch.addFile("d/file", 12345);
    ASSERT_EQ(0, symlink("sub", (directory + "/link").c_str()));

    CPosixPlatform platform;
    const std::unique_ptr<CDirectoryReader> reader = platform.openDirectory(directory);
    ASSERT_NE(nullptr, reader);
    ASSERT_EQ(0, rename(directory.c_str(), (scratch.path() + "/moved").c_str()));

    struct stat status;
    ASSERT_EQ(0, reader->lstat("file", status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(12345, status.st_size);
    ASSERT_EQ(0, reader->lstat("sub", status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    ASSERT_EQ(0, reader->lstat("link", status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    errno = 0;
    EXPECT_EQ(-1, reader->lstat("missing", status));
    EXPECT_EQ(ENOENT, errno);
}

// A batch large enough to be shared among threads gives, name for name, what lstat gives:
// sizes, a directory, a link described rather than followed, a missing name failing; the
// names past the count are left alone.
TEST(CPosixPlatformTest, ABatchOfStatusesMatchesTheStatusOfEachName) {
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    const int kFiles = 3000;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("track " + std::to_string(i) + ".mp3");
        scratch.addFile(names.back(), i);
    }
    ASSERT_EQ(0, mkdir((scratch.path() + "/album").c_str(), 0755));
    ASSERT_EQ(0, symlink("album", (scratch.path() + "/link").c_str()));
    names.insert(names.begin() + 1500, {"album", "missing", "link"});
    names.push_back("past the count");

    CPosixPlatform platform;
    const std::unique_ptr<CDirectoryReader> reader = platform.openDirectory(scratch.path());
    ASSERT_NE(nullptr, reader);
    const size_t count = names.size() - 1;
    std::vector<struct stat> statuses(names.size());
    statuses.back().st_size = 77;
    std::vector<int> results;
    reader->lstatEach(names, count, statuses, results);
    ASSERT_EQ(names.size(), statuses.size());
    ASSERT_EQ(count, results.size());
    for (size_t i = 0; i < count; ++i) {
        struct stat expected;
        const int result = reader->lstat(names[i], expected);
        ASSERT_EQ(result, results[i]) << names[i];
        if (result == 0) {
            EXPECT_EQ(expected.st_mode, statuses[i].st_mode) << names[i];
            EXPECT_EQ(expected.st_size, statuses[i].st_size) << names[i];
            EXPECT_EQ(expected.st_ino, statuses[i].st_ino) << names[i];
        }
    }
    EXPECT_EQ(-1, results[1501]);
    EXPECT_TRUE(S_ISDIR(statuses[1500].st_mode));
    EXPECT_TRUE(S_ISLNK(statuses[1502].st_mode));
    EXPECT_EQ(kFiles - 1, statuses[count - 1].st_size);
    EXPECT_EQ(77, statuses.back().st_size);
}

// What a file holds, or "(none)" when it cannot be read.
std::string contentOf(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        return "(none)";
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A stream does what fopen's mode says: reading, creating, truncating, appending, updating
// in place, refusing a file that exists ("x") and a mode that is none.
TEST(CPosixPlatformTest, AStreamOpensAsItsModeSays) {
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    struct SCase {
        const char* mode;
        bool exists;         // the file holds "old" before
        const char* written; // null: the stream is read instead
        const char* after;   // what the file holds afterwards (or what was read)
        int error;           // the open's errno, 0 when it opens
    };
    const SCase cases[] = {
        {"r", true, nullptr, "old", 0},       {"rb", false, nullptr, "(none)", ENOENT},
        {"w", true, "new", "new", 0},         {"wb", false, "new", "new", 0},
        {"a", true, "+new", "old+new", 0},    {"ab", false, "new", "new", 0},
        {"r+", true, "N", "Nld", 0},          {"r+b", false, nullptr, "(none)", ENOENT},
        {"w+", true, "new", "new", 0},        {"a+", true, "!", "old!", 0},
        {"wx", true, nullptr, "old", EEXIST}, {"wbx", false, "new", "new", 0},
        {"q", true, nullptr, "old", EINVAL},
    };
    CPosixPlatform platform;
    int number = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string path = scratch.path() + "/" + std::to_string(number++) + c.mode;
        if (c.exists) {
            std::ofstream(path) << "old";
        }
        errno = 0;
        FILE* stream = platform.openStream(path, c.mode, CPlatform::FOLLOW_LINKS);
        EXPECT_EQ(c.error, stream == nullptr ? errno : 0);
        if (stream == nullptr) {
            EXPECT_EQ(c.after, contentOf(path));
            continue;
        }
        if (c.written != nullptr) {
            EXPECT_GE(std::fputs(c.written, stream), 0);
            EXPECT_EQ(0, std::fclose(stream));
            EXPECT_EQ(c.after, contentOf(path));
        } else {
            char buffer[16] = {};
            EXPECT_EQ(c.after, std::string(buffer, std::fread(buffer, 1, sizeof buffer, stream)));
            EXPECT_EQ(0, std::fclose(stream));
        }
    }
    // The file that "wb" created has the permissions fopen gives: 0666 less the umask.
    const mode_t mask = umask(022);
    umask(mask);
    struct stat status;
    ASSERT_EQ(0, ::stat((scratch.path() + "/3wb").c_str(), &status));
    EXPECT_EQ(0666 & ~mask, status.st_mode & 0777);
}

// Every stream is close-on-exec. Asked to, a stream refuses a symbolic link at the last
// component (ELOOP), leaving the file it leads to as it was, but follows links before it.
TEST(CPosixPlatformTest, StreamsAreCloseOnExecAndRefuseALastLinkWhenAsked) {
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string target = scratch.path() + "/shadow";
    const std::string link = scratch.path() + "/notes.txt";
    std::ofstream(target) << "root's";
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    ASSERT_EQ(0, symlink(scratch.path().c_str(), (scratch.path() + "/here").c_str()));

    CPosixPlatform platform;
    for (const char* mode : {"w", "a", "r+", "w+b", "ab+"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(nullptr, platform.openStream(link, mode, CPlatform::REFUSE_LAST_LINK));
        EXPECT_EQ(ELOOP, errno);
    }
    EXPECT_EQ("root's", contentOf(target));

    const struct {
        std::string path;
        const char* mode;
        CPlatform::EFollowLinks links;
    } opens[] = {
        {link, "r", CPlatform::FOLLOW_LINKS},
        {link, "a", CPlatform::FOLLOW_LINKS},
        {target, "r+", CPlatform::REFUSE_LAST_LINK},
        {scratch.path() + "/here/shadow", "a", CPlatform::REFUSE_LAST_LINK},
    };
    for (const auto& open : opens) {
        SCOPED_TRACE(open.path + " " + open.mode);
        FILE* stream = platform.openStream(open.path, open.mode, open.links);
        ASSERT_NE(nullptr, stream);
        const int flags = fcntl(fileno(stream), F_GETFD);
        EXPECT_NE(0, flags & FD_CLOEXEC) << flags;
        EXPECT_EQ(0, std::fclose(stream));
    }
}

} // namespace

// The file system probe reads what mkfs made, and tells an empty or missing device apart.
TEST(CPosixPlatformTest, TheProbeTellsTheFileSystemOfADevice) {
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    CPosixPlatform platform;
    const std::string fat = scratch.path() + "/fat.img";
    scratch.addFile("fat.img", 16 << 20);
    if (platform.runCommand(CCommand("mkfs.vfat -F 16 ").arg(fat).add(" > /dev/null")) != 0) {
        GTEST_SKIP() << "no mkfs.vfat here (package dosfstools)";
    }
    std::string type = "x";
    std::string version = "x";
    EXPECT_EQ(0, platform.probeFileSystem(fat, type, version));
    EXPECT_EQ("vfat", type);
    EXPECT_EQ("FAT16", version);

    scratch.addFile("zeros.img", 1 << 20);
    EXPECT_EQ(1, platform.probeFileSystem(scratch.path() + "/zeros.img", type, version));
    EXPECT_EQ("", type);
    EXPECT_EQ("", version);

    errno = 0;
    EXPECT_EQ(-1, platform.probeFileSystem(scratch.path() + "/missing", type, version));
    EXPECT_EQ(ENOENT, errno);
}

// The partition table reader lists the partitions of GPT and MBR disks by number, tells a
// disk without a table from one that cannot be read, and sees no table in a file system
// on the whole disk.
TEST(CPosixPlatformTest, ThePartitionTableReaderListsTheNumbersOfADisksPartitions) {
    CScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    CPosixPlatform platform;
    struct SCase {
        const char* szName;
        const char* szLayout; // what sfdisk writes; empty: nothing
        int nResult;
        std::vector<int> vecNumbers;
    };
    const SCase cases[] = {
        {"gpt.img",
         "label: gpt\nsize=1MiB, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE\n"
         "size=2MiB, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n",
         0,
         {1, 2}},
        {"mbr.img", "label: dos\nsize=1MiB, type=7\ntype=5\nsize=1MiB, type=c\n", 0, {1, 2, 5}},
        {"zeros.img", "", 1, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string image = scratch.path() + "/" + c.szName;
        scratch.addFile(c.szName, 8 << 20);
        if (*c.szLayout != '\0') {
            FILE* sfdisk = popen(("sfdisk -q " + image + " > /dev/null 2>&1").c_str(), "w");
            ASSERT_NE(nullptr, sfdisk);
            std::fputs(c.szLayout, sfdisk);
            if (pclose(sfdisk) != 0) {
                GTEST_SKIP() << "no sfdisk here (package fdisk)";
            }
        }
        std::vector<int> numbers{99};
        EXPECT_EQ(c.nResult, platform.readPartitionTable(image, numbers));
        EXPECT_EQ(c.vecNumbers, numbers);
    }

    std::vector<int> numbers{99};
    errno = 0;
    EXPECT_EQ(-1, platform.readPartitionTable(scratch.path() + "/missing", numbers));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(numbers.empty());
}
