// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CommandRunner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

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
        // The = in each prefix makes the whole variable name match. Dropping an inherited LC_ALL
        // also leaves the one added below as the sole entry of that name.
        if (!startsWith(*variable, "LC_ALL=") && !startsWith(*variable, "LANGUAGE=")) {
            variables.emplace_back(*variable);
        }
    }
    variables.emplace_back("LC_ALL=C");
    return variables;
}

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
        // These pointers lead into the strings of args, so args must not change until the tool has
        // been spawned.
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);

    const std::string both = command.bothStreamsFile();
    // The file for both streams takes precedence over the one for standard output alone.
    const std::string out = both.empty() ? command.outputFile() : both;
    int outFd = -1;
    if (!out.empty()) {
        outFd = openRedirect(out);
        if (outFd < 0) {
            return kStatusRedirectFailed;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
        if (!both.empty()) {
            // Both streams share one open file and thus one offset, so neither overwrites what the
            // other wrote.
            posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
        }
    }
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
    pid_t pid = 0;
    const int spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (outFd >= 0) {
        // The child holds its own copies by now, so the parent's descriptor would only leak.
        close(outFd);
    }
    if (spawnError != 0) {
        return kStatusNotStarted;
    }
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped and its
    // status lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}
