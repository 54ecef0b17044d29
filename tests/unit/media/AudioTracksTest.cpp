// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <linux/cdrom.h>

namespace {

using Toc = std::vector<CFakeCdromDrive::STocEntry>;
// Both values are compared with a TOC entry's control field; CDROM_DATA_TRACK is 4, so audio is 0
// here.
const int kAudio = 0;
const int kData = CDROM_DATA_TRACK;

class AudioTracksTest : public ::testing::Test {
protected:
    AudioTracksTest() {
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
        std::memset(&m_info, 0, sizeof m_info);
    }

    // Tracks starting every `length` seconds from 0:02.
    static Toc evenTracks(int count, int length, int control = kAudio) {
        // The list gets count + 1 entries, since the last one is the lead-out that ends the final
        // track. With 12 tracks of 200 seconds, track 1 starts at second 2 and the lead-out at 2 +
        // 2400 = 2402, that is 40:02.
        Toc toc;
        for (int i = 0; i <= count; ++i) {
            const int start = 2 + i * length;
            toc.push_back({start / 60, start % 60, i == count ? kAudio : control});
        }
        return toc;
    }

    std::vector<int> lengths() const {
        return std::vector<int>(m_info.nTrackSeconds, m_info.nTrackSeconds + 100);
    }

    // The order of declaration matters: m_object is destroyed before the scope, the platform and
    // the drive it was used with.
    CFakeCdromDrive m_drive;
    CFakePlatform m_platform;
    CPlatformScope m_scope{m_platform};
    CStorvane m_object;
    SAUDIO_DISC_INFO m_info;
};

TEST_F(AudioTracksTest, LengthsAreTheDistancesBetweenStarts) {
    m_drive.setToc(1, 12, evenTracks(12, 200));
    EXPECT_EQ(0, m_object.readAudioTracks(&m_info));
    EXPECT_EQ(12, m_info.nTrackCount);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(200, m_info.nTrackSeconds[k]) << k;
    }
    EXPECT_EQ(2400, m_info.nTotalSeconds);
    std::vector<int> requested;
    for (int track = 1; track <= 12; ++track) {
        requested.push_back(track);
    }
    // The lead-out is requested once, after the tracks, because its start is the only end track 12
    // has: 2402 - 2202 = 200.
    requested.push_back(CDROM_LEADOUT);
    EXPECT_EQ(requested, m_drive.tocRequests());
    EXPECT_EQ(0, m_platform.openDeviceCount());
}

// A data session after the audio tracks leaves its gap out of the last audio track.
TEST_F(AudioTracksTest, ADataTrackAfterTheAudioEndsTheLastTrackBeforeTheGap) {
    Toc toc = evenTracks(10, 300);
    toc.back().control = kData;     // track 11 starts at 50:02...
    toc.back().minute += 3;         // ...three minutes after track 10 ends
    toc.push_back({70, 0, kAudio}); // lead-out
    m_drive.setToc(1, 11, toc);
    EXPECT_EQ(0, m_object.readAudioTracks(&m_info));
    EXPECT_EQ(10, m_info.nTrackCount);
    // Track 10 starts at 45:02 (2702) and track 11 at 53:02 (3182), 480 seconds apart; less the
    // gap of 152 that leaves 328.
    EXPECT_EQ(300 + 180 - 152, m_info.nTrackSeconds[9]);
    EXPECT_EQ(9 * 300 + 328, m_info.nTotalSeconds);
}

// Control 6 has the bit of value 4 set too, yet these tracks count as audio: the whole field must
// equal 4.
TEST_F(AudioTracksTest, OnlyControlFieldFourIsData) {
    m_drive.setToc(1, 3, evenTracks(3, 100, 6));
    EXPECT_EQ(0, m_object.readAudioTracks(&m_info));
    EXPECT_EQ(3, m_info.nTrackCount);
    EXPECT_EQ(300, m_info.nTotalSeconds);
}

// The count covers the audio tracks only; the lengths are taken over the first entries
// of the table, so the data track comes first and the last audio track keeps its start.
TEST_F(AudioTracksTest, ADataFirstTrackShiftsTheTable) {
    // The starts are 2, 600, 840 and 1200 seconds. Slots 0 and 1 get the differences 598 and 240,
    // while slot 2 keeps the bare start 840, not the 360 seconds up to the lead-out.
    m_drive.setToc(1, 3, {{0, 2, kData}, {10, 0, kAudio}, {14, 0, kAudio}, {20, 0, kAudio}});
    EXPECT_EQ(0, m_object.readAudioTracks(&m_info));
    EXPECT_EQ(2, m_info.nTrackCount);
    EXPECT_EQ(598, m_info.nTrackSeconds[0]);
    EXPECT_EQ(240, m_info.nTrackSeconds[1]);
    EXPECT_EQ(840, m_info.nTrackSeconds[2]);
}

TEST_F(AudioTracksTest, UnreadableTablesGiveNineAndTen) {
    m_drive.failTocEntry(3);
    m_drive.setToc(1, 5, evenTracks(5, 60));
    EXPECT_EQ(10, m_object.readAudioTracks(&m_info));
    // Tracks 1 and 2 were read, but only track 1 has a known end.
    EXPECT_EQ(1, m_info.nTrackCount);
    // Track 2 would end where the unreadable track 3 starts, so only 62 - 2 = 60 is known.
    EXPECT_EQ(60, m_info.nTrackSeconds[0]);
    EXPECT_EQ(60, m_info.nTotalSeconds);
    EXPECT_EQ(0, m_platform.openDeviceCount());

    // An unreadable header and a missing drive give the same result, 9; a failing entry gives 10.
    m_drive.failTocHeader();
    EXPECT_EQ(9, m_object.readAudioTracks(&m_info));
    m_platform.detachDevice("/dev/cdrom");
    EXPECT_EQ(9, m_object.readAudioTracks(&m_info));
    EXPECT_EQ(0, m_platform.openDeviceCount());
}

TEST_F(AudioTracksTest, HostileTablesStayWithinTheHundredEntries) {
    struct SCase {
        int first;
        int last;
    };
    // Two ranges end before they start, and two name more tracks than the hundred slots can hold.
    for (const SCase& c : {SCase{5, 2}, SCase{3, 2}, SCase{1, 255}, SCase{0, 254}}) {
        CFakeCdromDrive drive;
        drive.setToc(c.first, c.last, evenTracks(256, 10));
        m_platform.attachCdromDrive("/dev/cdrom", drive);
        struct {
            SAUDIO_DISC_INFO info;
            // These zeroed words directly follow the info, so a write past its end would show up
            // as a changed word.
            int canary[16];
        } guarded;
        std::memset(&guarded, 0, sizeof guarded);
        EXPECT_EQ(0, m_object.readAudioTracks(&guarded.info)) << c.first << "-" << c.last;
        EXPECT_LE(guarded.info.nTrackCount, 99);
        for (int word : guarded.canary) {
            EXPECT_EQ(0, word);
        }
        // At most 99 tracks and the lead-out may be requested.
        EXPECT_LE(drive.tocRequests().size(), 100u);
        // The platform refers to the attached drive, so the local one is replaced before it goes
        // out of scope.
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
    }
}

} // namespace
