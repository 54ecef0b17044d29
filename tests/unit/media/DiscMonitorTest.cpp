// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CDiscEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "tests/unit/WaitFor.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>

namespace {

// Records the events it receives; can run an action inside each call.
class CRecordingDiscListener : public CDiscEventListener {
public:
    // The event is recorded first and the action then runs with m_lock still held. The action must
    // therefore not call events(), count() or clear() on its own listener, which would deadlock.
    // It also means that a test which sees the new count knows the action has finished.
    void OnDiscEvent(int message, int param1, int param2, int detail) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(std::to_string(message) + "," + std::to_string(param1) + "," +
                           std::to_string(param2) + "," + std::to_string(detail));
        if (m_onEvent) {
            m_onEvent();
        }
    }
    // Returns a copy taken under the lock, because the monitor's thread may append at any moment.
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    size_t count() { return events().size(); }
    void clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.clear();
    }

    // Set this before registering the listener: tests assign it without the lock, while the
    // monitor's thread reads it.
    std::function<void()> m_onEvent;

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

using Events = std::vector<std::string>;
const Events kRemoved = {"7,0,0,17"};
// Closing the tray raises two events, so a listener's count grows by 2 here but by 1 on opening.
const Events kLoading = {"7,0,0,18", "8,0,0,0"};

class DiscMonitorTest : public PartitionFixture {
protected:
    DiscMonitorTest() { m_platform.attachCdromDrive("/dev/cdrom", m_drive); }
    // The listeners are members of this class and die before the base fixture, so they must be
    // withdrawn here. m_first is removed twice because a test may register it twice and each
    // removal lowers the count by only one; the monitor refuses to stop until the count is 0.
    ~DiscMonitorTest() override {
        object().removeDiscListener(&m_first);
        object().removeDiscListener(&m_first);
        object().removeDiscListener(&m_second);
        object().stopDiscMonitor();
    }

    // Lets the monitor poll `cycles` more times.
    void letItPoll(int cycles = 2) {
        // Waits on the number of status queries, not on time. With two cycles, the second query
        // shows that the monitor has finished with the answer to the first.
        const int seen = m_drive.statusQueries();
        ASSERT_TRUE(waitFor([&] { return m_drive.statusQueries() >= seen + cycles; }));
    }

    // Lets the monitor of a PC without a drive try to open one `attempts` more times.
    void letItTry(int attempts = 2) {
        const int tried = m_platform.openAttempts("/dev/cdrom");
        ASSERT_TRUE(waitFor([&] { return m_platform.openAttempts("/dev/cdrom") >= tried + attempts; }));
    }

    bool hasDiscRecord() {
        for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
            if (std::string(r->szMountPoint) == "/mnt/cdrom") {
                return true;
            }
        }
        return false;
    }

    CRecordingDiscListener m_first;
    CRecordingDiscListener m_second;
};

TEST_F(DiscMonitorTest, TheTrayStateAtStartRaisesNoEventButClosingDoes) {
    // Set before the start, so the monitor's first query finds the tray already open and takes
    // that as its starting state.
    m_drive.setStatus(CDS_TRAY_OPEN);
    object().addDiscListener(&m_first);
    object().startDiscMonitor();
    letItPoll();
    EXPECT_TRUE(m_first.events().empty());
    EXPECT_TRUE(object().isTrayOpen());

    // A closed tray without a disc still counts as closing and raises both loading events.
    m_drive.setStatus(CDS_NO_DISC);
    ASSERT_TRUE(waitFor([&] { return m_first.count() == 2; }));
    EXPECT_EQ(kLoading, m_first.events());
    EXPECT_FALSE(object().isTrayOpen());
}

