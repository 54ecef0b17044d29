// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CCommand.h"

namespace {

// Builds a command's text and its word list side by side. Both add and arg append to the two
// forms, and m_bInWord tells whether the next piece continues the last word or starts a new one.
// Redirections stay in the list and are sorted out only when it is read.
bool isRedirect(const CCommand::SWord& word) {
    return word.bFixed && (word.sText == ">" || word.sText == "&>");
}

} // namespace

CCommand::CCommand(const char* fixedText) {
    add(fixedText);
}

CCommand& CCommand::add(const char* fixedText) {
    for (const char* p = fixedText; *p != '\0'; ++p) {
        m_sText += *p;
        if (*p == ' ') {
            m_bInWord = false;
        } else if (!m_bInWord) {
            m_words.push_back(SWord{std::string(1, *p), true});
            m_bInWord = true;
        } else {
            m_words.back().sText += *p;
        }
    }
    return *this;
}

CCommand& CCommand::inCLocale() {
    m_bCLocale = true;
    return *this;
}

CCommand& CCommand::arg(const std::string& value) {
    m_sText += value;
    if (value.empty()) {
        return *this;
    }
    if (!m_bInWord) {
        m_words.push_back(SWord{value, false});
        m_bInWord = true;
    } else {
        m_words.back().sText += value;
        // One value piece marks the whole word, and later fixed text does not undo it: "of=" then
        // "a*" gives a literal "of=a*".
        m_words.back().bFixed = false;
    }
    return *this;
}

std::vector<CCommand::SWord> CCommand::arguments() const {
    std::vector<SWord> words;
    for (size_t i = 0; i < m_words.size(); ++i) {
        if (isRedirect(m_words[i])) {
            // Skips the file name too.
            ++i;
            continue;
        }
        words.push_back(m_words[i]);
    }
    return words;
}

std::string CCommand::redirectTarget(const char* op) const {
    std::string target;
    // An operator at the very end names no file; of several, the last one wins.
    for (size_t i = 0; i + 1 < m_words.size(); ++i) {
        if (m_words[i].bFixed && m_words[i].sText == op) {
            target = m_words[i + 1].sText;
        }
    }
    return target;
}

std::string CCommand::outputFile() const {
    return redirectTarget(">");
}

std::string CCommand::bothStreamsFile() const {
    return redirectTarget("&>");
}
