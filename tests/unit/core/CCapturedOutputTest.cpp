// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CCapturedOutput.h"
#include "storvane/core/CPlatformWrapper.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The fake with /run of the owner and mode a case gives.
class CRunDirectory : public CPlatformWrapper {
public:
    CRunDirectory(CPlatform& target, mode_t mode, uid_t owner)
        : CPlatformWrapper(target), m_mode(mode), m_owner(owner) {}

    int stat(const std::string& path, struct stat& status) override {
        const int result = CPlatformWrapper::stat(path, status);
        if (result == 0 && path == "/run") {
            status.st_mode = m_mode;
            status.st_uid = m_owner;
        }
        return result;
    }

private:
    mode_t m_mode;
    uid_t m_owner;
};

// Output is kept only in a /run that belongs to root and that no other user may write, so
// that nobody can put a link where the redirection opens its file; elsewhere the command
// keeps the host's streams and nothing is removed.
TEST(CCapturedOutputTest, CapturesOnlyInARunThatOnlyRootMayWrite) {
    const struct {
        const char* what;
        bool exists;
        mode_t mode;
        uid_t owner;
        bool captures;
    } cases[] = {
        {"root's /run", true, S_IFDIR | 0755, 0, true},
        {"no /run", false, 0, 0, false},
        {"a /run that others may write", true, S_IFDIR | 01777, 0, false},
        {"a /run that its group may write", true, S_IFDIR | 0775, 0, false},
        {"another user's /run", true, S_IFDIR | 0755, 1000, false},
        {"a file named /run", true, S_IFREG | 0644, 0, false},
    };
    for (const auto& c : cases) {
        CFakePlatform fake;
        if (c.exists) {
            fake.addDirectory("/run");
        }
        fake.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, "mount: wrong fs type\n"});
        CRunDirectory platform(fake, c.mode, c.owner);
        {
            CCapturedOutput output(platform, "/run/storvane-test.txt");
            CCommand mount("mount /dev/cdrom /mnt/cdrom");
            EXPECT_EQ(32 << 8, platform.runCommand(output.into(mount))) << c.what;
            EXPECT_EQ(c.captures ? "mount: wrong fs type\n" : "", output.take()) << c.what;
        }
        const std::vector<std::string> expected =
            c.captures ? std::vector<std::string>{"mount /dev/cdrom /mnt/cdrom &> /run/storvane-test.txt",
                                                  "rm -f /run/storvane-test.txt"}
                       : std::vector<std::string>{"mount /dev/cdrom /mnt/cdrom"};
        EXPECT_EQ(expected, fake.commandTexts()) << c.what;
    }
}

} // namespace
