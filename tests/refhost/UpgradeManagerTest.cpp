// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/CSettingsStore.h"
#include "refhost/components/PatchVersion.h"
#include "storvane/host/CQelUpgradeManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// These tests check how version texts are parsed, how CheckPatchFiles accepts or refuses the patch
// on a partition, and how ReadVersionNumber takes an installed version from a settings file. The
// fixture gives each test a temporary root; partition() lays out a patch below it and check() runs
// the library on the resulting mount point. Numbers and device text travel by reference, so the
// tests can see both the answer and whether a refusal left them untouched. The settings file is
// chosen through an environment variable, which TearDown clears before the root is removed.
TEST(PatchVersionTest, ReadsFourDottedNumbersAndNothingElse) {
    // White space around the version, leading zeros and a part as large as 2147483647 are all
    // accepted.
    const char* const good[] = {"1.0.1.0", "  12.3.45.6789\n", "0.0.0.0\r\n", "007.0.0.1",
                                "2147483647.0.0.0"};
    for (const char* text : good) {
        SPATCH_VERSION version{-1, -1, -1, -1};
        EXPECT_TRUE(parsePatchVersion(text, version)) << text;
    }
    // No accepted text can give -1, because signs are refused, so the values checked below must
    // come from the parse.
    SPATCH_VERSION version{-1, -1, -1, -1};
    ASSERT_TRUE(parsePatchVersion(" 12.3.45.6789\n", version));
    EXPECT_EQ(12, version.nMajor);
    EXPECT_EQ(3, version.nMinor);
    EXPECT_EQ(45, version.nRevision);
    EXPECT_EQ(6789, version.nBuild);

    // The refused texts have too few or too many parts, an empty part, a sign, inner space,
    // another separator, trailing text, letters, or a number too large for 64 bits.
    const char* const bad[] = {
        "",         "\n",        "1.0.1",    "1.0.1.0.0", "1..1.0",
        "1.0.1.",   ".1.0.1",    "-1.0.0.0", "+1.0.0.0",  "1.0.1.0x",
        "1. 0.1.0", "1.0.1.0 2", "1,0,1,0",  "one.0.1.0", "99999999999999999999.0.0.0"};
    for (const char* text : bad) {
        EXPECT_FALSE(parsePatchVersion(text, version)) << text;
        // The version still holds 12.3.45.6789 from the good parse. A parser that stored parts as
        // it went would leave 1 here after "1.0.1".
        EXPECT_EQ(12, version.nMajor) << text;
    }
}

std::string dotted(long major, long minor, long revision, long build) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision) + "." +
           std::to_string(build);
}

class UpgradeManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs a writable buffer,
        // and the string holds the real path only afterwards.
        std::string pattern = (fs::temp_directory_path() / "storvane-patch-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }

    void TearDown() override {
        // The environment belongs to the whole process; left set, the variable would lead later
        // tests to a deleted file.
        unsetenv(CSettingsStore::kPathVariable);
        fs::remove_all(m_root);
    }

    // A partition mounted at <root>/<name>, with a patch of that version when one is given;
    // its mount point as the library passes it, with a trailing "/".
    std::string partition(const std::string& name, const char* version = nullptr) const {
        const fs::path mount = m_root / name;
        fs::create_directories(mount / "storvane-patch");
        if (version != nullptr) {
            // Each temporary stream closes at the end of its statement, so the file is complete
            // before the library reads it.
            std::ofstream(mount / "storvane-patch" / "version") << version;
            std::ofstream(mount / "storvane-patch" / "patch.img") << "image";
        }
        return mount.string() + "/";
    }

    struct SNumbers {
        long major, minor, revision, build;
        std::string text() const { return dotted(major, minor, revision, build); }
    };

    // CheckPatchFiles with the numbers and the device text in `numbers` and `device`.
    static bool check(const std::string& mountPoint, SNumbers& numbers, std::string& device) {
        return CQelUpgradeManager::CheckPatchFiles(mountPoint, device, numbers.major, numbers.minor,
                                                   numbers.revision, numbers.build);
    }

    fs::path m_root;
};

// A patch is accepted only when it is newer, number by number from the left; an accepted
// one raises the numbers to its version, so the next partition must beat it.
TEST_F(UpgradeManagerTest, AcceptsOnlyAPatchNewerThanTheNumbersPassedIn) {
    struct SCase {
        const char* patch;
        SNumbers given;
        bool accepted;
    };
    const SCase cases[] = {
        {"1.0.1.1", {1, 0, 1, 0}, true},  {"2.0.0.0", {1, 9, 9, 9}, true},  {"1.10.0.0", {1, 9, 0, 0}, true},
        {"1.0.1.0", {1, 0, 1, 0}, false}, {"1.0.0.9", {1, 0, 1, 0}, false}, {"1.2.0.0", {1, 10, 0, 0}, false},
        {"0.9.9.9", {1, 0, 0, 0}, false},
    };
    int index = 0;
    for (const SCase& c : cases) {
        // Each case has its own mount point, p0, p1 and so on, so no case sees another's files.
        const std::string mountPoint = partition("p" + std::to_string(index++), c.patch);
        SNumbers numbers = c.given;
        std::string device = "before";
        EXPECT_EQ(c.accepted, check(mountPoint, numbers, device)) << c.patch;
        if (c.accepted) {
            EXPECT_EQ("/dev/loop7", device);
            EXPECT_EQ(c.patch, numbers.text());
        } else {
            // A refusal must leave both the device text and the numbers as they were passed in.
            EXPECT_EQ("before", device) << c.patch;
            EXPECT_EQ(c.given.text(), numbers.text()) << c.patch;
        }
    }

    // Carried on from partition to partition, the numbers keep the newest patch recorded.
    SNumbers carried{1, 0, 1, 0};
    std::string device;
    EXPECT_TRUE(check(partition("c", "3.0.0.0"), carried, device));
    EXPECT_FALSE(check(partition("d", "2.0.0.0"), carried, device));
    EXPECT_FALSE(check(partition("e", "3.0.0.0"), carried, device));
    EXPECT_TRUE(check(partition("f", "3.0.0.1"), carried, device));
}

