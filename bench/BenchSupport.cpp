// SPDX-License-Identifier: Apache-2.0
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <tuple>
#include <unistd.h>

// Holds what the benchmarks share for one run: the options, the result rows and the list of
// scratch directories, along with clocks, statistics and file helpers. Rows are stored by number
// and turned into sorted text on request. Scratch directories are remembered as they are made so
// that one call can delete them, which means the scratch root must be set before the first is
// made. Helpers that create files, directories or links throw on failure, while the readers of
// /proc answer -1 or an empty list.
extern char** environ;

namespace {

struct SRow {
    std::string sLabel;
    std::string sGoal;
    std::string sValue;
};

// Guards g_rows alone; the scratch list has no lock, so directories must be made and removed from
// one thread at a time.
std::mutex g_rowsLock;
std::map<int, SRow> g_rows;
std::vector<std::string> g_scratchDirectories;

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

SBenchOptions& benchOptions() {
    static SBenchOptions s_options;
    return s_options;
}

void addRow(int order, const std::string& label, const std::string& goal, const std::string& value) {
    const std::lock_guard<std::mutex> lock(g_rowsLock);
    g_rows[order] = SRow{label, goal, value};
}

void notMeasured(benchmark::State& state, int order, const std::string& label, const std::string& goal,
                 const std::string& reason) {
    state.SkipWithError(reason.c_str());
    addRow(order, label, goal, "not measured: " + reason);
}

std::string rowsAsText() {
    const std::lock_guard<std::mutex> lock(g_rowsLock);
    std::string text;
    for (const auto& row : g_rows) {
        text += std::to_string(row.first) + "\t" + row.second.sLabel + "\t" + row.second.sGoal + "\t" +
                row.second.sValue + "\n";
    }
    return text;
}

// The monotonic clock does not jump when the wall clock is set, so the difference of two calls is
// a true duration.
long long nowNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long nowMicroseconds() {
    return nowNanoseconds() / 1000;
}

double median(std::vector<double>& samples) {
    return percentile(samples, 0.5);
}

double percentile(std::vector<double>& samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    // Nearest rank: the smallest sample with at least `fraction` of the samples at or below it.
    const double rank = std::ceil(fraction * static_cast<double>(samples.size()));
    // Ranks count from 1, indexes from 0. For 15 samples and 0.5 the rank is ceil(7.5) = 8, so
    // index 7, the middle one; for 4 samples it is 2, so index 1, the lower of the middle two. A
    // rank of 0 is caught first, as subtracting 1 would wrap around.
    const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

std::string formatMs(double ms) {
    return printed(ms < 10 ? "%.2f ms" : ms < 100 ? "%.1f ms" : "%.0f ms", ms);
}

std::string formatUs(double us) {
    // Tests the absolute value because a difference may be negative: 12345 µs becomes "12.3 ms",
    // while -3.2 µs keeps its unit and decimal.
    if (std::fabs(us) >= 10000) {
        return formatMs(us / 1000);
    }
    return printed(std::fabs(us) < 10 ? "%.1f µs" : "%.0f µs", us);
}

std::string formatRatio(double ratio) {
    return printed("%.2f×", ratio);
}

std::string formatRate(double perSecond) {
    if (perSecond >= 1e6) {
        return printed("%.2f M/s", perSecond / 1e6);
    }
    return printed("%.0f k/s", perSecond / 1e3);
}

std::string formatKiB(long long kib) {
    return (kib > 0 ? "+" : "") + std::to_string(kib) + " KiB";
}

std::string formatPercent(double fraction) {
    return printed(fraction < 0.01 ? "%.2f %%" : "%.1f %%", fraction * 100);
}

std::string makeScratchDirectory(const std::string& stem) {
    std::string pattern = benchOptions().sScratchRoot + "/" + stem + "-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs the string's own buffer, and `pattern` then
    // holds the real name.
    if (mkdtemp(&pattern[0]) == nullptr) {
        throw std::runtime_error("cannot make a directory under " + benchOptions().sScratchRoot + ": " +
                                 std::strerror(errno));
    }
    g_scratchDirectories.push_back(pattern);
    return pattern;
}

void removeScratchDirectories() {
    for (const std::string& directory : g_scratchDirectories) {
        removeTree(directory);
    }
    g_scratchDirectories.clear();
}

void removeTree(const std::string& path) {
    const auto removeEntry = [](const char* entry, const struct stat*, int, FTW*) {
        std::remove(entry);
        return 0;
    };
    // FTW_DEPTH visits a directory after its contents, since it can be removed only once empty.
    // FTW_PHYS does not follow symbolic links, so a link is deleted and its target left alone. An
    // entry that cannot be removed does not stop the walk.
    nftw(path.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
}

void makeFile(const std::string& path, long long size) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    }
    close(fd);
}

void makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    }
}

void makeDirectories(const std::string& path) {
    // Starts at 1 to skip the leading slash, whose prefix would be empty: /a/b/c makes /a, then
    // /a/b, and the call after the loop makes /a/b/c.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        makeDirectory(path.substr(0, slash));
    }
    makeDirectory(path);
}

void makeLink(const std::string& target, const std::string& path) {
    if (symlink(target.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot link " + path + ": " + std::strerror(errno));
    }
}

int runQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> words;
    for (const std::string& word : argv) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Must follow the open: the actions run in order, and standard error copies whatever standard
    // output is at that moment.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // Shaped like the wait status of exit code 127, the shell's code for a command not found,
        // so a caller can test one value for both kinds of failure.
        return 127 << 8;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

long long residentKiB() {
    long long size = 0;
    long long resident = 0;
    FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr) {
        return -1;
    }
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    // The second number counts pages: with pages of 4096 bytes, 1000 of them are 4000 KiB.
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

std::vector<pid_t> threadIds() {
    std::vector<pid_t> tids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return tids;
    }
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            tids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        }
    }
    closedir(dir);
    std::sort(tids.begin(), tids.end());
    return tids;
}

long long threadCpuNanoseconds(pid_t tid) {
    // The scheduler's run time of the thread, in nanoseconds: the first field of schedstat.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
    FILE* file = std::fopen(path.c_str(), "re");
    if (file != nullptr) {
        long long ns = -1;
        const int read = std::fscanf(file, "%lld", &ns);
        std::fclose(file);
        if (read == 1) {
            return ns;
        }
    }
    // Without schedstat: user and system time from stat, in clock ticks.
    const std::string statPath = "/proc/self/task/" + std::to_string(tid) + "/stat";
    file = std::fopen(statPath.c_str(), "re");
    if (file == nullptr) {
        return -1;
    }
    char line[1024] = {};
    const bool got = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The name stands in parentheses and may itself contain spaces or a closing one, so the search
    // runs from the end of the line.
    const char* afterName = got ? std::strrchr(line, ')') : nullptr;
    if (afterName == nullptr) {
        return -1;
    }
    // Fields after the name: state (3), ..., utime (14), stime (15).
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Starts past the parenthesis and the space, skips fields 3 to 13 and stores the next two.
    if (std::sscanf(afterName + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) !=
        2) {
        return -1;
    }
    // At 100 ticks a second one tick is 10000000 ns, so 3 user and 2 system ticks give 50000000.
    return static_cast<long long>((utime + stime) * (1000000000ULL / sysconf(_SC_CLK_TCK)));
}
