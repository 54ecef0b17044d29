// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CommandLine.h"

#include <gtest/gtest.h>

// Runs splitCommandLine over tables of input lines and compares the words it gives, then the two
// inputs it refuses: an unclosed quote and a NUL byte. A refusal is a false return with its text
// in the error argument.
TEST(CommandLineTest, SplitsLikeTheCommandLine) {
    // A backslash is an ordinary character, even before a quote, so C:\"My Music"\a stays one
    // word, C:\My Music\a. Quotes may open or close mid-word, and "" still gives an empty word.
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

TEST(CommandLineTest, ALineWithANulByteIsAnError) {
    // The explicit lengths matter: built from the literal alone, a string would end at its first
    // NUL. With 7, "drives\0" keeps its final NUL.
    const std::string lines[] = {
        std::string("translate /mnt/x\0/etc", 21),
        std::string("ls \"C:\\a\0b\"", 12),
        std::string("drives\0", 7),
    };
    for (const std::string& line : lines) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(splitCommandLine(line, words, error)) << line.size();
        EXPECT_EQ(error, "a command line may not hold a NUL byte");
    }
}
