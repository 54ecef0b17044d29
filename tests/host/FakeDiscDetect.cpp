// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CUIAUTODETECT.h"
#include "tests/host/FakeHost.h"

// Keeps one scripted detector behind g_pDetector: GetOrCreateObject makes it on first use, and
// DeleteAutoDetect frees it and clears the pointer so that the next request makes a new one. Each
// call logs its name before acting.
struct CUIAUTODETECT::SState {};

namespace {

CUIAUTODETECT* g_pDetector = nullptr;

} // namespace

CUIAUTODETECT::CUIAUTODETECT() : m_pState(nullptr) {}

CUIAUTODETECT::~CUIAUTODETECT() = default;

CUIAUTODETECT* CUIAUTODETECT::GetOrCreateObject() {
    fakehost::g_discDetectCalls.push_back("GetOrCreateObject");
    if (g_pDetector == nullptr) {
        g_pDetector = new CUIAUTODETECT();
    }
    return g_pDetector;
}

void CUIAUTODETECT::DeleteAutoDetect() {
    fakehost::g_discDetectCalls.push_back("DeleteAutoDetect");
    delete g_pDetector;
    g_pDetector = nullptr;
}

int CUIAUTODETECT::CUIDiscDetect() {
    fakehost::g_discDetectCalls.push_back("CUIDiscDetect");
    return fakehost::g_nDiscStatus;
}
