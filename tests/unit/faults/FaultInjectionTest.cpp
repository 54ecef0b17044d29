// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"
#include "storvane/vfolder/CPathMap.h"
#include "tests/fakes/CFakePlatform.h"
#include "tests/fakes/CFaultyPlatform.h"
#include "tests/host/FakeHost.h"
#include "tests/unit/RecordAudit.h"
#include "tests/unit/faults/SFaultMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = CFaultyPlatform::EKind;

struct SStep {
    const char* szName;
    std::function<void(CStorvane&)> run;
};

std::list<CDocumentItem*> g_items;
// The machine of the life that runs.
SFaultMachine* g_pMachine = nullptr;

void deleteItems() {
    for (CDocumentItem* item : g_items) {
        delete item;
    }
    g_items.clear();
}

// What a host does over an object's life, construction and destruction aside.
const std::vector<SStep>& lifeSteps() {
    static const std::vector<SStep> steps = {
        {"mapping table",
         [](CStorvane& o) {
             std::vector<std::string> paths, names;
             o.getPartitionMappingTable(paths, names);
         }},
        {"rediscovery", [](CStorvane& o) { o.scanPartitions(); }},
        // A fixed disk comes, the bound of an empty answer passes: on a machine without
        // partitions, each makes the next operation look again.
        {"disk arrives",
         [](CStorvane& o) {
             sysblock::addAtaDisk(g_pMachine->fake, "sdc");
             std::string out;
             o.findDriveName("/mnt/hda1", out);
         }},
        {"bound passes",
         [](CStorvane& o) {
             g_pMachine->fake.advanceClock(CEmptyDiscovery::kBoundMicroseconds);
             std::string out;
             o.windowsToLinuxPath("C:\\Music", out);
         }},
        {"translations",
         [](CStorvane& o) {
             std::string out;
             o.windowsToLinuxPath("C:\\Music", out);
             o.linuxToWindowsPath("/mnt/hda5/x", out);
             o.virtualToRealPath("/Music", out);
             o.findMountPath("D:", out);
         }},
        {"disc mount", [](CStorvane& o) { o.mountCDRom(); }},
        {"listing", [](CStorvane& o) { o.listDirectory("C:\\Music", g_items, 1); }},
        {"disc listing", [](CStorvane& o) { o.listDirectory("/mnt/cdrom", g_items, 0); }},
        {"audio tracks",
         [](CStorvane& o) {
             SAUDIO_DISC_INFO tracks = {};
             o.readAudioTracks(&tracks);
         }},
        {"usb scan", [](CStorvane& o) { o.scanUsbDevices(); }},
        {"usb mount", [](CStorvane& o) { o.mountUsbDevice(1); }},
        {"usb listing", [](CStorvane& o) { o.listDirectory("/mnt/usbb", g_items, 0); }},
        {"usb unmount", [](CStorvane& o) { o.unmountUsbDevice(1); }},
        {"exfat usb disk",
         [](CStorvane& o) {
             o.mountUsbDevice(2);
             o.unmountUsbDevice(2);
         }},
        {"disc release", [](CStorvane& o) { o.unmountCDRom(); }},
        // After a failed unmount the records stay until the next release.
        {"disc release again", [](CStorvane& o) { o.unmountCDRom(); }},
        {"tray",
         [](CStorvane& o) {
             o.lockCDRom(1);
             o.ejectDiscTray(true);
             o.ejectDiscTray(false);
             o.lockCDRom(0);
         }},
        {"mount table", [](CStorvane& o) { o.readMountTable(); }},
    };
    return steps;
}

// Makes an object, runs every step and destroys the object, with the k-th call of `kind`
// failing (k = 0: none); the records must agree after every step, and nothing may stay
// open or alive afterwards. Returns the call that failed.
std::string runLife(bool partitions, Kind kind, int k, std::vector<int>* counts = nullptr) {
    SFaultMachine machine(partitions);
    g_pMachine = &machine;
    machine.platform.failCall(kind, k);
    const int filtersBefore = fakehost::g_nFiltersAlive;
    const int itemsBefore = fakehost::g_nItemsAlive;
    testing::internal::CaptureStdout();
    {
        std::unique_ptr<CStorvane> object = std::make_unique<CStorvane>();
        EXPECT_EQ(std::vector<std::string>(), recordaudit::inconsistencies(*object)) << "after construction";
        for (const SStep& step : lifeSteps()) {
            step.run(*object);
            EXPECT_EQ(std::vector<std::string>(), recordaudit::inconsistencies(*object))
                << "after " << step.szName;
        }
        EXPECT_EQ(std::vector<std::string>(), recordaudit::removableRecords(*object));
        EXPECT_EQ(0, CStorvaneProbe(*object).cdromRefCount());
        deleteItems();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, machine.fake.openDeviceCount());
    EXPECT_EQ(filtersBefore, fakehost::g_nFiltersAlive);
    EXPECT_EQ(itemsBefore, fakehost::g_nItemsAlive);
    if (counts != nullptr) {
        for (int i = 0; i < CFaultyPlatform::KIND_COUNT; ++i) {
            counts->push_back(machine.platform.calls(static_cast<Kind>(i)));
        }
    }
    g_pMachine = nullptr;
    return machine.platform.failedCall();
}

