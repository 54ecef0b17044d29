// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <vector>

// Reads the entry names of one open directory in the order the file system yields them,
// "." and ".." included where the file system lists them. Closed when destroyed. One
// thread uses a reader at a time (a reader may use threads of its own inside a call, ended
// before the call returns).
class CDirectoryReader {
public:
    virtual ~CDirectoryReader();
    // false when no entry is left (or on a read error).
    virtual bool next(std::string& name) = 0;

    // The status of this directory's entry `name` (one component, no slash), as lstat gives
    // it, asked relative to the open directory rather than by the whole path: 0, or -1 with
    // errno.
    virtual int lstat(const std::string& name, struct stat& status) = 0;

    // The statuses of the entries `names[0]` to `names[count - 1]`, each as lstat gives it:
    // `results[i]` is 0 with `statuses[i]` filled, or -1. Grows either vector to `count`
    // entries when it is shorter (the one thing that can throw: std::bad_alloc). Here lstat
    // is asked for each name in turn; a reader may ask for several at once.
    virtual void lstatEach(const std::vector<std::string>& names, size_t count,
                           std::vector<struct stat>& statuses, std::vector<int>& results);
};
