// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/UeventParser.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <cstdint>
#include <cstring>
#include <string>

// The input is one message of the kernel's uevent socket. What the parser takes is a block
// device's event with an action and a safe device name, and the same bytes give the same
// event; the message behind udev's header ("libudev") is never taken.
inline int fuzzUevent(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    SDEVICE_EVENT event;
    if (parseUevent(text, size, event)) {
        FUZZ_CHECK(!event.sAction.empty());
        FUZZ_CHECK(!event.sDevName.empty());
        FUZZ_CHECK(event.sDevName.find('/') == std::string::npos);
        FUZZ_CHECK(event.sDevName != "." && event.sDevName != "..");
        SDEVICE_EVENT again;
        FUZZ_CHECK(parseUevent(text, size, again));
        FUZZ_CHECK(again.sAction == event.sAction && again.sDevName == event.sDevName &&
                   again.bDisk == event.bDisk && again.bMediaChange == event.bMediaChange);
    }
    const std::string udev = std::string("libudev", 8) + std::string(text, size);
    SDEVICE_EVENT other;
    FUZZ_CHECK(!parseUevent(udev.data(), udev.size(), other));
    return 0;
}