// Every call the life makes fails in turn, one per run: on a machine with partitions, and
// on one without, whose operations reuse or renew the empty answer of discovery.
class FaultInjectionTest : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Machines, FaultInjectionTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithPartitions" : "WithoutPartitions";
                         });

TEST_P(FaultInjectionTest, EveryCallOfAnObjectsLifeMayFail) {
    const bool partitions = GetParam();
    std::vector<int> counts;
    runLife(partitions, CFaultyPlatform::COMMAND, 0, &counts);
    for (int i = 0; i < CFaultyPlatform::KIND_COUNT; ++i) {
        const Kind kind = static_cast<Kind>(i);
        EXPECT_GT(counts[i], 0) << CFaultyPlatform::nameOf(kind) << " never called";
        for (int k = 1; k <= counts[i]; ++k) {
            SCOPED_TRACE(std::string(CFaultyPlatform::nameOf(kind)) + " call " + std::to_string(k));
            const std::string failed = runLife(partitions, kind, k);
            EXPECT_FALSE(failed.empty());
            if (HasFailure()) {
                ADD_FAILURE() << "the failed call: " << failed;
                return;
            }
        }
    }
}

// The result that an operation documents when one of its calls fails (the k-th of its kind
// within the operation).
class FaultResultTest : public ::testing::Test {
protected:
    FaultResultTest() {
        testing::internal::CaptureStdout();
        m_pObject = std::make_unique<CStorvane>();
        m_sOutput = testing::internal::GetCapturedStdout();
    }
    ~FaultResultTest() override {
        m_pObject.reset();
        deleteItems();
    }

    // Runs `operation` with the k-th call of `kind` from now failing; its result.
    int withFailure(Kind kind, int k, const std::function<int()>& operation) {
        m_machine.platform.failCall(kind, k);
        testing::internal::CaptureStdout();
        const int result = operation();
        m_sOutput = testing::internal::GetCapturedStdout();
        EXPECT_NE("", m_machine.platform.failedCall());
        EXPECT_EQ(std::vector<std::string>(), recordaudit::inconsistencies(object()));
        return result;
    }

    CStorvane& object() { return *m_pObject; }
    CStorvaneProbe probe() { return CStorvaneProbe(*m_pObject); }
    std::vector<std::string> published() { return recordaudit::removableRecords(*m_pObject); }

    SFaultMachine m_machine;
    std::unique_ptr<CStorvane> m_pObject;
    std::string m_sOutput;
};

TEST_F(FaultResultTest, AnUnreadableDumpOrMountTableLeavesTheListAsItWas) {
    const SPARTITION_INFO* partitions = probe().partitionList();
    EXPECT_EQ(-1,
              withFailure(CFaultyPlatform::TEXT_FILE_OPEN, 1, [&] { return object().readPartitionDump(); }));
    EXPECT_EQ(partitions, probe().partitionList());
    EXPECT_STREQ("/dev/hda1", partitions->szDevice);

    const SMOUNT_INFO* mounts = probe().mountList();
    EXPECT_EQ(-1, withFailure(CFaultyPlatform::TEXT_FILE_OPEN, 1, [&] { return object().readMountTable(); }));
    EXPECT_EQ(mounts, probe().mountList());
}

TEST_F(FaultResultTest, AnUnreadableSysBlockChangesNoSlot) {
    EXPECT_EQ(0, withFailure(CFaultyPlatform::DIRECTORY_OPEN, 1, [&] { return object().scanUsbDevices(); }));
    EXPECT_EQ("Can't open /sys/block\n", m_sOutput);
    EXPECT_FALSE(object().hasUsbSlot('b'));
    EXPECT_TRUE(object().scanUsbDevices());
}

