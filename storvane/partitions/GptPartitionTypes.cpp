// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/GptPartitionTypes.h"

#include "storvane/core/FileSystemTable.h"
#include "storvane/core/Platform.h"
#include "storvane/partitions/FixedText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns the GPT type name of a partition into the MBR type code that discovery works with. The
// name's row in the file-system table decides the way: leave szId empty, copy the row's code, or
// probe the device and take the code of the file system found there. Every way out without a code
// leaves szId as it came, and all but the table's own left-out treatment print a line.
void leaveOut(const SPARTITION_INFO& partition, const std::string& why) {
    std::printf("CStorvane::readPartitionDump() %s: %s; left out\n", partition.szDevice, why.c_str());
}

} // namespace

void assignGptTypeCode(SPARTITION_INFO& partition) {
    const char* name = partition.szSystem;
    while (*name == ' ') {
        ++name;
    }
    const SFileSystem* gptType = fileSystemOfGptType(name);
    if (gptType == nullptr) {
        leaveOut(partition, std::string("its partition type \"") + name + "\" is not one the library knows");
        return;
    }
    if (gptType->gpt.eTreatment == SFileSystem::GPT_LEFT_OUT) {
        return;
    }
    if (gptType->gpt.eTreatment == SFileSystem::GPT_AS_CODE) {
        copyToField(partition.szId, gptType->gpt.szCode);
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
    // The rows of this GPT type are told apart by the file system that the partition holds.
    const SFileSystem* held = fileSystemOfProbeType(type);
    // The probed file system must belong to the same GPT type as the partition; szType can be
    // null, so that test has to precede strcmp.
    if (held == nullptr || held->gpt.szType == nullptr || std::strcmp(held->gpt.szType, name) != 0) {
        leaveOut(partition, "it holds " + type + ", not FAT, exFAT or NTFS");
        return;
    }
    const SFileSystem::SGpt& gpt = held->gpt;
    // szVersion is tested for null first, since a std::string cannot be compared with a null
    // pointer.
    copyToField(partition.szId,
                gpt.szVersion != nullptr && version == gpt.szVersion ? gpt.szVersionCode : gpt.szCode);
}
