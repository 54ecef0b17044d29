// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs work as another user, the unprivileged "nobody", for tests of what such a user may
// and may not do. Only a test program that runs as root can: tests skip otherwise
// (canRunAsNobody). The work runs in a child process made by fork and must only use what
// fork leaves usable (no threads of its own).
namespace otheruser {

inline bool canRunAsNobody() {
    return geteuid() == 0 && getpwnam("nobody") != nullptr;
}

// In a child made by fork: becomes nobody; false when it cannot.
inline bool becomeNobody(uid_t uid, gid_t gid) {
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// Runs `work` as nobody in a child process and gives its result (0 to 255), or -1 when the
// child could not become nobody or did not end normally.
inline int runAsNobody(const std::function<int()>& work) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        return -1;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child == 0) {
        _exit(becomeNobody(uid, gid) ? work() : 255);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace otheruser
