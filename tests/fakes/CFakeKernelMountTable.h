// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CCommand.h"
#include "storvane/partitions/MountInfoParser.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

// The kernel's table of mounts on the fake machine, which CFakePlatform shows as
// /proc/self/mountinfo: the mount and umount commands that succeed on the fake platform keep
// it up to date, as the real tools do on a real machine, and a test can add mounts made by
// other processes, read the table back, and make the kernel disagree with a tool that
// reports success. It starts empty (no root file system either), with the optical drive
// "/dev/cdrom" forced read-only: a disc comes up read-only whatever its mount asked, as
// the kernel mounts it.
//
// It uses only the record of MountInfoParser.h, none of the library's code, since hosts
// that load the shared library link the fakes too. Owned by its CFakePlatform and lives as
// long as it. Thread-safe: every member may be called from any thread; its own lock is the
// innermost one (CFakePlatform may hold its lock while it renders).
class CFakeKernelMountTable {
public:
    static constexpr char kPath[] = "/proc/self/mountinfo";

    // Brings the table up to date after `command` ended with `status`; any status but 0,
    // and any tool but mount and umount, changes nothing. The words after "-t" and "-o" are
    // option values ("-o" may come several times, each a comma list); other words that
    // begin with "-" are flags and are ignored; the rest are the operands.
    // - mount SOURCE MOUNTPOINT (its last two operands; fewer: nothing) adds an entry: the
    //   type is the "-t" value, "auto" without one; the per-mount options are "ro" when the
    //   last of ro and rw asked is ro (or the device is forced read-only), else "rw", then
    //   whichever of nosuid, nodev, noexec, noatime, nodiratime, relatime and nosymfollow
    //   were asked, in the kernel's order; the super options are the same "ro" or "rw", then
    //   every other option asked, in order, except those that only the mount tool reads
    //   (remount, defaults, auto, noauto, user, users, nouser, nofail and the inverses of
    //   the per-mount flags). A mount of a device or onto a mount point left unlisted adds
    //   nothing.
    // - mount -o remount,... TARGET changes the last entry whose mount point or source is
    //   its last operand: the mode when ro or rw is asked (a forced device stays read-only),
    //   and the per-mount flags asked are added. No such entry: nothing.
    // - umount [-l] TARGET removes the last entry whose mount point or source is its last
    //   operand.
    void afterCommand(const CCommand& command, int status);

    // The table in the kernel's format, one line per entry in the order they came: mount
    // id (from 100 on), parent id 1, device number 0:<mount id>, root "/", the mount
    // point, the per-mount options, no optional fields, "-", type, source, super options.
    // The mount point, source and type are escaped as the kernel does (space, tab, newline
    // and backslash as "\ooo"); the option lists are written as they are held, except that
    // a space, tab or newline in them is escaped too.
    std::string render() const;

    // Every mount of `device` comes up read-only, whatever was asked, as a write-protected
    // device does or a driver that falls back to read-only (an NTFS volume left hibernated),
    // while the tool still succeeds.
    void forceReadOnly(const std::string& device);
    // A successful mount of `mountPointOrDevice` (its mount point or its source) is not
    // listed: a tool that reported success without mounting.
    void leaveUnlisted(const std::string& mountPointOrDevice);

    // Adds `mount` at the end of the table, as a mount made by another process would be.
    // Its mount point, source and type are plain text (escaped when rendered); its option
    // lists are the kernel's text ("rw,nosuid"). The mount point must not be empty.
    void add(const SKERNEL_MOUNT& mount);
    // The entries, in the table's order.
    std::vector<SKERNEL_MOUNT> mounts() const;

private:
    struct SEntry {
        int nMountId;
        SKERNEL_MOUNT mount;
    };

    void mountLocked(const std::vector<std::string>& options, const std::string& type,
                     const std::vector<std::string>& operands);
    void remountLocked(const std::vector<std::string>& options, const std::string& target);
    // The last entry whose mount point or source is `target`, or the end.
    std::vector<SEntry>::iterator findLocked(const std::string& target);

    mutable std::mutex m_lock;
    std::vector<SEntry> m_entries;
    int m_nNextMountId = 100;
    std::set<std::string> m_readOnlyDevices{"/dev/cdrom"};
    std::set<std::string> m_unlisted;
};