TEST_F(DiscMonitorTest, OpeningTheTrayReleasesTheDiscAndTellsEachListenerInOrder) {
    std::vector<std::string> order;
    std::mutex orderLock;
    m_first.m_onEvent = [&] {
        std::lock_guard<std::mutex> g(orderLock);
        order.push_back("first");
    };
    m_second.m_onEvent = [&] {
        std::lock_guard<std::mutex> g(orderLock);
        order.push_back("second");
    };
    object().addDiscListener(&m_first);
    object().addDiscListener(&m_second);
    // The table already lists the disc, so mountCDRom() takes a reference without mounting, and
    // opening the tray has something to release.
    m_platform.addFile("/etc/mtab", "/dev/cdrom /mnt/cdrom iso9660 ro 0 0\n");
    object().mountCDRom();
    object().startDiscMonitor();
    letItPoll();

    testing::internal::CaptureStdout();
    m_drive.setStatus(CDS_TRAY_OPEN);
    // The result is kept and asserted only after the capture has ended, since a failed ASSERT
    // returns at once and would leave standard output captured. m_second is told last, so its
    // count shows that both listeners have been served.
    const bool told = waitFor([&] { return m_second.count() == 1; });
    EXPECT_EQ("CUIDataInfo_DiscIsRemoved\n", testing::internal::GetCapturedStdout());
    ASSERT_TRUE(told);
    EXPECT_EQ(kRemoved, m_first.events());
    EXPECT_EQ(0, probe().cdromRefCount());
    EXPECT_EQ(std::vector<long>{0}, m_drive.lockDoorCalls());
    const std::vector<std::string> commands = m_platform.commandTexts();
    EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "umount /dev/cdrom"));

    testing::internal::CaptureStdout();
    m_drive.setStatus(CDS_DRIVE_NOT_READY);
    const bool toldAgain = waitFor([&] { return m_second.count() == 3; });
    EXPECT_EQ("CUIDateInfo_LoadingDisc\n", testing::internal::GetCapturedStdout());
    ASSERT_TRUE(toldAgain);
    EXPECT_EQ((Events{"7,0,0,17", "7,0,0,18", "8,0,0,0"}), m_second.events());
    std::lock_guard<std::mutex> g(orderLock);
    // On closing, a listener gets both of its events before the next listener gets its first.
    EXPECT_EQ((std::vector<std::string>{"first", "second", "first", "first", "second", "second"}), order);
}

TEST_F(DiscMonitorTest, FailedQueriesChangeNothing) {
    object().addDiscListener(&m_first);
    object().startDiscMonitor();
    letItPoll();
    // A status of -1 stands for a failed query. It must neither raise an event nor alter the known
    // tray state, whether the tray was closed (here) or open (below).
    m_drive.setStatus(-1);
    letItPoll();
    m_drive.setStatus(CDS_TRAY_OPEN);
    ASSERT_TRUE(waitFor([&] { return m_first.count() == 1; }));
    m_drive.setStatus(-1);
    letItPoll();
    EXPECT_EQ(kRemoved, m_first.events());
    EXPECT_TRUE(object().isTrayOpen());
}

// A listener registered twice is told twice; one removal takes out both entries but
// lowers the count by one, so the monitor cannot be stopped until a second removal.
TEST_F(DiscMonitorTest, TheMonitorStopsOnlyWithNoListenerRegistered) {
    object().addDiscListener(&m_first);
    object().addDiscListener(&m_first);
    object().startDiscMonitor();
    letItPoll();
    m_drive.setStatus(CDS_TRAY_OPEN);
    ASSERT_TRUE(waitFor([&] { return m_first.count() == 2; }));

    object().removeDiscListener(&m_first);
    // Two registrations less one removal leave a count of 1, although the list itself is already
    // empty.
    EXPECT_EQ(1, probe().discListenerCount());
    EXPECT_TRUE(probe().discListeners().empty());
    object().stopDiscMonitor();
    EXPECT_TRUE(g_bDiscMonitorRunning);
    // Further queries prove that the refused stop left the thread polling, not just the flag set.
    letItPoll();

    object().removeDiscListener(&m_second); // never added: still lowers the count
    EXPECT_EQ(0, probe().discListenerCount());
    // At 0 a further removal has no effect; the count does not go negative.
    object().removeDiscListener(&m_second);
    EXPECT_EQ(0, probe().discListenerCount());
    object().stopDiscMonitor();
    EXPECT_FALSE(g_bDiscMonitorRunning);
    const int queries = m_drive.statusQueries();
    m_drive.setStatus(CDS_DISC_OK);
    // No waiting is needed: once the stop has returned, the thread makes no more queries and its
    // descriptor is closed.
    EXPECT_EQ(queries, m_drive.statusQueries());
    EXPECT_EQ(0, m_platform.openDeviceCount());
}

