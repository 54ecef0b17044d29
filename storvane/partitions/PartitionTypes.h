// SPDX-License-Identifier: Apache-2.0
#pragma once

// The partition type codes of the listing's Id column that discovery acts on, compared
// over the length of each code: "83" Linux; "7" and "17" NTFS (plain and hidden); "6",
// "b", "c", "e", "16", "1c", "1e" FAT. Because the one-character codes compare only the
// first character, every code that begins with 6, 7, b, c or e counts as well.

bool isLinuxType(const char* typeId);
bool isNtfsType(const char* typeId);
bool isFatOrNtfsType(const char* typeId);
