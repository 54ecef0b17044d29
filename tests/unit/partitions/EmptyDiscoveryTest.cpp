// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/host/CUsbEventListener.h"
#include "tests/fakes/SysBlock.h"
#include "tests/unit/WaitFor.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A PC on which no partition qualifies (its one disk is sda, holding a Linux partition):
// the mapping list stays empty, and the operations reuse the answer of the last discovery
// until a disk comes or goes or the bound passes.
namespace {

using Texts = std::vector<std::string>;

const long long kBound = CEmptyDiscovery::kBoundMicroseconds;

class EmptyDiscoveryTest : public PartitionFixture {
protected:
    EmptyDiscoveryTest() {
        // Real time, so that only advanceClock makes the bound pass.
        m_platform.setClockSpeed(1);
        listPartitions(partition("/dev/sda1", "83"));
        sysblock::addAtaDisk(m_platform, "sda");
        m_platform.addFile("/etc/mtab", "");
        m_platform.addFile("/mnt/usbb/Photos/a.jpg", "x");
    }
    ~EmptyDiscoveryTest() override {
        for (CDocumentItem* item : m_items) {
            delete item;
        }
    }

    // The runs of the partitioning tool since the last call.
    long toolRuns() {
        const Texts commands = newCommands();
        return std::count_if(commands.begin(), commands.end(),
                             [](const std::string& command) { return command.rfind("fdisk -l", 0) == 0; });
    }

    // The host operations that need the mapping list, each with the result it gives on this PC.
    struct SOperation {
        const char* szName;
        std::function<int(EmptyDiscoveryTest&)> run;
        int expected;
    };
    static std::vector<SOperation> operations() {
        return {
            {"listing",
             [](EmptyDiscoveryTest& t) { return t.object().listDirectory("/mnt/usbb", t.m_items, 1); }, 8},
            {"windowsToLinuxPath",
             [](EmptyDiscoveryTest& t) {
                 std::string out;
                 return t.object().windowsToLinuxPath("C:\\x", out);
             },
             1},
            {"linuxToWindowsPath",
             [](EmptyDiscoveryTest& t) {
                 std::string out;
                 return t.object().linuxToWindowsPath("/mnt/hda1/x", out);
             },
             1},
            {"getPartitionMappingTable",
             [](EmptyDiscoveryTest& t) {
                 std::vector<std::string> paths, names;
                 return t.object().getPartitionMappingTable(paths, names);
             },
             1},
            {"findDriveName",
             [](EmptyDiscoveryTest& t) {
                 std::string out;
                 return t.object().findDriveName("/mnt/hda1", out);
             },
             1},
            {"findMountPath",
             [](EmptyDiscoveryTest& t) {
                 std::string out;
                 return t.object().findMountPath("C:", out);
             },
             1},
            {"openFile",
             [](EmptyDiscoveryTest& t) {
                 FILE* file = t.object().openFile("/mnt/usbb/Photos/a.jpg", "r");
                 const int opened = file != nullptr ? 0 : 1;
                 if (file != nullptr) {
                     t.object().closeFile(file);
                 }
                 return opened;
             },
             0},
            {"isDirectory", [](EmptyDiscoveryTest& t) { return t.object().isDirectory("/mnt/usbb") ? 1 : 0; },
             1},
        };
    }

