// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// The directory into which the library has the partitioning tool write its partition
// listing while discovery runs. The library expects it to exist and never creates it:
// without it no partition is found. Providing it is the host's part; the reference host
// does so before it makes an object (its package ships the directory as well).
extern const char* const kDumpDirectory;

// Makes the directory `path` and its missing parents, mode 0755 (as "mkdir -p"). true
// when `path` is a directory afterwards; false, with errno set, otherwise (a component
// is a file, no permission). `path` must be absolute.
bool provideDirectory(const std::string& path);
