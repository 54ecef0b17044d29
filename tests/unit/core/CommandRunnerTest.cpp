// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CommandRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A scratch directory for one test, removed with everything in it afterwards.
class CommandRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/storvane-runner-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_sDir = pattern;
    }
    // The cleanup goes through the runner under test; arg keeps the path one literal word.
    void TearDown() override { runCommandLine(CCommand("rm -rf ").arg(m_sDir)); }

    // Returns the whole file as text; a file that cannot be opened reads as an empty string.
    std::string read(const std::string& path) const {
        std::ifstream in(path);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    void touch(const std::string& name) const { std::ofstream(m_sDir + "/" + name) << ""; }

    std::string m_sDir;
};

TEST_F(CommandRunnerTest, StatusesAreThoseOfTheCommandInterpreter) {
    EXPECT_EQ(0, runCommandLine(CCommand("true")));
    // Results have the form of a wait status, the exit code times 256: "exit 3" gives 768, and a
    // tool that is not found gives 127 * 256 = 32512.
    EXPECT_EQ(1 * 256, runCommandLine(CCommand("false")));
    EXPECT_EQ(3 * 256, runCommandLine(CCommand("sh -c ").arg("exit 3")));
    EXPECT_EQ(127 * 256, runCommandLine(CCommand("storvane-no-such-tool --help")));
}

TEST_F(CommandRunnerTest, PassesEachWordAsItIsAndRedirectsOutput) {
    const std::string out = m_sDir + "/out.txt";
    // printf repeats its format for each argument, so the brackets show where each word begins and
    // ends. The spaces, ";", "$(id)", backquotes and ">" given to arg must arrive as one unchanged
    // word.
    const int status =
        runCommandLine(CCommand("printf [%s]\\n a ").arg("b c;$(id) `x` > y").add(" d > ").arg(out));
    EXPECT_EQ(0, status);
    EXPECT_EQ("[a]\n[b c;$(id) `x` > y]\n[d]\n", read(out));
}

TEST_F(CommandRunnerTest, BothStreamsGoToTheFileWithAmpersandRedirect) {
    const std::string out = m_sDir + "/both.txt";
    EXPECT_EQ(0, runCommandLine(CCommand("sh -c ").arg("echo out; echo err >&2").add(" &> ").arg(out)));
    // Both lines survive in the order written, so neither stream overwrites the other in the
    // shared file.
    EXPECT_EQ("out\nerr\n", read(out));
    // A failing command keeps its status: the redirect does not turn it into success.
    EXPECT_EQ(1 * 256, runCommandLine(CCommand("cat ").arg(m_sDir + "/missing").add(" &> /dev/null")));
}

TEST_F(CommandRunnerTest, ARedirectThatCannotBeCreatedFailsLikeTheShell) {
    // "true" alone would give 0; the status 2 comes from the output file, whose directory does not
    // exist.
    EXPECT_EQ(2 * 256, runCommandLine(CCommand("true > ").arg(m_sDir + "/no/such/dir/out")));
}

TEST_F(CommandRunnerTest, ExpandsFixedPatternsOnly) {
    mkdir((m_sDir + "/sda").c_str(), 0755);
    mkdir((m_sDir + "/sdb1").c_str(), 0755);
    // This file is really named "sd*", so the pattern matches it as well as the two directories.
    // It comes first in the expected output, ahead of sda and sdb1.
    touch("sd*");
    const std::string out = m_sDir + "/out.txt";

    // A fixed pattern expands to its matches, in order.
    EXPECT_EQ(0, runCommandLine(CCommand("printf [%s] ").add((m_sDir + "/sd* > ").c_str()).arg(out)));
    EXPECT_EQ("[" + m_sDir + "/sd*][" + m_sDir + "/sda][" + m_sDir + "/sdb1]", read(out));

    // A pattern that matches nothing stays as written.
    EXPECT_EQ(0, runCommandLine(CCommand("printf [%s] ").add((m_sDir + "/zz* > ").c_str()).arg(out)));
    EXPECT_EQ("[" + m_sDir + "/zz*]", read(out));

    // A "*" that comes from outside is a literal character.
    EXPECT_EQ(0, runCommandLine(CCommand("printf [%s] ").arg(m_sDir + "/sd*").add(" > ").arg(out)));
    // sda and sdb1 exist and would be printed too if the word were expanded.
    EXPECT_EQ("[" + m_sDir + "/sd*]", read(out));
}

// Descriptors that the process holds without close-on-exec, at a low number and at a high
// one, do not reach the tool: it lists its standard streams, the redirection on them, and the
// directory it reads (3, the lowest free number).
TEST_F(CommandRunnerTest, TheToolGetsNoDescriptorButItsStandardStreams) {
    const int low = open("/dev/null", O_RDONLY);
    ASSERT_GE(low, 0);
    const int high = fcntl(low, F_DUPFD, 200);
    ASSERT_GE(high, 200);
    const std::string out = m_sDir + "/fds.txt";
    for (const char* redirect : {" > ", " &> "}) {
        EXPECT_EQ(0, runCommandLine(CCommand("ls /proc/self/fd").add(redirect).arg(out))) << redirect;
        EXPECT_EQ("0\n1\n2\n3\n", read(out)) << redirect;
    }
    close(high);
    close(low);
}

TEST_F(CommandRunnerTest, OnlyACommandMarkedForTheCLocaleRunsInIt) {
    // A user who chose German, for both the locale and the message catalogues.
    const std::vector<std::pair<const char*, const char*>> german = {{"LANG", "de_DE.UTF-8"},
                                                                     {"LC_ALL", "de_DE.UTF-8"},
                                                                     {"LC_MESSAGES", "de_DE.UTF-8"},
                                                                     {"LANGUAGE", "de"}};
    for (const auto& variable : german) {
        setenv(variable.first, variable.second, 1);
    }
    const std::string out = m_sDir + "/locale.txt";
    const char* script = "echo \"$LC_ALL|$LANGUAGE|$LANG|$LC_MESSAGES\"";

    EXPECT_EQ(0, runCommandLine(CCommand("sh -c ").arg(script).add(" > ").arg(out).inCLocale()));
    EXPECT_EQ("C||de_DE.UTF-8|de_DE.UTF-8\n", read(out));

    EXPECT_EQ(0, runCommandLine(CCommand("sh -c ").arg(script).add(" > ").arg(out)));
    EXPECT_EQ("de_DE.UTF-8|de|de_DE.UTF-8|de_DE.UTF-8\n", read(out));

    for (const auto& variable : german) {
        unsetenv(variable.first);
    }
}

} // namespace
