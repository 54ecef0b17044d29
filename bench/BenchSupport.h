// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace benchmark {
class State;
}

// What the benchmarks share: the rows of the result table, clocks, statistics, files.

// Options of the whole run (set by main before any benchmark runs).
struct SBenchOptions {
    bool bFull = false;       // the long measurements at their full length
    std::string sScratchRoot; // where the trees and fake directories go (a tmpfs)
    std::string sTools;       // the stand-in tools of the discovery benchmark
};
SBenchOptions& benchOptions();

// One row of the result table: the rows are printed in `order`, each once (a later row of
// the same order replaces the earlier one).
void addRow(int order, const std::string& label, const std::string& goal, const std::string& value);
// Fails the running benchmark with `reason` (Google Benchmark's error, which fails the
// run) and gives its row "not measured: REASON" instead of a figure.
void notMeasured(benchmark::State& state, int order, const std::string& label, const std::string& goal,
                 const std::string& reason);
// The rows as tab-separated lines "order label goal value", sorted.
std::string rowsAsText();

// Steady clock, microseconds and nanoseconds from an arbitrary start.
long long nowMicroseconds();
long long nowNanoseconds();

// Statistics over samples (the vector is sorted in place).
double median(std::vector<double>& samples);
double percentile(std::vector<double>& samples, double fraction);

// Formatting: "12.3 ms", "1.08×", "4.5 µs", with thousands kept readable.
std::string formatMs(double ms);
std::string formatUs(double us);
std::string formatRatio(double ratio);
std::string formatRate(double perSecond);
std::string formatKiB(long long kib);
std::string formatPercent(double fraction);

// A fresh directory under the scratch root, removed by removeScratchDirectories at the
// end of the run.
std::string makeScratchDirectory(const std::string& stem);
void removeScratchDirectories();
void removeTree(const std::string& path);
// Creates the file `path` with `size` bytes (sparse).
void makeFile(const std::string& path, long long size);
void makeDirectory(const std::string& path);
// Makes `path` and its missing parents.
void makeDirectories(const std::string& path);
// Makes the symbolic link `path` to `target`.
void makeLink(const std::string& target, const std::string& path);

// Runs `argv` (found through PATH) with standard output and standard error on /dev/null
// and waits: the wait status.
int runQuietly(const std::vector<std::string>& argv);

// Resident memory of this process, KiB (/proc/self/statm).
long long residentKiB();

// The thread ids of this process (/proc/self/task), and the processor time a thread of
// this process has used, nanoseconds.
std::vector<pid_t> threadIds();
long long threadCpuNanoseconds(pid_t tid);