TEST_F(UpgradeManagerTest, RejectsIncompleteOrMalformedPatchFiles) {
    // Made by hand, because partition() would create the storvane-patch directory as well.
    const std::string noDirectory = (m_root / "empty").string() + "/";
    fs::create_directories(noDirectory);
    const std::string noFiles = partition("no-files");

    const std::string noPayload = partition("no-payload", "2.0.0.0");
    fs::remove(fs::path(noPayload) / "storvane-patch" / "patch.img");
    const std::string emptyPayload = partition("empty-payload", "2.0.0.0");
    std::ofstream(fs::path(emptyPayload) / "storvane-patch" / "patch.img", std::ios::trunc);
    const std::string payloadDirectory = partition("payload-directory", "2.0.0.0");
    fs::remove(fs::path(payloadDirectory) / "storvane-patch" / "patch.img");
    // An entry of the right name is not enough when it is a directory.
    fs::create_directory(fs::path(payloadDirectory) / "storvane-patch" / "patch.img");

    const std::string noVersion = partition("no-version", "2.0.0.0");
    fs::remove(fs::path(noVersion) / "storvane-patch" / "version");
    const std::string badVersion = partition("bad-version", "2.0.0");
    const std::string longVersion = partition("long-version", "2.0.0.0");
    // The version is well formed but followed by 300 spaces, 307 characters in all. It is refused
    // although short trailing white space is accepted.
    std::ofstream(fs::path(longVersion) / "storvane-patch" / "version") << "2.0.0.0" << std::string(300, ' ');

    for (const std::string& mountPoint : {noDirectory, noFiles, noPayload, emptyPayload, payloadDirectory,
                                          noVersion, badVersion, longVersion}) {
        SNumbers numbers{1, 0, 1, 0};
        std::string device = "before";
        EXPECT_FALSE(check(mountPoint, numbers, device)) << mountPoint;
        EXPECT_EQ("before", device);
        EXPECT_EQ("1.0.1.0", numbers.text());
    }
}

// Before any partition is recorded the library passes an empty mount point; it must not
// find a patch in the directory the host happens to run in.
TEST_F(UpgradeManagerTest, AnEmptyMountPointNamesNoPatch) {
    const std::string mountPoint = partition("cwd", "9.0.0.0");
    const fs::path previous = fs::current_path();
    fs::current_path(mountPoint);
    SNumbers numbers{0, 0, 0, 0};
    std::string device;
    EXPECT_FALSE(check("", numbers, device));
    // This relative path leads back to the working directory, and is refused like the empty one.
    EXPECT_FALSE(check("storvane-patch/../", numbers, device));
    // The working directory is shared by the process and must be restored before TearDown deletes
    // it.
    fs::current_path(previous);
    // The same patch is accepted by its absolute path, even without the trailing slash, so the
    // refusals above were due to the path.
    EXPECT_TRUE(check(mountPoint.substr(0, mountPoint.size() - 1), numbers, device));
}

TEST_F(UpgradeManagerTest, ReadsTheInstalledVersionFromTheHostSettings) {
    const fs::path settings = m_root / "host.conf";
    std::ofstream(settings) << "LinZentrova_PATCHVERSION = 1.2.3.4\n"
                               "Short = 1.2.3\n"
                               "Words = one.two.three.four\n";
    setenv(CSettingsStore::kPathVariable, settings.c_str(), 1);

    long major = 0, minor = 0, revision = 0, build = 0;
    EXPECT_TRUE(
        CQelUpgradeManager::ReadVersionNumber("LinZentrova_PATCHVERSION", major, minor, revision, build));
    EXPECT_EQ("1.2.3.4", dotted(major, minor, revision, build));

    for (const char* key : {"Short", "Words", "Missing"}) {
        // Back to zero each time, so that a value written by a failed read would show.
        major = minor = revision = build = 0;
        EXPECT_FALSE(CQelUpgradeManager::ReadVersionNumber(key, major, minor, revision, build)) << key;
        EXPECT_EQ("0.0.0.0", dotted(major, minor, revision, build));
    }

    // A settings file that does not exist gives the same answer as a missing key: false, with the
    // numbers unchanged.
    setenv(CSettingsStore::kPathVariable, (m_root / "missing.conf").c_str(), 1);
    EXPECT_FALSE(
        CQelUpgradeManager::ReadVersionNumber("LinZentrova_PATCHVERSION", major, minor, revision, build));
    EXPECT_EQ("0.0.0.0", dotted(major, minor, revision, build));
}

} // namespace
