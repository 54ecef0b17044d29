// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs work as another user, the unprivileged "nobody", for tests of what such a user may
// and may not do. Only a test program that runs as root can: tests skip otherwise
// (canRunAsNobody). The work runs in a child process made by fork and must only use what
// fork leaves usable (no threads of its own). Used on the test's main thread.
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

// A read lock on the whole file `path`, taken by a child process acting as nobody and
// held until this object is destroyed. The child must be able to open the file for
// reading.
class CNobodysReadLock {
public:
    explicit CNobodysReadLock(const std::string& path) {
        const passwd* nobody = getpwnam("nobody");
        int ready[2];
        int release[2];
        if (nobody == nullptr || pipe(ready) != 0) {
            return;
        }
        if (pipe(release) != 0) {
            close(ready[0]);
            close(ready[1]);
            return;
        }
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = becomeNobody(uid, gid) ? open(path.c_str(), O_RDONLY) : -1;
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            const char taken = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            static_cast<void>(write(ready[1], &taken, 1) == 1);
            char end;
            static_cast<void>(read(release[0], &end, 1));
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        char taken = '0';
        m_bTaken = m_child > 0 && read(ready[0], &taken, 1) == 1 && taken == '1';
        close(ready[0]);
        m_hRelease = release[1];
    }
    ~CNobodysReadLock() {
        close(m_hRelease);
        if (m_child > 0) {
            int status = 0;
            waitpid(m_child, &status, 0);
        }
    }
    CNobodysReadLock(const CNobodysReadLock&) = delete;
    CNobodysReadLock& operator=(const CNobodysReadLock&) = delete;

    bool taken() const { return m_bTaken; }

private:
    pid_t m_child = -1;
    int m_hRelease = -1;
    bool m_bTaken = false;
};

} // namespace otheruser
