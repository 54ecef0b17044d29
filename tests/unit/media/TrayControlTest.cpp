// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A packet as the drive saw it: opcode, the command bytes that matter, the transfer.
struct SExpectedPacket {
    // The first command byte; both halves of a lock and unlock pair share it, so it does not
    // identify a command alone.
    unsigned char opcode;
    unsigned char byte1;
    // Tells apart the commands that share an opcode: 0x1E with 0 allows removal and with 1
    // prevents it.
    unsigned char byte4;
    // The direction as the kernel's packet interface numbers it: 3 is no data, 0 is unknown.
    unsigned char dataDirection;
    unsigned int bufferLength;
};

// EXPECT_EQ on two vectors of packets needs this. All five fields must match, so a right opcode
// with a wrong buffer length still fails.
bool operator==(const SExpectedPacket& a, const SExpectedPacket& b) {
    return a.opcode == b.opcode && a.byte1 == b.byte1 && a.byte4 == b.byte4 &&
           a.dataDirection == b.dataDirection && a.bufferLength == b.bufferLength;
}

// GoogleTest finds this by argument-dependent lookup and prints a readable packet on a mismatch.
// The casts to int matter: an unsigned char would be streamed as a character. The stream goes back
// to decimal before the buffer length, so 32 does not appear as 20.
void PrintTo(const SExpectedPacket& p, std::ostream* os) {
    *os << std::hex << "{op 0x" << int(p.opcode) << ", cmd[1] 0x" << int(p.byte1) << ", cmd[4] 0x"
        << int(p.byte4) << ", dir " << int(p.dataDirection) << ", buflen " << std::dec << p.bufferLength
        << "}";
}

const SExpectedPacket kAllow = {0x1E, 0x00, 0x00, 3, 0};
const SExpectedPacket kPrevent = {0x1E, 0x00, 0x01, 3, 0};
// Opcode 0x1B is START STOP UNIT. In its byte 4, bit 1 moves the tray and bit 0 starts the disc: 2
// ejects, 3 loads and 1 (kStart) starts without moving the tray.
const SExpectedPacket kEject = {0x1B, 0x01, 0x02, 3, 0};
const SExpectedPacket kLoad = {0x1B, 0x01, 0x03, 3, 0};
// The one command here with a data buffer and with direction 0, which is why a kernel that rejects
// an unknown direction stops this one and lets the others through.
const SExpectedPacket kLoadMedium = {0xA6, 0x00, 0x03, 0, 32};
const SExpectedPacket kStart = {0x1B, 0x01, 0x01, 3, 0};

class TrayControlTest : public ::testing::Test {
protected:
    // The drive is attached by reference, so the packets can be read back from m_drive after a
    // call.
    TrayControlTest() { m_platform.attachCdromDrive("/dev/cdrom", m_drive); }

    // The packets the drive received, checking the bytes that no command may set.
    static std::vector<SExpectedPacket> sentPackets(const CFakeCdromDrive& drive) {
        std::vector<SExpectedPacket> seen;
        for (const CFakeCdromDrive::SPacket& packet : drive.packets()) {
            // Bytes 0, 1 and 4 are left out because they go into the returned packet and are
            // compared by the caller.
            for (int i : {2, 3, 5, 6, 7, 8, 9, 10, 11}) {
                EXPECT_EQ(0, packet.cmd[i]) << "byte " << i << " of opcode " << int(packet.cmd[0]);
            }
            EXPECT_TRUE(packet.bufferZeroFilled);
            seen.push_back(
                {packet.cmd[0], packet.cmd[1], packet.cmd[4], packet.dataDirection, packet.bufferLength});
        }
        return seen;
    }

    // Runs the action and returns what it printed. GoogleTest allows one stdout capture at a time,
    // so an action must not start another; results come back through the lambda's captures.
    std::string run(const std::function<void()>& action) {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }

    // The declaration order matters: the drive outlives the platform that refers to it, and the
    // object is built after the scope has put the fake platform in place and is destroyed before
    // it goes.
    CFakeCdromDrive m_drive;
    CFakePlatform m_platform;
    CPlatformScope m_scope{m_platform};
    CStorvane m_object;
};

TEST_F(TrayControlTest, LockSendsPreventForAnyNonZeroBitAndAllowForZero) {
    EXPECT_EQ("CStorvane::lockCDRom() lockbit:5\n", run([&] { m_object.lockCDRom(5); }));
    EXPECT_EQ("CStorvane::lockCDRom() lockbit:0\n", run([&] { m_object.lockCDRom(0); }));
    EXPECT_EQ("CStorvane::lockCDRom() lockbit:-1\n", run([&] { m_object.lockCDRom(-1); }));
    // The drive keeps the packets of all three calls. A lock bit of 5 or -1 is sent as 1, not as
    // its own value.
    EXPECT_EQ((std::vector<SExpectedPacket>{kPrevent, kAllow, kPrevent}), sentPackets(m_drive));
    EXPECT_EQ(0, m_platform.openDeviceCount());
}

