// SPDX-License-Identifier: Apache-2.0
#pragma once

// The test program's own operator new and delete (FailingAllocator.cpp), which count the
// allocations and can make one of them fail, as memory running out would. Thread-safe.
namespace failingallocator {

// Counts the allocations from now on, from 0; with `failAt` above 0 the failAt-th one
// fails (std::bad_alloc, or null from the nothrow forms), once.
void start(long failAt);
// Stops and resumes counting (and the countdown), for the test's own work in between.
void pause();
void resume();
// Ends counting: the allocations counted, and whether the one chosen failed.
long stop();
bool failed();

// Allocations of the whole program not freed yet.
long alive();

} // namespace failingallocator
