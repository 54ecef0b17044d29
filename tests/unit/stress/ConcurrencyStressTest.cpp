// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CUsbEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "tests/fakes/SysBlock.h"
#include "tests/host/FakeXmlAdaptor.h"
#include "tests/unit/RecordAudit.h"
#include "tests/unit/WaitFor.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

// Host threads use every shared part of the object while both monitors run, the tray opens
// and closes, USB disks come and go, and listeners are added and removed. Run under
// ThreadSanitizer (native-tsan) this proves the locking; in every preset it proves that
// nothing deadlocks, that no listener is called after its removal returned, and that the
// records agree at the end.
namespace {

const int kRounds = 30;                 // tray and disk changes, each seen by both monitors
const int kMaxWorkerIterations = 50000; // a bound should a round never end
const int kWatchdogSeconds = 120;

// Counts the USB monitor's scans, so that the test can wait for them.
class CScanCountingPlatform : public CPlatformWrapper {
public:
    using CPlatformWrapper::CPlatformWrapper;
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override {
        if (path == "/sys/block") {
            ++m_nScans;
        }
        return CPlatformWrapper::openDirectory(path);
    }
    std::atomic<int> m_nScans{0};
};

// Whether a listener is registered, as its owner last made it, and whether a call to it is
// running: a call that starts while it is not registered, or runs on when its removal has
// returned, is a late call.
struct SRegistration {
    std::atomic<bool> bRegistered{false};
    std::atomic<int> nCalls{0};
    std::atomic<int> nRunning{0};
    std::atomic<int> nLateCalls{0};

    // Noted for the length of one call.
    class CCall {
    public:
        explicit CCall(SRegistration& r) : m_r(r) {
            ++m_r.nCalls;
            ++m_r.nRunning;
            if (!m_r.bRegistered) {
                ++m_r.nLateCalls;
            }
        }
        ~CCall() { --m_r.nRunning; }
        CCall(const CCall&) = delete;
        CCall& operator=(const CCall&) = delete;

    private:
        SRegistration& m_r;
    };

    // After a removal by another thread than the listener's own calls.
    void removed() {
        bRegistered = false;
        if (nRunning != 0) {
            ++nLateCalls;
        }
    }
};

// A disc listener; the busy kind does what a host does when told: looks at the tray, and
// takes and gives back the disc when one is loaded.
class CStressDiscListener : public CDiscEventListener {
public:
    CStressDiscListener(CStorvane& object, bool busy) : m_object(object), m_bBusy(busy) {}
    void OnDiscEvent(int message, int, int, int) override {
        const SRegistration::CCall call(m_registration);
        if (m_bBusy) {
            m_object.isTrayOpen();
            if (message == 8 && m_object.mountCDRom() == 0) {
                m_object.unmountCDRom();
            }
        } else {
            std::this_thread::yield(); // a call that lasts, for removals to wait for
        }
    }
    SRegistration m_registration;

private:
    CStorvane& m_object;
    bool m_bBusy;
};

// A USB listener: plain, busy (queries the object when told), or one that removes itself
// from inside each call (the test adds it again every round).
class CStressUsbListener : public CUsbEventListener {
public:
    enum EKind { PLAIN, BUSY, SELF_REMOVING };
    CStressUsbListener(CStorvane& object, EKind kind) : m_object(object), m_eKind(kind) {}
    void OnUsbEvent(int event, void*) override {
        const SRegistration::CCall call(m_registration);
        if (event == 37) {
            ++m_nMounted;
        }
        if (m_eKind == BUSY) {
            std::vector<std::string> paths, names;
            m_object.getPartitionMappingTable(paths, names);
            m_object.hasUsbSlot('b');
        } else if (m_eKind == SELF_REMOVING) {
            m_object.removeUsbListener(this);
            m_registration.bRegistered = false;
        } else {
            std::this_thread::yield(); // a call that lasts, for removals to wait for
        }
    }
    SRegistration m_registration;
    std::atomic<int> m_nMounted{0};

private:
    CStorvane& m_object;
    EKind m_eKind;
};

void addListener(CStorvane& object, CStressDiscListener& listener) {
    listener.m_registration.bRegistered = true;
    object.addDiscListener(&listener);
}
void addListener(CStorvane& object, CStressUsbListener& listener) {
    listener.m_registration.bRegistered = true;
    object.addUsbListener(&listener);
}
void removeListener(CStorvane& object, CStressDiscListener& listener) {
    object.removeDiscListener(&listener);
    listener.m_registration.removed();
}
void removeListener(CStorvane& object, CStressUsbListener& listener) {
    object.removeUsbListener(&listener);
    listener.m_registration.removed();
}

// Aborts the process when the test has not ended in time: a deadlock.
class CWatchdog {
public:
    CWatchdog()
        : m_thread([this] {
              std::unique_lock<std::mutex> guard(m_lock);
              if (!m_done.wait_for(guard, std::chrono::seconds(kWatchdogSeconds),
                                   [this] { return m_bDone; })) {
                  std::fprintf(stderr, "ConcurrencyStressTest: no end after %d s, deadlocked\n",
                               kWatchdogSeconds);
                  std::abort();
              }
          }) {}
    ~CWatchdog() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bDone = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_bDone = false;
    std::thread m_thread;
};

// On a machine with partitions, and on one without (its one disk is sda, left out), where
// the host threads' operations reuse the empty answer of discovery or look again as USB
// disks come and go and its bound passes (2 s of the fake clock, 20 ms of real time).
class ConcurrencyStressTest : public PartitionFixture, public ::testing::WithParamInterface<bool> {
protected:
    ConcurrencyStressTest() {
        fakehost::resetXmlFiles();
        if (GetParam()) {
            listPartitions(partition("/dev/hda1", "b", true) + partition("/dev/hda5", "7") +
                           partition("/dev/hda6", "83"));
        } else {
            listPartitions(partition("/dev/sda1", "83", true));
        }
        m_platform.addDirectory("/mnt/hda1/WINDOWS");
        m_platform.addFile("/mnt/hda1/Music/a.mp3", "abc");
        m_platform.addFile("/mnt/hda1/Music/rock/b.mp3", "de");
        m_platform.addFile("/mnt/hda5/Media/c.avi", "f");
        m_platform.addFile("/mnt/cdrom/track.txt", "g");
        m_platform.addFile("/mnt/usbb/photo.jpg", "h");
        m_platform.addFile("/etc/mtab", "/dev/hda6 / ext3 rw 0 0\n");
        m_platform.addDirectory("/proc/sys/dev/cdrom");
        sysblock::addAtaDisk(m_platform, "sda");
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
        m_drive.setToc(1, 2, {{0, 2, 4}, {3, 0, 0}, {6, 0, 0}});
        fakehost::g_nDiscStatus = 4; // a data disc: listing /mnt/cdrom mounts it
        for (const char* name : {"tv", "radio"}) {
            fakehost::addFolderSet(
                "/folders.xml",
                {name, "/mnt", 4, {{"Music", "", "Music", "C:\\"}, {"Films", "/Music", "Media", "D:\\"}}});
        }
    }

