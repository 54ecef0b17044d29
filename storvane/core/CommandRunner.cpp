// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CommandRunner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef STORVANE_HAVE_SPAWN_CLOSEFROM
#include <dirent.h>
#endif

// Turns a CCommand into an argument vector, an optional output file and an environment, then
// starts the tool without a shell and waits for it to end. Words are expanded before the
// redirection file is opened, so a command without words returns 0 and creates no file. Failures
// to open the file or start the tool are reported in the same form as the wait status of a tool
// that ran.
extern char** environ;

namespace {

// A wait status keeps the exit code in its second byte, so WEXITSTATUS gives 127 for this value
// and 2 for the next.
const int kStatusNotStarted = 127 << 8;
const int kStatusRedirectFailed = 2 << 8;

bool isPattern(const CCommand::SWord& word) {
    // A word without bFixed is never expanded, so a * or ? inside it reaches the tool unchanged.
    return word.bFixed && word.sText.find_first_of("*?[") != std::string::npos;
}

void expandInto(const CCommand::SWord& word, std::vector<std::string>& argv) {
    if (!isPattern(word)) {
        argv.push_back(word.sText);
        return;
    }
    glob_t matches;
    if (glob(word.sText.c_str(), 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            argv.emplace_back(matches.gl_pathv[i]);
        }
    } else {
        argv.push_back(word.sText);
    }
    globfree(&matches);
}

// Opens a redirection file in the parent, so that a failure is reported before the
// tool starts, as the shell reports it.
int openRedirect(const std::string& path) {
    // Close-on-exec keeps this descriptor out of the tool; the copies that dup2 makes in the child
    // do not carry the flag and stay open.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "storvane: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    }
    return fd;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The environment of a tool whose output the library reads: this process's, with the C
// locale forced. LC_ALL overrides LANG and every other LC_ variable; LANGUAGE goes too, as
// message catalogues may read it before the locale.
std::vector<std::string> cLocaleEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!startsWith(*variable, "LC_ALL=") && !startsWith(*variable, "LANGUAGE=")) {
            variables.emplace_back(*variable);
        }
    }
    variables.emplace_back("LC_ALL=C");
    return variables;
}

#ifdef STORVANE_HAVE_SPAWN_CLOSEFROM

// The child closes every descriptor above the standard streams after the redirections are
// in place on them: one action, which the C library performs in the child with close_range.
// The parent's descriptors are never touched.
bool closeInheritedDescriptors(posix_spawn_file_actions_t& actions) {
    return posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
}

#else

// How many numbers above the highest open descriptor the child closes as well (see below).
const int kSpareNumbers = 64;

// The highest descriptor number this process has open besides the one reading the list, as
// /proc/self/fd shows it now; the highest number a descriptor may take when the list cannot
// be read.
long highestDescriptor() {
    const long limit = sysconf(_SC_OPEN_MAX);
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return limit > 0 ? limit - 1 : 1023;
    }
    long highest = STDERR_FILENO;
    while (const dirent* entry = readdir(directory)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && number != dirfd(directory) && number > highest) {
            highest = number;
        }
    }
    closedir(directory);
    return limit > 0 && highest + kSpareNumbers >= limit ? limit - 1 : highest + kSpareNumbers;
}

// Without a C library action that closes every descriptor from a number on, the child is
// given one close action for each number from 3 to the highest open one, plus kSpareNumbers.
// This is sound where marking the descriptors close-on-exec here would not be: the closes
// happen in the child alone, so the host's descriptors and their flags never change under
// its other threads (which may start programs of their own meanwhile). A descriptor that
// another thread closes before the spawn fails its close silently (the C library reports a
// failed close action only for a number out of range); one that it opens takes the lowest
// free number, which is at most one above the highest for each descriptor opened, so the
// spare numbers cover them. Only a descriptor put at a number of the thread's choosing
// (dup2, F_DUPFD) above all of these in that moment could reach the tool.
bool closeInheritedDescriptors(posix_spawn_file_actions_t& actions) {
    const long highest = highestDescriptor();
    for (long number = STDERR_FILENO + 1; number <= highest; ++number) {
        if (posix_spawn_file_actions_addclose(&actions, static_cast<int>(number)) != 0) {
            return false;
        }
    }
    return true;
}

#endif

} // namespace

int runCommandLine(const CCommand& command) {
    std::vector<std::string> args;
    for (const CCommand::SWord& word : command.arguments()) {
        expandInto(word, args);
    }
    if (args.empty()) {
        return 0;
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    std::vector<char*> envp;
    char** environment = environ;
    if (command.runsInCLocale()) {
        variables = cLocaleEnvironment();
        for (std::string& variable : variables) {
            envp.push_back(&variable[0]);
        }
        envp.push_back(nullptr);
        environment = envp.data();
    }

    const std::string both = command.bothStreamsFile();
    const std::string out = both.empty() ? command.outputFile() : both;
    // Nothing below throws, so the redirection's descriptor is always closed.
    int outFd = -1;
    if (!out.empty()) {
        outFd = openRedirect(out);
        if (outFd < 0) {
            return kStatusRedirectFailed;
        }
    }

    // The tool gets the standard streams, with the redirection on them, and no other
    // descriptor of this process: a FUSE driver that lived on with a file of the host open
    // would keep another disk busy until its own mount ended.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        if (!both.empty()) {
            posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
        }
    }
    int spawnError = closeInheritedDescriptors(actions) ? 0 : ENOMEM;
    pid_t pid = 0;
    if (spawnError == 0) {
        spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (outFd >= 0) {
        close(outFd);
    }
    if (spawnError != 0) {
        return kStatusNotStarted;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}
