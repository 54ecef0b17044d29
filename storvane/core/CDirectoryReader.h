// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <sys/stat.h>

// Reads the entry names of one open directory in the order the file system yields them,
// "." and ".." included where the file system lists them. Closed when destroyed. One
// thread uses a reader at a time.
class CDirectoryReader {
public:
    virtual ~CDirectoryReader();
    // false when no entry is left (or on a read error).
    virtual bool next(std::string& name) = 0;

    // The status of this directory's entry `name` (one component, no slash), as lstat gives
    // it, asked relative to the open directory rather than by the whole path: 0, or -1 with
    // errno.
    virtual int lstat(const std::string& name, struct stat& status) = 0;
};
