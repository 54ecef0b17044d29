// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CommandLine.h"

bool splitCommandLine(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    // A NUL would cut the word short in every call that takes it as a C string.
    if (line.find('\0') != std::string::npos) {
        error = "a command line may not hold a NUL byte";
        return false;
    }
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = "a quote is not closed";
        return false;
    }
    if (inWord) {
        words.push_back(word);
    }
    return true;
}
