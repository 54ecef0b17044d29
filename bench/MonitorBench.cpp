// SPDX-License-Identifier: Apache-2.0
// The two monitor threads: the processor time they use while nothing happens, and how long
// a change (the tray of the fake drive opening or closing, a disk appearing in the fake
// /sys/block) takes to reach the host's listener. The changes come at random moments of the
// poll cycle, as they do in a living room.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CUsbEventListener.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <linux/cdrom.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits for the events of one kind and notes when each arrived.
class CEventWatch {
public:
    // Called from a listener, on the monitor's side, while the benchmark thread sits in
    // waitBeyond. The lock keeps the count and its time together, so a waiter never sees a new
    // count with an old time.
    void note() {
        // The clock is read before the lock is taken, so a wait for the mutex does not lengthen
        // the measured latency.
        const long long at = nowNanoseconds();
        const std::lock_guard<std::mutex> lock(m_lock);
        m_nLastAt = at;
        ++m_nCount;
        m_arrived.notify_all();
    }
    // Callers read this before they make a change and hand it to waitBeyond. An event that arrives
    // before the wait begins is then still recognised as new.
    long long count() {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_nCount;
    }
    // The time of the event after the first `seen` ones, or -1 after `timeoutMs`.
    long long waitBeyond(long long seen, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_lock);
        // The condition is tested before sleeping and after each wakeup, so an early event returns
        // at once and a spurious wakeup does not end the wait.
        const bool arrived =
            m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nCount > seen; });
        // Only the latest time is kept, so callers make one change and wait for its event before
        // making the next.
        return arrived ? m_nLastAt : -1;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    long long m_nCount = 0;
    long long m_nLastAt = 0;
};

class CDiscWatch : public CDiscEventListener {
public:
    // The first call of each event: 17 the tray opened, 18 it closed.
    void OnDiscEvent(int message, int, int, int detail) override {
        // Other messages and details must not raise the count, or they would end the wait for a
        // tray change too early.
        if (message == 7 && (detail == 17 || detail == 18)) {
            m_watch.note();
        }
    }
    CEventWatch m_watch;
};

class CUsbWatch : public CUsbEventListener {
public:
    // Arrivals and departures go to separate watches, so a late event of one kind cannot end a
    // wait for the other.
    void OnUsbEvent(int event, void*) override {
        if (event == 37) {
            m_mounted.note();
        } else if (event == 38) {
            m_unmounted.note();
        }
    }
    CEventWatch m_mounted;
    CEventWatch m_unmounted;
};

