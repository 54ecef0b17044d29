// SPDX-License-Identifier: Apache-2.0
#pragma once

// The option of every mount of removable media (the disc, USB disks): no set-user-ID
// programs and no device nodes, since whoever inserts the medium decides what it holds (a
// Rock Ridge disc can carry both). Fixed partitions keep their commands.
inline constexpr char kRemovableMediaOption[] = "-o nosuid,nodev ";
