// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

// Fixed text fields of the records: NUL-terminated character arrays. A text longer than
// its field is cut to the first N - 1 bytes; nothing is ever written past the field.

template <size_t N> void copyToField(char (&field)[N], const std::string& text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, length);
    field[length] = '\0';
}

// Appends one character at `position` and keeps the text terminated; a character that
// does not fit is dropped. `position` counts the characters stored so far.
template <size_t N> void appendToField(char (&field)[N], size_t& position, char c) {
    if (position < N - 1) {
        field[position++] = c;
        field[position] = '\0';
    }
}

// value * 10 + digit, wrapping on overflow instead of overflowing a signed integer.
inline int appendDigit(int value, int digit) {
    return static_cast<int>(static_cast<unsigned int>(value) * 10u + static_cast<unsigned int>(digit));
}