TEST_F(FaultResultTest, ADiscThatDoesNotMountIsNotPublished) {
    // Neither as ISO 9660 (the failed call) nor as UDF.
    m_machine.fake.onCommand("mount -t udf", CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_EQ(1 << 8, withFailure(CFaultyPlatform::COMMAND, 1, [&] { return object().mountCDRom(); }));
    EXPECT_EQ(std::vector<std::string>(), published());
    EXPECT_EQ(0, probe().cdromRefCount());
    // An unwritable drive lock setting does not stop the mount.
    EXPECT_EQ(0, withFailure(CFaultyPlatform::WRITE, 1, [&] { return object().mountCDRom(); }));
    EXPECT_EQ(1, probe().cdromRefCount());
}

TEST_F(FaultResultTest, AFailedDiscUnmountKeepsTheRecordsUntilTheNextRelease) {
    ASSERT_EQ(0, object().mountCDRom());
    EXPECT_EQ(1 << 8, withFailure(CFaultyPlatform::COMMAND, 1, [&] { return object().unmountCDRom(); }));
    EXPECT_EQ((std::vector<std::string>{"mounts /mnt/cdrom", "mappings /mnt/cdrom", "pathmap /mnt/cdrom"}),
              published());
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ(std::vector<std::string>(), published());
}

TEST_F(FaultResultTest, AFailedTrayUnlockIsReportedAfterTheDiscIsWithdrawn) {
    ASSERT_EQ(0, object().mountCDRom());
    EXPECT_EQ(1, withFailure(CFaultyPlatform::IOCTL, 1, [&] { return object().unmountCDRom(); }));
    EXPECT_EQ(std::vector<std::string>(), published());
    EXPECT_EQ(0, m_machine.fake.openDeviceCount());
}

TEST_F(FaultResultTest, DriveFailuresGiveTheTrayAndTrackResults) {
    struct {
        Kind kind;
        int k;
        std::function<int(CStorvane&)> operation;
        int expected;
    } const cases[] = {
        {CFaultyPlatform::DEVICE_OPEN, 1, [](CStorvane& o) { return o.ejectDiscTray(true); }, 1},
        {CFaultyPlatform::IOCTL, 1, [](CStorvane& o) { return o.ejectDiscTray(true); }, 1},
        {CFaultyPlatform::IOCTL, 3, [](CStorvane& o) { return o.ejectDiscTray(false); }, 1},
        {CFaultyPlatform::IOCTL, 1,
         [](CStorvane& o) {
             SAUDIO_DISC_INFO tracks = {};
             return o.readAudioTracks(&tracks);
         },
         9},
        {CFaultyPlatform::IOCTL, 3,
         [](CStorvane& o) {
             SAUDIO_DISC_INFO tracks = {};
             return o.readAudioTracks(&tracks);
         },
         10},
        {CFaultyPlatform::DEVICE_OPEN, 1,
         [](CStorvane& o) {
             SAUDIO_DISC_INFO tracks = {};
             return o.readAudioTracks(&tracks);
         },
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(CFaultyPlatform::nameOf(c.kind)) + " call " + std::to_string(c.k));
        EXPECT_EQ(c.expected, withFailure(c.kind, c.k, [&] { return c.operation(object()); }));
        EXPECT_EQ(0, m_machine.fake.openDeviceCount());
    }
}

TEST_F(FaultResultTest, AUsbDiskWhoseWholeDiskMountFailsMountsItsFirstPartition) {
    object().scanUsbDevices();
    // The whole disk's mount fails (its mount point is there already).
    EXPECT_EQ(0, withFailure(CFaultyPlatform::COMMAND, 1, [&] { return object().mountUsbDevice(1); }));
    ASSERT_NE(nullptr, probe().mountList());
    const SMOUNT_INFO* last = probe().mountList();
    while (last->pNext != nullptr) {
        last = last->pNext;
    }
    EXPECT_STREQ("/dev/sdb1", last->szDevice);
    EXPECT_STREQ("/mnt/usbb", last->szMountPoint);

    // A mount point that cannot be removed is the result; the records go all the same.
    EXPECT_EQ(1 << 8, withFailure(CFaultyPlatform::COMMAND, 2, [&] { return object().unmountUsbDevice(1); }));
    EXPECT_EQ(std::vector<std::string>(), published());
}

TEST_F(FaultResultTest, AnUnreadableDirectoryKeepsTheCallersItems) {
    g_items = {new fakehost::SFakeItem("old")};
    EXPECT_EQ(8, withFailure(CFaultyPlatform::DIRECTORY_OPEN, 1,
                             [&] { return object().listDirectory("C:\\Music", g_items, 0); }));
    EXPECT_EQ(std::vector<std::string>{"old"}, fakehost::itemTexts(g_items));
}

TEST_F(FaultResultTest, DiscoveryGoesOnPastAPartitionThatFails) {
    struct {
        Kind kind;
        int k;
        std::vector<std::string> mappings; // mount point|drive name
    } const cases[] = {
        // The status of the Windows directory (after those of the two disks' entries)
        // cannot be read: the root's listing, read when none of the four names is found,
        // still shows it.
        {CFaultyPlatform::STAT, 3, {"/mnt/hda1|C:", "/mnt/hda5|D:", "|", "/mnt/hdb1|E:"}},
        // hda1 does not mount (after the six unmount commands, fdisk, rm and mkdir): it is left out, and
        // the partitions before any system partition keep their device names.
        {CFaultyPlatform::COMMAND, 10, {"/mnt/hda5|/dev/hda5", "|", "/mnt/hdb1|/dev/hdb1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(CFaultyPlatform::nameOf(c.kind)) + " call " + std::to_string(c.k));
        EXPECT_EQ(0, withFailure(c.kind, c.k, [&] { return object().scanPartitions(); }));
        std::vector<std::string> mappings;
        for (const SMOUNT_INFO* r = probe().mappingList(); r != nullptr; r = r->pNext) {
            mappings.push_back(std::string(r->szMountPoint) + "|" + r->szDriveName);
        }
        EXPECT_EQ(c.mappings, mappings);
    }
}

} // namespace
