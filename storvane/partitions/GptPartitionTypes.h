// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/partitions/SPARTITION_INFO.h"

// A partition of a GPT disk has no MBR type code in the partitioning tool's listing, only
// the name of its type (the Type column, in the C locale). Discovery treats it as the MBR
// partition that its type corresponds to (the GPT types of FileSystemTable.h):
//
//   GPT type                       MBR type code
//   EFI System                     ef
//   Microsoft basic data           by the file system it holds: NTFS or exFAT 7,
//                                  FAT32 c, FAT12 or FAT16 e
//   Windows recovery environment   27
//   Linux filesystem               83
//   Linux swap                     82
//   Microsoft reserved             none: left out
//
// Gives `partition` (a record with an empty szId and its type's name in szSystem) the code
// of its type. A basic data partition's file system is read from the partition itself
// (CPlatform::probeFileSystem). A basic data partition whose file system cannot be read
// or is none of those, and a type that is not in the table, keep an empty szId, so that
// discovery leaves them out, and get one line on standard output that says why. Runs on
// discovery's thread; may throw std::bad_alloc.
void assignGptTypeCode(SPARTITION_INFO& partition);
