// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CDeviceEvents.h"

#include <memory>

// The kernel's uevents on a NETLINK_KOBJECT_UEVENT socket (the kernel's own multicast group,
// the one udev itself listens to; no daemon is needed). Only messages whose sender is the
// kernel are taken: port id 0 and credentials of root, passed by the kernel with each message
// (SO_PASSCRED); a process of any user may send to the group otherwise. A message cut short,
// or one the parser refuses (UeventParser.h), is dropped. The socket is close-on-exec.
class CNetlinkDeviceEvents : public CDeviceEvents {
public:
    // Null with errno when the socket cannot be made or bound.
    static std::unique_ptr<CDeviceEvents> open();
    ~CNetlinkDeviceEvents() override;
    CNetlinkDeviceEvents(const CNetlinkDeviceEvents&) = delete;
    CNetlinkDeviceEvents& operator=(const CNetlinkDeviceEvents&) = delete;

    EWait waitUntil(long long deadline, std::vector<SDEVICE_EVENT>& events) override;

private:
    explicit CNetlinkDeviceEvents(int fd) : m_fd(fd) {}

    // Reads one message: 1 when one was read (kept or dropped), 0 when none is waiting, -1
    // on a failure of the socket. `lost` is set when the kernel says messages were lost.
    int receive(std::vector<SDEVICE_EVENT>& events, bool& lost);

    int m_fd;
};
