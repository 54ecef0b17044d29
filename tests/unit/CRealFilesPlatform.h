// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"

// Real files and directories (status, listings, streams) under another platform's tools,
// devices and environment: for tests that need what the in-memory tree cannot hold, such
// as files of several gibibytes.
class CRealFilesPlatform : public CPlatformWrapper {
public:
    explicit CRealFilesPlatform(CPlatform& target) : CPlatformWrapper(target) {}

    int lstat(const std::string& path, struct stat& status) override { return m_posix.lstat(path, status); }
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override {
        return m_posix.openDirectory(path);
    }
    FILE* openStream(const std::string& path, const char* mode, EFollowLinks links) override {
        return m_posix.openStream(path, mode, links);
    }

private:
    CPosixPlatform m_posix;
};
