// SPDX-License-Identifier: Apache-2.0
#pragma once

// The bench's reference for sleepMs: how the monitors slept before sleepMs became one
// absolute timed sleep. Sleeps (nanosleep) until 3 ms remain, then gives up the processor
// in a loop (a zero nanosleep) until 1 ms remains, then spins on the monotonic clock;
// returns once at most 14 µs remain. POSIX calls directly, no platform. Any thread.
void yieldingSleepMs(int ms);
