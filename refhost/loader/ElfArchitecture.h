// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// The architecture an ELF file is built for, read from the first bytes of the file: "i386",
// "amd64", "arm64", "armhf", or "ELF machine N (32-bit)" for another one; empty when the
// bytes are no ELF header. A pure function of the bytes, for any thread.
std::string elfArchitecture(const std::string& header);

// The architecture this program is built for, by the same names.
const char* hostArchitecture();
