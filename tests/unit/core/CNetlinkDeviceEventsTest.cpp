// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CNetlinkDeviceEvents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <linux/netlink.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

long long now() {
    timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<long long>(at.tv_sec) * 1000000 + at.tv_nsec / 1000;
}

// Asks the kernel to announce the loop device `name` again ("change"), as udevadm trigger does.
bool announce(const std::string& name) {
    std::ofstream trigger("/sys/block/" + name + "/uevent");
    trigger << "change\n";
    trigger.close();
    return static_cast<bool>(trigger);
}

// Waits up to 10 s for the kernel's event of `name`; every block event heard before it is
// added to `heard`.
bool hear(CDeviceEvents& events, const std::string& name, std::vector<SDEVICE_EVENT>& heard) {
    const long long deadline = now() + 10000000;
    while (now() < deadline) {
        const size_t before = heard.size();
        if (events.waitUntil(deadline, heard) != CDeviceEvents::EVENTS) {
            return false;
        }
        for (size_t i = before; i < heard.size(); ++i) {
            if (heard[i].sDevName == name) {
                return true;
            }
        }
    }
    return false;
}

// The kernel's own events are heard; a message that a process sends to the same group, even
// root's, is not taken: only the kernel's are.
TEST(CNetlinkDeviceEventsTest, HearsTheKernelAndNoOneElse) {
    if (geteuid() != 0 || access("/sys/block/loop0/uevent", W_OK) != 0 ||
        access("/sys/block/loop1/uevent", W_OK) != 0) {
        GTEST_SKIP() << "needs root and the loop devices loop0 and loop1";
    }
    std::unique_ptr<CDeviceEvents> events = CNetlinkDeviceEvents::open();
    ASSERT_NE(nullptr, events);
    std::vector<SDEVICE_EVENT> heard;
    ASSERT_TRUE(announce("loop0"));
    ASSERT_TRUE(hear(*events, "loop0", heard));
    EXPECT_EQ("change", heard.back().sAction);
    EXPECT_TRUE(heard.back().bDisk);

    const int forger = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_LE(0, forger);
    sockaddr_nl group = {};
    group.nl_family = AF_NETLINK;
    group.nl_groups = 1;
    const char forged[] =
        "add@/devices/forged/block/sdz\0ACTION=add\0SUBSYSTEM=block\0DEVNAME=sdz\0DEVTYPE=disk";
    const bool sent = sendto(forger, forged, sizeof forged, 0, reinterpret_cast<const sockaddr*>(&group),
                             sizeof group) == static_cast<ssize_t>(sizeof forged);
    close(forger);
    if (!sent) {
        GTEST_SKIP() << "this kernel lets no process send to the group";
    }
    heard.clear();
    ASSERT_TRUE(announce("loop1"));
    ASSERT_TRUE(hear(*events, "loop1", heard));
    for (const SDEVICE_EVENT& event : heard) {
        EXPECT_NE("sdz", event.sDevName);
    }
}

TEST(CNetlinkDeviceEventsTest, AWaitWithNothingAnnouncedEndsAtItsDeadline) {
    std::unique_ptr<CDeviceEvents> events = CNetlinkDeviceEvents::open();
    if (events == nullptr) {
        GTEST_SKIP() << "no uevent socket here";
    }
    std::vector<SDEVICE_EVENT> heard;
    const long long deadline = now() + 20000;
    CDeviceEvents::EWait outcome = CDeviceEvents::EVENTS;
    // Events of this machine may come meanwhile; the deadline ends the wait all the same.
    while (outcome == CDeviceEvents::EVENTS && now() < deadline) {
        outcome = events->waitUntil(deadline, heard);
    }
    EXPECT_NE(CDeviceEvents::FAILED, outcome);
    EXPECT_LE(deadline, now());
}

} // namespace
