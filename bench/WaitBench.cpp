// SPDX-License-Identifier: Apache-2.0
// How long a host's user interface thread waits in a translation while the disc monitor's
// release runs a slow unmount: the release holds the object for its whole command, the
// translation must not wait for it.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Measures path translation on one thread while another thread sits in an unmount that the bench
// platform stretches to this many milliseconds. Each round mounts the disc, arms the slow command,
// starts the release thread and samples translations for as long as the command runs. The samples
// of all rounds go into one list, from which the counters and the row are computed.
const int kCommandMs = 2000;

void BM_TranslationDuringCommand(benchmark::State& state) {
    const int commands = benchOptions().bFull ? 10 : 3;
    CBenchPlatform& platform = benchPlatform();
    CStorvane object;
    loadExampleFolders(object);
    std::vector<double> waits;
    std::string out;
    const char* const paths[] = {"C:\\Music\\Artist 1\\Album (2001)", "D:\\Video\\holiday.avi", "E:\\"};
    for (auto _ : state) {
        for (int i = 0; i < commands; ++i) {
            // Checked before the thread starts, so this early return leaves no thread to join.
            if (object.mountCDRom() != 0) {
                state.SkipWithError("the disc did not mount");
                return;
            }
            // Armed before the release thread starts, so that its unmount already meets the delay.
            platform.setSlowCommand("umount /dev/cdrom", kCommandMs);
            std::thread release([&] { object.unmountCDRom(); });
            // Sampling waits for the command to begin; earlier calls would measure an idle object.
            while (!platform.runningSlowCommand()) {
                std::this_thread::yield();
            }
            for (size_t n = 0; platform.runningSlowCommand(); ++n) {
                const long long start = nowNanoseconds();
                object.windowsToLinuxPath(paths[n % 3], out);
                waits.push_back(static_cast<double>(nowNanoseconds() - start) / 1e3);
                // The pause bounds the sample count: 2000 ms / 0.2 ms is at most about 10 000
                // calls per unmount.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // Joined before the delay is cleared and the next round mounts again.
            release.join();
            platform.setSlowCommand("", 0);
        }
        state.SetIterationTime(percentile(waits, 0.99) / 1e6);
    }
    state.counters["calls"] = static_cast<double>(waits.size());
    state.counters["median_us"] = median(waits);
    state.counters["p99_us"] = percentile(waits, 0.99);
    state.counters["max_us"] = percentile(waits, 1);
    addRow(44,
           "`windowsToLinuxPath` while a 2 s unmount runs on another thread: wait per call, median / 99th "
           "percentile / max over " +
               std::to_string(waits.size()) + " calls during " + std::to_string(commands) + " unmounts",
           "p99 < 1 ms",
           formatUs(median(waits)) + " / " + formatUs(percentile(waits, 0.99)) + " / " +
               formatUs(percentile(waits, 1)));
}
BENCHMARK(BM_TranslationDuringCommand)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
