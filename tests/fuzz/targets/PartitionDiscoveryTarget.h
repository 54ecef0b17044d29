// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CStorvane.h"
#include "storvane/core/CStringLineReader.h"
#include "storvane/partitions/PartitionDumpParser.h"
#include "tests/fakes/CFakePlatform.h"
#include "tests/fuzz/targets/FuzzCheck.h"
#include "tests/host/FakeHost.h"
#include "tests/unit/CStorvaneProbe.h"
#include "tests/unit/RecordAudit.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

// The input is what the partitioning tool prints. An object is made, which discovers and
// mounts the partitions (the tool's devices hold a Windows directory when their name ends
// in "1"; a GPT partition holds NTFS, FAT32, nothing known, or cannot be read, by the
// length of its name), runs discovery once more, and is destroyed.
//
// Whatever the listing holds, a command takes a name from it only as one whole argument:
// every argument that is not the library's own text is the device or the mount point of a
// listed partition, and nothing is redirected but into the dump file or /dev/null. The
// records agree with one another, their texts inside their fields.
//
// The tool never lists the optical drive as a partition, and the library takes a record of
// a device named /dev/cdrom... for the disc's; listings that do are left out.
namespace discoveryfuzz {

const char kDump[] = "/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix/diskpart.txt";

inline void collectNames(CStorvane& object, std::set<std::string>& names) {
    CStorvaneProbe probe(object);
    for (const SPARTITION_INFO* p = probe.partitionList(); p != nullptr; p = p->pNext) {
        FUZZ_CHECK(fuzzcheck::terminated(p->szDevice) && fuzzcheck::terminated(p->szId) &&
                   fuzzcheck::terminated(p->szSystem));
        // The mount point: "/dev/hda1" gives "/mnt/hda1".
        std::string mountPoint = p->szDevice;
        for (size_t i = 1; i <= 3 && i < mountPoint.size(); ++i) {
            mountPoint[i] = "mnt"[i - 1];
        }
        names.insert(p->szDevice);
        names.insert(mountPoint);
    }
}

} // namespace discoveryfuzz

inline int fuzzPartitionDiscovery(const uint8_t* data, size_t size) {
    using namespace discoveryfuzz;
    const std::string listing(reinterpret_cast<const char*>(data), size);
    CStringLineReader reader(listing);
    fakehost::reset();
    CFakePlatform platform;
    for (const SPARTITION_INFO& partition : parsePartitionDump(reader, SDA_LEFT_OUT)) {
        if (std::strncmp(partition.szDevice, "/dev/cdrom", 10) == 0) {
            return 0;
        }
        switch (std::strlen(partition.szDevice) % 4) {
        case 0:
            platform.setFileSystem(partition.szDevice, "ntfs");
            break;
        case 1:
            platform.setFileSystem(partition.szDevice, "vfat", "FAT32");
            break;
        case 2:
            platform.setFileSystem(partition.szDevice, "");
            break;
        default:
            break;
        }
    }

    const CPlatformScope scope(platform);
    platform.addDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix");
    platform.addFile("/etc/mtab", "");
    platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{0, listing});
    platform.onCommand("mount", [&platform](const CCommand& command) {
        const std::vector<CCommand::SWord> words = command.arguments();
        const std::string& mountPoint = words.back().sText;
        if (!mountPoint.empty() && mountPoint.back() == '1') {
            platform.addDirectory(mountPoint + "/WINDOWS");
        }
        return CFakePlatform::SCommandResult();
    });

    std::set<std::string> names;
    {
        CStorvane object;
        collectNames(object, names);
        FUZZ_CHECK(recordaudit::inconsistencies(object).empty());
        object.scanPartitions();
        collectNames(object, names);
        FUZZ_CHECK(recordaudit::inconsistencies(object).empty());
        for (const SMOUNT_INFO* r = CStorvaneProbe(object).mappingList(); r != nullptr; r = r->pNext) {
            const std::string drive = r->szDriveName;
            FUZZ_CHECK(drive.empty() || drive == r->szDevice ||
                       (drive.size() == 2 && drive[0] >= 'C' && drive[0] <= 'Z' && drive[1] == ':'));
        }
    }
    for (const CCommand& command : platform.commands()) {
        const std::string out = command.outputFile() + command.bothStreamsFile();
        FUZZ_CHECK(out.empty() || out == kDump || out == "/dev/null");
        for (const CCommand::SWord& word : command.arguments()) {
            FUZZ_CHECK(word.bFixed || names.count(word.sText) != 0);
        }
    }
    return 0;
}
