// SPDX-License-Identifier: Apache-2.0
#pragma once

// Blocks the calling thread for `ms` milliseconds, measured on the platform's monotonic
// clock: one timed sleep for all but the last 3 milliseconds, then giving up the
// processor until the last millisecond, which is spun on the clock. Returns once at most
// 14 microseconds remain. The sleep routine of both monitor threads; any thread may
// call it.
void sleepMs(int ms);
