// SPDX-License-Identifier: Apache-2.0
#include "tests/fuzz/targets/UeventTarget.h"

// Passes libFuzzer's input bytes unchanged to fuzzUevent, whose result becomes the return value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzUevent(data, size);
}
