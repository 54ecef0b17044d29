// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/SDEVICE_EVENT.h"

#include <cstddef>

// Reads one message of the kernel's uevent socket: a header "ACTION@DEVPATH", then fields
// "KEY=VALUE", each ended by a NUL (the last one may be cut off where the message ends).
// True with `event` for a message of the block subsystem that names its action and device;
// false for any other subsystem, a message of another kind (udev's own, whose header is
// "libudev"), and anything malformed: no header, a field without "=", an empty or unsafe
// device name (one with "/" or "..": the kernel's names of disks have none). A pure
// function of the bytes; any thread; may throw std::bad_alloc.
bool parseUevent(const char* data, size_t size, SDEVICE_EVENT& event);
