#pragma once

#include "storvane/core/CLineReader.h"
#include "storvane/partitions/SPARTITION_INFO.h"

#include <vector>

// Reading the partitioning tool's listing ("fdisk -l"). Pure text work, no I/O of its own.

// Parses one partition line (Device, Boot, Start, End, Blocks, Id, System, separated by
// runs of spaces; the Boot column is a mark or nothing) into `record`, from its first
// character to the newline or the end of the text. Texts longer than their fields are cut.
void parsePartitionLine(const char* line, SPARTITION_INFO& record);

// The partition records of a whole listing, in order: every line that begins with "/"
// (read in pieces of at most 255 characters), except devices whose name contains "sda".
std::vector<SPARTITION_INFO> parsePartitionDump(CLineReader& reader);
