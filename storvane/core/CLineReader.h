// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reads a text one line at a time, the way fgets does: at most size - 1 characters go
// into the buffer, up to and including the newline, followed by a NUL; a longer line
// comes in several pieces. false at the end of the text (or on a read error), with the
// buffer left unspecified. Parsers take a reader, never a path, so that tests and fuzzers
// can feed them text directly.
class CLineReader {
public:
    virtual ~CLineReader();
    virtual bool readLine(char* buffer, int size) = 0;
};
