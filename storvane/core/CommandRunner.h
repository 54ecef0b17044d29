// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CCommand.h"

// Runs a command with posix_spawnp: the tool is found through PATH, the words are passed
// as they are, fixed patterns are expanded with glob(3) (kept literally when nothing
// matches, as a shell does), and the redirections are opened by the runner. The tool gets
// the process's standard streams, with the redirections on them, and no other descriptor:
// every one above 2 is closed in the child, whatever its close-on-exec flag. Returns the
// wait status; 127 * 256 when the tool cannot be started, 2 * 256 (with a message on
// standard error) when a redirection file cannot be opened. Thread-safe.
int runCommandLine(const CCommand& command);
