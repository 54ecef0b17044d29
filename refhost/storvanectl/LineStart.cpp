// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/LineStart.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

FILE* g_pFormerStdout = nullptr;
// Whether the last byte written to standard output was a newline, or nothing was written.
std::atomic<bool> g_bAtLineStart{true};

// The tracking stream's writer: everything goes to standard output's descriptor.
ssize_t writeTracked(void*, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t done = write(STDOUT_FILENO, data + written, size - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            break;
        }
        written += static_cast<size_t>(done);
    }
    if (written > 0) {
        g_bAtLineStart = data[written - 1] == '\n';
    }
    return written == size ? static_cast<ssize_t>(size) : -1;
}

} // namespace

bool startTracking() {
    cookie_io_functions_t functions = {};
    functions.write = writeTracked;
    FILE* tracked = fopencookie(nullptr, "w", functions);
    if (tracked == nullptr) {
        return false;
    }
    if (isatty(STDOUT_FILENO)) {
        setvbuf(tracked, nullptr, _IOLBF, 0);
    }
    std::fflush(stdout);
    g_bAtLineStart = true;
    g_pFormerStdout = stdout;
    // The C library lets a program put another stream in stdout's place.
    stdout = tracked;
    return true;
}

void stopTracking() {
    if (g_pFormerStdout == nullptr) {
        return;
    }
    FILE* tracked = stdout;
    stdout = g_pFormerStdout;
    g_pFormerStdout = nullptr;
    std::fclose(tracked);
}

void startOwnLine() {
    std::fflush(stdout);
    if (g_pFormerStdout != nullptr && !g_bAtLineStart) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
