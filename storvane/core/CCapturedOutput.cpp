// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CCapturedOutput.h"

#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

const char kDirectory[] = "/run";

// Whether `platform` has /run as a directory of root's that no other user may write.
bool hasPrivateRun(CPlatform& platform) {
    struct stat status;
    // `status` is filled only when stat succeeds, so that test must stay first.
    return platform.stat(kDirectory, status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == 0 &&
           (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

// The directory is checked once, here; into() relies on the answer for the object's whole life.
CCapturedOutput::CCapturedOutput(CPlatform& platform, const char* path)
    : m_platform(platform), m_pszPath(path), m_bCapturing(hasPrivateRun(platform)) {}

CCapturedOutput::~CCapturedOutput() {
    if (!m_bFileMade) {
        return;
    }
    // Building the command allocates, and an exception leaving a destructor would end the process.
    try {
        m_platform.runCommand(CCommand("rm -f ").add(m_pszPath));
    } catch (const std::bad_alloc&) {
        // The file stays until the next capture replaces it.
    }
}

CCommand& CCapturedOutput::into(CCommand& command) {
    if (m_bCapturing) {
        // "&>" must stand as a word of its own to redirect, so a space is put before it unless the
        // text already ends in one.
        const bool spaced = !command.text().empty() && command.text().back() == ' ';
        command.add(spaced ? "&> " : " &> ").add(m_pszPath);
        // Set before the command runs, so the file is removed even if the tool fails; rm -f
        // accepts a missing file.
        m_bFileMade = true;
    }
    return command;
}

std::string CCapturedOutput::take() {
    std::string text;
    if (!m_bFileMade) {
        return text;
    }
    const std::unique_ptr<CLineReader> file = m_platform.openTextFile(m_pszPath);
    char piece[256];
    while (file && file->readLine(piece, sizeof piece)) {
        text += piece;
    }
    return text;
}
