// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CCommand.h"
#include "storvane/core/CPlatform.h"

#include <string>

// A mount is what the kernel shows, not what its tool said: mount(8), ntfs-3g and
// exfat-fuse fall back to read-only on a write-protected device, or on an NTFS volume that
// Windows left hibernated, and still succeed; a helper may succeed without mounting at all.
// Every mount of the library runs through runMount, which reads the result back from the
// kernel's table of this process's mounts (/proc/self/mountinfo, MountInfoParser.h).

// The status of a mount whose tool succeeded but whose mount point the kernel does not
// list: mount's own status for a mount that failed.
inline constexpr int kNotListedStatus = 32 << 8;

// What runMount found.
struct SMOUNT_OUTCOME {
    int nStatus = 0;         // the tool's status; kNotListedStatus when bNotListed
    bool bNotListed = false; // the tool succeeded, the kernel lists no mount at the mount point
    bool bReadOnly = false;  // the kernel has the mount read-only
};

// Runs the mount command `mount`, which mounts `device` on `mountPoint` (read-write when
// `writable`), and reads back how the kernel has it. When the tool fails: its status. When
// it succeeds but the kernel lists no mount at `mountPoint`: kNotListedStatus, after the
// line "WHO DEVICE: the kernel does not show it mounted on MOUNTPOINT; not mounted". Else 0,
// with bReadOnly as the kernel says; a mount asked read-write that came up read-only is told
// in the line "WHO DEVICE: mounted read-only", followed by the reason the kernel gives, if
// any (" (the device is write-protected)": its block device's "ro" attribute reads 1). A
// table that cannot be read tells nothing: the tool's word stands, read-write as asked.
// `who` names the operation in the lines ("CStorvane::mountUsbDevice()"). Runs on the
// caller's thread, through `platform`; may throw std::bad_alloc.
SMOUNT_OUTCOME runMount(CPlatform& platform, const CCommand& mount, const char* who,
                        const std::string& device, const std::string& mountPoint, bool writable);

// Whether the kernel shows a mount at `mountPoint` in this process's table; false when the
// table cannot be read. Through `platform`, on the caller's thread; may throw std::bad_alloc.
bool kernelShowsMount(CPlatform& platform, const std::string& mountPoint);
