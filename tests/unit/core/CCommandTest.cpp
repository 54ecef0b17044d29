// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CCommand.h"

#include <gtest/gtest.h>

namespace {

// Checks how CCommand joins the pieces given to its constructor, add and arg into one text, a list
// of words and the redirect targets. Fixed pieces are split at spaces and may hold a redirect,
// while text given to arg stays whole, even with a space or ">" in it. The helper here drops the
// bFixed mark so that word lists compare as plain strings; the second test reads that mark itself.
std::vector<std::string> words(const CCommand& command) {
    std::vector<std::string> texts;
    for (const CCommand::SWord& word : command.arguments()) {
        texts.push_back(word.sText);
    }
    return texts;
}

TEST(CCommandTest, KeepsTheTextAsWrittenAndSplitsOnlyFixedPieces) {
    struct SCase {
        CCommand command;
        std::string text;
        std::vector<std::string> words;
        std::string output;
        std::string both;
    };
    const SCase cases[] = {
        {CCommand("mount -t iso9660 ").add("-o utf8 ").add("/dev/cdrom /mnt/cdrom "),
         "mount -t iso9660 -o utf8 /dev/cdrom /mnt/cdrom ",
         {"mount", "-t", "iso9660", "-o", "utf8", "/dev/cdrom", "/mnt/cdrom"},
         "",
         ""},
        {CCommand("fdisk -l > ").arg("/root/dump.txt"),
         "fdisk -l > /root/dump.txt",
         {"fdisk", "-l"},
         "/root/dump.txt",
         ""},
        {CCommand("mkdir /mnt/usb").arg("b").add(" &> /dev/null"),
         "mkdir /mnt/usbb &> /dev/null",
         {"mkdir", "/mnt/usbb"},
         "",
         "/dev/null"},
        {CCommand("mount ").arg("/dev/x y").add(" ").arg("/mnt/x y"),
         "mount /dev/x y /mnt/x y",
         {"mount", "/dev/x y", "/mnt/x y"},
         "",
         ""},
        {CCommand("umount ").arg("> /etc/passwd"),
         "umount > /etc/passwd",
         {"umount", "> /etc/passwd"},
         "",
         ""},
        {CCommand("rmdir ").arg(""), "rmdir ", {"rmdir"}, "", ""},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.text, c.command.text());
        // Pieces join without a separator: "mkdir /mnt/usb" followed by arg "b" gives the single
        // word /mnt/usbb. An empty arg after "rmdir " adds no word.
        EXPECT_EQ(c.words, words(c.command)) << c.text;
        // The target of a fixed ">" is reported here and that of "&>" below; neither the operator
        // nor the target appears among the words.
        EXPECT_EQ(c.output, c.command.outputFile()) << c.text;
        EXPECT_EQ(c.both, c.command.bothStreamsFile()) << c.text;
    }
}

TEST(CCommandTest, MarksWordsThatHoldOutsideText) {
    const std::vector<CCommand::SWord> all = CCommand("rmdir /mnt/sd* /mnt/").arg("sd*").arguments();
    ASSERT_EQ(3u, all.size());
    EXPECT_TRUE(all[0].bFixed);
    EXPECT_TRUE(all[1].bFixed);
    // One outside piece marks the whole joined word: "/mnt/" is fixed, but "sd*" came through arg.
    EXPECT_FALSE(all[2].bFixed);
    EXPECT_EQ("/mnt/sd*", all[2].sText);
}

} // namespace
