// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "refhost/loader/CStorvaneLibrary.h"
#include "storvane/host/SVIRTUAL_FOLDER_INFO.h"

#include <string>
#include <vector>

// What every storvanectl command works with: the loaded library's entry points and the
// one object made through them. Lives on main's stack for the whole run; commands run on
// the main thread.
struct CStorvanectl {
    const SSTORVANE_ENTRY_POINTS& api;
    CStorvane& object;
    bool bJson;
    // Inside watch --commands: standard input carries the command lines, so no command may
    // read it.
    bool bInputIsCommands = false;
};

// Exit statuses of storvanectl, for scripts.
enum {
    EXIT_OK = 0,
    EXIT_FAILED = 1,
    EXIT_USAGE = 2,
    EXIT_NO_LIBRARY = 3,
};

// The commands. Each takes its own arguments (after the command word) and returns an exit
// status; errors go to standard error and name the path and the reason.
int drivesCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int listCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int catCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int writeCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int translateCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int foldersCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int patchCheckCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int trayCommand(CStorvanectl& ctl, const std::vector<std::string>& args);
int watchCommand(CStorvanectl& ctl, const std::vector<std::string>& args);

// Loads the virtual folder set `set` of `file` into the library; `info` receives what the
// host's reader finds there. EXIT_OK, or EXIT_FAILED with the reason on standard error.
int loadFolders(CStorvanectl& ctl, const std::string& file, const std::string& set,
                SVIRTUAL_FOLDER_INFO& info);

// --version: prints storvanectl's own version, then loads the library at `libraryPath`
// (making no object) and prints the version it reports. EXIT_OK, or EXIT_NO_LIBRARY with
// the reason on standard error.
int printVersions(const std::string& libraryPath);

// Runs one command given as words, the command's name first, as if it had been given on
// storvanectl's command line, on `ctl`'s object; any command but watch. Gives its exit status.
int runCommandLine(CStorvanectl& ctl, const std::vector<std::string>& words);

// Reports a wrong use of a command on standard error: EXIT_USAGE.
int usageError(const std::string& message);
// Reports a failure on standard error: EXIT_FAILED.
int failure(const std::string& message);
