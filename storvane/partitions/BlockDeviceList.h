// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

#include <string>
#include <vector>

// The disks that the kernel lists in /sys/block, as one text: the names sorted, each
// followed by a newline. Two such texts differ exactly when a disk came or went.

// The list of `names`, given in any order.
std::string blockDeviceList(std::vector<std::string> names);

// /sys/block read through `platform` now; empty when the directory cannot be read. Reads
// the directory and nothing else: no status, no link.
std::string readBlockDeviceList(CPlatform& platform);
