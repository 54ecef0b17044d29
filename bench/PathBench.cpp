// SPDX-License-Identifier: Apache-2.0
// The path translations as the host calls them (through the object, under its lock) and
// the normalisation, over paths of a living-room collection.
#include "bench/PathBench.h"
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "storvane/vfolder/CPathMap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures how many path translations and normalisations run per second, in two ways. The plain
// rate benchmarks cycle through a fixed path list with one helper; those that need an object share
// one, built on first use and kept until destroyTranslationObject, and their table rows come from
// addRateRow. The pair without partitions builds a separate object for each run, times itself over
// several seconds and adds its own rows.
const std::vector<std::string> kDrivePaths = {
    "C:\\Music\\Pink Floyd\\The Wall (1979)\\01 In the Flesh.mp3",
    "D:\\Media\\Video\\Holiday 2009\\beach.avi",
    "E:\\Photos\\2009\\08\\IMG_0001.JPG",
    "C:\\Users\\Public\\Holiday 2009\\DSC_0042.jpg",
    "D:\\",
    "F:\\Unmapped\\file.txt",
};

const std::vector<std::string> kLinuxPaths = {
    "/mnt/hda1/Music/Pink Floyd/The Wall (1979)/01 In the Flesh.mp3",
    "/mnt/hda2/Media/Video/Holiday 2009/beach.avi",
    "/mnt/hda5/Photos/2009/08/IMG_0001.JPG",
    "/mnt/usbb/DCIM/100CANON/IMG_0042.JPG",
    "/mnt/cdrom/VIDEO_TS/VTS_01_1.VOB",
    "/mnt/hda1",
};

// The row label in rateRows states the mix of this list (3 of 5), so a change here needs the same
// change there.
const std::vector<std::string> kVirtualPaths = {
    "/Music/Pink Floyd/The Wall (1979)/01 In the Flesh.mp3", // inside a virtual folder
    "/Films/Holiday 2009/beach.avi",                         // inside a virtual folder
    "/mnt/hda1/Users/Public/Holiday 2009/DSC_0042.jpg",      // inside a virtual folder
    "/mnt/hda2/Media/Video/Holiday 2009/beach.avi",          // a real path
    "/mnt/hda5/Photos/2009/08/IMG_0001.JPG",                 // a real path
};

// The first path is already tidy; the others bring doubled slashes, a "." and a ".." component, a
// missing leading slash, a trailing slash and the bare root.
const std::vector<std::string> kUntidyPaths = {
    "/mnt/hda1/Music/Pink Floyd/The Wall (1979)/01 In the Flesh.mp3",
    "//mnt/hda2//Media/./Video/Holiday 2009/",
    "mnt/hda5/Photos/2009/08/../08/IMG_0001.JPG",
    "/",
    "/mnt/usbb/DCIM/100CANON/",
};

struct SRateRow {
    int nOrder;
    const char* pLabel;
};

// The keys must equal the registered benchmark names, because addRateRow looks them up by exact
// match. The map is built on the first call and then kept, so the references handed out stay
// valid.
const std::map<std::string, SRateRow>& rateRows() {
    static const std::map<std::string, SRateRow> s_rows = {
        {"BM_WindowsToLinuxPath", {40, "`windowsToLinuxPath` (drive paths), per second"}},
        {"BM_LinuxToWindowsPath", {41, "`linuxToWindowsPath` (mount paths), per second"}},
        {"BM_VirtualToRealPath", {42, "`virtualToRealPath` (3 of 5 inside virtual folders), per second"}},
        {"BM_NormalizePath", {43, "`CPathMap::normalizePath`, per second"}},
    };
    return s_rows;
}

std::unique_ptr<CStorvane> g_pTranslationObject;

// The object of the translations: three drive mappings and the example folder set.
CStorvane& translationObject() {
    if (!g_pTranslationObject) {
        g_pTranslationObject = std::make_unique<CStorvane>();
        loadExampleFolders(*g_pTranslationObject);
    }
    return *g_pTranslationObject;
}

// The list must not be empty: paths[0] is read before the index is first checked. One output
// string serves all calls, so `call` has to replace its content rather than append to it.
template <typename F> void translate(benchmark::State& state, const std::vector<std::string>& paths, F call) {
    std::string out;
    size_t i = 0;
    for (auto _ : state) {
        call(paths[i], out);
        benchmark::DoNotOptimize(out);
        // Wraps by comparison, so the timed loop needs no division: with six paths the index runs
        // 0 to 5 and then returns to 0.
        i = i + 1 == paths.size() ? 0 : i + 1;
    }
    // One path is handled per iteration, so the iteration count is also the item count from which
    // the library derives items per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_WindowsToLinuxPath(benchmark::State& state) {
    CStorvane& object = translationObject();
    if (!hasTheThreeDrives(state, object)) {
        return;
    }
    translate(state, kDrivePaths,
              [&](const std::string& in, std::string& out) { object.windowsToLinuxPath(in, out); });
}
BENCHMARK(BM_WindowsToLinuxPath);

