// SPDX-License-Identifier: Apache-2.0
// sleepMs against its target, beside the routine it replaced, and the resident memory after
// many disc and USB cycles.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/yieldingSleepMs.h"
#include "storvane/media/sleepMs.h"

#include <benchmark/benchmark.h>

#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace {

long long threadCpuNow() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The waits of one sleep routine: return time minus target, microseconds (negative:
// early), and the processor time the waiting thread used.
struct SSleepSamples {
    std::vector<double> late;
    long long nCpuNs = 0;
    long long nWallNs = 0;

    template <typename F> void wait(F sleep) {
        const long long cpu = threadCpuNow();
        const long long start = nowNanoseconds();
        sleep(100);
        const long long end = nowNanoseconds();
        nCpuNs += threadCpuNow() - cpu;
        nWallNs += end - start;
        late.push_back(static_cast<double>(end - start - 100000000LL) / 1e3);
    }
    // "min / median / p99 / worst; processor time per second of waiting".
    std::string text() {
        return formatUs(percentile(late, 0)) + " / " + formatUs(median(late)) + " / " +
               formatUs(percentile(late, 0.99)) + " / " + formatUs(percentile(late, 1)) + "; " +
               formatUs(static_cast<double>(nCpuNs) / 1e3 / (static_cast<double>(nWallNs) / 1e9)) + " per s";
    }
};

// Today's sleepMs and the yielding and spinning routine it replaced, in alternation on one
// thread, 100 ms each wait.
void BM_SleepMs100(benchmark::State& state) {
    const int waits = benchOptions().bFull ? 1000 : 200;
    SSleepSamples today;
    SSleepSamples reference;
    // The reference ran with the thread's timer slack as it was given (the kernel's 50 µs);
    // sleepMs makes its thread's slack 1 µs, so the slack is set for each in turn.
    const unsigned long givenSlack = static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
    for (auto _ : state) {
        for (int i = 0; i < waits; ++i) {
            today.wait(sleepMs);
            const unsigned long todaysSlack =
                static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
            prctl(PR_SET_TIMERSLACK, givenSlack, 0UL, 0UL, 0UL);
            reference.wait(yieldingSleepMs);
            prctl(PR_SET_TIMERSLACK, todaysSlack, 0UL, 0UL, 0UL);
        }
        state.SetIterationTime(static_cast<double>(today.nWallNs + reference.nWallNs) / 1e9);
    }
    const std::string columns = ": return − target, min / median / 99th percentile / max; processor time "
                                "per second of waiting; " +
                                std::to_string(waits) + " waits, in alternation";
    addRow(50, "`sleepMs(100)`, one absolute sleep (timer slack 1 µs)" + columns, "min ≥ −15 µs",
           today.text());
    addRow(51,
           "Reference: the yielding and spinning sleep it replaced, 100 ms (timer slack " +
               std::to_string(givenSlack / 1000) + " µs)" + columns,
           "—", reference.text());
    // Never early by more than the margin, and late by no more than the reference at the
    // median and the 99th percentile.
    const double todayMin = percentile(today.late, 0);
    const double todayMedian = median(today.late);
    const double todayP99 = percentile(today.late, 0.99);
    const double referenceMedian = median(reference.late);
    const double referenceP99 = percentile(reference.late, 0.99);
    const bool met = todayMin >= -static_cast<double>(kSleepMsMarginMicroseconds) - 1 &&
                     todayMedian <= referenceMedian && todayP99 <= referenceP99;
    addRow(
        52,
        "`sleepMs` against the reference in the same run: wake error at the median and the 99th percentile",
        "no worse than the reference",
        std::string(met ? "**met**" : "**not met**") + ": median " + formatUs(todayMedian) + " against " +
            formatUs(referenceMedian) + ", 99th percentile " + formatUs(todayP99) + " against " +
            formatUs(referenceP99) + ", min " + formatUs(todayMin));
    state.counters["min_us"] = todayMin;
    state.counters["median_us"] = todayMedian;
    state.counters["p99_us"] = todayP99;
    state.counters["reference_median_us"] = referenceMedian;
    state.counters["reference_p99_us"] = referenceP99;
}
BENCHMARK(BM_SleepMs100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs `cycle` 10 000 times after 200 to settle the allocator: the resident memory before,
// and its change.
template <typename F> std::pair<long long, long long> residentGrowth(F cycle) {
    for (int i = 0; i < 200; ++i) {
        cycle();
    }
    // Taken after the warm-up, so memory acquired once by the first cycles counts as baseline and
    // not as growth. A leak of 1 KiB per cycle would then show as roughly 10 000 KiB.
    const long long before = residentKiB();
    for (int i = 0; i < 10000; ++i) {
        cycle();
    }
    return {before, residentKiB() - before};
}

void addMemoryRow(benchmark::State& state, int order, const std::string& label,
                  std::pair<long long, long long> growth) {
    state.counters["rss_kib"] = static_cast<double>(growth.first);
    state.counters["rss_growth_kib"] = static_cast<double>(growth.second);
    addRow(order, label, "flat",
           formatKiB(growth.second) + " (of " + std::to_string(growth.first) + " KiB resident)");
}

void BM_MemoryDiscCycles(benchmark::State& state) {
    CStorvane object;
    std::pair<long long, long long> growth;
    int failures = 0;
    for (auto _ : state) {
        growth = residentGrowth([&] { failures += object.mountCDRom() != 0 || object.unmountCDRom() != 0; });
    }
    const std::string label = "Resident memory after 10 000 disc mount + release cycles";
    if (failures != 0) {
        notMeasured(state, 60, label, "flat", std::to_string(failures) + " disc mounts or releases failed");
        return;
    }
    addMemoryRow(state, 60, label, growth);
}
BENCHMARK(BM_MemoryDiscCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the USB monitor does for an arrival and a departure, without its 100 ms waits.
void BM_MemoryUsbCycles(benchmark::State& state) {
    CBenchPlatform& platform = benchPlatform();
    platform.prepareUsbDisk("sdc");
    CStorvane object;
    std::pair<long long, long long> growth;
    int failures = 0;
    for (auto _ : state) {
        growth = residentGrowth([&] {
            platform.plugUsbDisk("sdc");
            failures += !object.scanUsbDevices() || object.mountUsbDevice(2) != 0;
            platform.pullUsbDisk("sdc");
            failures += !object.scanUsbDevices() || object.unmountUsbDevice(2) != 0;
        });
    }
    const std::string label = "Resident memory after 10 000 USB arrivals + departures (scan, mount, unmount)";
    if (failures != 0) {
        notMeasured(state, 61, label, "flat",
                    std::to_string(failures) + " USB arrivals or departures were not seen, or their mount or "
                                               "unmount failed");
        return;
    }
    addMemoryRow(state, 61, label, growth);
}
BENCHMARK(BM_MemoryUsbCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
