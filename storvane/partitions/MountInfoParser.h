// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CLineReader.h"

#include <cstddef>
#include <string>
#include <vector>

// Reading the kernel's table of this process's mounts ("/proc/self/mountinfo"), which tells
// how a mount really came up: a mount tool may fall back to read-only (a write-protected
// device, an NTFS volume left hibernated) and still succeed. Pure text work, no I/O of its
// own; every function may be called from any thread and may throw std::bad_alloc.
//
// A line of the table holds, separated by single spaces: the mount id, the parent's mount
// id, the device's major:minor, the root of the mount within its file system, the mount
// point, the per-mount options, zero or more optional fields ("shared:1", "master:2"), the
// separator "-", the file-system type, the source and the super-block options:
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// The kernel writes a space, a tab, a newline and a backslash inside the root, the mount
// point, the source and the type as "\040", "\011", "\012" and "\134".

// One mount as the kernel lists it. The mount point, source and type are unescaped (any
// "\ooo" of three octal digits up to \377 becomes that byte; another backslash stays as it
// is); the source may be empty or a word such as "none". The two option lists are comma
// lists kept exactly as the kernel writes them, escapes included, so that a comma inside an
// option's value (written "\054") does not split the list.
struct SKERNEL_MOUNT {
    std::string sMountPoint;
    std::string sSource;
    std::string sFsType;       // "ext4", "vfat", "fuseblk", "fuse.ntfs-3g", ...
    std::string sMountOptions; // per-mount: "ro,nosuid,nodev,relatime"
    std::string sSuperOptions; // the file system's: "ro,fmask=0022,iocharset=utf8"
};

// The longest line that parseMountInfo reads, newline excluded: far more than the kernel
// writes for a mount of the longest paths. A longer line is skipped whole, its pieces
// discarded as they come, so that a hostile line cannot exhaust memory.
inline constexpr size_t kMaxMountInfoLine = 64 * 1024;

// The mount that one line describes, without its newline: true with `mount` filled in for
// a well-formed line; false, with `mount` unchanged, for any other: a mount id or parent
// id that is not decimal digits, a device number that is not digits:digits, an empty mount
// point, no separator after the per-mount options, anything but exactly three fields after
// it (an empty source counts as one), an empty type, or an option list whose first option
// is not "ro" or "rw" (the kernel writes the mode first in both; a line whose fields have
// shifted, as a raw space would shift them, fails there).
bool parseMountInfoLine(const std::string& line, SKERNEL_MOUNT& mount);

// Every well-formed line of the table, in its order; a malformed line, and a line longer
// than kMaxMountInfoLine, is skipped. A line that comes in several pieces (longer than the
// reader's buffer) is joined until its newline; a last line without a newline counts as a
// whole line.
std::vector<SKERNEL_MOUNT> parseMountInfo(CLineReader& reader);

// The mount that the kernel shows at `mountPoint` (unescaped, as SKERNEL_MOUNT holds it):
// the last entry with that mount point, the top of a stack of mounts there. false, with
// `found` unchanged, when no entry has it.
bool findKernelMount(const std::vector<SKERNEL_MOUNT>& mounts, const std::string& mountPoint,
                     SKERNEL_MOUNT& found);

// Whether `option` is one whole option of the comma list `options`: "ro" is in "ro,nosuid"
// but not in "errors=remount-ro", "uid" not in "uid=0". An empty or null option is in no
// list.
bool hasMountOption(const std::string& options, const char* option);

// Whether the kernel has the mount read-only: "ro" among its per-mount options (a read-only
// bind of a writable file system) or among its super options (the whole file system).
bool isReadOnly(const SKERNEL_MOUNT& mount);
