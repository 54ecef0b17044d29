#pragma once

#include <string>

// Reads the entry names of one open directory in the order the file system yields them,
// "." and ".." included where the file system lists them. Closed when destroyed.
class CDirectoryReader {
public:
    virtual ~CDirectoryReader();
    // false when no entry is left (or on a read error).
    virtual bool next(std::string& name) = 0;
};
