// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/host/CUsbEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "tests/fakes/SysBlock.h"
#include "tests/unit/CStorvaneProbe.h"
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

    // Waits until a scan that began after this call has been acted on: the one after it has
    // begun.
    bool scansPassed() {
        const int now = m_platform.directoryOpens("/sys/block");
        return waitFor([&] { return m_platform.directoryOpens("/sys/block") >= now + 2; });
    }

    bool commandRan(const std::string& command) {
        const std::vector<std::string> commands = m_platform.commandTexts();
        return std::find(commands.begin(), commands.end(), command) != commands.end();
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

// A card reader stays plugged while its cards come and go: for the host each card is a
// stick plugged and pulled, a card that takes another's place between two scans (another
// size, or the same size with the kernel's new sequence number) one pulled and plugged. An
// empty reader, and a size that cannot be read for a while, change nothing.
TEST_F(UsbMonitorTest, ACardReadersCardsArePluggedAndPulledSticks) {
    sysblock::addUsbDisk(m_platform, "sdb");
    sysblock::setMedium(m_platform, "sdb", "0", "3");
    object().addUsbListener(&m_listener);
    object().startUsbMonitor();
    ASSERT_TRUE(scansPassed());
    EXPECT_TRUE(m_listener.events().empty());
    for (const std::string& command : m_platform.commandTexts()) {
        EXPECT_EQ(std::string::npos, command.find("sdb")) << command;
    }

    struct SStep {
        const char* szWhat;
        const char* szSectors;
        const char* szDiskSeq;
        Events events;
    };
    const SStep steps[] = {
        {"a card goes in", "131072", "4", {"37:1", "36:1"}},
        {"its size cannot be read for a while", "", "4", {}},
        {"it can again", "131072", "4", {}},
        {"it comes out", "0", "5", {"38:1", "36:1"}},
        {"a card goes in", "131072", "6", {"37:1", "36:1"}},
        {"a bigger one in its place", "262144", "7", {"38:1", "37:1", "36:1"}},
        {"one of the same size in its place", "262144", "8", {"38:1", "37:1", "36:1"}},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.szWhat);
        m_listener.clear();
        if (*step.szSectors == '\0') {
            m_platform.remove(sysblock::attributesOf(m_platform, "sdb") + "/size");
        } else {
            sysblock::setMedium(m_platform, "sdb", step.szSectors, step.szDiskSeq);
        }
        if (step.events.empty()) {
            ASSERT_TRUE(scansPassed());
        } else {
            ASSERT_TRUE(waitFor([&] { return m_listener.count() == step.events.size(); }));
        }
        EXPECT_EQ(step.events, m_listener.events());
    }
    EXPECT_TRUE(commandRan("umount /mnt/usbb &> /dev/null"));
    EXPECT_TRUE(commandRan("rmdir /mnt/usbb &> /dev/null"));
}

// A card that does not mount is not tried again while it stays in; another card is.
TEST_F(UsbMonitorTest, ACardThatDoesNotMountIsTriedAgainOnlyForAnotherCard) {
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    sysblock::addUsbDisk(m_platform, "sdb");
    sysblock::setMedium(m_platform, "sdb", "131072");
    object().addUsbListener(&m_listener);
    testing::internal::CaptureStdout();
    object().startUsbMonitor();
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 1; }));
    ASSERT_TRUE(scansPassed());
    ASSERT_TRUE(scansPassed());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Events{"36:1"}, m_listener.events());
    EXPECT_EQ(1u, mounts("/dev/sdb"));
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;

    m_platform.onCommand("mount", CFakePlatform::SCommandResult{0, ""});
    sysblock::setMedium(m_platform, "sdb", "262144");
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 3; }));
    EXPECT_EQ((Events{"36:1", "37:1", "36:1"}), m_listener.events());
    EXPECT_EQ(2u, mounts("/dev/sdb"));
}

// A card in the PC's own SD slot is mounted on /mnt/sdcard and told by 36 alone: it has no
// USB slot for a host to look up. An eMMC disk is the PC's own; a second card waits, told
// once, until the first is out.
TEST_F(UsbMonitorTest, TheCardOfThePcsSlotIsToldByTheChangeAlone) {
    sysblock::addMmcDisk(m_platform, "mmcblk0", "MMC");
    sysblock::addMmcDisk(m_platform, "mmcblk1", "SD");
    m_platform.setPartitionTable("/dev/mmcblk1", {1});
    m_platform.setFileSystem("/dev/mmcblk1p1", "vfat", "FAT32");
    m_platform.setPartitionTable("/dev/mmcblk2", {});
    m_platform.setFileSystem("/dev/mmcblk2", "vfat", "FAT32");
    object().addUsbListener(&m_listener);
    object().startUsbMonitor();
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 1; }));
    EXPECT_EQ(Events{"36:1"}, m_listener.events());
    EXPECT_TRUE(commandRan("mount -t vfat -o utf8 -o nosuid,nodev /dev/mmcblk1p1 /mnt/sdcard &> /dev/null"));
    for (const std::string& command : m_platform.commandTexts()) {
        EXPECT_EQ(std::string::npos, command.find("mmcblk0")) << command;
    }

    testing::internal::CaptureStdout();
    sysblock::addMmcDisk(m_platform, "mmcblk2", "SD");
    ASSERT_TRUE(scansPassed());
    ASSERT_TRUE(scansPassed());
    EXPECT_EQ("CStorvane::scanUsbDevices() mmcblk2: an SD card is left out while /mnt/sdcard holds another "
              "one\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, m_listener.count());

    sysblock::removeDisk(m_platform, "mmcblk1");
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 3; }));
    EXPECT_EQ((Events{"36:1", "36:1", "36:1"}), m_listener.events());
    EXPECT_TRUE(commandRan("umount /mnt/sdcard &> /dev/null"));
    EXPECT_TRUE(commandRan("mount -t vfat -o utf8 -o nosuid,nodev /dev/mmcblk2 /mnt/sdcard &> /dev/null"));
}

