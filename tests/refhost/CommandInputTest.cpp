// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CCommandInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines that the input gives for `pieces` arriving one after the other, whole lines
// taken after each piece; the last line (none when empty) after the end.
struct SRead {
    std::vector<std::string> lines;
    std::string sLast;
};

SRead readAll(const std::vector<std::string>& pieces) {
    CCommandInput input;
    SRead read;
    std::string line;
    for (const std::string& piece : pieces) {
        input.add(piece.data(), piece.size());
        while (input.nextLine(line)) {
            read.lines.push_back(line);
        }
    }
    if (input.lastLine(line)) {
        read.sLast = line;
    }
    return read;
}

TEST(CommandInputTest, CutsLinesWhereverThePiecesEnd) {
    const struct {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        const char* szLast;
    } cases[] = {
        {{}, {}, ""},
        {{"drives\n"}, {"drives"}, ""},
        {{"drives"}, {}, "drives"},
        {{"drives\nls /mnt"}, {"drives"}, "ls /mnt"},
        {{"dri", "ves\nls", " /mnt\n", "tray"}, {"drives", "ls /mnt"}, "tray"},
        {{"a\r\n\nb\r", "\n"}, {"a", "", "b"}, ""},
        {{"ls \"C:\\My"}, {}, "ls \"C:\\My"},
        {{"\n", "\n", "x"}, {"", ""}, "x"},
        {{std::string("translate /mnt/x\0/etc\n", 22)}, {std::string("translate /mnt/x\0/etc", 21)}, ""},
    };
    for (const auto& c : cases) {
        const SRead read = readAll(c.pieces);
        EXPECT_EQ(c.lines, read.lines);
        EXPECT_EQ(c.szLast, read.sLast);
    }
}

// A line far longer than any one piece, among short ones, comes whole, byte for byte.
TEST(CommandInputTest, ALongLineInManyPiecesComesWhole) {
    std::string longLine = "translate /";
    for (int i = 0; longLine.size() < 3 * 1024 * 1024; ++i) {
        longLine += static_cast<char>('a' + i % 26);
    }
    const std::string text = "drives\n" + longLine + "\nls /mnt\n" + longLine;
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size(); at += 4096) {
        pieces.push_back(text.substr(at, 4096));
    }
    const SRead read = readAll(pieces);
    EXPECT_EQ((std::vector<std::string>{"drives", longLine, "ls /mnt"}), read.lines);
    EXPECT_EQ(longLine, read.sLast);
}

} // namespace
