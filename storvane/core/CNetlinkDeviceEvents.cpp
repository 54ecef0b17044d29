// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CNetlinkDeviceEvents.h"

#include "storvane/core/UeventParser.h"

#include <cerrno>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

// The kernel's multicast group of uevents (udev's own is 2).
const unsigned kKernelGroup = 1;
// Room for a burst of events (a hub with many disks plugged at once): the kernel's default
// is a few dozen messages.
const int kReceiveBuffer = 1 << 20;
// The messages read before the deadline is looked at again.
const int kMostMessagesAtOnce = 256;

long long monotonicNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

std::unique_ptr<CDeviceEvents> CNetlinkDeviceEvents::open() {
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        return nullptr;
    }
    const int on = 1;
    sockaddr_nl address = {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelGroup;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    // Root may go past the system's limit; anyone else gets what the limit allows.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof kReceiveBuffer) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    }
    return std::unique_ptr<CDeviceEvents>(new CNetlinkDeviceEvents(fd));
}

CNetlinkDeviceEvents::~CNetlinkDeviceEvents() {
    close(m_fd);
}

int CNetlinkDeviceEvents::receive(std::vector<SDEVICE_EVENT>& events, bool& lost) {
    // A uevent is at most 2048 bytes; a longer message is cut and dropped.
    char buffer[4096];
    char control[CMSG_SPACE(sizeof(ucred))];
    sockaddr_nl sender = {};
    iovec part = {buffer, sizeof buffer};
    msghdr message = {};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = recvmsg(m_fd, &message, MSG_DONTWAIT);
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        if (errno == ENOBUFS) {
            lost = true;
            return 1;
        }
        return errno == EINTR ? 1 : -1;
    }
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || message.msg_namelen != sizeof sender ||
        sender.nl_family != AF_NETLINK || sender.nl_pid != 0) {
        return 1;
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS ||
        header->cmsg_len != CMSG_LEN(sizeof(ucred))) {
        return 1;
    }
    const ucred* credentials = reinterpret_cast<const ucred*>(CMSG_DATA(header));
    if (credentials->uid != 0) {
        return 1;
    }
    SDEVICE_EVENT event;
    if (parseUevent(buffer, static_cast<size_t>(length), event)) {
        events.push_back(event);
    }
    return 1;
}

CDeviceEvents::EWait CNetlinkDeviceEvents::waitUntil(long long deadline, std::vector<SDEVICE_EVENT>& events) {
    const size_t before = events.size();
    bool lost = false;
    for (;;) {
        // A batch at a time, so that a flood of other devices' events cannot hold the wait
        // past its deadline.
        int received = 0;
        for (int i = 0; i < kMostMessagesAtOnce && (received = receive(events, lost)) > 0; ++i) {
        }
        if (received < 0) {
            return FAILED;
        }
        if (lost) {
            return LOST;
        }
        if (events.size() > before) {
            return EVENTS;
        }
        const long long remaining = deadline - monotonicNow();
        if (remaining <= 0) {
            return TIMED_OUT;
        }
        if (received > 0) {
            continue;
        }
        pollfd socket = {m_fd, POLLIN, 0};
        const timespec timeout = {static_cast<time_t>(remaining / 1000000),
                                  static_cast<long>(remaining % 1000000) * 1000};
        const int ready = ppoll(&socket, 1, &timeout, nullptr);
        if ((ready < 0 && errno != EINTR) || (ready > 0 && (socket.revents & POLLNVAL) != 0)) {
            return FAILED;
        }
    }
}