// Opening allows the removal, then ejects; closing sends six commands in order. The first
// refused command ends either sequence with 1; those before it were sent.
TEST_F(TrayControlTest, EachSequenceIsSentInOrderUpToTheFirstRefusedCommand) {
    struct SCase {
        bool open;
        int refused; // -1: none
        int result;
        std::vector<SExpectedPacket> sent;
    };
    const SCase cases[] = {
        {true, -1, 0, {kAllow, kEject}},
        {false, -1, 0, {kAllow, kAllow, kLoad, kLoadMedium, kAllow, kStart}},
        {true, 0, 1, {kAllow}},
        {true, 1, 1, {kAllow, kEject}},
        {false, 0, 1, {kAllow}},
        {false, 2, 1, {kAllow, kAllow, kLoad}},
        {false, 4, 1, {kAllow, kAllow, kLoad, kLoadMedium, kAllow}},
        {false, 5, 1, {kAllow, kAllow, kLoad, kLoadMedium, kAllow, kStart}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("open " + std::to_string(c.open) + " refused " + std::to_string(c.refused));
        CFakeCdromDrive drive;
        if (c.refused >= 0) {
            drive.refusePacket(c.refused);
        }
        m_platform.attachCdromDrive("/dev/cdrom", drive);
        int result = -1;
        EXPECT_EQ("CStorvane::ejectDiscTray()\n", run([&] { result = m_object.ejectDiscTray(c.open); }));
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.sent, sentPackets(drive));
        EXPECT_EQ(0, m_platform.openDeviceCount());
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
    }
}

// Right after its tray has closed on a disc a drive answers with the load (UNIT ATTENTION,
// or NOT READY while it becomes ready or has not yet seen the disc): the command that
// starts the disc is sent again, up to ten times in all. Any other refusal, and any answer
// while the tray opens, ends the sequence with 1 as before.
TEST_F(TrayControlTest, AStartingCommandIsSentAgainWhileTheDriveReportsTheLoad) {
    struct SRefusal {
        int number;
        unsigned char key;
        unsigned char asc;
    };
    const SRefusal kNoMediumYet = {4, 0x02, 0x3A};
    const SRefusal kChanged = {5, 0x06, 0x28};
    std::vector<SRefusal> neverAnyDisc;
    for (int number = 4; number < 14; ++number) {
        neverAnyDisc.push_back({number, 0x02, 0x3A});
    }
    struct SCase {
        const char* what;
        bool open;
        std::vector<SRefusal> refusals;
        int result;
        std::vector<SExpectedPacket> sent;
    };
    const std::vector<SExpectedPacket> tenAllows(10, kAllow);
    std::vector<SExpectedPacket> emptyTray = {kAllow, kAllow, kLoad, kLoadMedium};
    emptyTray.insert(emptyTray.end(), tenAllows.begin(), tenAllows.end());
    const SCase cases[] = {
        {"no medium yet, then the change",
         false,
         {kNoMediumYet, kChanged},
         0,
         {kAllow, kAllow, kLoad, kLoadMedium, kAllow, kAllow, kAllow, kStart}},
        {"becoming ready, then the change, on the start",
         false,
         {{5, 0x02, 0x04}, {6, 0x06, 0x28}},
         0,
         {kAllow, kAllow, kLoad, kLoadMedium, kAllow, kStart, kStart, kStart}},
        {"a tray that closed empty", false, neverAnyDisc, 1, emptyTray},
        {"an illegal request after the load",
         false,
         {{4, 0x05, 0x24}},
         1,
         {kAllow, kAllow, kLoad, kLoadMedium, kAllow}},
        {"a change reported to the eject", true, {{1, 0x06, 0x28}}, 1, {kAllow, kEject}},
        {"a change reported before the load", false, {{1, 0x06, 0x28}}, 1, {kAllow, kAllow}},
    };
    for (const SCase& c : cases) {
        CFakeCdromDrive drive;
        for (const SRefusal& refusal : c.refusals) {
            drive.refusePacketWithSense(refusal.number, refusal.key, refusal.asc);
        }
        m_platform.attachCdromDrive("/dev/cdrom", drive);
        EXPECT_EQ(c.result, m_object.ejectDiscTray(c.open)) << c.what;
        EXPECT_EQ(c.sent, sentPackets(drive)) << c.what;
        EXPECT_EQ(0, m_platform.openDeviceCount()) << c.what;
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
    }
}

// A drive without a changer refuses LOAD/UNLOAD MEDIUM, and today's kernels reject the
// block before the drive sees it: the tray has closed, so the disc is started all the same.
TEST_F(TrayControlTest, ClosingGoesOnWhenTheChangerLoadIsRefused) {
    CFakeCdromDrive withoutChanger;
    withoutChanger.refusePacket(3);
    m_platform.attachCdromDrive("/dev/cdrom", withoutChanger);
    EXPECT_EQ(0, m_object.ejectDiscTray(false));
    EXPECT_EQ((std::vector<SExpectedPacket>{kAllow, kAllow, kLoad, kLoadMedium, kAllow, kStart}),
              sentPackets(withoutChanger));

    CFakeCdromDrive todaysKernel;
    todaysKernel.rejectUnknownDirection();
    m_platform.attachCdromDrive("/dev/cdrom", todaysKernel);
    EXPECT_EQ(0, m_object.ejectDiscTray(false));
    EXPECT_EQ((std::vector<SExpectedPacket>{kAllow, kAllow, kLoad, kAllow, kStart}),
              sentPackets(todaysKernel));
    EXPECT_EQ(0, m_platform.openDeviceCount());
    m_platform.attachCdromDrive("/dev/cdrom", m_drive);
}

TEST_F(TrayControlTest, WithoutADriveEjectFailsAndLockGoesUnnoticed) {
    m_platform.detachDevice("/dev/cdrom");
    int result = -1;
    EXPECT_EQ("CStorvane::ejectDiscTray()\n", run([&] { result = m_object.ejectDiscTray(true); }));
    EXPECT_EQ(1, result);
    EXPECT_EQ(1, m_object.ejectDiscTray(false));
    // lockCDRom returns nothing, so the printed line is all that can be checked; it appears even
    // though there is no drive to lock.
    EXPECT_EQ("CStorvane::lockCDRom() lockbit:1\n", run([&] { m_object.lockCDRom(1); }));
    EXPECT_TRUE(m_drive.packets().empty());
}

} // namespace
