// SPDX-License-Identifier: Apache-2.0
#pragma once

// The host's disc detection. A listing of the disc path asks, in this order,
// GetOrCreateObject, CUIDiscDetect on the object it returns, and DeleteAutoDetect.
// CUIDiscDetect answers the disc status: 2 an audio disc, 4 a data disc, 16 to 19 and 20
// discs that are not read; other values leave the directory to be walked as it is.
class CUIAUTODETECT {
public:
    static CUIAUTODETECT* GetOrCreateObject();
    static void DeleteAutoDetect();

    int CUIDiscDetect();

    struct SState;

private:
    CUIAUTODETECT();
    ~CUIAUTODETECT();
    CUIAUTODETECT(const CUIAUTODETECT&) = delete;
    CUIAUTODETECT& operator=(const CUIAUTODETECT&) = delete;

    // Read only by the host's implementation of the class (clang warns elsewhere).
    [[maybe_unused]] SState* m_pState;
};