    std::list<CDocumentItem*> m_items;
};

// Each entry's questions take the listing's answer: one run of the tool per listing, none
// for the next listing.
TEST_F(EmptyDiscoveryTest, AListingOfManyEntriesRunsTheToolOnce) {
    for (int d = 0; d < 5; ++d) {
        for (int f = 0; f < 20; ++f) {
            m_platform.addFile("/mnt/usbb/Music/d" + std::to_string(d) + "/t" + std::to_string(f) + ".mp3",
                               "");
        }
    }
    object();
    for (const int recursive : {0, 1}) {
        SCOPED_TRACE("recursive " + std::to_string(recursive));
        m_platform.advanceClock(kBound);
        toolRuns();
        EXPECT_EQ(8, object().listDirectory("/mnt/usbb/Music", m_items, recursive));
        EXPECT_EQ(recursive == 1 ? 100u : 5u, m_items.size());
        EXPECT_EQ(1, toolRuns());
        EXPECT_EQ(8, object().listDirectory("/mnt/usbb/Music", m_items, recursive));
        EXPECT_EQ(0, toolRuns());
    }
}

TEST_F(EmptyDiscoveryTest, EveryOperationReusesTheAnswerUntilADiskComesOrGoes) {
    object();
    EXPECT_EQ(1, std::count(m_constructionCommands.begin(), m_constructionCommands.end(),
                            "fdisk -l > " + std::string(kDumpPath)));
    for (const SOperation& operation : operations()) {
        SCOPED_TRACE(operation.szName);
        EXPECT_EQ(operation.expected, operation.run(*this));
        EXPECT_EQ(0, toolRuns()) << "construction's answer";

        // A stick (or any disk) arrives, then leaves: each time the next operation looks
        // again, and the one after it reuses that answer.
        for (const bool arrives : {true, false}) {
            if (arrives) {
                sysblock::addUsbDisk(m_platform, "sdb");
            } else {
                sysblock::removeDisk(m_platform, "sdb");
            }
            EXPECT_EQ(operation.expected, operation.run(*this));
            EXPECT_EQ(1, toolRuns()) << (arrives ? "after the arrival" : "after the departure");
            EXPECT_EQ(operation.expected, operation.run(*this));
            EXPECT_EQ(0, toolRuns());
        }
    }
}

TEST_F(EmptyDiscoveryTest, TheBoundMakesTheNextOperationLookAgain) {
    object();
    for (const SOperation& operation : operations()) {
        SCOPED_TRACE(operation.szName);
        m_platform.advanceClock(kBound / 2);
        EXPECT_EQ(operation.expected, operation.run(*this));
        EXPECT_EQ(0, toolRuns());
        m_platform.advanceClock(kBound);
        EXPECT_EQ(operation.expected, operation.run(*this));
        EXPECT_EQ(1, toolRuns());
        EXPECT_EQ(operation.expected, operation.run(*this));
        EXPECT_EQ(0, toolRuns());
    }
}

// Partitions that come with a disk are found by the next operation, which then behaves as
// on any PC with partitions: no further discovery.
TEST_F(EmptyDiscoveryTest, ADiskWithPartitionsIsFoundByTheNextOperation) {
    object();
    // The tool lists the disk's partitions before the kernel's /sys/block lists the disk.
    m_platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{
                                         0, "   Device Boot      Start         End      "
                                            "Blocks   Id  System\n" +
                                                partition("/dev/sda1", "83") + partition("/dev/hdb1", "b")});
    m_platform.addDirectory("/mnt/hdb1/WINDOWS");
    std::string out;
    EXPECT_EQ(1, object().findMountPath("C:", out));
    EXPECT_EQ(0, toolRuns());

    sysblock::addAtaDisk(m_platform, "hdb");
    EXPECT_EQ(0, object().findMountPath("C:", out));
    EXPECT_EQ("/mnt/hdb1", out);
    EXPECT_EQ(1, toolRuns());
    m_platform.advanceClock(kBound);
    EXPECT_EQ(0, object().windowsToLinuxPath("C:\\Music", out));
    EXPECT_EQ("/mnt/hdb1/Music", out);
    EXPECT_EQ(0, toolRuns());
}

// A tool that fails, or finds no dump directory, is an empty answer as well; a direct
// rediscovery always runs the tool.
TEST_F(EmptyDiscoveryTest, AFailingToolIsLookedForAgainAfterTheBound) {
    const struct {
        const char* szName;
        std::function<void(CFakePlatform&)> breakTool;
    } cases[] = {
        {"tool fails",
         [](CFakePlatform& p) {
             p.onCommand("fdisk -l", CFakePlatform::SCommandResult{1 << 8, ""});
         }},
        {"tool missing",
         [](CFakePlatform& p) {
             p.onCommand("fdisk -l", CFakePlatform::SCommandResult{127 << 8, ""});
         }},
        {"no dump directory", [](CFakePlatform& p) { p.remove(kDumpDirectory); }},
    };
    object();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        c.breakTool(m_platform);
        EXPECT_EQ(1, object().scanPartitions());
        EXPECT_EQ(1, toolRuns());
        std::vector<std::string> paths, names;
        EXPECT_EQ(1, object().getPartitionMappingTable(paths, names));
        EXPECT_EQ(0, toolRuns());
        m_platform.advanceClock(kBound);
        EXPECT_EQ(1, object().getPartitionMappingTable(paths, names));
        EXPECT_EQ(1, toolRuns());
        EXPECT_TRUE(paths.empty() && names.empty());
    }
}

// Tells of every read of /sys/block.
class CSysBlockWatch : public CPlatformWrapper {
public:
    using CPlatformWrapper::CPlatformWrapper;
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override {
        if (path == "/sys/block" && m_onRead) {
            m_onRead();
        }
        return CPlatformWrapper::openDirectory(path);
    }
    std::function<void()> m_onRead;
};

