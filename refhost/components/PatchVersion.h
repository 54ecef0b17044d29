// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// A version of the host's upgrade patch: four numbers written "major.minor.revision.build",
// compared number by number from the left.
struct SPATCH_VERSION {
    long nMajor;
    long nMinor;
    long nRevision;
    long nBuild;
};

// Reads `text` as four decimal numbers of digits only, joined by single dots, each within
// a `long`; spaces, tabs and line ends around the whole are allowed. False, leaving
// `version` untouched, for anything else.
bool parsePatchVersion(const std::string& text, SPATCH_VERSION& version);

// True when `a` comes after `b`.
bool isNewerPatchVersion(const SPATCH_VERSION& a, const SPATCH_VERSION& b);
