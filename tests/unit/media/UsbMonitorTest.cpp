// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CUsbEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "tests/fakes/SysBlock.h"
#include "tests/unit/WaitFor.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace {

using Events = std::vector<std::string>;

// Records "event:value" for each call: the slot index for 37 and 38, the flag for 36.
class CRecordingUsbListener : public CUsbEventListener {
public:
    // The type behind data depends on the event: a bool for 36, an int for the others. Reading it
    // as the wrong type would give a wrong value or read past the bool.
    void OnUsbEvent(int event, void* data) override {
        const std::string value = event == 36 ? std::to_string(*static_cast<bool*>(data))
                                              : std::to_string(*static_cast<int*>(data));
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.push_back(std::to_string(event) + ":" + value);
        }
        // Called after the lock is released. The mutex is not recursive, so a hook that asked for
        // events() under the lock would deadlock.
        if (m_onEvent) {
            m_onEvent();
        }
    }
    // Returns a copy, so a test can compare it while further events come in.
    Events events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    size_t count() { return events().size(); }
    void clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
    }

    // Runs on the thread that delivers the event, after the event is recorded. The lock does not
    // cover it, so set it before the listener is registered.
    std::function<void()> m_onEvent;

private:
    std::mutex m_lock;
    Events m_events;
};

class UsbMonitorTest : public PartitionFixture {
protected:
    UsbMonitorTest() {
        sysblock::addAtaDisk(m_platform, "sda");
        m_platform.addFile("/etc/mtab", "");
        listPartitions(partition("/dev/hda1", "83"));
    }
    // The listener goes first, because stopUsbMonitor is refused while one is registered. Both
    // steps must happen here: m_listener is destroyed before the base fixture, and a monitor still
    // running could call a listener that no longer exists.
    ~UsbMonitorTest() override {
        object().removeUsbListener(&m_listener);
        object().stopUsbMonitor();
    }

    // Counts the vfat mounts of exactly this device since the platform was made. The space after
    // the device keeps /dev/sdb from also counting /dev/sdb1. The count never starts again, so a
    // test that repeats itself compares with an earlier value.
    size_t mounts(const std::string& device) {
        const std::vector<std::string> commands = m_platform.commandTexts();
        return static_cast<size_t>(std::count_if(commands.begin(), commands.end(), [&](const std::string& c) {
            return c.rfind("mount -o utf8  -o nosuid,nodev -t vfat " + device + " ", 0) == 0;
        }));
    }

    CRecordingUsbListener m_listener;
};

TEST_F(UsbMonitorTest, DisksPresentAtStartAreMountedAtOnceInTableOrder) {
    sysblock::addUsbDisk(m_platform, "sdc");
    sysblock::addUsbDisk(m_platform, "sdb");
    object().addUsbListener(&m_listener);
    object().startUsbMonitor();
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 3; }));
    // The slot index is the letter's place from 'a', so sdc is 2 and sdb is 1. sdc was added first
    // and is therefore reported first; a single 36 closes the cycle for both disks.
    EXPECT_EQ((Events{"37:2", "37:1", "36:1"}), m_listener.events());
    EXPECT_TRUE(object().hasUsbSlot('b'));
}

TEST_F(UsbMonitorTest, APulledDiskIsUnmountedAndReported) {
    object().addUsbListener(&m_listener);
    object().startUsbMonitor();
    sysblock::addUsbDisk(m_platform, "sdb");
    // Wait until the monitor has reported the disk before pulling it; otherwise the disk could
    // come and go between two scans and never be seen.
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 2; }));
    sysblock::removeDisk(m_platform, "sdb");
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 4; }));
    EXPECT_EQ((Events{"37:1", "36:1", "38:1", "36:1"}), m_listener.events());
    const std::vector<std::string> commands = m_platform.commandTexts();
    EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "umount /mnt/usbb &> /dev/null"));
}

TEST_F(UsbMonitorTest, ADiskThatDoesNotMountIsTriedAgainOnlyWhenItComesBack) {
    // A wait status holds the exit code in its high byte, so 32 << 8 is a command that exited with
    // 32.
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    object().addUsbListener(&m_listener);
    object().startUsbMonitor();
    sysblock::addUsbDisk(m_platform, "sdb");
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 1; }));
    // No 37 without a mount, but the 36 still comes, so a listener learns that something changed.
    EXPECT_EQ(Events{"36:1"}, m_listener.events());
    const size_t tries = mounts("/dev/sdb");
    EXPECT_EQ(1u, tries);

    // Pulled: nothing to unmount; the mount point that the mount made goes. Plugged again:
    // tried again.
    m_platform.addDirectory("/mnt/usbb");
    sysblock::removeDisk(m_platform, "sdb");
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 2; }));
    const std::vector<std::string> afterPull = m_platform.commandTexts();
    EXPECT_NE(afterPull.end(), std::find(afterPull.begin(), afterPull.end(), "rmdir /mnt/usbb &> /dev/null"));
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{0, ""});
    sysblock::addUsbDisk(m_platform, "sdb");
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 4; }));
    // The pull adds just a 36 and no 38, since the disk was never reported as mounted. The second
    // plug then gives the usual 37 and 36.
    EXPECT_EQ((Events{"36:1", "36:1", "37:1", "36:1"}), m_listener.events());
    // One try for each time it was plugged in, the first refused and the second accepted.
    EXPECT_EQ(2u, mounts("/dev/sdb"));
    const std::vector<std::string> commands = m_platform.commandTexts();
    EXPECT_EQ(commands.end(), std::find(commands.begin(), commands.end(), "umount /mnt/usbb &> /dev/null"));
}

