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
    void note() {
        const long long at = nowNanoseconds();
        const std::lock_guard<std::mutex> lock(m_lock);
        m_nLastAt = at;
        ++m_nCount;
        m_arrived.notify_all();
    }
    long long count() {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_nCount;
    }
    // The time of the event after the first `seen` ones, or -1 after `timeoutMs`.
    long long waitBeyond(long long seen, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_lock);
        const bool arrived =
            m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nCount > seen; });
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
        if (message == 7 && (detail == 17 || detail == 18)) {
            m_watch.note();
        }
    }
    CEventWatch m_watch;
};

class CUsbWatch : public CUsbEventListener {
public:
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

// Processor time of the two monitor threads: nanoseconds while rounds add to it, then
// milliseconds per 60 s of idling.
struct SIdleCost {
    double discMs = 0;
    double usbMs = 0;
};

const char* const kEightDisks[] = {"sdb", "sdc", "sdd", "sde", "sdf", "sdg", "sdh", "sdi"};

// Starts both monitors of a new object, with the eight sticks plugged first when `disks`;
// once the sticks are mounted and the threads past their start, measures the threads'
// processor time over `seconds` and adds it to `cpu` (nanoseconds) and the time taken to
// `elapsed`. Stopping the monitor unmounts the sticks; they are pulled after it. Returns an
// empty text, or why the round did not measure.
std::string idleRound(bool disks, int seconds, SIdleCost& cpu, double& elapsed) {
    CBenchPlatform& platform = benchPlatform();
    if (disks) {
        for (const char* name : kEightDisks) {
            platform.prepareUsbDisk(name);
            platform.plugUsbDisk(name);
        }
    }
    std::string failure;
    {
        CStorvane object;
        CUsbWatch watch;
        object.addUsbListener(&watch);
        std::vector<pid_t> before = threadIds();
        object.startDiscMonitor();
        const pid_t disc = newThread(before);
        before = threadIds();
        object.startUsbMonitor();
        const pid_t usb = newThread(before);
        const long long wanted = disks ? 8 : 0;
        if (disc == 0 || usb == 0) {
            failure = "the monitor threads were not found";
        } else if (wanted > 0 && watch.m_mounted.waitBeyond(wanted - 1, 5000) < 0) {
            failure = std::to_string(watch.m_mounted.count()) + " of the 8 sticks mounted within 5 s";
        } else {
            // Past the start of both threads and the sticks' mounts, so that only polling is
            // measured.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const long long disc0 = threadCpuNanoseconds(disc);
            const long long usb0 = threadCpuNanoseconds(usb);
            const long long start = nowNanoseconds();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            elapsed += static_cast<double>(nowNanoseconds() - start) / 1e9;
            cpu.discMs += static_cast<double>(threadCpuNanoseconds(disc) - disc0);
            cpu.usbMs += static_cast<double>(threadCpuNanoseconds(usb) - usb0);
            if (watch.m_mounted.count() != wanted || watch.m_unmounted.count() != 0) {
                failure = "the sticks were mounted or unmounted while idle";
            }
        }
        object.stopUsbMonitor();
        object.stopDiscMonitor();
        object.removeUsbListener(&watch);
    }
    if (disks) {
        for (const char* name : kEightDisks) {
            platform.pullUsbDisk(name);
        }
    }
    return failure;
}

// "0.42 ms + 5.10 ms (0.01 % + 0.01 % of one core)", and whether each thread stays within
// the goal.
std::string idleFigures(const SIdleCost& cost, bool& met) {
    const double goalMs = 0.002 * 60000;
    met = cost.discMs <= goalMs && cost.usbMs <= goalMs;
    return formatMs(cost.discMs) + " + " + formatMs(cost.usbMs) + " (" + formatPercent(cost.discMs / 60000) +
           " + " + formatPercent(cost.usbMs / 60000) + " of one core)";
}

void BM_MonitorsIdle(benchmark::State& state) {
    // No media and eight sticks in turn, none-eight-eight-none, each half the time.
    const int seconds = benchOptions().bFull ? 60 : 20;
    const std::string span =
        seconds == 60 ? "measured over 60 s" : "measured over " + std::to_string(seconds) + " s and scaled";
    const std::string noneLabel = "Monitors idle, no media: processor time per 60 s (" + span +
                                  ", in alternation with the next row): disc + USB thread";
    const std::string eightLabel =
        "Monitors idle, 8 USB sticks plugged before the start: processor time per 60 s (" + span +
        "): disc + USB thread; their sum against no media";
    const std::string goal = "≤ 0.2 % of one core each";
    const std::string eightGoal = goal + "; sum ≤ 1.1× no media";
    SIdleCost cpu[2];
    double elapsed[2] = {0, 0};
    for (auto _ : state) {
        for (const bool disks : {false, true, true, false}) {
            const std::string failure =
                idleRound(disks, seconds / 2, cpu[disks ? 1 : 0], elapsed[disks ? 1 : 0]);
            if (!failure.empty()) {
                notMeasured(state, 30, noneLabel, goal, failure);
                notMeasured(state, 31, eightLabel, eightGoal, failure);
                return;
            }
        }
        state.SetIterationTime(elapsed[0] + elapsed[1]);
    }
    SIdleCost cost[2];
    for (int i = 0; i < 2; ++i) {
        cost[i].discMs = cpu[i].discMs / 1e6 * 60 / elapsed[i];
        cost[i].usbMs = cpu[i].usbMs / 1e6 * 60 / elapsed[i];
    }
    state.counters["disc_ms_per_60s"] = cost[0].discMs;
    state.counters["usb_ms_per_60s"] = cost[0].usbMs;
    state.counters["disc_ms_per_60s_8_sticks"] = cost[1].discMs;
    state.counters["usb_ms_per_60s_8_sticks"] = cost[1].usbMs;
    bool noneMet = false;
    bool eightMet = false;
    const std::string none = idleFigures(cost[0], noneMet);
    const std::string eight = idleFigures(cost[1], eightMet);
    const double ratio = (cost[1].discMs + cost[1].usbMs) / (cost[0].discMs + cost[0].usbMs);
    eightMet = eightMet && ratio <= 1.1;
    addRow(30, noneLabel, goal, noneMet ? "**" + none + "**" : "**not met**: " + none);
    addRow(31, eightLabel, eightGoal,
           (eightMet ? "**" + eight + "; " + formatRatio(ratio) + "**"
                     : "**not met**: " + eight + "; " + formatRatio(ratio)));
}
BENCHMARK(BM_MonitorsIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Latency rows: "median / worst" of the change to the listener, and of the poll that saw the
// change to the listener (the monitor's own work); with a goal for the median
// (`goalMedianUs` > 0), the figures are bold when it is met and follow "not met" when not;
// `more` is appended.
void addLatencyRow(int order, const std::string& goal, const std::string& label, std::vector<double>& latency,
                   std::vector<double>& reaction, double goalMedianUs = 0, const std::string& more = "") {
    const std::string figures = formatUs(median(latency)) + " / " + formatUs(percentile(latency, 1));
    const std::string shown = goalMedianUs <= 0                 ? figures
                              : median(latency) <= goalMedianUs ? "**" + figures + "**"
                                                                : "**not met**: " + figures;
    addRow(order, label, goal,
           shown + "; after the poll that saw it " + formatUs(median(reaction)) + " / " +
               formatUs(percentile(reaction, 1)) + more);
}

void BM_DiscLatency(benchmark::State& state) {
    // Each change waits for a poll of the drive (every 500 ms); openings and closings alternate.
    const int changes = benchOptions().bFull ? 200 : 100;
    CBenchPlatform& platform = benchPlatform();
    platform.setDriveStatus(CDS_NO_DISC);
    CStorvane object;
    CDiscWatch watch;
    object.addDiscListener(&watch);
    object.startDiscMonitor();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
            platform.setDriveStatus(i % 2 == 0 ? CDS_TRAY_OPEN : CDS_NO_DISC);
            const long long at = watch.m_watch.waitBeyond(seen, 3000);
            if (at < 0) {
                notMeasured(state, 32, label, "—", "no disc event within 3 s");
                failed = true;
                break;
            }
            const double us = static_cast<double>(at - start) / 1e3;
            all.push_back(us);
            if (i % 2 == 0) {
                opened.push_back(us);
            }
            reaction.push_back(static_cast<double>(at - platform.driveChangeSeenAt()) / 1e3);
        }
        state.SetIterationTime(median(all) / 1e6);
    }
    object.removeDiscListener(&watch);
    object.stopDiscMonitor();
    platform.setDriveStatus(CDS_NO_DISC);
    if (failed) {
        return;
    }
    state.counters["median_us"] = median(all);
    state.counters["worst_us"] = percentile(all, 1);
    state.counters["opened_median_us"] = median(opened);
    addLatencyRow(32, "—", label, all, reaction);
}
BENCHMARK(BM_DiscLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A stick's arrival (its /sys/block entry, then the kernel's word of it when `announced`)
// and its departure after it, 100 times at random moments of the 100 ms scan cycle. Without
// announcements openDeviceEvents fails, so the monitor polls alone.
void usbLatency(benchmark::State& state, bool announced) {
    const int arrivals = 100;
    const int order = announced ? 33 : 34;
    const std::string label =
        announced
            ? "USB monitor, the kernel announces the disk: it appears in /sys/block and is announced → "
              "listener's 37, median / worst of " +
                  std::to_string(arrivals) + "; departure → 38, median"
            : "USB monitor, no announcements (the kernel's events cannot be opened; scan every 100 ms): "
              "disk appears in /sys/block → listener's 37, median / worst of " +
                  std::to_string(arrivals) + "; departure → 38, median";
    const std::string goal = announced ? "≤ 5 ms median" : "≤ 110 ms median";
    CBenchPlatform& platform = benchPlatform();
    platform.prepareUsbDisk("sdb");
    platform.setDeviceEventsHeard(announced);
    CStorvane object;
    CUsbWatch watch;
    object.addUsbListener(&watch);
    object.startUsbMonitor();
    std::mt19937 random(11);
    std::uniform_int_distribution<long long> phase(0, 99999);
    std::vector<double> arrived;
    std::vector<double> reaction;
    std::vector<double> departed;
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < arrivals; ++i) {
            sleepForMicroseconds(phase(random));
            long long seen = watch.m_mounted.count();
            long long start = nowNanoseconds();
            platform.plugUsbDisk("sdb");
            long long at = watch.m_mounted.waitBeyond(seen, 3000);
            if (at < 0) {
                notMeasured(state, order, label, goal, "no USB arrival mounted within 3 s");
                failed = true;
                break;
            }
            arrived.push_back(static_cast<double>(at - start) / 1e3);
            reaction.push_back(static_cast<double>(at - platform.usbScanStartedAt()) / 1e3);

            sleepForMicroseconds(phase(random));
            seen = watch.m_unmounted.count();
            start = nowNanoseconds();
            platform.pullUsbDisk("sdb");
            at = watch.m_unmounted.waitBeyond(seen, 3000);
            if (at < 0) {
                notMeasured(state, order, label, goal, "no USB departure unmounted within 3 s");
                failed = true;
                break;
            }
            departed.push_back(static_cast<double>(at - start) / 1e3);
        }
        state.SetIterationTime(median(arrived) / 1e6);
    }
    object.removeUsbListener(&watch);
    object.stopUsbMonitor();
    platform.pullUsbDisk("sdb");
    platform.setDeviceEventsHeard(true);
    if (failed) {
        return;
    }
    state.counters["median_us"] = median(arrived);
    state.counters["worst_us"] = percentile(arrived, 1);
    state.counters["departure_median_us"] = median(departed);
    addLatencyRow(order, goal, label, arrived, reaction, announced ? 5000 : 110000,
                  "; departure " + formatUs(median(departed)));
}

void BM_UsbLatencyAnnounced(benchmark::State& state) {
    usbLatency(state, true);
}
BENCHMARK(BM_UsbLatencyAnnounced)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UsbLatencyNotAnnounced(benchmark::State& state) {
    usbLatency(state, false);
}
BENCHMARK(BM_UsbLatencyNotAnnounced)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
