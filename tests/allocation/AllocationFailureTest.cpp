// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPosixPlatform.h"
#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CUsbEventListener.h"
#include "tests/allocation/FailingAllocator.h"
#include "tests/unit/RecordAudit.h"
#include "tests/unit/faults/SFaultMachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The table that the library hands its host while this program loads.
const SSTORVANE_ENTRY_POINTS* g_pTable = nullptr;

} // namespace

extern "C" void storvaneAttachHost(const SSTORVANE_ENTRY_POINTS* pEntryPoints) {
    g_pTable = pEntryPoints;
}

namespace {

class CQuietDiscListener : public CDiscEventListener {
public:
    void OnDiscEvent(int, int, int, int) override {}
};

class CQuietUsbListener : public CUsbEventListener {
public:
    void OnUsbEvent(int, void*) override {}
};

// Made before any allocation is counted: the host's own.
const std::vector<E_DOCUMENT_ITEM_TYPE> kFileTypes = {E_DOCUMENT_ITEM_TYPE_OTHER,
                                                      E_DOCUMENT_ITEM_TYPE_FOLDER};

struct SStep {
    const char* szName;
    std::function<void(CStorvane&)> run;
};

// What a host does over an object's life, through the entry-point table and the two
// exported functions; every call must come back, whatever it returns.
std::vector<SStep> lifeSteps(std::list<CDocumentItem*>& items) {
    const SSTORVANE_ENTRY_POINTS& t = *g_pTable;
    return {
        {"mapping table",
         [](CStorvane& o) {
             std::vector<std::string> paths, names;
             if (o.getPartitionMappingTable(paths, names) != 0) {
                 EXPECT_TRUE(paths.empty() && names.empty());
             }
         }},
        {"queries and translations",
         [&t](CStorvane& o) {
             std::string out;
             (o.*t.pfnFindDriveName)("/mnt/hda1", out);
             (o.*t.pfnFindMountPath)("D:", out);
             (o.*t.pfnWindowsToLinuxPath)("C:\\Music", out);
             (o.*t.pfnLinuxToWindowsPath)("/mnt/hda5/x", out);
             (o.*t.pfnVirtualToRealPath)("/Music", out);
         }},
        {"file types", [&t](CStorvane& o) { (o.*t.pfnSetFileTypes)(kFileTypes); }},
        {"listing", [&t, &items](CStorvane& o) { (o.*t.pfnListDirectory)("C:\\Music", items, 1); }},
        {"disc listing", [&t, &items](CStorvane& o) { (o.*t.pfnListDirectory)("/mnt/cdrom", items, 0); }},
        {"patch check",
         [&t](CStorvane& o) {
             char result[4] = {};
             EXPECT_EQ(0, (o.*t.pfnRunCommand)(0, result, ""));
         }},
        {"file access",
         [&t](CStorvane& o) {
             FILE* file = (o.*t.pfnOpenFile)("C:\\Music\\a.mp3", "rb");
             if (file != nullptr) {
                 char buffer[8];
                 (o.*t.pfnReadFile)(buffer, 1, sizeof buffer, file);
                 (o.*t.pfnCloseFile)(file);
             }
         }},
        {"tray",
         [&t](CStorvane& o) {
             o.lockCDRom(1);
             (o.*t.pfnEjectDiscTray)(true);
             (o.*t.pfnEjectDiscTray)(false);
             (o.*t.pfnLockCDRom)(0);
         }},
        {"disc monitor",
         [&t](CStorvane& o) {
             CQuietDiscListener listener;
             (o.*t.pfnAddDiscListener)(&listener);
             (o.*t.pfnStartDiscMonitor)();
             (o.*t.pfnIsTrayOpen)();
             (o.*t.pfnRemoveDiscListener)(&listener);
             (o.*t.pfnStopDiscMonitor)();
             (o.*t.pfnStopDiscMonitor)();
         }},
        {"usb monitor",
         [&t](CStorvane& o) {
             CQuietUsbListener listener;
             (o.*t.pfnAddUsbListener)(&listener);
             (o.*t.pfnStartUsbMonitor)();
             (o.*t.pfnHasUsbSlot)('b');
             (o.*t.pfnRemoveUsbListener)(&listener);
             (o.*t.pfnStopUsbMonitor)();
             (o.*t.pfnStopUsbMonitor)();
         }},
    };
}

void deleteItems(std::list<CDocumentItem*>& items) {
    for (CDocumentItem* item : items) {
        delete item;
    }
    items.clear();
}

// Makes an object through the table, runs every step and destroys it, with the failAt-th
// allocation failing (0: none). The records must agree after every step; afterwards no
// host object or device may stay. Returns the allocations counted; `leftBehind` receives
// the allocations still alive that were not before.
long runLife(long failAt, long* leftBehind = nullptr) {
    fakehost::reset();
    const long aliveBefore = failingallocator::alive();
    long counted = 0;
    {
        SFaultMachine machine;
        std::list<CDocumentItem*> items;
        const std::vector<SStep> steps = lifeSteps(items);
        testing::internal::CaptureStdout();
        failingallocator::start(failAt);
        CStorvane* object = nullptr;
        bool threw = false;
        try {
            object = g_pTable->pfnCreate();
        } catch (...) {
            threw = true;
        }
        failingallocator::pause();
        EXPECT_FALSE(threw) << "pfnCreate let an exception through";
        if (object != nullptr) {
            EXPECT_EQ(std::vector<std::string>(), recordaudit::inconsistencies(*object))
                << "after construction";
            for (const SStep& step : steps) {
                failingallocator::resume();
                bool threw = false;
                try {
                    step.run(*object);
                } catch (...) {
                    threw = true;
                }
                failingallocator::pause();
                EXPECT_FALSE(threw) << step.szName << " let an exception through";
                EXPECT_EQ(std::vector<std::string>(), recordaudit::inconsistencies(*object))
                    << "after " << step.szName;
            }
            EXPECT_EQ(0, CStorvaneProbe(*object).cdromRefCount());
            failingallocator::resume();
            g_pTable->pfnDestroy(object);
        }
        counted = failingallocator::stop();
        const std::string output = testing::internal::GetCapturedStdout();
        if (testing::Test::HasFailure()) {
            std::printf("%s", output.c_str());
        }
        deleteItems(items);
        // The monitor threads make the count vary a little from life to life.
        if (failAt > 0 && failAt <= counted) {
            EXPECT_TRUE(failingallocator::failed());
        }
        EXPECT_EQ(0, machine.fake.openDeviceCount());
        EXPECT_EQ(0, fakehost::g_nFiltersAlive);
        EXPECT_EQ(0, fakehost::g_nItemsAlive);
    }
    fakehost::reset();
    if (leftBehind != nullptr) {
        *leftBehind = failingallocator::alive() - aliveBefore;
    }
    return counted;
}

// Every allocation of an object's life fails in turn, one per life: nothing throws across
// the host boundary, nothing crashes, nothing leaks and the records stay consistent.
TEST(AllocationFailureTest, EveryAllocationOfAnObjectsLifeMayFail) {
    ASSERT_NE(nullptr, g_pTable);
    runLife(0); // first uses of the host and the test's own statics
    const long allocations = runLife(0);
    ASSERT_GT(allocations, 100);
    for (long k = 1; k <= allocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
        long leftBehind = 0;
        runLife(k, &leftBehind);
        // A path that only a failure takes may leave a block that a run-time library
        // keeps for reuse; the same life again then adds nothing.
        if (leftBehind > 0) {
            runLife(k, &leftBehind);
            EXPECT_LE(leftBehind, 0) << "allocations left behind";
        }
        if (HasFailure()) {
            return;
        }
    }
}

// The descriptors this process has open.
int openDescriptors() {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return -1;
    }
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

// The real platform reads a real directory, each of its allocations failing in turn:
// whatever fails, neither the directory's descriptor nor its buffer stays behind.
TEST(AllocationFailureTest, EveryAllocationOfARealDirectoryReadMayFail) {
    char pattern[] = "/tmp/storvane-alloc-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string directory = pattern;
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const int fd = open((directory + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const auto readAll = [&directory](long failAt) {
        failingallocator::start(failAt);
        try {
            CPosixPlatform platform;
            for (int i = 0; i < 2; ++i) {
                std::unique_ptr<CDirectoryReader> reader = platform.openDirectory(directory);
                std::string name;
                struct stat status;
                while (reader != nullptr && reader->next(name)) {
                    reader->lstat(name, status);
                }
            }
        } catch (const std::bad_alloc&) {
            // The platform may throw it; what matters is what it leaves behind.
        }
        return failingallocator::stop();
    };
    const long allocations = readAll(0);
    ASSERT_GT(allocations, 0);
    for (long k = 1; k <= allocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
        const long aliveBefore = failingallocator::alive();
        const int descriptorsBefore = openDescriptors();
        readAll(k);
        EXPECT_TRUE(failingallocator::failed());
        EXPECT_EQ(aliveBefore, failingallocator::alive()) << "allocations left behind";
        EXPECT_EQ(descriptorsBefore, openDescriptors()) << "descriptors left open";
    }
    for (const char* name : {"a.mp3", "b.mp3"}) {
        unlink((directory + "/" + name).c_str());
    }
    rmdir(pattern);
}

} // namespace
