// SPDX-License-Identifier: Apache-2.0
#pragma once

// How early sleepMs may return, at most.
const long long kSleepMsMarginMicroseconds = 14;

// Blocks the calling thread for `ms` milliseconds, measured on the platform's monotonic
// clock: one absolute timed sleep to the target (CPlatform::sleepUntilMicroseconds), begun
// again if a signal ends it before. Returns once at most kSleepMsMarginMicroseconds remain,
// without spinning or giving up the processor in a loop. The sleep routine of both monitor
// threads and the tray's retries; any thread may call it.
void sleepMs(int ms);
