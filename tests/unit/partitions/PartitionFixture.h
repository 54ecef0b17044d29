// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CStorvane.h"
#include "tests/fakes/CFakePlatform.h"
#include "tests/fakes/SysBlock.h"
#include "tests/host/FakeHost.h"
#include "tests/unit/CStorvaneProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A machine with a fake partitioning tool and a fake optical drive (m_drive, attached by
// the tests that want one): tests script them, then make the object, and read back the
// commands, the lists and the path map.
class PartitionFixture : public ::testing::Test {
protected:
    static constexpr const char* kDumpDirectory =
        "/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix";
    static constexpr const char* kDumpPath =
        "/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix/diskpart.txt";

    PartitionFixture() {
        fakehost::reset();
        m_platform.addDirectory(kDumpDirectory);
        m_platform.addDirectory("/mnt");
    }

    // A partition line as the tool prints it.
    static std::string partition(const std::string& device, const std::string& id, bool boot = false) {
        char line[200];
        std::snprintf(line, sizeof line, "%-12s%s %10d %11d %11d   %2s  %s\n", device.c_str(),
                      boot ? "*" : " ", 1, 2, 3, id.c_str(), "System name");
        return line;
    }

    // The tool lists these partition lines under a heading; their disks are the PC's fixed
    // disks in /sys/block.
    void listPartitions(const std::string& lines) {
        sysblock::addFixedDisksOf(m_platform, lines);
        m_platform.onCommand("fdisk -l",
                             CFakePlatform::SCommandResult{
                                 0, "\nDisk /dev/hda: 40.0 GB, 40020664320 bytes\n\n"
                                    "   Device Boot      Start         End      Blocks   Id  System\n" +
                                        lines});
    }

    // The object, made on first use; the commands its construction ran are kept apart in
    // m_constructionCommands, so that newCommands() starts after them.
    CStorvane& object() {
        if (!m_pObject) {
            m_pObject = std::make_unique<CStorvane>();
            m_constructionCommands = newCommands();
        }
        return *m_pObject;
    }
    CStorvaneProbe probe() { return CStorvaneProbe(object()); }

    // Makes the object (which runs discovery) and gives what it printed meanwhile.
    std::string discover() {
        testing::internal::CaptureStdout();
        object();
        return testing::internal::GetCapturedStdout();
    }

    // The mapping list as "mount point|drive name|device" texts.
    std::vector<std::string> mappings() {
        std::vector<std::string> texts;
        for (const SMOUNT_INFO* r = probe().mappingList(); r != nullptr; r = r->pNext) {
            texts.push_back(std::string(r->szMountPoint) + "|" + r->szDriveName + "|" + r->szDevice);
        }
        return texts;
    }

    // The commands run since the last call.
    std::vector<std::string> newCommands() {
        const std::vector<std::string> all = m_platform.commandTexts();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(m_nSeenCommands), all.end());
        m_nSeenCommands = all.size();
        return fresh;
    }

    // Declared before the object, which uses them until it is destroyed.
    CFakeCdromDrive m_drive;
    CFakePlatform m_platform;
    CPlatformScope m_scope{m_platform};
    std::unique_ptr<CStorvane> m_pObject;
    size_t m_nSeenCommands = 0;
    std::vector<std::string> m_constructionCommands;
};
