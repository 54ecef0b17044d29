// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdio>
#include <cstdlib>

// A property that a fuzz target checks: when it does not hold, the input is a finding and
// the process stops with the failed condition on standard error.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : fuzzcheck::fail(#condition, __FILE__, __LINE__))

namespace fuzzcheck {

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

// Whether a fixed text field holds its terminating NUL.
template <size_t N> bool terminated(const char (&field)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (field[i] == '\0') {
            return true;
        }
    }
    return false;
}

} // namespace fuzzcheck