// Without the kernel's announcements the monitor says so once and reads every medium at
// each scan; announcements that stop (the source failed) or were lost are told once, and the
// monitor goes on finding what changed. A medium nobody announced is found all the same.
TEST_F(UsbMonitorTest, WhatTheKernelDoesNotAnnounceIsFoundByTheScan) {
    struct SCase {
        const char* szName;
        bool bHeard;
        CDeviceEvents::EWait eEnd; // how the source's waits end first; TIMED_OUT: they do not
        const char* szSaid;
    };
    const SCase cases[] = {
        {"heard, unannounced", true, CDeviceEvents::TIMED_OUT, ""},
        {"not heard", false, CDeviceEvents::TIMED_OUT,
         "CStorvane::usbMonitorThread() the kernel's device events cannot be heard (Protocol not supported); "
         "the "
         "disks are looked for every 100 ms\n"},
        {"events lost", true, CDeviceEvents::LOST,
         "CStorvane::usbMonitorThread() the kernel's device events were lost; every disk is looked at "
         "again\n"},
        {"the source fails", true, CDeviceEvents::FAILED,
         "CStorvane::usbMonitorThread() the kernel's device events cannot be heard any more (Input/output "
         "error); "
         "the disks are looked for every 100 ms\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        m_platform.setDeviceEventsHeard(c.bHeard);
        sysblock::addUsbDisk(m_platform, "sdb");
        sysblock::setMedium(m_platform, "sdb", "0");
        testing::internal::CaptureStdout();
        object().addUsbListener(&m_listener);
        object().startUsbMonitor();
        ASSERT_TRUE(scansPassed());
        for (int i = 0; i < 2 && c.eEnd != CDeviceEvents::TIMED_OUT; ++i) {
            m_platform.deviceEvents().endNextWaits(c.eEnd);
            ASSERT_TRUE(scansPassed());
        }
        // The card goes in without a word from the kernel.
        m_platform.addFile(sysblock::attributesOf(m_platform, "sdb") + "/size", "131072\n");
        ASSERT_TRUE(waitFor([&] { return m_listener.count() == 2; }));
        EXPECT_EQ((Events{"37:1", "36:1"}), m_listener.events());
        object().removeUsbListener(&m_listener);
        object().stopUsbMonitor();
        EXPECT_EQ(c.szSaid, testing::internal::GetCapturedStdout());
        EXPECT_EQ(0, m_platform.deviceEvents().openSources());
        m_listener.clear();
        sysblock::removeDisk(m_platform, "sdb");
    }
}

// Once a disk is known, a scan of an unchanged /sys/block while the kernel's announcements
// are heard reads the directory and nothing else; an announced disk is examined again.
TEST_F(UsbMonitorTest, AnUnchangedSysBlockCostsOneDirectoryRead) {
    class CCountingPlatform : public CPlatformWrapper {
    public:
        using CPlatformWrapper::CPlatformWrapper;
        int lstat(const std::string& path, struct stat& status) override {
            ++m_nCalls;
            return CPlatformWrapper::lstat(path, status);
        }
        int stat(const std::string& path, struct stat& status) override {
            ++m_nCalls;
            return CPlatformWrapper::stat(path, status);
        }
        int readLink(const std::string& path, std::string& target) override {
            ++m_nCalls;
            return CPlatformWrapper::readLink(path, target);
        }
        std::unique_ptr<CLineReader> openTextFile(const std::string& path) override {
            ++m_nCalls;
            return CPlatformWrapper::openTextFile(path);
        }
        std::atomic<int> m_nCalls{0};
    };
    for (const char* name : {"sdb", "sdc", "sdd", "sde"}) {
        sysblock::addUsbDisk(m_platform, name);
    }
    object();
    CCountingPlatform counting(m_platform);
    CPlatformScope scope(counting);
    CStorvaneProbe(object()).noteDeviceEvents(CDeviceEvents::TIMED_OUT);
    // The first scans examine the disks and read their media (the first is also a reread).
    object().scanUsbDevices();
    object().scanUsbDevices();
    const int before = counting.m_nCalls;
    object().scanUsbDevices();
    EXPECT_EQ(before, counting.m_nCalls);

    SDEVICE_EVENT added;
    added.sAction = "add";
    added.sDevName = "sdc";
    added.bDisk = true;
    CStorvaneProbe(object()).noteDeviceEvents(CDeviceEvents::EVENTS, {added});
    object().scanUsbDevices();
    EXPECT_LT(before, counting.m_nCalls);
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

namespace {

// With the clock stopped, the 100 ms scan never comes: a disk that the kernel announces is
// found and mounted at once all the same.
TEST_F(UsbMonitorTest, AnAnnouncedDiskIsFoundAtOnce) {
    object();
    m_platform.setClockSpeed(0);
    object().addUsbListener(&m_listener);
    object().startUsbMonitor();
    ASSERT_TRUE(waitFor([&] { return m_platform.directoryOpens("/sys/block") >= 1; }));
    sysblock::addUsbDisk(m_platform, "sdb");
    ASSERT_TRUE(waitFor([&] { return m_listener.count() == 2; }));
    EXPECT_EQ((Events{"37:1", "36:1"}), m_listener.events());
    m_platform.setClockSpeed(100);
    object().removeUsbListener(&m_listener);
    object().stopUsbMonitor();
}

} // namespace