// The thread that appeared since `before`, or 0.
pid_t newThread(const std::vector<pid_t>& before) {
    // Looks up to 1000 times with a pause of 1 ms, so for at least a second before giving up. Zero
    // can mean "not found" because thread ids are positive. Nothing else may start a thread
    // between the caller's snapshot and this search, as the first unknown id is taken.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (pid_t tid : threadIds()) {
            if (std::find(before.begin(), before.end(), tid) == before.end()) {
                return tid;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

void sleepForMicroseconds(long long us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void BM_MonitorsIdle(benchmark::State& state) {
    const int seconds = benchOptions().bFull ? 60 : 20;
    CStorvane object;
    std::vector<pid_t> before = threadIds();
    object.startDiscMonitor();
    const pid_t disc = newThread(before);
    // The snapshot is taken again so that it contains the disc thread; with the old one, the next
    // search could return that thread as the USB one.
    before = threadIds();
    object.startUsbMonitor();
    const pid_t usb = newThread(before);
    const std::string label =
        "Monitors idle: processor time per 60 s (" +
        std::string(seconds == 60 ? "measured over 60 s"
                                  : "measured over " + std::to_string(seconds) + " s and scaled") +
        "): disc + USB thread";
    if (disc == 0 || usb == 0) {
        notMeasured(state, 30, label, "—", "the monitor threads were not found");
        return;
    }
    // Past the start of both threads, so that only polling is measured.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double discMs = 0;
    double usbMs = 0;
    for (auto _ : state) {
        const long long disc0 = threadCpuNanoseconds(disc);
        const long long usb0 = threadCpuNanoseconds(usb);
        const long long start = nowNanoseconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // The measured time is used instead of the nominal seconds, because a sleep may last
        // longer than asked.
        const double elapsed = static_cast<double>(nowNanoseconds() - start) / 1e9;
        // Processor time per 60 seconds of idling.
        discMs = static_cast<double>(threadCpuNanoseconds(disc) - disc0) / 1e6 * 60 / elapsed;
        // Nanoseconds become milliseconds and are scaled to a minute: 5 ms used over 20 s gives 5
        // * 60 / 20 = 15 ms.
        usbMs = static_cast<double>(threadCpuNanoseconds(usb) - usb0) / 1e6 * 60 / elapsed;
        state.SetIterationTime(elapsed);
    }
    object.stopUsbMonitor();
    object.stopDiscMonitor();
    state.counters["disc_ms_per_60s"] = discMs;
    state.counters["usb_ms_per_60s"] = usbMs;
    // A minute of one core is 60000 ms, so 30 ms for both threads together is a share of 0.0005.
    addRow(30, label, "—",
           formatMs(discMs) + " + " + formatMs(usbMs) + " (" + formatPercent((discMs + usbMs) / 60000) +
               " of one core)");
}
BENCHMARK(BM_MonitorsIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Latency rows: "median / worst" of the change to the listener, and of the poll that saw the
// change to the listener (the monitor's own work).
void addLatencyRow(int order, const std::string& label, std::vector<double>& latency,
                   std::vector<double>& reaction) {
    // All values are in microseconds, and percentile 1 stands for the worst sample.
    addRow(order, label, "—",
           formatUs(median(latency)) + " / " + formatUs(percentile(latency, 1)) +
               "; after the poll that saw it " + formatUs(median(reaction)) + " / " +
               formatUs(percentile(reaction, 1)));
}

void BM_DiscLatency(benchmark::State& state) {
    // Each change waits for a poll of the drive (every 500 ms); openings and closings alternate.
    const int changes = benchOptions().bFull ? 200 : 100;
    CBenchPlatform& platform = benchPlatform();
    // Starts with the tray closed, so that opening it in round 0 is a real change of status.
    platform.setDriveStatus(CDS_NO_DISC);
    CStorvane object;
    CDiscWatch watch;
    object.addDiscListener(&watch);
    object.startDiscMonitor();
    // Gives the monitor thread time to start before the first change is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The fixed seed repeats the same sequence of waits in each run. They span 0 to 499999
    // microseconds, one whole poll cycle, so changes fall at any point of it.
    std::mt19937 random(11);
    std::uniform_int_distribution<long long> phase(0, 499999);
    std::vector<double> opened;
    std::vector<double> all;
    std::vector<double> reaction;
    const std::string label = "Disc monitor: tray opened or closed → listener, median / worst of " +
                              std::to_string(changes) + " (half each; poll every 500 ms)";
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < changes; ++i) {
            sleepForMicroseconds(phase(random));
            const long long seen = watch.m_watch.count();
            const long long start = nowNanoseconds();
            // Even rounds open the tray and odd ones close it, so each round differs from the
            // status before it and gives the monitor something to report.
            platform.setDriveStatus(i % 2 == 0 ? CDS_TRAY_OPEN : CDS_NO_DISC);
            // Three seconds leave room for about six polls, so a timeout means more than one
            // missed poll.
            const long long at = watch.m_watch.waitBeyond(seen, 3000);
            if (at < 0) {
                notMeasured(state, 31, label, "—", "no disc event within 3 s");
                // The break ends only the round loop. The flag lets the cleanup below run first
                // and then keeps the latency row from being added.
                failed = true;
                break;
            }
            const double us = static_cast<double>(at - start) / 1e3;
            all.push_back(us);
            if (i % 2 == 0) {
                opened.push_back(us);
            }
            // Counts from the moment the drive query first answered the new status, which takes
            // the wait for the poll out and leaves the monitor's own work.
            reaction.push_back(static_cast<double>(at - platform.driveChangeSeenAt()) / 1e3);
        }
        // The samples are microseconds and manual time is in seconds, hence the division by 1e6.
        state.SetIterationTime(median(all) / 1e6);
    }
    // The watch is declared after the object and so destroyed before it. It has to be taken off
    // the listeners and the monitor stopped while it still exists.
    object.removeDiscListener(&watch);
    object.stopDiscMonitor();
    platform.setDriveStatus(CDS_NO_DISC);
    if (failed) {
        return;
    }
    state.counters["median_us"] = median(all);
    state.counters["worst_us"] = percentile(all, 1);
    // Openings are kept apart for this counter only; the row mixes both directions.
    state.counters["opened_median_us"] = median(opened);
    addLatencyRow(31, label, all, reaction);
}
BENCHMARK(BM_DiscLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UsbLatency(benchmark::State& state) {
    // Each arrival, and the departure after it, waits for a scan (every 100 ms).
    const int arrivals = 100;
    CBenchPlatform& platform = benchPlatform();
    // The device directory is made ahead, outside the timing, so that plugging only has to make
    // the entry appear and announce it.
    platform.prepareUsbDisk("sdb");
    CStorvane object;
    CUsbWatch watch;
    object.addUsbListener(&watch);
    object.startUsbMonitor();
    std::mt19937 random(11);
    // One scan cycle of 100 ms, in microseconds.
    std::uniform_int_distribution<long long> phase(0, 99999);
    std::vector<double> arrived;
    std::vector<double> reaction;
    std::vector<double> departed;
    const std::string label = "USB monitor: disk appears in /sys/block → listener, median / worst of " +
                              std::to_string(arrivals) + " (scan every 100 ms)";
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < arrivals; ++i) {
            sleepForMicroseconds(phase(random));
            long long seen = watch.m_mounted.count();
            // Taken before the plug, so the latency includes making the entry and announcing the
            // disk.
            long long start = nowNanoseconds();
            platform.plugUsbDisk("sdb");
            long long at = watch.m_mounted.waitBeyond(seen, 3000);
            if (at < 0) {
                notMeasured(state, 32, label, "—", "no USB arrival mounted within 3 s");
                failed = true;
                break;
            }
            arrived.push_back(static_cast<double>(at - start) / 1e3);
            // Read straight after the wait, because each later opening of /sys/block overwrites
            // the time.
            reaction.push_back(static_cast<double>(at - platform.usbScanStartedAt()) / 1e3);

            // A second random pause keeps the departure from following the arrival at a fixed
            // distance in the scan cycle.
            sleepForMicroseconds(phase(random));
            seen = watch.m_unmounted.count();
            start = nowNanoseconds();
            platform.pullUsbDisk("sdb");
            at = watch.m_unmounted.waitBeyond(seen, 3000);
            if (at < 0) {
                notMeasured(state, 32, label, "—", "no USB departure unmounted within 3 s");
                failed = true;
                break;
            }
            departed.push_back(static_cast<double>(at - start) / 1e3);
        }
        state.SetIterationTime(median(arrived) / 1e6);
    }
    object.removeUsbListener(&watch);
    object.stopUsbMonitor();
    // After a failed round the disk may still be plugged in, and the platform outlives this
    // benchmark. On the normal path the last round has already pulled it.
    platform.pullUsbDisk("sdb");
    if (failed) {
        return;
    }
    state.counters["median_us"] = median(arrived);
    state.counters["worst_us"] = percentile(arrived, 1);
    // Departures appear only in this counter; the row covers arrivals alone.
    state.counters["departure_median_us"] = median(departed);
    addLatencyRow(32, label, arrived, reaction);
}
BENCHMARK(BM_UsbLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
