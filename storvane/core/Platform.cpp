// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/Platform.h"

#include "storvane/core/CPosixPlatform.h"

#include <atomic>

namespace {

// Keeps the process-wide platform in one atomic pointer, where null stands for a POSIX object
// built on first use.
CPlatform& posixPlatform() {
    static CPosixPlatform s_posix;
    return s_posix;
}

std::atomic<CPlatform*> g_pPlatform{nullptr};

} // namespace

CPlatform& getPlatform() {
    CPlatform* pPlatform = g_pPlatform.load(std::memory_order_acquire);
    return pPlatform != nullptr ? *pPlatform : posixPlatform();
}

CPlatform* setPlatform(CPlatform* platform) {
    CPlatform* pOld = g_pPlatform.exchange(platform, std::memory_order_acq_rel);
    // A null predecessor is returned as the POSIX object, so the caller can pass the result back
    // later to restore it.
    return pOld != nullptr ? pOld : &posixPlatform();
}
