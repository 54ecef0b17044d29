// SPDX-License-Identifier: Apache-2.0
#pragma once

// One object's share in this process's claim on the machine's drives: the fixed
// partitions, the disc and the USB disks under /mnt. Only the process that holds the claim
// mounts and unmounts them, so that a second program (an engineer's storvanectl while the
// media application runs) never mounts over the application's drives or unmounts them.
//
// The claim is an advisory lock, through the platform, on the file named by the
// environment variable STORVANE_LOCK_FILE, else /run/storvane.lock; the holder's process
// id is written into it. It belongs to the process: the first object made claims it, every
// later object shares it, and the last one destroyed gives it back (the kernel also drops
// it when the process ends). When another process holds the lock, the object holds no
// claim and learns that process's id. When the lock cannot be made at all (no /run, no
// permission), the object counts as holding the drives, as it would without a lock, and
// says so on standard error.
//
// Made and destroyed with its CStorvane, on the host thread that makes the object;
// thread-safe against other objects being made at the same time.
class CDrivesClaim {
public:
    CDrivesClaim();
    ~CDrivesClaim();
    CDrivesClaim(const CDrivesClaim&) = delete;
    CDrivesClaim& operator=(const CDrivesClaim&) = delete;

    // 0 when this process holds the drives; otherwise the id of the process that holds
    // them, or -1 when it cannot be told.
    int holder() const { return m_nHolder; }
    bool held() const { return m_nHolder == 0; }

    // What a mount or unmount returns, without running anything, for an object whose
    // process does not hold the drives: the status of a tool that failed with exit code 1.
    static constexpr int kRefusedStatus = 1 << 8;

private:
    int m_nHolder;
    bool m_bShares;
};
