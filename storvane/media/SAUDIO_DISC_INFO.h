// SPDX-License-Identifier: Apache-2.0
#pragma once

// The track table of an audio disc. The caller owns it and clears it to zero before
// readAudioTracks fills it. Entry k of nTrackSeconds is the length in seconds of the k-th
// entry of the disc's table of contents; 100 entries hold tracks 1 to 99 and the lead-out.
struct SAUDIO_DISC_INFO {
    int nTrackCount;
    int nTotalSeconds;
    int nTrackSeconds[100];
};