TEST_F(DiscMonitorTest, OneMonitorPerProcessStoppedByTheObjectThatStartedIt) {
    CStorvane other;
    object().startDiscMonitor();
    other.startDiscMonitor();
    object().startDiscMonitor();
    letItPoll();
    // `other` has no listeners, so its count cannot be what blocks the stop; it is refused because
    // `other` did not start the monitor. The starts while one was running added nothing, so a
    // single stop by the owner is enough.
    other.stopDiscMonitor();
    EXPECT_TRUE(g_bDiscMonitorRunning);
    object().stopDiscMonitor();
    EXPECT_FALSE(g_bDiscMonitorRunning);
    EXPECT_EQ(0, m_platform.openDeviceCount());
}

// A listener may call the object from inside its call, itself included, and once a
// removal has returned the listener is never called again.
TEST_F(DiscMonitorTest, ListenersMayCallTheObjectAndAreNotCalledAfterRemoval) {
    // These calls run on the monitor's thread in the middle of a notification. They would hang if
    // the object held a plain mutex that they need while calling its listeners.
    m_first.m_onEvent = [&] {
        object().isTrayOpen();
        object().mountCDRom();
        object().unmountCDRom();
        object().removeDiscListener(&m_first);
    };
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    m_second.m_onEvent = [&] {
        if (removed) {
            ++callsAfterRemoval;
        }
    };
    object().addDiscListener(&m_first);
    object().addDiscListener(&m_second);
    object().startDiscMonitor();
    letItPoll();
    m_drive.setStatus(CDS_TRAY_OPEN);
    ASSERT_TRUE(waitFor([&] { return m_second.count() == 1; }));
    EXPECT_EQ(1u, m_first.count());
    EXPECT_EQ(1, probe().discListenerCount());

    // Each change waits for one poll only, so the removal after the loop can fall into a
    // notification still under way.
    for (int i = 0; i < 20; ++i) {
        m_drive.setStatus(i % 2 == 0 ? CDS_DISC_OK : CDS_TRAY_OPEN);
        letItPoll(1);
    }
    object().removeDiscListener(&m_second);
    // Set only after the removal has returned. A removal that did not wait for a running call
    // could let that call see the flag and be counted.
    removed = true;
    for (int i = 0; i < 4; ++i) {
        m_drive.setStatus(i % 2 == 0 ? CDS_DISC_OK : CDS_TRAY_OPEN);
        letItPoll(1);
    }
    EXPECT_EQ(0, callsAfterRemoval);
}

// A listener that stops the monitor ends it, whichever way the host goes on: the
// monitor's thread ends (its descriptor closes), a restart from the listener or from a
// host thread runs exactly one monitor, which tells each tray change once and releases
// the disc once.
TEST_F(DiscMonitorTest, AListenerMayStopAndRestartTheMonitor) {
    for (const bool restartFromListener : {false, true}) {
        SCOPED_TRACE(restartFromListener ? "restart from the listener" : "restart from a host thread");
        // Each pass needs a closed tray and an empty mount table, so that mountCDRom() really
        // mounts and takes the one reference whose release is counted below.
        m_drive.setStatus(CDS_DISC_OK);
        m_platform.addFile("/etc/mtab", "");
        ASSERT_EQ(0, object().mountCDRom());
        newCommands();
        std::atomic<bool> stopped{false};
        CRecordingDiscListener stopper;
        stopper.m_onEvent = [&] {
            // The removal must come first, because the stop is refused while a listener is
            // counted.
            object().removeDiscListener(&stopper);
            object().stopDiscMonitor();
            // The flag is already down although the monitor's thread is still inside this very
            // call; it cannot wait here for its own end.
            EXPECT_FALSE(g_bDiscMonitorRunning);
            if (restartFromListener) {
                object().addDiscListener(&m_first);
                object().startDiscMonitor();
            }
            // Set last, so that the test goes on only after any restart made here.
            stopped = true;
        };
        object().addDiscListener(&stopper);
        object().startDiscMonitor();
        letItPoll();
        m_drive.setStatus(CDS_TRAY_OPEN);
        ASSERT_TRUE(waitFor([&] { return stopped.load(); }));
        if (!restartFromListener) {
            ASSERT_TRUE(waitFor([&] { return m_platform.openDeviceCount() == 0; }));
            object().addDiscListener(&m_first);
            object().startDiscMonitor();
        }
        // The stopped thread ends; the new one holds the only descriptor.
        ASSERT_TRUE(waitFor([&] { return m_platform.openDeviceCount() == 1; }));
        // The new monitor must first see the open tray as its starting state; only the closing
        // below is then a change to tell.
        letItPoll();
        m_drive.setStatus(CDS_DISC_OK);
        ASSERT_TRUE(waitFor([&] { return m_first.count() == 2; }));
        // Extra polls give a second monitor, or a repeated notification, time to show up in the
        // counts.
        letItPoll(4);
        EXPECT_EQ(kLoading, m_first.events());
        EXPECT_EQ(1u, stopper.count());
        const std::vector<std::string> commands = newCommands();
        // The stopped monitor released the disc when the tray opened; the new one, starting with
        // an open tray, must not release it again.
        EXPECT_EQ(1, std::count(commands.begin(), commands.end(), "umount /dev/cdrom"));
        EXPECT_EQ(0, probe().cdromRefCount());

        object().removeDiscListener(&m_first);
        object().stopDiscMonitor();
        EXPECT_EQ(0, m_platform.openDeviceCount());
        // object() builds a new one on its next call, so the second pass starts without listeners
        // or a monitor.
        m_pObject.reset();
        m_first.clear();
    }
}

