// SPDX-License-Identifier: Apache-2.0
// Directory listing against find(1) printing the same facts (size and the three times) of
// every entry, over the same tree on a tmpfs, in alternation.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "storvane/host/CDocumentItem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <list>
#include <string>
#include <vector>

namespace {

// Builds two file trees once per process and times listDirectory of a CStorvane over them.
// compareWithFind sets each listing beside a run of find, and compareWithoutPartitions sets an
// object that found no partitions beside one that did. Both check the result and the item count of
// a listing before its time is used, drop round 0, and pass medians to addRow. The benchmark
// platform is shared by the process, so a switch changed for one measurement has to be put back
// before the next.
const int kArtists = 100;
const int kAlbums = 10;
const int kTracks = 100; // 100 x 10 x 100 = 100 000 files
const int kFlatFiles = 10000;

// A music collection: artist / album / tracks, with the cover and a few other kinds.
const std::string& recursiveTree() {
    // The lambda runs on the first call only. Both recursive benchmarks then share one tree, and
    // building it stays outside their timed sections.
    static const std::string s_root = [] {
        const std::string root = makeScratchDirectory("listing-tree");
        const char* extensions[] = {"mp3", "flac", "jpg", "avi", "txt"};
        char name[128];
        for (int artist = 0; artist < kArtists; ++artist) {
            std::snprintf(name, sizeof name, "/Artist %03d", artist);
            const std::string artistDir = root + name;
            makeDirectory(artistDir);
            for (int album = 0; album < kAlbums; ++album) {
                // The year is "19" followed by two digits, so albums 0 to 9 become 1970 to 1979.
                // From album 30 on, the number would grow to three digits.
                std::snprintf(name, sizeof name, "/Album %02d (19%02d)", album, 70 + album);
                const std::string albumDir = artistDir + name;
                makeDirectory(albumDir);
                for (int track = 0; track < kTracks; ++track) {
                    // The track number comes first and keeps names unique within an album; the
                    // title cannot, since artist 0 gives title 0 to every track. Artist 7, track
                    // 12 becomes "/012 Track title 84.jpg", as 12 % 5 selects the third extension.
                    std::snprintf(name, sizeof name, "/%03d Track title %d.%s", track, artist * track,
                                  extensions[track % 5]);
                    // Sizes run from 3000000 to 3099000 bytes within an album, so the tracks of
                    // one album all differ in size.
                    makeFile(albumDir + name, 3000000 + 1000LL * track);
                }
            }
        }
        return root;
    }();
    return s_root;
}

// One camera card dumped into one directory.
const std::string& flatDirectory() {
    static const std::string s_root = [] {
        const std::string root = makeScratchDirectory("listing-flat");
        char name[64];
        for (int i = 0; i < kFlatFiles; ++i) {
            // Five digits hold the numbers 0 to 9999 at equal width. The leading slash lets the
            // name be appended straight to the root.
            std::snprintf(name, sizeof name, "/IMG_%05d.JPG", i);
            makeFile(root + name, 2500000 + i);
        }
        return root;
    }();
    return s_root;
}

// The list holds raw pointers that this benchmark has to free. Clearing it afterwards leaves no
// dangling pointers and lets the next count check start from an empty list.
void deleteItems(std::list<CDocumentItem*>& items) {
    for (CDocumentItem* item : items) {
        delete item;
    }
    items.clear();
}

// Alternates listDirectory and find over `directory`; the first round of each warms up.
void compareWithFind(benchmark::State& state, const std::string& directory, int recursive, size_t expected,
                     int rounds, int order, const std::string& label, const std::string& goal) {
    // One object serves all rounds, so creating it and loading its folders is not part of any
    // measured time.
    CStorvane object;
    loadExampleFolders(object);
    if (!hasTheThreeDrives(state, object)) {
        return;
    }
    std::vector<std::string> find = {"find", directory};
    // A recursive find also prints the root and the 1100 directories, while the expected count of
    // 100000 covers the files alone. For a flat listing, the depth limits leave out the directory
    // itself and stop find from descending.
    if (recursive != 1) {
        find.insert(find.end(), {"-mindepth", "1", "-maxdepth", "1"});
    }
    // Size, modification, access and change time have to come from each entry's status, so find
    // cannot get by with reading names alone.
    find.insert(find.end(), {"-printf", "%s %T@ %A@ %C@\n"});

    std::vector<double> ours;
    std::vector<double> theirs;
    std::list<CDocumentItem*> items;
    for (auto _ : state) {
        // The bound is inclusive because round 0 is the warm-up: 7 rounds mean 8 listings and 7
        // samples.
        for (int round = 0; round <= rounds; ++round) {
            long long start = nowNanoseconds();
            const int result = object.listDirectory(directory, items, recursive);
            // The clock stops before the checks and before the items are freed, so neither counts
            // as listing time.
            const double oursMs = static_cast<double>(nowNanoseconds() - start) / 1e6;
            // The count must match exactly, or a listing that stopped early would pass for a fast
            // one.
            if (result != 8 || items.size() != expected) {
                notMeasured(state, order, label, goal,
                            "listDirectory gave " + std::to_string(result) + " and " +
                                std::to_string(items.size()) + " items");
                // The list does not own its items, so they have to be freed before this early
                // return too.
                deleteItems(items);
                return;
            }
            // Freed before the clock starts for find, so the cost falls into neither measurement.
            deleteItems(items);

            start = nowNanoseconds();
            const int status = runQuietly(find);
            const double theirsMs = static_cast<double>(nowNanoseconds() - start) / 1e6;
            if (status != 0) {
                notMeasured(state, order, label, goal, "find failed");
                return;
            }
            if (round > 0) {
                ours.push_back(oursMs);
                theirs.push_back(theirsMs);
            }
        }
        // Manual time is given in seconds and the samples are milliseconds. The benchmark thus
        // reports the median listing, not the sum of all rounds.
        state.SetIterationTime(median(ours) / 1e3);
    }
    const double oursMedian = median(ours);
    const double theirsMedian = median(theirs);
    state.counters["find_ms"] = theirsMedian;
    state.counters["storvane_ms"] = oursMedian;
    // Below 1 the listing is faster than find: 45 ms against 50 ms gives 0.9. The goal is only
    // text in the row; nothing here compares the ratio with it.
    state.counters["ratio"] = oursMedian / theirsMedian;
    addRow(order, label, goal,
           "**" + formatRatio(oursMedian / theirsMedian) + "** (" + formatMs(oursMedian) + " / " +
               formatMs(theirsMedian) + ")");
}

// The same tree listed by an object whose discovery finds partitions and by one whose
// discovery finds none (its mapping list stays empty, and it looks again when the answer's
// bound has passed, each time starting a tool), in alternation with find. The row gives
// the ratio of the two listings, and how many discoveries the listings without partitions
// ran.
void compareWithoutPartitions(benchmark::State& state, const std::string& directory, size_t expected,
                              int rounds, int order, const std::string& label, const std::string& goal) {
    CBenchPlatform& platform = benchPlatform();
    CStorvane mapped;
    // This object has to load and show its drives while the tool still lists partitions, so it
    // comes before the switch below.
    loadExampleFolders(mapped);
    if (!hasTheThreeDrives(state, mapped)) {
        return;
    }
    // From here on a discovery finds nothing to map. The second object is created after the
    // switch, so it never sees the partitions.
    platform.setNoPartitions(true);
    CStorvane unmapped;
    loadExampleFolders(unmapped);
    std::string failure;
    const std::vector<std::string> find = {"find", directory, "-printf", "%s %T@ %A@ %C@\n"};

    std::vector<double> withPartitions;
    std::vector<double> without;
    std::vector<double> theirs;
    long long discoveries = 0;
    std::list<CDocumentItem*> items;
    // Times one recursive listing and tells whether its result was right. The items are freed in
    // either case, so callers can leave at once on false.
    const auto listing = [&](CStorvane& object, double& ms) {
        const long long start = nowNanoseconds();
        const int result = object.listDirectory(directory, items, 1);
        ms = static_cast<double>(nowNanoseconds() - start) / 1e6;
        const bool right = result == 8 && items.size() == expected;
        deleteItems(items);
        return right;
    };
    for (auto _ : state) {
        for (int round = 0; round <= rounds; ++round) {
            double mappedMs = 0;
            double unmappedMs = 0;
            // The counter is read on both sides of the listing without partitions only, so tool
            // runs started by the other object are not charged to it.
            const long long runsBefore = platform.toolRuns();
            if (!listing(unmapped, unmappedMs)) {
                failure = "the listing without partitions gave a wrong result";
                notMeasured(state, order, label, goal, failure);
                // This leaves the round loop only; the text in failure carries the news to the
                // checks after it.
                break;
            }
            const long long runs = platform.toolRuns() - runsBefore;
            if (!listing(mapped, mappedMs)) {
                failure = "the listing with partitions gave a wrong result";
                notMeasured(state, order, label, goal, failure);
                break;
            }
            const long long start = nowNanoseconds();
            if (runQuietly(find) != 0) {
                failure = "find failed";
                notMeasured(state, order, label, goal, failure);
                break;
            }
            const double theirsMs = static_cast<double>(nowNanoseconds() - start) / 1e6;
            if (round > 0) {
                without.push_back(unmappedMs);
                withPartitions.push_back(mappedMs);
                theirs.push_back(theirsMs);
                // Warm-up runs are left out here as well, so the total belongs to the same
                // listings that without.size() counts in the row.
                discoveries += runs;
            }
        }
        // Leaves before the median is taken, since a failure in an early round leaves no samples.
        if (!failure.empty()) {
            break;
        }
        state.SetIterationTime(median(without) / 1e3);
    }
    // Restored before the failure check so that both ways out pass through it. The returns further
    // up happen before the switch is set.
    platform.setNoPartitions(false);
    if (!failure.empty()) {
        return;
    }
    const double withoutMedian = median(without);
    const double withMedian = median(withPartitions);
    const double findMedian = median(theirs);
    state.counters["without_ms"] = withoutMedian;
    state.counters["with_ms"] = withMedian;
    state.counters["find_ms"] = findMedian;
    state.counters["discoveries"] = static_cast<double>(discoveries);
    // The bold ratio compares the two listings with each other; find appears only as a reference
    // time.
    addRow(order, label, goal,
           "**" + formatRatio(withoutMedian / withMedian) + "** (" + formatMs(withoutMedian) + " / " +
               formatMs(withMedian) + "; find " + formatMs(findMedian) + "); " + std::to_string(discoveries) +
               " discoveries in " + std::to_string(without.size()) + " listings");
}

void BM_ListingRecursive100k(benchmark::State& state) {
    // The cast on the first factor makes the whole product size_t: 100 * 10 * 100 = 100000 files,
    // directories not counted.
    compareWithFind(state, recursiveTree(), 1, static_cast<size_t>(kArtists) * kAlbums * kTracks, 7, 10,
                    "Listing, recursive, 100 000 files in 1 100 directories: `listDirectory` / `find`, "
                    "median of 7",
                    "≤ 0.9×");
}
BENCHMARK(BM_ListingRecursive100k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ListingRecursive100kWithoutPartitions(benchmark::State& state) {
    compareWithoutPartitions(state, recursiveTree(), static_cast<size_t>(kArtists) * kAlbums * kTracks, 7, 12,
                             "Listing, recursive, 100 000 files, no partition found: `listDirectory` / the "
                             "same listing with partitions (find beside), median of 7; discoveries",
                             "≤ 1.2×, ≤ 1 discovery per listing");
}
BENCHMARK(BM_ListingRecursive100kWithoutPartitions)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// run-benchmarks.sh --callgrind counts this benchmark's 16 listings (a warm-up and 15).
void BM_ListingFlat10k(benchmark::State& state) {
    // With recursive 0, find gets the depth limits, and both sides cover the 10000 entries of one
    // level.
    compareWithFind(state, flatDirectory(), 0, kFlatFiles, 15, 11,
                    "Listing, one directory of 10 000 files: `listDirectory` / `find`, median of 15",
                    "≤ 0.5×");
}
BENCHMARK(BM_ListingFlat10k)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