TEST_F(UsbMonitorTest, StoppingUnmountsThePresentDisksWithoutEvents) {
    // The command is matched by its beginning, so this refuses sdc and its first partition alike
    // while sdb still mounts.
    m_platform.onCommand("mount -o utf8  -o nosuid,nodev -t vfat /dev/sdc",
                         CFakePlatform::SCommandResult{32 << 8, ""});
    sysblock::addUsbDisk(m_platform, "sdb");
    sysblock::addUsbDisk(m_platform, "sdc");
    object().addUsbListener(&m_listener);
    object().startUsbMonitor();
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 2; }));

    object().stopUsbMonitor(); // refused: a listener is registered
    EXPECT_TRUE(g_bUsbMonitorRunning);
    // With the listener gone the stop is accepted, and what it unmounts is reported to nobody: the
    // record still ends at 36:1.
    object().removeUsbListener(&m_listener);
    object().stopUsbMonitor();
    EXPECT_FALSE(g_bUsbMonitorRunning);
    const std::vector<std::string> commands = m_platform.commandTexts();
    // sdc is unmounted as well, although its mount was refused: stopping goes by the disks that
    // are present, not by those that mounted.
    for (const char* expected : {"umount /mnt/usbb &> /dev/null", "umount /mnt/usbc &> /dev/null"}) {
        EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), expected)) << expected;
    }
    EXPECT_TRUE(probe().usbSlots().empty());
    EXPECT_EQ((Events{"37:1", "36:1"}), m_listener.events());
}

// A listener that stops the monitor ends it (the disks are unmounted, the rest of the
// cycle is dropped); a restart from the listener or from a host thread runs exactly one
// monitor, which mounts each disk once more and reports it once.
TEST_F(UsbMonitorTest, AListenerMayStopAndRestartTheMonitor) {
    sysblock::addUsbDisk(m_platform, "sdb");
    sysblock::addUsbDisk(m_platform, "sdc");
    for (const bool restartFromListener : {false, true}) {
        SCOPED_TRACE(restartFromListener ? "restart from the listener" : "restart from a host thread");
        // The command record runs on through both rounds, so each round counts from where it
        // began.
        const size_t sdbBefore = mounts("/dev/sdb");
        const size_t sdcBefore = mounts("/dev/sdc");
        // Set on the thread that runs the listener and read by the test's own thread.
        std::atomic<bool> stopped{false};
        CRecordingUsbListener stopper;
        stopper.m_onEvent = [&] {
            // The listener removes itself inside its own callback. It has to, since the stop below
            // is refused as long as it is registered.
            object().removeUsbListener(&stopper);
            object().stopUsbMonitor();
            EXPECT_FALSE(g_bUsbMonitorRunning);
            EXPECT_TRUE(probe().usbSlots().empty());
            if (restartFromListener) {
                // Registered before the start, so that the new monitor's first events are not
                // missed.
                object().addUsbListener(&m_listener);
                object().startUsbMonitor();
            }
            // Set last: the test thread goes on only when the stop, and the restart if there is
            // one, is complete.
            stopped = true;
        };
        object().addUsbListener(&stopper);
        object().startUsbMonitor();
        ASSERT_TRUE(waitFor([&] { return stopped.load(); }));
        if (!restartFromListener) {
            object().addUsbListener(&m_listener);
            object().startUsbMonitor();
        }
        ASSERT_TRUE(waitFor([&] { return m_listener.count() == 3; }));
        object().removeUsbListener(&m_listener);
        object().stopUsbMonitor();
        EXPECT_FALSE(g_bUsbMonitorRunning);
        // Told of sdb only before the stop; the stop dropped the rest of that cycle.
        EXPECT_EQ((Events{"37:1"}), stopper.events());
        EXPECT_EQ((Events{"37:1", "37:2", "36:1"}), m_listener.events());
        // sdb was mounted once before the stop and once after the restart. sdc was mounted only
        // after it, because the stop came during the report of sdb, before sdc had its turn.
        EXPECT_EQ(sdbBefore + 2, mounts("/dev/sdb"));
        EXPECT_EQ(sdcBefore + 1, mounts("/dev/sdc"));
        // The next round starts with a new object and an empty record; otherwise the wait for
        // three events would be met by the old ones.
        m_pObject.reset();
        m_listener.clear();
    }
}

TEST_F(UsbMonitorTest, OneMonitorPerProcess) {
    // A second object in the same process. Its start does not add a monitor and its stop does not
    // end the first one's: the flag is shared, but only the object that started the monitor can
    // stop it.
    CStorvane other;
    object().startUsbMonitor();
    other.startUsbMonitor();
    other.stopUsbMonitor();
    EXPECT_TRUE(g_bUsbMonitorRunning);
    object().stopUsbMonitor();
    EXPECT_FALSE(g_bUsbMonitorRunning);
}

} // namespace