// The host may destroy the object as soon as a listener has stopped the monitor: the
// destruction waits for the monitor's thread, which never touches the object afterwards.
TEST_F(DiscMonitorTest, TheObjectMayGoRightAfterAListenerStoppedTheMonitor) {
    std::atomic<bool> stopped{false};
    m_first.m_onEvent = [&] {
        object().removeDiscListener(&m_first);
        object().stopDiscMonitor();
        stopped = true;
    };
    object().addDiscListener(&m_first);
    object().addDiscListener(&m_second);
    object().startDiscMonitor();
    letItPoll();
    m_drive.setStatus(CDS_TRAY_OPEN);
    ASSERT_TRUE(waitFor([&] { return stopped.load(); }));
    // The thread may still be returning from the listener's action at this point, which is the
    // overlap under test.
    m_pObject.reset();
    EXPECT_EQ(0, m_platform.openDeviceCount());
    EXPECT_FALSE(g_bDiscMonitorRunning);
    // Either outcome is allowed: the stop may come before or after m_second's turn for the same
    // opening.
    EXPECT_LE(m_second.count(), 1u);
}

// A monitor still running when its object goes is ended with it.
TEST_F(DiscMonitorTest, DestructionEndsAMonitorLeftRunning) {
    object().addDiscListener(&m_first);
    object().startDiscMonitor();
    letItPoll();
    // A listener is still registered, so stopDiscMonitor() would refuse here; destruction ends the
    // monitor regardless.
    m_pObject.reset();
    EXPECT_EQ(0, m_platform.openDeviceCount());
    EXPECT_FALSE(g_bDiscMonitorRunning);
}

TEST_F(DiscMonitorTest, WithoutADriveTheMonitorIdlesUntilStopped) {
    // With no drive there are no status queries to count, so this test checks the flag and cannot
    // use letItPoll().
    m_platform.detachDevice("/dev/cdrom");
    object().startDiscMonitor();
    EXPECT_TRUE(g_bDiscMonitorRunning);
    object().stopDiscMonitor();
    EXPECT_FALSE(g_bDiscMonitorRunning);
    EXPECT_TRUE(newCommands().empty());
}

