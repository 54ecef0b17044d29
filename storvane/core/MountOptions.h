// SPDX-License-Identifier: Apache-2.0
#pragma once

// The options that keep what a mounted medium holds from acting on the system.
//
// Every mount that the library makes carries kNoSetUserIdOrDevices: no set-user-ID
// programs and no device nodes, on fixed partitions as on removable media (whoever inserts
// a disc or a USB disk decides what it holds; a Rock Ridge disc can carry both, Windows
// partitions carry none that a media PC needs, and ntfs-3g can present device files).
inline constexpr char kNoSetUserIdOrDevices[] = "-o nosuid,nodev ";
