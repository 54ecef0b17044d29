// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

// One line of the kernel's mount table.
struct SKernelMount {
    std::string sDevice;
    std::string sPath;
    std::string sFileSystem;
    bool bReadOnly = false;
};

// The mounts that this process sees, in the kernel's order (a later mount on the same path
// covers an earlier one), read from /proc/self/mounts, whose octal escapes (\040 for a
// space) are decoded. Only reads; empty when the table cannot be read.
std::vector<SKernelMount> kernelMounts();
