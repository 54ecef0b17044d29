// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

// A command line of the library, kept in two forms: its text, exactly as the library
// writes it (for messages and tests), and the argument vector that actually runs.
//
// A command is built from pieces. Fixed pieces are the library's own texts: spaces in
// them separate words, a word ">" sends standard output to the file named by the next
// word, a word "&>" sends both output streams there, and a word with "*" is a file-name
// pattern that the runner expands (kept as it is when nothing matches). Value pieces are
// names from outside (devices, mount points, paths read from tools): a value is never
// split, redirected or expanded; it only joins the word it is written next to. So a
// device name with spaces or a "*" stays one literal argument.
//
// Not thread-safe; build one per call.
class CCommand {
public:
    struct SWord {
        std::string sText;
        bool bFixed; // every character came from a fixed piece
    };

    explicit CCommand(const char* fixedText = "");

    CCommand& add(const char* fixedText);
    CCommand& arg(const std::string& value);

    // Marks a command whose output the library reads: it runs in the C locale, so that
    // its headings and words are the ones the parser knows, whatever language the user
    // chose. Other commands keep the user's locale: what they print is for a person.
    CCommand& inCLocale();
    bool runsInCLocale() const { return m_bCLocale; }

    const std::string& text() const { return m_sText; }

    // The words that run, without the redirections: the tool first.
    std::vector<SWord> arguments() const;
    // The file that receives standard output, or empty.
    std::string outputFile() const;
    // The file that receives standard output and standard error, or empty.
    std::string bothStreamsFile() const;

private:
    std::string redirectTarget(const char* op) const;

    std::string m_sText;
    std::vector<SWord> m_words;
    bool m_bInWord = false;
    bool m_bCLocale = false;
};
