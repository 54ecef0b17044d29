// SPDX-License-Identifier: Apache-2.0
/*
 * A stand-in for the program that the launcher starts, for the tests under wine.
 *
 * It writes its command line and current directory to the file named by RECORDER_OUT, then
 * waits until the file named by RECORDER_RELEASE exists (at most RECORDER_WAIT_MS, default
 * 30000 ms; without RECORDER_RELEASE it waits 300 ms), telling how long it has waited so far
 * in RECORDER_OUT plus ".waited" (milliseconds, rewritten every 50 ms), writes RECORDER_OUT
 * plus ".ended" and exits with code 7. It is a GUI program that makes no window, so that starting it shows
 * nothing on the screen.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

/* Writes text to path through a temporary file, so that a reader never sees half of it. */
static int writeWhole(const char* path, const char* text) {
    char temporary[MAX_PATH + 8];
    FILE* file;
    snprintf(temporary, sizeof temporary, "%s.part", path);
    file = fopen(temporary, "wb");
    if (file == NULL) {
        return 0;
    }
    fputs(text, file);
    fclose(file);
    return MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING) != 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
    char out[MAX_PATH], release[MAX_PATH], wait[32], directory[MAX_PATH], ended[MAX_PATH + 8];
    char progress[MAX_PATH + 8], count[32];
    static char record[65536];
    DWORD limit = 300, waited = 0;
    int hasRelease;
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)show;

    if (GetEnvironmentVariableA("RECORDER_OUT", out, sizeof out) == 0) {
        return 2;
    }
    hasRelease = GetEnvironmentVariableA("RECORDER_RELEASE", release, sizeof release) != 0;
    if (hasRelease) {
        limit = 30000;
        if (GetEnvironmentVariableA("RECORDER_WAIT_MS", wait, sizeof wait) != 0) {
            limit = (DWORD)strtoul(wait, NULL, 10);
        }
    }
    GetCurrentDirectoryA(sizeof directory, directory);
    snprintf(record, sizeof record, "cmdline=%s\ncwd=%s\n", GetCommandLineA(), directory);
    if (!writeWhole(out, record)) {
        return 3;
    }

    snprintf(progress, sizeof progress, "%s.waited", out);
    while (waited < limit && !(hasRelease && fileExists(release))) {
        Sleep(50);
        waited += 50;
        snprintf(count, sizeof count, "%lu", (unsigned long)waited);
        writeWhole(progress, count);
    }

    snprintf(ended, sizeof ended, "%s.ended", out);
    writeWhole(ended, "");
    return 7;
}
