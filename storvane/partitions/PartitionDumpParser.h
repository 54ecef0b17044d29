// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CLineReader.h"
#include "storvane/partitions/SPARTITION_INFO.h"

#include <vector>

// Reading the partitioning tool's listing ("fdisk -l"). Pure text work, no I/O of its own.

// Parses one partition line of the older layout (Device, Boot, Start, End, Blocks, Id,
// System, separated by runs of spaces; the Boot column is a mark or nothing) into
// `record`, from its first character to the newline or the end of the text. Texts longer
// than their fields are cut. Start and End take every character of their column as the
// next digit, its code minus the code of "0", whether it is a digit or not; a byte of 128
// or more counts with its signed value (char is signed on the target), so "\xff" adds
// -49. Blocks takes only the decimal digits. The numbers wrap at 32 bits instead of
// overflowing.
void parsePartitionLine(const char* line, SPARTITION_INFO& record);

// Whether a listing's devices whose name contains "sda" are left out.
enum ESdaDisks { SDA_LEFT_OUT, SDA_KEPT };

// The partition records of a whole listing, in order: every line that begins with "/"
// (read in pieces of at most 255 characters), except, with SDA_LEFT_OUT, devices whose
// name contains "sda".
//
// The tool prints a heading line above each disk's table, and the heading tells the
// layout of the lines below it, up to the next heading:
// - the older heading ("Device Boot Start End Blocks Id System"), and lines before any
//   heading: the column rules of parsePartitionLine;
// - any other heading that begins with "Device" and names a "Start" column, such as
//   today's "Device Boot Start End Sectors Size Id Type": each line is read word by word
//   in the order of the headings. Device gives szDevice; Boot is the mark "*" or nothing
//   (a word other than "*" belongs to the next column); Start and End give nStart and
//   nEnd (sectors); Sectors gives nBlocks in 1024-byte blocks, through the logical
//   sector size of the listing's last "Sector size" line (512 bytes when there is none);
//   Id gives szId; Type, the last column, takes the rest of the line, trailing blanks
//   dropped, and is stored in szSystem behind one space, as the older layout stores its
//   System column. Only the decimal digits of a number count, and a value past the range
//   of int is stored as INT_MAX. Size and unknown headings are skipped.
//   A GPT disk's heading ("Device Start End Sectors Size Type") has no Id column, so its
//   records have an empty szId; discovery gives them the code of their type's name
//   (GptPartitionTypes.h).
std::vector<SPARTITION_INFO> parsePartitionDump(CLineReader& reader, ESdaDisks sdaDisks);
