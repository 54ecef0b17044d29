// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CCommand.h"
#include "storvane/core/CPlatform.h"

#include <string>

// What a tool prints, kept aside in a file of the library's instead of reaching the host's
// streams, for a command whose failure is expected and only sometimes worth telling (the
// ISO 9660 attempt of a disc mount fails on every UDF disc). The caller reads it back with
// take() and shows it when it matters.
//
// The file is `path`, a fixed path under /run, which belongs to root and which no other user
// may write, so nobody can put a link there for the redirection to follow. Where /run is not
// such a directory (an older system), nothing is captured: commands keep the host's streams,
// as they did before. A file that was made is removed (rm -f) when the object goes.
//
// One object serves the commands of one operation, run one after another on the caller's
// thread; the caller keeps other users of the same path out (the disc mount holds
// m_commandMutex). Everything goes through `platform`, which must outlive the object.
class CCapturedOutput {
public:
    CCapturedOutput(CPlatform& platform, const char* path);
    ~CCapturedOutput();
    CCapturedOutput(const CCapturedOutput&) = delete;
    CCapturedOutput& operator=(const CCapturedOutput&) = delete;

    // `command` with the redirection of both output streams into the file appended, when
    // capturing; `command` as it is otherwise. May throw std::bad_alloc.
    CCommand& into(CCommand& command);

    // What the last command given to into() printed; empty when nothing was captured or the
    // file cannot be read. May throw std::bad_alloc.
    std::string take();

private:
    CPlatform& m_platform;
    const char* m_pszPath;
    bool m_bCapturing;
    bool m_bFileMade = false;
};