// The drive's status from the monitor's start on, one poll or more each, and the events
// the host gets: the tray's as ever, and a disc that arrives without a tray opening the
// monitor saw, once.
TEST_F(DiscMonitorTest, ADiscIsToldWhenItArrivesWithOrWithoutASeenTray) {
    struct SCase {
        const char* name;
        std::vector<int> statuses; // the first one is the drive's at the start
        Events events;
    };
    const Events kRemovedThenLoading = {"7,0,0,17", "7,0,0,18", "8,0,0,0"};
    const std::vector<SCase> cases = {
        {"a disc at the start", {CDS_DISC_OK, CDS_DRIVE_NOT_READY, CDS_DISC_OK}, {}},
        {"slot loading", {CDS_NO_DISC, CDS_DISC_OK, CDS_DISC_OK}, kLoading},
        {"slot loading, spinning up", {CDS_NO_DISC, CDS_DRIVE_NOT_READY, CDS_DISC_OK}, kLoading},
        {"a tray moved between two polls", {CDS_DISC_OK, CDS_NO_DISC, CDS_DISC_OK}, kLoading},
        {"the tray closing on a disc",
         {CDS_DISC_OK, CDS_TRAY_OPEN, CDS_DISC_OK, CDS_DISC_OK},
         kRemovedThenLoading},
        {"the tray closing, the disc spinning up",
         {CDS_DISC_OK, CDS_TRAY_OPEN, CDS_DRIVE_NOT_READY, CDS_DISC_OK},
         kRemovedThenLoading},
        {"a disc put in an empty drive, spinning up",
         {CDS_NO_DISC, CDS_TRAY_OPEN, CDS_DRIVE_NOT_READY, CDS_DISC_OK},
         kRemovedThenLoading},
        {"the tray closing on no disc",
         {CDS_NO_DISC, CDS_TRAY_OPEN, CDS_NO_DISC, CDS_NO_DISC},
         kRemovedThenLoading},
        {"the tray closing empty, then a disc slid in",
         {CDS_DISC_OK, CDS_TRAY_OPEN, CDS_NO_DISC, CDS_NO_DISC, CDS_DISC_OK},
         {"7,0,0,17", "7,0,0,18", "8,0,0,0", "7,0,0,18", "8,0,0,0"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_drive.setStatus(c.statuses.front());
        object().addDiscListener(&m_first);
        object().startDiscMonitor();
        for (const int status : c.statuses) {
            m_drive.setStatus(status);
            letItPoll(2);
        }
        EXPECT_EQ(c.events, m_first.events());
        object().removeDiscListener(&m_first);
        object().stopDiscMonitor();
        m_pObject.reset();
        m_first.clear();
    }
}

// A disc swapped while every poll says CDS_DISC_OK is told by the drive's medium-change
// flag, as the tray's opening and closing, once per change; the flag the kernel kept from
// before the open, and the one that an arrival told otherwise raises, are only cleared.
TEST_F(DiscMonitorTest, ADiscSwappedWithTheTrayClosedIsToldOnce) {
    struct SStep {
        int status;
        bool swapped; // the medium changes before the drive says `status`
    };
    struct SCase {
        const char* name;
        std::vector<SStep> steps; // the first one is the drive's at the start
        Events events;
    };
    const Events kSwapped = {"7,0,0,17", "7,0,0,18", "8,0,0,0"};
    const std::vector<SCase> cases = {
        {"nothing changed", {{CDS_DISC_OK, false}, {CDS_DISC_OK, false}, {CDS_DISC_OK, false}}, {}},
        {"swapped with the tray closed",
         {{CDS_DISC_OK, false}, {CDS_DISC_OK, true}, {CDS_DISC_OK, false}},
         kSwapped},
        {"swapped twice",
         {{CDS_DISC_OK, false}, {CDS_DISC_OK, true}, {CDS_DISC_OK, false}, {CDS_DISC_OK, true}},
         {"7,0,0,17", "7,0,0,18", "8,0,0,0", "7,0,0,17", "7,0,0,18", "8,0,0,0"}},
        {"swapped while spinning up",
         {{CDS_DISC_OK, false}, {CDS_DRIVE_NOT_READY, true}, {CDS_DISC_OK, false}},
         kSwapped},
        {"the flag pending at the open", {{CDS_DISC_OK, true}, {CDS_DISC_OK, false}}, {}},
        {"the flag of a disc slid into an empty drive",
         {{CDS_NO_DISC, false}, {CDS_DISC_OK, true}},
         kLoading},
        {"the flag of a disc put on the tray",
         {{CDS_DISC_OK, false}, {CDS_TRAY_OPEN, false}, {CDS_DISC_OK, true}, {CDS_DISC_OK, false}},
         kSwapped},
        {"the flag of a tray closing on a disc that spins up",
         {{CDS_NO_DISC, false}, {CDS_TRAY_OPEN, false}, {CDS_DRIVE_NOT_READY, true}, {CDS_DISC_OK, false}},
         kSwapped},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_drive.setStatus(c.steps.front().status);
        if (c.steps.front().swapped) {
            m_drive.changeMedium();
        }
        object().addDiscListener(&m_first);
        object().startDiscMonitor();
        letItPoll(2);
        for (size_t i = 1; i < c.steps.size(); ++i) {
            if (c.steps[i].swapped) {
                m_drive.changeMedium();
            }
            m_drive.setStatus(c.steps[i].status);
            letItPoll(3);
        }
        EXPECT_EQ(c.events, m_first.events());
        EXPECT_FALSE(object().isTrayOpen());
        object().removeDiscListener(&m_first);
        object().stopDiscMonitor();
        m_pObject.reset();
        m_first.clear();
    }
}

// The disc mounted when it is swapped is released as on the tray's opening, before the host
// hears of the new one: its records withdrawn even when the old disc's unmount fails (it is
// no longer there to be used), the tray unlocked, and the next mount mounts afresh.
TEST_F(DiscMonitorTest, AMountedDiscSwappedIsReleasedBeforeTheNewOneIsTold) {
    for (const int umountStatus : {0, 256}) {
        SCOPED_TRACE(umountStatus);
        m_drive.setStatus(CDS_DISC_OK);
        m_platform.addFile("/etc/mtab", "");
        m_platform.onCommand("umount /dev/cdrom", CFakePlatform::SCommandResult{umountStatus, ""});
        ASSERT_EQ(0, object().mountCDRom());
        // The listener's second call is the new disc's (7, 0, 0, 18).
        std::atomic<int> calls{0};
        std::atomic<bool> recordAtLoading{true};
        std::atomic<int> refCountAtLoading{-1};
        m_first.m_onEvent = [&] {
            if (++calls == 2) {
                recordAtLoading = hasDiscRecord();
                refCountAtLoading = probe().cdromRefCount();
            }
        };
        object().addDiscListener(&m_first);
        object().startDiscMonitor();
        letItPoll();
        newCommands();
        const size_t lockCalls = m_drive.lockDoorCalls().size();

        testing::internal::CaptureStdout();
        m_drive.changeMedium();
        const bool told = waitFor([&] { return m_first.count() == 3; });
        letItPoll(3);
        EXPECT_EQ("CUIDataInfo_DiscIsRemoved\nCUIDateInfo_LoadingDisc\n",
                  testing::internal::GetCapturedStdout());
        ASSERT_TRUE(told);
        EXPECT_EQ((Events{"7,0,0,17", "7,0,0,18", "8,0,0,0"}), m_first.events());
        EXPECT_FALSE(recordAtLoading);
        EXPECT_EQ(0, refCountAtLoading);
        EXPECT_EQ(std::vector<std::string>{"umount /dev/cdrom"}, newCommands());
        EXPECT_EQ(lockCalls + 1, m_drive.lockDoorCalls().size());
        EXPECT_FALSE(object().isTrayOpen());

        ASSERT_EQ(0, object().mountCDRom());
        const std::vector<std::string> commands = newCommands();
        EXPECT_EQ(1, std::count_if(commands.begin(), commands.end(), [](const std::string& command) {
                      return command.rfind("mount -t iso9660 ", 0) == 0;
                  }));
        EXPECT_TRUE(hasDiscRecord());

        object().removeDiscListener(&m_first);
        object().stopDiscMonitor();
        m_first.m_onEvent = nullptr;
        m_pObject.reset();
        m_first.clear();
    }
}

// A drive that cannot tell a change (the ioctl fails) is asked once after each open and no
// more, without a word, and its tray gives the events it always gave.
TEST_F(DiscMonitorTest, ADriveThatCannotTellAChangeWorksAsBefore) {
    for (const int error : {EINVAL, ENOSYS, EIO}) {
        SCOPED_TRACE(error);
        m_drive.setStatus(CDS_DISC_OK);
        m_drive.failMediaChanged(error);
        const int asked = m_drive.mediaChangedQueries();
        object().addDiscListener(&m_first);
        testing::internal::CaptureStdout();
        object().startDiscMonitor();
        letItPoll();
        m_drive.changeMedium();
        letItPoll(4);
        EXPECT_TRUE(m_first.events().empty());
        EXPECT_EQ(asked + 1, m_drive.mediaChangedQueries());

        m_drive.setStatus(CDS_TRAY_OPEN);
        ASSERT_TRUE(waitFor([&] { return m_first.count() == 1; }));
        m_drive.setStatus(CDS_DISC_OK);
        ASSERT_TRUE(waitFor([&] { return m_first.count() == 3; }));
        letItPoll();
        EXPECT_EQ("CUIDataInfo_DiscIsRemoved\nCUIDateInfo_LoadingDisc\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_EQ(asked + 1, m_drive.mediaChangedQueries());

        // Opened again after it went, the drive is asked again, once an open.
        m_drive.failStatus(ENODEV);
        ASSERT_TRUE(waitFor([&] { return m_drive.mediaChangedQueries() > asked + 1; }));
        m_drive.setStatus(CDS_DISC_OK);
        ASSERT_TRUE(waitFor([&] { return m_first.count() == 6; }));
        const int askedAgain = m_drive.mediaChangedQueries();
        letItPoll(4);
        EXPECT_EQ(askedAgain, m_drive.mediaChangedQueries());

        object().removeDiscListener(&m_first);
        object().stopDiscMonitor();
        m_pObject.reset();
        m_first.clear();
    }
}

// A USB drive plugged after the start: the monitor tries /dev/cdrom once a cycle, takes the
// drive when it comes, tells that in one line, and its disc arrives.
TEST_F(DiscMonitorTest, ADrivePluggedAfterTheStartIsFollowed) {
    m_platform.detachDevice("/dev/cdrom");
    object().addDiscListener(&m_first);
    testing::internal::CaptureStdout();
    object().startDiscMonitor();
    letItTry();
    const int tried = m_platform.openAttempts("/dev/cdrom");
    const long long since = m_platform.monotonicMicroseconds();
    letItTry(4);
    // One attempt a 500 ms cycle, not a busy loop.
    EXPECT_GE(m_platform.monotonicMicroseconds() - since,
              (m_platform.openAttempts("/dev/cdrom") - tried - 1) * 500000LL);
    EXPECT_EQ(0, m_platform.openDeviceCount());

    m_drive.setStatus(CDS_DISC_OK);
    m_platform.attachCdromDrive("/dev/cdrom", m_drive);
    const bool told = waitFor([&] { return m_first.count() == 2; });
    letItPoll(4);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(told);
    EXPECT_EQ(kLoading, m_first.events());
    EXPECT_EQ("CStorvane::discMonitorThread() /dev/cdrom: a drive is there\nCUIDateInfo_LoadingDisc\n",
              printed);
    EXPECT_EQ(1, m_platform.openDeviceCount());

    m_drive.setStatus(CDS_TRAY_OPEN);
    ASSERT_TRUE(waitFor([&] { return m_first.count() == 3; }));
    EXPECT_TRUE(object().isTrayOpen());
}

// A drive pulled with its disc mounted (its descriptor answers as the kernel does for a
// drive that went), then plugged again and relinked as another drive: the dead descriptor
// is closed, the disc detached lazily with its records and reference, the host told once,
// and the new drive followed; its disc mounts afresh.
TEST_F(DiscMonitorTest, ADrivePulledAndPluggedAgainIsFollowedAndItsDiscReleased) {
    for (const int error : {ENODEV, ENXIO, ENOMEDIUM}) {
        SCOPED_TRACE(error);
        CFakeCdromDrive replugged;
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
        m_drive.setStatus(CDS_DISC_OK);
        m_platform.addFile("/etc/mtab", "");
        ASSERT_EQ(0, object().mountCDRom());
        ASSERT_EQ(0, object().mountCDRom());
        object().addDiscListener(&m_first);
        object().startDiscMonitor();
        letItPoll();
        newCommands();
        const size_t lockCalls = m_drive.lockDoorCalls().size();

        testing::internal::CaptureStdout();
        m_platform.detachDevice("/dev/cdrom");
        m_drive.failStatus(error);
        const bool released = waitFor([&] { return m_first.count() == 1; });
        letItTry(3);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(released);
        EXPECT_EQ(kRemoved, m_first.events());
        EXPECT_EQ("CStorvane::discMonitorThread() /dev/cdrom: the drive went; its disc is released\n",
                  printed);
        EXPECT_EQ(0, m_platform.openDeviceCount());
        EXPECT_EQ(std::vector<std::string>{"umount -l /mnt/cdrom &> /dev/null"}, newCommands());
        EXPECT_EQ(0, probe().cdromRefCount());
        EXPECT_FALSE(hasDiscRecord());
        EXPECT_EQ(lockCalls, m_drive.lockDoorCalls().size());
        EXPECT_FALSE(object().isTrayOpen());

        replugged.setStatus(CDS_DISC_OK);
        m_platform.attachCdromDrive("/dev/cdrom", replugged);
        ASSERT_TRUE(waitFor([&] { return m_first.count() == 3; }));
        EXPECT_EQ((Events{"7,0,0,17", "7,0,0,18", "8,0,0,0"}), m_first.events());
        EXPECT_EQ(1, m_platform.openDeviceCount());
        ASSERT_EQ(0, object().mountCDRom());
        const std::vector<std::string> commands = newCommands();
        EXPECT_EQ(1, std::count_if(commands.begin(), commands.end(), [](const std::string& c) {
                      return c.rfind("mount -t iso9660 ", 0) == 0;
                  }));
        EXPECT_EQ(1, probe().cdromRefCount());

        object().removeDiscListener(&m_first);
        object().stopDiscMonitor();
        EXPECT_EQ(0, m_platform.openDeviceCount());
        m_pObject.reset();
        m_first.clear();
        m_platform.detachDevice("/dev/cdrom");
    }
}

// A drive that goes with its tray open was told already; one that opens and never answers
// is closed each cycle without a word.
TEST_F(DiscMonitorTest, ADriveThatGoesIsToldOnlyOnce) {
    m_drive.setStatus(CDS_TRAY_OPEN);
    object().addDiscListener(&m_first);
    object().startDiscMonitor();
    letItPoll();
    testing::internal::CaptureStdout();
    m_drive.failStatus(ENODEV);
    letItPoll(4);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ("CStorvane::discMonitorThread() /dev/cdrom: the drive went; its disc is released\n", printed);
    EXPECT_TRUE(m_first.events().empty());
    EXPECT_FALSE(object().isTrayOpen());
    EXPECT_LE(m_platform.openDeviceCount(), 1);
}

} // namespace

namespace {

// With the clock stopped, the poll's deadline never comes: only the kernel's word of an
// optical drive makes the monitor poll, at once; a word of another disk does not.
TEST_F(DiscMonitorTest, TheKernelsWordOfTheDrivePollsAtOnce) {
    m_drive.setStatus(CDS_NO_DISC);
    object();
    m_platform.setClockSpeed(0);
    object().startDiscMonitor();
    ASSERT_TRUE(waitFor([&] { return m_drive.statusQueries() >= 1; }));
    const int first = m_drive.statusQueries();
    m_platform.announce("change", "sr0", true, true);
    ASSERT_TRUE(waitFor([&] { return m_drive.statusQueries() == first + 1; }));
    m_platform.announce("add", "sr1");
    ASSERT_TRUE(waitFor([&] { return m_drive.statusQueries() == first + 2; }));
    m_platform.setClockSpeed(100);
    object().stopDiscMonitor();
}

} // namespace

namespace {

// A drive answers "tray open" as it goes (the kernel's last answer before its descriptor
// says the drive is gone), and the release's unmount fails: the records go, the disc stays
// mounted. When the drive is then told gone, what the kernel still shows at /mnt/cdrom is
// detached all the same: nothing of the disc stays behind.
TEST_F(DiscMonitorTest, ADiscLeftMountedByAFailedReleaseIsDetachedWhenTheDriveGoes) {
    m_drive.setStatus(CDS_DISC_OK);
    m_platform.addFile("/etc/mtab", "");
    ASSERT_EQ(0, object().mountCDRom());
    object().addDiscListener(&m_first);
    object().startDiscMonitor();
    letItPoll();
    m_platform.onCommand("umount /dev/cdrom", CFakePlatform::SCommandResult{32 << 8, ""});
    m_drive.setStatus(CDS_TRAY_OPEN);
    ASSERT_TRUE(waitFor([&] { return m_first.count() == 1; }));
    EXPECT_FALSE(hasDiscRecord());
    newCommands();

    testing::internal::CaptureStdout();
    m_platform.detachDevice("/dev/cdrom");
    m_drive.failStatus(ENODEV);
    letItTry(2);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> commands = newCommands();
    EXPECT_NE(commands.end(),
              std::find(commands.begin(), commands.end(), "umount -l /mnt/cdrom &> /dev/null"))
        << testing::PrintToString(commands);
    EXPECT_EQ(Events{"7,0,0,17"}, m_first.events());
}

} // namespace
