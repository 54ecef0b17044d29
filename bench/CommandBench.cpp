// SPDX-License-Identifier: Apache-2.0
// A partition discovery through the library's command runner against the same command
// lines run through the shell, as the C library's command interpreter call runs them.
// The tools are the stand-ins of bench/tools, found through PATH; the dump file and the
// mount points land on the tmpfs that --private-mounts puts over /root and /mnt in a mount
// namespace of the program's own (run-benchmarks.sh runs it under unshare --mount).
// Without those mounts the benchmark does not run, so that it never writes to the real
// /root.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"
#include "storvane/core/CStorvane.h"
#include "storvane/core/CStringLineReader.h"
#include "storvane/core/Platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <linux/magic.h>
#include <memory>
#include <string>
#include <sys/vfs.h>
#include <utility>
#include <vector>

namespace {

const int kOrder = 20;
const int kGptOrder = 21;

std::string label(size_t commands) {
    return "Discovery of 8 partitions (" + (commands > 0 ? std::to_string(commands) + " " : std::string()) +
           "commands, stand-in tools): our runner / `sh -c`, median of 15";
}

std::string gptLabel(size_t commands) {
    return "Discovery of a GPT disk of 8 partitions, 6 mounted, 10 file-system probes (" +
           (commands > 0 ? std::to_string(commands) + " " : std::string()) +
           "commands, stand-in tools): our runner and probes / `sh -c`, median of 15";
}

bool isTmpfs(const char* path) {
    struct statfs info;
    return statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// The bench platform's /sys and kernel mount table, with the real command runner: every
// command runs (the stand-in tools), its text noted, and a mount or unmount that succeeds
// changes the bench platform's mount table, as the kernel's would. The dump file is the
// real one the stand-in partitioning tool wrote. Its kernel lists the file systems
// `fileSystems` (/proc/filesystems). With `images` set, the file system of a device
// /dev/NAME is read, through libblkid as always, from the file NAME there.
class CRecordingPlatform : public CPlatformWrapper {
public:
    CRecordingPlatform(std::string fileSystems, std::string images)
        : CPlatformWrapper(benchPlatform()), m_sFileSystems(std::move(fileSystems)),
          m_sImages(std::move(images)) {}
    int runCommand(const CCommand& command) override {
        m_texts.push_back(command.text());
        const int status = m_posix.runCommand(command);
        if (status == 0) {
            benchPlatform().recordMountCommand(command);
        }
        return status;
    }
    std::unique_ptr<CLineReader> openTextFile(const std::string& path) override {
        if (path == "/proc/filesystems") {
            return std::make_unique<CStringLineReader>(m_sFileSystems);
        }
        if (path.compare(0, 6, "/root/") == 0) {
            return m_posix.openTextFile(path);
        }
        return CPlatformWrapper::openTextFile(path);
    }
    int probeFileSystem(const std::string& path, std::string& type, std::string& version) override {
        if (!m_sImages.empty() && path.compare(0, 5, "/dev/") == 0) {
            return m_posix.probeFileSystem(m_sImages + "/" + path.substr(5), type, version);
        }
        return CPlatformWrapper::probeFileSystem(path, type, version);
    }
    std::vector<std::string> m_texts;

private:
    CPosixPlatform m_posix;
    std::string m_sFileSystems;
    std::string m_sImages;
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

// Whether /root and /mnt are the private tmpfs of --private-mounts; prepares the dump
// directory and puts the stand-in tools first in PATH when they are.
bool prepareDiscovery(benchmark::State& state, int order, const std::string& rowLabel) {
    if (!isTmpfs("/root") || !isTmpfs("/mnt")) {
        addRow(order, rowLabel, "≤ 1×", "not run: needs tmpfs over /root and /mnt");
        state.SkipWithError("needs a private tmpfs over /root and /mnt (bench/run-benchmarks.sh makes them)");
        return false;
    }
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    if (path.compare(0, benchOptions().sTools.size() + 1, benchOptions().sTools + ":") != 0) {
        setenv("PATH", (benchOptions().sTools + ":" + path).c_str(), 1);
    }
    makeDirectories("/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix");
    return true;
}

// scanPartitions of an object that already has its partitions, 15 times, each beside the
// command lines of such a discovery run through the shell; the row gives the ratio.
void measureDiscovery(benchmark::State& state, CRecordingPlatform& platform, size_t expectedDrives, int order,
                      std::string (*rowLabel)(size_t)) {
    std::vector<double> ours;
    std::vector<double> shell;
    size_t commands = 0;
    {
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
        if (mountPaths.size() != expectedDrives) {
            notMeasured(state, order, rowLabel(0), "≤ 1×",
                        "discovery found " + std::to_string(mountPaths.size()) + " partitions, not " +
                            std::to_string(expectedDrives));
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
                        notMeasured(state, order, rowLabel(0), "≤ 1×", "the shell did not start");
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
    addRow(order, rowLabel(commands), "≤ 1×",
           "**" + formatRatio(oursMedian / shellMedian) + "** (" + formatMs(oursMedian) + " / " +
               formatMs(shellMedian) + ")");
}

// The appliance: its kernel has ufsd, and the disk is the stand-in tool's MBR disk.
void BM_Discovery8Partitions(benchmark::State& state) {
    if (!prepareDiscovery(state, kOrder, label(0))) {
        return;
    }
    unsetenv("STORVANE_BENCH_DISK");
    CRecordingPlatform platform("nodev\tproc\n\tufsd\n", "");
    measureDiscovery(state, platform, 8, kOrder, label);
}
BENCHMARK(BM_Discovery8Partitions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A PC of today without ufsd: the stand-in tool lists a Windows 11 disk on NVMe (GPT:
// EFI System, Microsoft reserved, Windows, recovery, then NTFS and exFAT data partitions
// in turn), and each probe reads a real file system made here by its own mkfs.
void BM_DiscoveryGptDisk(benchmark::State& state) {
    if (!prepareDiscovery(state, kGptOrder, gptLabel(0))) {
        return;
    }
    const std::string images = makeScratchDirectory("gpt-images");
    const struct {
        const char* szPartition;
        long long nMiB;
        std::vector<std::string> mkfs;
    } fileSystems[] = {
        {"nvme0n1p1", 33, {"mkfs.vfat", "-F", "32", "-s", "1"}},
        {"nvme0n1p3", 2, {"mkntfs", "-q", "-F", "-Q"}},
        {"nvme0n1p5", 2, {"mkntfs", "-q", "-F", "-Q"}},
        {"nvme0n1p6", 4, {"mkfs.exfat"}},
        {"nvme0n1p7", 2, {"mkntfs", "-q", "-F", "-Q"}},
        {"nvme0n1p8", 4, {"mkfs.exfat"}},
    };
    for (const auto& fileSystem : fileSystems) {
        const std::string image = images + "/" + fileSystem.szPartition;
        makeFile(image, fileSystem.nMiB << 20);
        std::vector<std::string> argv = fileSystem.mkfs;
        argv.push_back(image);
        if (runQuietly(argv) != 0) {
            addRow(kGptOrder, gptLabel(0), "≤ 1×",
                   "not run: " + argv[0] + " failed (dosfstools, ntfs-3g, exfatprogs)");
            state.SkipWithError((argv[0] + " failed").c_str());
            return;
        }
    }
    makeDirectories("/mnt/nvme0n1p3/Windows");
    setenv("STORVANE_BENCH_DISK", "gpt", 1);
    CRecordingPlatform platform("nodev\tproc\n\text4\n", images);
    measureDiscovery(state, platform, 6, kGptOrder, gptLabel);
    unsetenv("STORVANE_BENCH_DISK");
}
BENCHMARK(BM_DiscoveryGptDisk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
