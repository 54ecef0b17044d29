// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/FileSystemTable.h"

#include <cstring>

namespace {

// The FUSE drivers name files in UTF-8 and accept the library's own character-set option;
// the kernel's drivers take the character set by name. FAT mounts on fixed disks give no
// type, as the appliance's always have: mount finds it.
const char kCharset[] = "-o utf8 ";
const char kKernelCharset[] = "-o iocharset=utf8 ";
const char kRootOwned[] = "-o uid=0,gid=0,umask=022 ";

constexpr SFileSystemDriver::EKind UFSD = SFileSystemDriver::UFSD;
constexpr SFileSystemDriver::EKind KERNEL = SFileSystemDriver::KERNEL;
constexpr SFileSystemDriver::EKind FUSE = SFileSystemDriver::FUSE;

const SFileSystemDriver kUfsd = {UFSD, "ufsd", "-t ufsd ", "-t ufsd ", kCharset, ""};
const SFileSystemDriver kVfat = {KERNEL, "vfat", "", "-t vfat ", kCharset, ""};
const SFileSystemDriver kNtfs3 = {KERNEL, "ntfs3", "-t ntfs3 ", "-t ntfs3 ", kKernelCharset, ""};
const SFileSystemDriver kNtfs3g = {FUSE, "ntfs-3g", "-t ntfs-3g ", "-t ntfs-3g ", kCharset, kRootOwned};
const SFileSystemDriver kExfat = {KERNEL, "exfat", "-t exfat ", "-t exfat ", kKernelCharset, ""};
const SFileSystemDriver kExfatFuse = {FUSE,     "exfat-fuse", "-t exfat-fuse ", "-t exfat-fuse ",
                                      kCharset, kRootOwned};

constexpr size_t kWhole = SFileSystem::kWholeId;
constexpr SFileSystem::EDiscovery MOUNTED = SFileSystem::MOUNTED;
constexpr SFileSystem::EDiscovery LISTED = SFileSystem::LISTED;
constexpr SFileSystem::EDiscovery LEFT_OUT = SFileSystem::LEFT_OUT;

constexpr SFileSystem::SGpt basicData(const char* code, const char* version = nullptr,
                                      const char* versionCode = nullptr) {
    return {"Microsoft basic data", SFileSystem::GPT_BY_FILE_SYSTEM, code, version, versionCode};
}
constexpr SFileSystem::SGpt gptAsCode(const char* type, const char* code) {
    return {type, SFileSystem::GPT_AS_CODE, code, nullptr, nullptr};
}
constexpr SFileSystem::SGpt gptLeftOut(const char* type) {
    return {type, SFileSystem::GPT_LEFT_OUT, nullptr, nullptr, nullptr};
}
constexpr SFileSystem::SGpt kNoGptType = {nullptr, SFileSystem::NO_GPT_TYPE, nullptr, nullptr, nullptr};
constexpr SFileSystem::SMounting kNotMounted = {nullptr, nullptr, nullptr, nullptr, nullptr};

const SFileSystem kFileSystems[] = {
    {"FAT",
     {{{"6", 1}, {"b", 1}, {"c", 1}, {"e", 1}, {"16", 2}, {"1c", 2}, {"1e", 2}}, MOUNTED},
     basicData("e", "FAT32", "c"),
     {"vfat", "vfat", nullptr, &kVfat, nullptr}},
    {"NTFS", {{{"7", 1}, {"17", 2}}, MOUNTED}, basicData("7"), {"ntfs", "ntfs ", &kUfsd, &kNtfs3, &kNtfs3g}},
    {"exFAT",
     {{{"7", 1}, {"17", 2}}, MOUNTED},
     basicData("7"),
     {"exfat", "exfat", &kUfsd, &kExfat, &kExfatFuse}},
    {"Linux", {{{"83", 2}}, LISTED}, gptAsCode("Linux filesystem", "83"), kNotMounted},
    {"Linux swap", {{{"82", kWhole}}, LEFT_OUT}, gptAsCode("Linux swap", "82"), kNotMounted},
    {"extended", {{{"5", kWhole}, {"f", kWhole}, {"85", kWhole}}, LEFT_OUT}, kNoGptType, kNotMounted},
    {"EFI System", {{}, LEFT_OUT}, gptAsCode("EFI System", "ef"), kNotMounted},
    {"Windows recovery",
     {{{"27", kWhole}}, LEFT_OUT},
     gptAsCode("Windows recovery environment", "27"),
     kNotMounted},
    {"Microsoft reserved", {{}, LEFT_OUT}, gptLeftOut("Microsoft reserved"), kNotMounted},
};

bool matches(const SFileSystem::STypeCode& code, const char* typeId) {
    if (code.nCompared == SFileSystem::kWholeId) {
        return std::strcmp(typeId, code.szCode) == 0;
    }
    return std::strncmp(typeId, code.szCode, code.nCompared) == 0;
}

} // namespace

bool hasTypeCode(const SFileSystem& fileSystem, const char* typeId) {
    for (const SFileSystem::STypeCode& code : fileSystem.mbr.aCodes) {
        if (code.szCode == nullptr) {
            break;
        }
        if (matches(code, typeId)) {
            return true;
        }
    }
    return false;
}

const SFileSystem* fileSystemOfTypeCode(const char* typeId) {
    for (const SFileSystem& fileSystem : kFileSystems) {
        if (hasTypeCode(fileSystem, typeId)) {
            return &fileSystem;
        }
    }
    return nullptr;
}

const SFileSystem* fileSystemOfGptType(const char* gptType) {
    for (const SFileSystem& fileSystem : kFileSystems) {
        if (fileSystem.gpt.szType != nullptr && std::strcmp(fileSystem.gpt.szType, gptType) == 0) {
            return &fileSystem;
        }
    }
    return nullptr;
}

const SFileSystem* fileSystemOfProbeType(const std::string& probeType) {
    for (const SFileSystem& fileSystem : kFileSystems) {
        if (fileSystem.mounting.szProbeType != nullptr && probeType == fileSystem.mounting.szProbeType) {
            return &fileSystem;
        }
    }
    return nullptr;
}
