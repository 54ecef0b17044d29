// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// Whether the characters of `text` from `from` up to `to` are decimal digits, at least one.
// A pure function, for any thread.
inline bool isDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to || to > text.size()) {
        return false;
    }
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}
