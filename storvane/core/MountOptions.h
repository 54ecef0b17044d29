// SPDX-License-Identifier: Apache-2.0
#pragma once

// The options that keep what a mounted medium holds from acting on the system.
//
// Every mount that the library makes carries kNoSetUserIdOrDevices: no set-user-ID
// programs and no device nodes, on fixed partitions as on removable media (whoever inserts
// a disc or a USB disk decides what it holds; a Rock Ridge disc can carry both, Windows
// partitions carry none that a media PC needs, and ntfs-3g can present device files).
//
// Removable media (the disc, USB disks) have no symbolic link followed either, on a kernel
// that has the per-mount flag nosymfollow (Linux 5.10 and later; CFileSystemDrivers tells):
// a mount by a kernel driver carries kNoSetUserIdDevicesOrLinks instead, and a mount by a
// FUSE driver, which leaves nosymfollow out of what it asks of the kernel, is given the
// flags afterwards by kNoLinksRemount followed by its mount point. On an older kernel (the
// appliance's) they carry kNoSetUserIdOrDevices alone. A link on such a medium still reads
// as a link (lstat, readlink); opening a path through it fails with ELOOP.
inline constexpr char kNoSetUserIdOrDevices[] = "-o nosuid,nodev ";
inline constexpr char kNoSetUserIdDevicesOrLinks[] = "-o nosuid,nodev,nosymfollow ";
inline constexpr char kNoLinksRemount[] = "mount -o remount,bind,nosuid,nodev,nosymfollow ";
