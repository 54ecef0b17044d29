// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

// One line of input for `watch --commands`, split into words as storvanectl's own command
// line would give them: words are separated by blanks (spaces and tabs); a double-quoted
// part keeps its blanks and may be empty ("C:\My Music", ""). There is no other escape, so
// a backslash stays a backslash, as drive paths need. Returns false, with the reason in
// `error`, for a quote that is not closed and for a NUL byte anywhere in the line; `words`
// is then unspecified.
bool splitCommandLine(const std::string& line, std::vector<std::string>& words, std::string& error);
