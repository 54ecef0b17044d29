// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/SDEVICE_EVENT.h"

#include <vector>

// The kernel's announcements of block devices, heard as they come (CPlatform::openDeviceEvents).
// A monitor waits on it instead of sleeping, so that it scans at once when a disk comes,
// goes or changes; its own scan stays the truth, an event only starts it early. Owned and
// used by one thread (the monitor that opened it); not thread-safe.
class CDeviceEvents {
public:
    enum EWait {
        TIMED_OUT, // the deadline came and no event of a block device
        EVENTS,    // `events` holds the block devices' events that came, in order
        LOST,      // events were lost (the socket's buffer overflowed): any device may have changed
        FAILED,    // the source cannot be used any more; errno says why
    };

    virtual ~CDeviceEvents();

    // Waits until monotonicMicroseconds() reaches `deadline` or a block device's event
    // comes: every event that has come is read, those of other subsystems and those not
    // from the kernel dropped, and the block devices' appended to `events`. Returns at once
    // when events are already waiting.
    virtual EWait waitUntil(long long deadline, std::vector<SDEVICE_EVENT>& events) = 0;
};
