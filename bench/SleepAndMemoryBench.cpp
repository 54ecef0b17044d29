// SPDX-License-Identifier: Apache-2.0
// sleepMs against its target, and the resident memory after many disc and USB cycles.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "storvane/media/sleepMs.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <utility>

namespace {

// Measures how late a 100 ms wait returns, and how resident memory changes over thousands of mount
// cycles. The benchmarks are registered for one iteration and repeat the work inside it, so the
// sample counts are fixed here and not by the benchmark library. The memory benchmarks pass their
// cycle to residentGrowth and hand its pair to addMemoryRow, but only when no cycle failed; a
// failed run reports an error and adds no row.
void BM_SleepMs100(benchmark::State& state) {
    const int waits = benchOptions().bFull ? 1000 : 200;
    std::vector<double> late; // return time minus target, microseconds; negative: early
    for (auto _ : state) {
        for (int i = 0; i < waits; ++i) {
            const long long start = nowNanoseconds();
            sleepMs(100);
            // 100000000 ns is the 100 ms target: a wait that returns after 100.25 ms stores 250.
            late.push_back(static_cast<double>(nowNanoseconds() - start - 100000000LL) / 1e3);
        }
        // Manual time is in seconds, so a median of 250 µs becomes 0.00025 + 0.1 = 0.10025 s, the
        // length of a typical wait.
        state.SetIterationTime(median(late) / 1e6 + 0.1);
    }
    const double lowest = percentile(late, 0);
    state.counters["min_us"] = lowest;
    state.counters["median_us"] = median(late);
    state.counters["p99_us"] = percentile(late, 0.99);
    state.counters["max_us"] = percentile(late, 1);
    addRow(50,
           "`sleepMs(100)`: return − target over " + std::to_string(waits) +
               " waits, min / median / 99th percentile / max",
           "min ≥ −15 µs",
           formatUs(lowest) + " / " + formatUs(median(late)) + " / " + formatUs(percentile(late, 0.99)) +
               " / " + formatUs(percentile(late, 1)));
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
        // A failed mount skips the unmount, and a cycle adds at most one failure. Warm-up cycles
        // count too.
        growth = residentGrowth([&] { failures += object.mountCDRom() != 0 || object.unmountCDRom() != 0; });
    }
    if (failures != 0) {
        state.SkipWithError("a disc mount or release failed");
        return;
    }
    addMemoryRow(state, 60, "Resident memory after 10 000 disc mount + release cycles", growth);
}
BENCHMARK(BM_MemoryDiscCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the USB monitor does for an arrival and a departure, without its 100 ms waits.
void BM_MemoryUsbCycles(benchmark::State& state) {
    CStorvane object;
    const std::string disk = benchPlatform().sysBlock() + "/sdc";
    std::pair<long long, long long> growth;
    int failures = 0;
    for (auto _ : state) {
        growth = residentGrowth([&] {
            // The directory must exist before the first scan and be gone before the second, so
            // that each cycle presents one arrival and one departure.
            makeDirectory(disk);
            failures += !object.scanUsbDevices() || object.mountUsbDevice(2) != 0;
            rmdir(disk.c_str());
            failures += !object.scanUsbDevices() || object.unmountUsbDevice(2) != 0;
        });
    }
    if (failures != 0) {
        state.SkipWithError("a USB arrival or departure was not seen, or its mount or unmount failed");
        return;
    }
    addMemoryRow(state, 61, "Resident memory after 10 000 USB arrivals + departures (scan, mount, unmount)",
                 growth);
}
BENCHMARK(BM_MemoryUsbCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
