// SPDX-License-Identifier: Apache-2.0
#include "refhost/loader/ElfArchitecture.h"

namespace {

// e_ident: the magic, the class (1: 32-bit, 2: 64-bit), the byte order (1: little endian);
// e_machine: two bytes at offset 18, in the file's byte order.
const size_t kClassOffset = 4;
const size_t kDataOffset = 5;
const size_t kMachineOffset = 18;

} // namespace

std::string elfArchitecture(const std::string& header) {
    if (header.size() < kMachineOffset + 2 || header.compare(0, 4, "\177ELF") != 0) {
        return "";
    }
    const int bits = header[kClassOffset] == 2 ? 64 : 32;
    const unsigned char low = static_cast<unsigned char>(header[kMachineOffset]);
    const unsigned char high = static_cast<unsigned char>(header[kMachineOffset + 1]);
    const unsigned machine = header[kDataOffset] == 2 ? (low << 8) | high : (high << 8) | low;
    if (machine == 3 && bits == 32) {
        return "i386";
    }
    if (machine == 62 && bits == 64) {
        return "amd64";
    }
    if (machine == 183 && bits == 64) {
        return "arm64";
    }
    if (machine == 40 && bits == 32) {
        return "armhf";
    }
    return "ELF machine " + std::to_string(machine) + " (" + std::to_string(bits) + "-bit)";
}

const char* hostArchitecture() {
#if defined(__i386__)
    return "i386";
#elif defined(__x86_64__)
    return "amd64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__arm__)
    return "armhf";
#else
    return "an unknown architecture";
#endif
}
