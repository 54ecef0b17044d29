// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPlatformWrapper.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

namespace {

// A wrapper of a wrapper hands its calls to the inner wrapper, whose overrides then apply:
// before, the outer one was a copy of the inner one's target and passed them by.
TEST(CPlatformWrapperTest, AWrapperOfAWrapperGoesThroughIt) {
    class CAnswering : public CPlatformWrapper {
    public:
        using CPlatformWrapper::CPlatformWrapper;
        long long monotonicMicroseconds() override { return 42; }
    };
    CFakePlatform fake;
    CAnswering inner(fake);
    CPlatformWrapper outer(inner);
    EXPECT_EQ(42, outer.monotonicMicroseconds());
}

} // namespace
