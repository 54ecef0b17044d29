// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/GptPartitionTypes.h"

#include "storvane/core/Platform.h"
#include "storvane/partitions/FixedText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What the partitions of a GPT type count as.
enum ETreatment {
    AS_CODE,           // the MBR type code szCode
    BY_FILE_SYSTEM,    // the code of the file system it holds
    LEFT_OUT_SILENTLY, // nothing: never data of the user's
};

struct SGptType {
    const char* szName;
    ETreatment eTreatment;
    const char* szCode;
};

const SGptType kGptTypes[] = {
    {"EFI System", AS_CODE, "ef"},
    {"Microsoft basic data", BY_FILE_SYSTEM, nullptr},
    {"Windows recovery environment", AS_CODE, "27"},
    {"Linux filesystem", AS_CODE, "83"},
    {"Linux swap", AS_CODE, "82"},
    {"Microsoft reserved", LEFT_OUT_SILENTLY, nullptr},
};

// The code of a basic data partition that holds the file system `type` (of `version`), or
// null for a file system that no MBR type of a data partition stands for.
const char* codeOfFileSystem(const std::string& type, const std::string& version) {
    if (type == "ntfs" || type == "exfat") {
        return "7";
    }
    if (type == "vfat") {
        return version == "FAT32" ? "c" : "e";
    }
    return nullptr;
}

void leaveOut(const SPARTITION_INFO& partition, const std::string& why) {
    std::printf("CStorvane::readPartitionDump() %s: %s; left out\n", partition.szDevice, why.c_str());
}

} // namespace

void assignGptTypeCode(SPARTITION_INFO& partition) {
    const char* name = partition.szSystem;
    while (*name == ' ') {
        ++name;
    }
    const SGptType* gptType = nullptr;
    for (const SGptType& candidate : kGptTypes) {
        if (std::strcmp(candidate.szName, name) == 0) {
            gptType = &candidate;
        }
    }
    if (gptType == nullptr) {
        leaveOut(partition, std::string("its partition type \"") + name + "\" is not one the library knows");
        return;
    }
    if (gptType->eTreatment == LEFT_OUT_SILENTLY) {
        return;
    }
    if (gptType->eTreatment == AS_CODE) {
        copyToField(partition.szId, gptType->szCode);
        return;
    }
    std::string type;
    std::string version;
    const int probed = getPlatform().probeFileSystem(partition.szDevice, type, version);
    if (probed < 0) {
        leaveOut(partition, std::string("its file system cannot be read (") + std::strerror(errno) + ")");
        return;
    }
    if (probed > 0) {
        leaveOut(partition, "it holds no file system that can be recognised");
        return;
    }
    const char* code = codeOfFileSystem(type, version);
    if (code == nullptr) {
        leaveOut(partition, "it holds " + type + ", not FAT, exFAT or NTFS");
        return;
    }
    copyToField(partition.szId, code);
}