void BM_LinuxToWindowsPath(benchmark::State& state) {
    CStorvane& object = translationObject();
    if (!hasTheThreeDrives(state, object)) {
        return;
    }
    translate(state, kLinuxPaths,
              [&](const std::string& in, std::string& out) { object.linuxToWindowsPath(in, out); });
}
BENCHMARK(BM_LinuxToWindowsPath);

void BM_VirtualToRealPath(benchmark::State& state) {
    CStorvane& object = translationObject();
    if (!hasTheThreeDrives(state, object)) {
        return;
    }
    translate(state, kVirtualPaths,
              [&](const std::string& in, std::string& out) { object.virtualToRealPath(in, out); });
}
BENCHMARK(BM_VirtualToRealPath);

// Needs neither the shared object nor its drives, since normalizePath is called on the class
// itself.
void BM_NormalizePath(benchmark::State& state) {
    translate(state, kUntidyPaths,
              [](const std::string& in, std::string& out) { out = CPathMap::normalizePath(in); });
}
BENCHMARK(BM_NormalizePath);

// windowsToLinuxPath on an object whose discovery finds no partition, called for `seconds`
// as fast as it goes: the calls per second and the discoveries they ran, which the empty
// answer's bound (2 s) and nothing else should bring about. With the USB monitor running,
// its scans tell whether a disk came; without it each call compares /sys/block itself.
void translateWithoutPartitions(benchmark::State& state, bool monitor, int order, const std::string& label) {
    CBenchPlatform& platform = benchPlatform();
    // Set before the object is constructed, so that construction already meets a platform without
    // partitions. The platform outlives this run, which is why the setting is taken back after the
    // loop.
    platform.setNoPartitions(true);
    CStorvane object;
    loadExampleFolders(object);
    if (monitor) {
        object.startUsbMonitor();
    }
    const double seconds = benchOptions().bFull ? 20.0 : 6.0;
    std::string out;
    long long calls = 0;
    double elapsed = 0;
    long long discoveries = 0;
    // Relies on the single iteration set at registration: `calls` adds up across iterations, while
    // `elapsed` and `discoveries` keep only the last one's values.
    for (auto _ : state) {
        // Taken after construction and monitor start, so tool runs from the setup are not counted.
        const long long runsBefore = platform.toolRuns();
        const long long start = nowNanoseconds();
        size_t i = 0;
        do {
            // The clock is read once per 1000 calls to keep its cost out of the rate, so a run can
            // pass its limit by up to one batch. The path index carries over between batches: 1000
            // calls over six paths end at index 4, where the next batch starts.
            for (int n = 0; n < 1000; ++n) {
                object.windowsToLinuxPath(kDrivePaths[i], out);
                benchmark::DoNotOptimize(out);
                i = i + 1 == kDrivePaths.size() ? 0 : i + 1;
            }
            calls += 1000;
            elapsed = static_cast<double>(nowNanoseconds() - start) / 1e9;
        } while (elapsed < seconds);
        discoveries = platform.toolRuns() - runsBefore;
        state.SetIterationTime(elapsed);
    }
    if (monitor) {
        object.stopUsbMonitor();
    }
    platform.setNoPartitions(false);
    state.counters["per_second"] = static_cast<double>(calls) / elapsed;
    state.counters["discoveries"] = static_cast<double>(discoveries);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", elapsed);
    addRow(order, label, "one discovery per bound",
           formatRate(static_cast<double>(calls) / elapsed) + "; " + std::to_string(discoveries) +
               " discoveries in " + text);
}

void BM_WindowsToLinuxPathWithoutPartitions(benchmark::State& state) {
    translateWithoutPartitions(state, false, 45,
                               "`windowsToLinuxPath`, no partition found, USB monitor stopped: per second; "
                               "discoveries");
}
// The body runs for its own fixed time, so one iteration is enough, and manual time makes the
// library report the value given to SetIterationTime.
BENCHMARK(BM_WindowsToLinuxPathWithoutPartitions)->Iterations(1)->UseManualTime();

void BM_WindowsToLinuxPathWithoutPartitionsMonitored(benchmark::State& state) {
    translateWithoutPartitions(state, true, 46,
                               "`windowsToLinuxPath`, no partition found, USB monitor running: per second; "
                               "discoveries");
}
BENCHMARK(BM_WindowsToLinuxPathWithoutPartitionsMonitored)->Iterations(1)->UseManualTime();

} // namespace

void addRateRow(const std::string& benchmark, double perSecond) {
    const auto found = rateRows().find(benchmark);
    // Names without a row are ignored, such as the benchmarks without partitions, which have
    // already added theirs.
    if (found != rateRows().end()) {
        addRow(found->second.nOrder, found->second.pLabel, "—", formatRate(perSecond));
    }
}

void destroyTranslationObject() {
    // Does nothing if no object was built; a later translationObject call would build a new one.
    g_pTranslationObject.reset();
}
