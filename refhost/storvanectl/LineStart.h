// SPDX-License-Identifier: Apache-2.0
#pragma once

// Lets storvanectl start a line of its own on standard output whatever was printed before
// it, such as a file without a last newline that cat copied. While tracking, standard
// output (the C library's stdout, which the loaded library prints to as well) writes
// through a stream that remembers whether the last byte written was a newline.
//
// startTracking and stopTracking run on the main thread while no other thread prints;
// startOwnLine may run on any thread, under the lock that orders the caller's lines.

// Puts the tracking stream in place of stdout; false (stdout unchanged) when it cannot be
// made.
bool startTracking();
// Flushes the tracking stream and puts the former stdout back.
void stopTracking();
// Flushes stdout and, when what was written last does not end a line, ends it, so that
// what is printed next begins a line. Without tracking it only flushes.
void startOwnLine();
