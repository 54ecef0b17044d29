// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CUsbEventListener.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_outputLock;

void printEvent(const std::string& line) {
    const std::lock_guard<std::mutex> guard(g_outputLock);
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

} // namespace

int watchCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    long seconds = -1;
    if (args.size() == 2 && args[0] == "--seconds") {
        char* end = nullptr;
        seconds = std::strtol(args[1].c_str(), &end, 10);
        if (*end != '\0' || seconds < 0) {
            return usageError("--seconds needs a whole number of seconds");
        }
    } else if (!args.empty()) {
        return usageError("watch takes only --seconds N");
    }

    // The monitors' threads inherit this mask, so only this thread takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CPrintingDiscListener discListener;
    CPrintingUsbListener usbListener;
    (ctl.object.*ctl.api.pfnAddDiscListener)(&discListener);
    (ctl.object.*ctl.api.pfnAddUsbListener)(&usbListener);
    (ctl.object.*ctl.api.pfnStartDiscMonitor)();
    (ctl.object.*ctl.api.pfnStartUsbMonitor)();
    std::fprintf(stderr, "watching disc and USB events%s\n",
                 seconds < 0 ? "; Ctrl-C stops" : (" for " + std::to_string(seconds) + " s").c_str());

    if (seconds < 0) {
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } else {
        const timespec timeout = {static_cast<time_t>(seconds), 0};
        while (sigtimedwait(&stopSignals, nullptr, &timeout) < 0 && errno == EINTR) {
        }
    }

    (ctl.object.*ctl.api.pfnRemoveDiscListener)(&discListener);
    (ctl.object.*ctl.api.pfnRemoveUsbListener)(&usbListener);
    (ctl.object.*ctl.api.pfnStopDiscMonitor)();
    (ctl.object.*ctl.api.pfnStopUsbMonitor)();
    printEvent("stopped watching");
    return EXIT_OK;
}
