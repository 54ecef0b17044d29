// SPDX-License-Identifier: Apache-2.0
// A partition discovery through the library's command runner against the same command
// lines run through the shell, as the C library's command interpreter call runs them.
// The tools are the stand-ins of bench/tools, found through PATH; the dump file and the
// mount points land on the tmpfs that --private-mounts puts over /root and /mnt in a mount
// namespace of the program's own (run-benchmarks.sh runs it under unshare --mount).
// Without those mounts the benchmark does not run, so that it never writes to the real
// /root.
#include "bench/BenchSupport.h"
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"
#include "storvane/core/CStorvane.h"
#include "storvane/core/Platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <linux/magic.h>
#include <string>
#include <sys/vfs.h>
#include <vector>

namespace {

const int kOrder = 20;

std::string label(size_t commands) {
    return "Discovery of 8 partitions (" + (commands > 0 ? std::to_string(commands) + " " : std::string()) +
           "commands, stand-in tools): our runner / `sh -c`, median of 15";
}

bool isTmpfs(const char* path) {
    struct statfs info;
    return statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// The real platform, noting the text of every command it runs.
class CRecordingPlatform : public CPlatformWrapper {
public:
    CRecordingPlatform() : CPlatformWrapper(m_posix) {}
    int runCommand(const CCommand& command) override {
        m_texts.push_back(command.text());
        return CPlatformWrapper::runCommand(command);
    }
    std::vector<std::string> m_texts;

private:
    CPosixPlatform m_posix;
};

class CPlatformSwap {
public:
    explicit CPlatformSwap(CPlatform& platform) : m_pPrevious(setPlatform(&platform)) {}
    ~CPlatformSwap() { setPlatform(m_pPrevious); }
    CPlatformSwap(const CPlatformSwap&) = delete;
    CPlatformSwap& operator=(const CPlatformSwap&) = delete;

private:
    CPlatform* m_pPrevious;
};

void BM_Discovery8Partitions(benchmark::State& state) {
    if (!isTmpfs("/root") || !isTmpfs("/mnt")) {
        addRow(kOrder, label(0), "≤ 1×", "not run: needs tmpfs over /root and /mnt");
        state.SkipWithError("needs a private tmpfs over /root and /mnt (bench/run-benchmarks.sh makes them)");
        return;
    }
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (benchOptions().sTools + ":" + path).c_str(), 1);
    makeDirectory("/root/.qellotek");
    makeDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE");
    makeDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE/Software");
    makeDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek");
    makeDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix");

    std::vector<double> ours;
    std::vector<double> shell;
    size_t commands = 0;
    {
        CRecordingPlatform platform;
        const CPlatformSwap swap(platform);
        CStorvane object;
        // A discovery of an object that already has its partitions: it unmounts them first.
        platform.m_texts.clear();
        object.scanPartitions();
        const std::vector<std::string> texts = platform.m_texts;
        commands = texts.size();
        std::vector<std::string> mountPaths;
        std::vector<std::string> driveNames;
        object.getPartitionMappingTable(mountPaths, driveNames);
        if (mountPaths.size() != 8) {
            state.SkipWithError(
                ("discovery found " + std::to_string(mountPaths.size()) + " partitions").c_str());
            return;
        }
        for (auto _ : state) {
            for (int round = 0; round <= 15; ++round) {
                long long start = nowNanoseconds();
                object.scanPartitions();
                const double oursMs = static_cast<double>(nowNanoseconds() - start) / 1e6;
                start = nowNanoseconds();
                for (const std::string& text : texts) {
                    if (std::system(text.c_str()) == -1) {
                        state.SkipWithError("the shell did not start");
                        return;
                    }
                }
                const double shellMs = static_cast<double>(nowNanoseconds() - start) / 1e6;
                if (round > 0) {
                    ours.push_back(oursMs);
                    shell.push_back(shellMs);
                }
            }
            state.SetIterationTime(median(ours) / 1e3);
        }
    }
    const double oursMedian = median(ours);
    const double shellMedian = median(shell);
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["runner_ms"] = oursMedian;
    state.counters["shell_ms"] = shellMedian;
    state.counters["ratio"] = oursMedian / shellMedian;
    addRow(kOrder, label(commands), "≤ 1×",
           "**" + formatRatio(oursMedian / shellMedian) + "** (" + formatMs(oursMedian) + " / " +
               formatMs(shellMedian) + ")");
}
BENCHMARK(BM_Discovery8Partitions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