    // Runs `work` on a new thread until the rounds are over.
    void spawn(std::function<void(int)> work) {
        m_workers.emplace_back([this, work] {
            for (int i = 0; !m_bStop && i < kMaxWorkerIterations; ++i) {
                work(i);
                std::this_thread::yield();
            }
        });
    }

    CScanCountingPlatform m_counting{m_platform};
    CPlatformScope m_countingScope{m_counting};
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_workers;
};

INSTANTIATE_TEST_SUITE_P(Machines, ConcurrencyStressTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithPartitions" : "WithoutPartitions";
                         });

TEST_P(ConcurrencyStressTest, HostThreadsMonitorsAndListenersShareTheObject) {
    testing::internal::CaptureStdout();
    const CWatchdog watchdog;
    CStorvane& o = object();
    CStressDiscListener discPlain(o, false), discBusy(o, true);
    CStressUsbListener usbPlain(o, CStressUsbListener::PLAIN), usbBusy(o, CStressUsbListener::BUSY),
        usbSelf(o, CStressUsbListener::SELF_REMOVING);
    addListener(o, discBusy);
    addListener(o, usbBusy);
    o.startDiscMonitor();
    o.startUsbMonitor();

    // One thread for each group of operations: a thread that keeps taking the state lock for
    // one operation would order, and so hide, an unguarded access of another.
    spawn([&](int i) { // listings: a drive path, the disc, a USB disk, virtual folders
        static const char* const paths[] = {"C:\\Music", "/mnt/cdrom", "/mnt/usbb", "/Music", "C:\\"};
        std::list<CDocumentItem*> items;
        o.listDirectory(paths[i % 5], items, i % 2);
        for (CDocumentItem* item : items) {
            delete item;
        }
    });
    spawn([&](int i) { // translations, and a file read by its drive path
        std::string out;
        if (i % 4 == 0) {
            o.windowsToLinuxPath("C:\\Music\\a.mp3", out);
        } else if (i % 4 == 1) {
            o.linuxToWindowsPath("/mnt/hda5/Media", out);
        } else if (i % 4 == 2) {
            o.virtualToRealPath("/Music/Films/c.avi", out);
        } else if (FILE* file = o.openFile("C:\\Music\\a.mp3", "r")) {
            char buffer[4];
            o.readFile(buffer, 1, sizeof buffer, file);
            o.closeFile(file);
        }
    });
    spawn([&](int i) { // folder sets replaced
        char xml[] = "/folders.xml";
        o.runCommand(1, xml, i % 2 == 0 ? "tv" : "radio");
    });
    spawn([&](int i) { // mapping queries
        std::vector<std::string> paths, names;
        std::string out;
        if (i % 3 == 0) {
            o.getPartitionMappingTable(paths, names);
        } else if (i % 3 == 1) {
            o.findDriveName(i % 2 == 0 ? "/mnt/cdrom" : "/mnt/usbb", out);
        } else {
            o.findMountPath("C:", out);
        }
    });
    spawn([&](int) { o.isTrayOpen(); });
    spawn([&](int i) { o.hasUsbSlot(i % 2 == 0 ? 'b' : 'c'); });
    spawn([&](int) { // the disc taken and given back
        if (o.mountCDRom() == 0) {
            o.unmountCDRom();
        }
    });
    spawn([&](int i) { // the drive operations that take no lock
        SAUDIO_DISC_INFO tracks = {};
        o.readAudioTracks(&tracks);
        o.lockCDRom(i % 2);
        o.ejectDiscTray(i % 4 == 0);
    });
    spawn([&](int i) { // listeners coming and going
        if (i % 2 == 0) {
            addListener(o, discPlain);
            addListener(o, usbPlain);
        } else {
            removeListener(o, discPlain);
            removeListener(o, usbPlain);
        }
    });

    for (int round = 0; round < kRounds; ++round) {
        m_drive.setStatus(round % 2 == 0 ? CDS_TRAY_OPEN : CDS_DISC_OK);
        if (round % 2 == 0) {
            sysblock::addUsbDisk(m_platform, "sdb");
        } else {
            sysblock::removeDisk(m_platform, "sdb");
        }
        if (round % 4 == 0) {
            sysblock::addUsbDisk(m_platform, "sdc");
        } else if (round % 4 == 2) {
            sysblock::removeDisk(m_platform, "sdc");
        }
        if (!usbSelf.m_registration.bRegistered) {
            addListener(o, usbSelf);
        }
        if (round % 10 == 9) { // a restart, refused while a juggled listener is registered
            removeListener(o, discBusy);
            removeListener(o, usbBusy);
            o.stopDiscMonitor();
            o.stopUsbMonitor();
            o.startDiscMonitor();
            o.startUsbMonitor();
            addListener(o, discBusy);
            addListener(o, usbBusy);
        }
        const int polls = m_drive.statusQueries();
        const int scans = m_counting.m_nScans;
        const bool polled =
            waitFor([&] { return m_drive.statusQueries() >= polls + 2 && m_counting.m_nScans >= scans + 2; });
        EXPECT_TRUE(polled) << "a monitor stopped polling in round " << round;
        if (!polled) {
            break;
        }
    }
    m_bStop = true;
    for (std::thread& worker : m_workers) {
        worker.join();
    }

    // Only registered listeners are removed, since a removal lowers the count in any case;
    // the one that removes itself goes last, as it may be doing so right now.
    if (discPlain.m_registration.bRegistered) {
        removeListener(o, discPlain);
        removeListener(o, usbPlain);
    }
    removeListener(o, discBusy);
    removeListener(o, usbBusy);
    if (usbSelf.m_registration.bRegistered) {
        removeListener(o, usbSelf);
    }
    o.stopDiscMonitor();
    o.stopUsbMonitor();
    testing::internal::GetCapturedStdout();

    EXPECT_FALSE(g_bDiscMonitorRunning);
    EXPECT_FALSE(g_bUsbMonitorRunning);
    for (const SRegistration* r :
         {&discPlain.m_registration, &discBusy.m_registration, &usbPlain.m_registration,
          &usbBusy.m_registration, &usbSelf.m_registration}) {
        EXPECT_EQ(0, r->nLateCalls);
    }
    EXPECT_GT(discBusy.m_registration.nCalls, 0);
    EXPECT_GT(usbBusy.m_nMounted, 0);
    EXPECT_GT(usbSelf.m_registration.nCalls, 1);
    EXPECT_TRUE(probe().discListeners().empty());
    EXPECT_TRUE(probe().usbListeners().empty());
    EXPECT_EQ(0, probe().discListenerCount());
    EXPECT_EQ(0, probe().usbListenerCount());
    EXPECT_TRUE(probe().usbSlots().empty());
    EXPECT_EQ(0, probe().cdromRefCount());
    EXPECT_EQ(std::vector<std::string>(), recordaudit::removableRecords(o));
    EXPECT_EQ(std::vector<std::string>(), recordaudit::inconsistencies(o));
    EXPECT_EQ(0, m_platform.openDeviceCount());
}

} // namespace
