// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

// One object's share in this process's claim on the machine's drives: the fixed
// partitions, the disc and the USB disks under /mnt. Only the process that holds the claim
// mounts and unmounts them, so that a second program (an engineer's storvanectl while the
// media application runs) never mounts over the application's drives or unmounts them.
//
// The claim is a write lock, through the platform, on the file named by the environment
// variable STORVANE_LOCK_FILE, else /run/storvane.lock: a regular file of root's (or of
// the process's own user), made readable and writable by its owner alone, into which the
// holder writes its process id. Only another process's write lock makes that process the
// holder; a read lock counts for nothing. The claim belongs to the process that took the
// lock: the first object made claims it, every later object shares it, and the last one
// destroyed gives it back (the kernel also drops it when the process ends). A child made
// by fork does not inherit it: the objects it inherited hold no drives there (the first
// time one is asked, the child is told on standard error), and an object the child makes
// takes the lock for itself, which it gets once the parent has let go.
//
// An object that does not hold the claim learns who does: another process's id, or one of
// the values below. When the lock cannot be made at all (no directory for the file, or
// only a read lock in the way), the object counts as holding the drives, as it would
// without a lock, and says so on standard error. When this process may not write the lock
// file and no holder is found, or the path is not a file the lock may use (a symbolic or
// hard link, another kind of file, another user's file), it holds nothing and says so.
//
// Made and destroyed with its CStorvane, on the host thread that makes the object;
// thread-safe against other objects being made at the same time.
class CDrivesClaim {
public:
    // Another process holds the drives, but which cannot be told.
    static constexpr int kHolderUnknown = -1;
    // No process was found holding the drives, and this one may not take them.
    static constexpr int kNoHolder = -2;

    CDrivesClaim();
    ~CDrivesClaim();
    CDrivesClaim(const CDrivesClaim&) = delete;
    CDrivesClaim& operator=(const CDrivesClaim&) = delete;

    // 0 when this process holds the drives; otherwise the id of the process that holds
    // them (after a fork, the process that took the lock), kHolderUnknown or kNoHolder.
    int holder() const;
    bool held() const { return holder() == 0; }

    // What a mount or unmount returns, without running anything, for an object whose
    // process does not hold the drives: the status of a tool that failed with exit code 1.
    static constexpr int kRefusedStatus = 1 << 8;

private:
    // What holder() answers for an object that shares no claim.
    int m_nHolder;
    // The process whose claim this object shares, or 0 when it shares none.
    pid_t m_nProcess;
};
