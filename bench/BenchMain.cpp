// SPDX-License-Identifier: Apache-2.0
// The benchmark program: Google Benchmark's runner and console report, plus the rows of
// the result table that bench/run-benchmarks.sh prints.
//
//   storvane_bench [--full] [--results=FILE] [--scratch=DIR] [--private-mounts=NS]
//                  [Google Benchmark flags]
//
// --full            the long measurements at full length (monitors idle for 60 s, 200
//                   disc changes, 1000 waits of sleepMs) instead of the shortened ones
// --results         where to write the table's rows (tab-separated: order, label, goal,
//                   value)
// --scratch         where to make the trees and fake directories: a tmpfs (default
//                   /dev/shm)
// --private-mounts=NS
//                   mount a tmpfs over /root and /mnt for the discovery benchmark, which
//                   writes its dump file and mount points there. NS is the mount namespace
//                   of the caller (readlink /proc/self/ns/mnt): the mounts are refused
//                   unless the program runs in another one (unshare --mount).
//
// Exit status 0 when every benchmark that ran measured; 1 when one failed or skipped (each
// named on standard error, "storvane_bench: failed: NAME: REASON", its row "not measured")
// or none ran.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/PathBench.h"
#include "storvane/core/Platform.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace {

CBenchPlatform* g_pBenchPlatform = nullptr;

// The console report, a row for each rate benchmark, and the benchmarks that failed or
// skipped (each fails the run).
class CTableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        benchmark::ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) {
                m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
                continue;
            }
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) {
                addRateRow(run.benchmark_name(), rate->second.value);
            }
        }
    }
    const std::vector<std::string>& failed() const { return m_failed; }

private:
    std::vector<std::string> m_failed;
};

bool isTmpfs(const std::string& path) {
    struct statfs info;
    return statfs(path.c_str(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

std::string linkTarget(const char* path) {
    char target[256] = {};
    const ssize_t length = readlink(path, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// A tmpfs over /root and /mnt, in this process's own mount namespace only: never in
// `callerNamespace`. The stand-in tools are copied to the scratch directory first, since
// they may live under /root.
bool mountPrivateRootAndMnt(const std::string& callerNamespace) {
    const std::string own = linkTarget("/proc/self/ns/mnt");
    if (callerNamespace.empty() || own.empty() || own == callerNamespace) {
        std::fprintf(stderr, "storvane_bench: --private-mounts needs a mount namespace other than the "
                             "caller's (unshare --mount)\n");
        return false;
    }
    const std::string tools = makeScratchDirectory("tools");
    for (const char* tool : {"fdisk", "mount", "umount", "mkdir", "rmdir", "rm"}) {
        std::ifstream from(std::string(STORVANE_BENCH_TOOLS) + "/" + tool, std::ios::binary);
        const std::string copy = tools + "/" + tool;
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
        to.close();
        if (!from || !to || chmod(copy.c_str(), 0755) != 0) {
            std::fprintf(stderr, "storvane_bench: cannot copy the stand-in tool %s\n", tool);
            return false;
        }
    }
    benchOptions().sTools = tools;
    for (const char* target : {"/root", "/mnt"}) {
        if (mount("storvane-bench", target, "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0755") != 0) {
            std::fprintf(stderr, "storvane_bench: cannot mount a tmpfs over %s: %s\n", target,
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

} // namespace

CBenchPlatform& benchPlatform() {
    return *g_pBenchPlatform;
}

bool hasTheThreeDrives(benchmark::State& state, CStorvane& object) {
    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    object.getPartitionMappingTable(mountPaths, driveNames);
    if (driveNames.size() == 3) {
        return true;
    }
    state.SkipWithError(
        ("discovery found " + std::to_string(driveNames.size()) + " drives, not C:, D: and E:").c_str());
    return false;
}

void loadExampleFolders(CStorvane& object) {
    char path[] = STORVANE_BENCH_SOURCE_DIR "/docs/examples/virtual-folders.xml";
    object.runCommand(1, path, "Living room");
}

int main(int argc, char** argv) {
    std::string resultsPath;
    bool privateMounts = false;
    std::string callerNamespace;
    benchOptions().sTools = STORVANE_BENCH_TOOLS;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) {
            benchOptions().bFull = true;
        } else if (std::strncmp(argv[i], "--results=", 10) == 0) {
            resultsPath = argv[i] + 10;
        } else if (std::strncmp(argv[i], "--private-mounts=", 17) == 0) {
            privateMounts = true;
            callerNamespace = argv[i] + 17;
        } else if (std::strncmp(argv[i], "--scratch=", 10) == 0) {
            benchOptions().sScratchRoot = argv[i] + 10;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (benchOptions().sScratchRoot.empty()) {
        benchOptions().sScratchRoot = isTmpfs("/dev/shm") ? "/dev/shm" : "/tmp";
    }
    if (!isTmpfs(benchOptions().sScratchRoot)) {
        std::fprintf(stderr, "storvane_bench: %s is not a tmpfs; the listing figures mean less\n",
                     benchOptions().sScratchRoot.c_str());
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 2;
    }

    int status = 0;
    try {
        if (privateMounts && !mountPrivateRootAndMnt(callerNamespace)) {
            std::fprintf(stderr, "storvane_bench: the discovery benchmark will not run\n");
        }
        // A /sys/block with what a media PC shows while no USB disk is in: each entry a
        // link into a device tree beside it, as the kernel makes them. hda is the disk that
        // the partitioning tool lists, nvme0n1 the GPT disk of its stand-in.
        const std::string sysRoot = makeScratchDirectory("sys");
        const std::string sysBlock = sysRoot + "/block";
        makeDirectory(sysBlock);
        const std::string ata = "../devices/pci0000:00/0000:00:1f.2/";
        const std::pair<std::string, std::string> entries[] = {
            {"hda", "../devices/pci0000:00/0000:00:1f.1/ata3/host2/target2:0:0/2:0:0:0/block/hda"},
            {"nvme0n1", "../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1"},
            {"loop0", "../devices/virtual/block/loop0"},
            {"loop1", "../devices/virtual/block/loop1"},
            {"loop2", "../devices/virtual/block/loop2"},
            {"loop3", "../devices/virtual/block/loop3"},
            {"sda", ata + "ata1/host0/target0:0:0/0:0:0:0/block/sda"},
            {"sr0", ata + "ata2/host1/target1:0:0/1:0:0:0/block/sr0"}};
        for (const auto& entry : entries) {
            makeDirectories(sysBlock + "/" + entry.second);
            makeLink(entry.second, sysBlock + "/" + entry.first);
        }
        CBenchPlatform platform(sysRoot);
        g_pBenchPlatform = &platform;
        CPlatform* previous = setPlatform(&platform);
        CTableReporter reporter;
        if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0) {
            std::fprintf(stderr, "storvane_bench: failed: no benchmark ran\n");
            status = 1;
        }
        for (const std::string& failed : reporter.failed()) {
            std::fprintf(stderr, "storvane_bench: failed: %s\n", failed.c_str());
            status = 1;
        }
        destroyTranslationObject();
        setPlatform(previous);
        g_pBenchPlatform = nullptr;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "storvane_bench: %s\n", error.what());
        status = 1;
    }
    removeScratchDirectories();
    benchmark::Shutdown();

    if (!resultsPath.empty()) {
        std::ofstream results(resultsPath);
        results << rowsAsText();
        if (!results) {
            std::fprintf(stderr, "storvane_bench: cannot write %s\n", resultsPath.c_str());
            status = 1;
        }
    }
    return status;
}