// While one thread's discovery waits for a slow tool, a disk comes and another thread's
// operation begins: that one cannot reuse the last answer, waits for the discovery that
// runs and takes its answer. The tool runs once for both; the next operation looks again,
// since the disk came after that discovery began.
TEST_F(EmptyDiscoveryTest, AnOperationThatWaitsForAnotherThreadsDiscoveryTakesItsAnswer) {
    object();
    std::mutex lock;
    std::condition_variable changed;
    bool toolStarted = false;
    bool secondLooked = false;
    bool toolReleased = false;
    m_platform.onCommand("fdisk -l", [&](const CCommand&) {
        std::unique_lock<std::mutex> guard(lock);
        toolStarted = true;
        changed.notify_all();
        changed.wait(guard, [&] { return toolReleased; });
        return CFakePlatform::SCommandResult{0, partition("/dev/sda1", "83")};
    });
    CSysBlockWatch watch(m_platform);
    watch.m_onRead = [&] {
        const std::lock_guard<std::mutex> guard(lock);
        if (toolStarted) {
            secondLooked = true;
            changed.notify_all();
        }
    };
    const CPlatformScope scope(watch);
    m_platform.advanceClock(kBound);
    toolRuns();

    int first = -1;
    int second = -1;
    std::thread discovering([&] {
        std::vector<std::string> paths, names;
        first = object().getPartitionMappingTable(paths, names);
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return toolStarted; });
    }
    sysblock::addUsbDisk(m_platform, "sdb");
    std::thread waiting([&] {
        std::string out;
        second = object().findMountPath("C:", out);
    });
    {
        // The second operation has read /sys/block: it has seen that no discovery ended yet.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return secondLooked; });
        toolReleased = true;
        changed.notify_all();
    }
    discovering.join();
    waiting.join();
    EXPECT_EQ(1, first);
    EXPECT_EQ(1, second);
    EXPECT_EQ(1, toolRuns());

    std::string out;
    EXPECT_EQ(1, object().findDriveName("/mnt/hda1", out));
    EXPECT_EQ(1, toolRuns());
}

// Counts the USB listener's change events, so that the test can wait for a scan's news.
class CCountingUsbListener : public CUsbEventListener {
public:
    void OnUsbEvent(int event, void*) override {
        if (event == 36) {
            ++m_nChanges;
        }
    }
    std::atomic<int> m_nChanges{0};
};

// With the USB monitor running, its scan tells discovery of a disk that came: the next
// operation looks again once.
TEST_F(EmptyDiscoveryTest, TheUsbMonitorsScanTellsOfADisk) {
    CCountingUsbListener listener;
    object().addUsbListener(&listener);
    object().startUsbMonitor();
    std::string out;
    EXPECT_TRUE(waitFor([&] {
        object().findMountPath("C:", out);
        return toolRuns() == 0;
    }));

    // The monitor mounts the stick, which looks again, before it tells the listeners; the
    // operations after it take that answer. The tool lists the stick's partition as well:
    // it is the USB monitor's, and the discovery that its arrival starts leaves it out.
    m_platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{
                                         0, "   Device Boot      Start         End      "
                                            "Blocks   Id  System\n" +
                                                partition("/dev/sda1", "83") + partition("/dev/sdb1", "b")});
    sysblock::addUsbDisk(m_platform, "sdb");
    EXPECT_TRUE(waitFor([&] { return listener.m_nChanges > 0; }));
    const Texts commands = m_platform.commandTexts();
    EXPECT_EQ(0, std::count_if(commands.begin(), commands.end(), [](const std::string& command) {
                  return command.find("/mnt/sdb1") != std::string::npos;
              }));
    EXPECT_EQ(1, object().findMountPath("C:", out));
    EXPECT_EQ(1, toolRuns());
    EXPECT_EQ(1, object().findMountPath("C:", out));
    EXPECT_EQ(0, toolRuns());

    object().removeUsbListener(&listener);
    object().stopUsbMonitor();
}

// The answer holds for less than the bound after its discovery ended (a microsecond before
// the bound, not at it) and only while /sys/block lists the same disks; a discovery that
// found partitions drops it.
TEST(EmptyDiscoveryAnswerTest, HoldsForLessThanTheBoundWithTheSameDisks) {
    CEmptyDiscovery answer;
    EXPECT_FALSE(answer.holds(0, "sda"));
    const long long ended = 5LL << 32;
    answer.remember(ended, "sda");
    EXPECT_TRUE(answer.holds(ended, "sda"));
    EXPECT_TRUE(answer.holds(ended + kBound - 1, "sda"));
    EXPECT_FALSE(answer.holds(ended + kBound, "sda"));
    EXPECT_FALSE(answer.holds(ended, "sda sdb"));
    answer.forget();
    EXPECT_FALSE(answer.holds(ended, "sda"));
}

} // namespace
