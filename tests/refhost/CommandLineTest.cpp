// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLineTest, SplitsLikeTheCommandLine) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"drives", {"drives"}},
        {"  ls   -r\t/mnt/cdrom  ", {"ls", "-r", "/mnt/cdrom"}},
        {"ls C:\\Music\\", {"ls", "C:\\Music\\"}},
        {"ls \"C:\\My Music\"", {"ls", "C:\\My Music"}},
        {"cat C:\\\"My Music\"\\a b.txt", {"cat", "C:\\My Music\\a", "b.txt"}},
        {"ls \"\"", {"ls", ""}},
        {"tray \"lock\"x", {"tray", "lockx"}},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(splitCommandLine(testCase.line, words, error)) << testCase.line;
        EXPECT_EQ(words, testCase.words) << testCase.line;
    }
}

TEST(CommandLineTest, AnOpenQuoteIsAnError) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(splitCommandLine("ls \"C:\\My Music", words, error));
    EXPECT_EQ(error, "a quote is not closed");
}
