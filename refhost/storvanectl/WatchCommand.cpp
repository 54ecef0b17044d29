// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CCommandInput.h"
#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/CommandLine.h"
#include "refhost/storvanectl/LineStart.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CUsbEventListener.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_outputLock;
// Whether each line of the watch's own begins with the monotonic clock's time (--stamp). Set
// by the main thread before the monitors' threads start, only read after.
bool g_bStamp = false;

// Prints one line of the watch's own, always at the start of a line; with --stamp, after the
// monotonic clock's time in microseconds, taken as the line is printed.
void printEvent(const std::string& line) {
    const std::lock_guard<std::mutex> guard(g_outputLock);
    startOwnLine();
    if (g_bStamp) {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld ", static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000);
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class CPrintingDiscListener : public CDiscEventListener {
public:
    void OnDiscEvent(int message, int, int, int detail) override {
        if (message == 7 && detail == 17) {
            printEvent("disc: removed (the tray opened)");
        } else if (message == 7 && detail == 18) {
            printEvent("disc: loading (the tray closed)");
        }
    }
};

class CPrintingUsbListener : public CUsbEventListener {
public:
    void OnUsbEvent(int event, void* data) override {
        if (event == 36) {
            printEvent("usb: the disks changed");
            return;
        }
        const char letter = static_cast<char>('a' + *static_cast<int*>(data));
        const std::string disk = std::string("sd") + letter;
        const std::string mountPoint = std::string("/mnt/usb") + letter;
        if (event == 37) {
            printEvent("usb: " + disk + " mounted on " + mountPoint);
        } else if (event == 38) {
            printEvent("usb: " + disk + " unmounted from " + mountPoint);
        }
    }
};

// The watch's monitors and listeners on its object, started and stopped together, as a host
// does around its media pages. Used by the main thread only.
class CWatchMonitors {
public:
    explicit CWatchMonitors(CStorvanectl& ctl) : m_ctl(ctl) {}

    void start() {
        if (m_bRunning) {
            return;
        }
        (m_ctl.object.*m_ctl.api.pfnAddDiscListener)(&m_discListener);
        (m_ctl.object.*m_ctl.api.pfnAddUsbListener)(&m_usbListener);
        (m_ctl.object.*m_ctl.api.pfnStartDiscMonitor)();
        (m_ctl.object.*m_ctl.api.pfnStartUsbMonitor)();
        m_bRunning = true;
    }

    // A monitor stops only once no listener is registered with it.
    void stop() {
        if (!m_bRunning) {
            return;
        }
        (m_ctl.object.*m_ctl.api.pfnRemoveDiscListener)(&m_discListener);
        (m_ctl.object.*m_ctl.api.pfnRemoveUsbListener)(&m_usbListener);
        (m_ctl.object.*m_ctl.api.pfnStopDiscMonitor)();
        (m_ctl.object.*m_ctl.api.pfnStopUsbMonitor)();
        m_bRunning = false;
    }

private:
    CStorvanectl& m_ctl;
    CPrintingDiscListener m_discListener;
    CPrintingUsbListener m_usbListener;
    bool m_bRunning = false;
};

// The watch's own command lines: "monitors stop" and "monitors start" (0), or -1 for a line
// that is none of them.
int runWatchLine(const std::vector<std::string>& words, CWatchMonitors& monitors) {
    if (words.size() != 2 || words[0] != "monitors" || (words[1] != "stop" && words[1] != "start")) {
        return -1;
    }
    if (words[1] == "stop") {
        monitors.stop();
        printEvent("monitors stopped");
    } else {
        monitors.start();
        printEvent("monitors started");
    }
    return EXIT_OK;
}

// Runs one command line read by the watch and reports its status; a blank line is no
// command. `ran` counts the commands.
void runInputLine(CStorvanectl& ctl, CWatchMonitors& monitors, const std::string& line, int& ran) {
    std::vector<std::string> words;
    std::string error;
    int status;
    if (!splitCommandLine(line, words, error)) {
        status = usageError(error + ": " + line);
    } else if (words.empty()) {
        return;
    } else if ((status = runWatchLine(words, monitors)) < 0) {
        status = runCommandLine(ctl, words);
    }
    printEvent("end of command " + std::to_string(++ran) + ": status " + std::to_string(status));
}

// Waits for SIGINT or SIGTERM (taken through `signals`, a signalfd) or for `seconds` to pass
// (none when negative); with `commands` given, also reads command lines from standard input
// and runs each on that object as it comes ("monitors stop" and "monitors start" on the
// watch's monitors), until the input ends, the last line also without a newline. Runs on
// the main thread.
void watchUntilStopped(int signals, long seconds, CStorvanectl* commands, CWatchMonitors& monitors) {
    // (At most INT_MAX seconds, some 68 years, so that the deadline cannot overflow.)
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::clamp<long>(seconds, 0, INT_MAX));
    CCommandInput input;
    std::string line;
    int ran = 0;
    for (;;) {
        int timeoutMs = -1;
        if (seconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return;
            }
            timeoutMs = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
        }
        pollfd fds[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int ready = poll(fds, commands != nullptr ? 2 : 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0 || (fds[0].revents & POLLIN) != 0) {
            return;
        }
        if (ready == 0 || commands == nullptr || fds[1].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (input.lastLine(line)) {
                runInputLine(*commands, monitors, line, ran);
            }
            return;
        }
        input.add(buffer, static_cast<size_t>(got));
        while (input.nextLine(line)) {
            runInputLine(*commands, monitors, line, ran);
        }
    }
}

} // namespace

int watchCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    long seconds = -1;
    bool commands = false;
    bool stamp = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--commands") {
            commands = true;
        } else if (args[i] == "--stamp") {
            stamp = true;
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            char* end = nullptr;
            seconds = std::strtol(args[++i].c_str(), &end, 10);
            if (*end != '\0' || seconds < 0) {
                return usageError("--seconds needs a whole number of seconds");
            }
        } else {
            return usageError("watch takes only --seconds N, --commands and --stamp");
        }
    }

    // The monitors' threads inherit this mask, so only this thread takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0) {
        return failure(std::string("cannot watch for signals: ") + std::strerror(errno));
    }

    g_bStamp = stamp;
    // Before the monitors' threads print anything; given back after they have stopped.
    const bool tracking = startTracking();
    CWatchMonitors monitors(ctl);
    monitors.start();
    std::fprintf(stderr, "watching disc and USB events%s%s\n",
                 seconds < 0 ? "; Ctrl-C stops" : (" for " + std::to_string(seconds) + " s").c_str(),
                 commands ? "; running the commands read from standard input" : "");

    CStorvanectl watching{ctl.api, ctl.object, ctl.bJson, true};
    watchUntilStopped(signals, seconds, commands ? &watching : nullptr, monitors);
    close(signals);

    monitors.stop();
    printEvent("stopped watching");
    if (tracking) {
        stopTracking();
    }
    return EXIT_OK;
}
