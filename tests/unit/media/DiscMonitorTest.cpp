// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CDiscEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "tests/unit/WaitFor.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>
#include <atomic>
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

} // namespace
