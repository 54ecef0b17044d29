// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CLineReader.h"
#include "storvane/partitions/SMOUNT_INFO.h"

#include <vector>

// Reading the system's mount table ("/etc/mtab"). Pure text work, no I/O of its own.

// Parses one line (device, mount point, type, options, dump, pass, separated by runs of
// spaces) into `record`; columns after the sixth are ignored, escapes are kept as they
// stand, texts longer than their fields are cut.
void parseMountTableLine(const char* line, SMOUNT_INFO& record);

// One record per line, whatever it holds, in file order; a line longer than 255
// characters is read in pieces, each giving a record.
std::vector<SMOUNT_INFO> parseMountTable(CLineReader& reader);
