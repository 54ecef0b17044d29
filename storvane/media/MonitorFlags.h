// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>

// Process-wide: whether a disc monitor and a USB monitor thread are meant to run. At most
// one of each runs in a process, whichever object started it.
extern std::atomic<bool> g_bDiscMonitorRunning;
extern std::atomic<bool> g_bUsbMonitorRunning;
