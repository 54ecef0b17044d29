// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/JsonText.h"

#include <cstdio>

namespace {

const char kReplacement[] = "\xef\xbf\xbd"; // U+FFFD in UTF-8

// The length of the valid UTF-8 sequence at `text[i]`, or 0 when none starts there.
size_t sequenceLength(const std::string& text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte, which rules out overlong
    unsigned char high = 0xbf; // forms, surrogates and code points above U+10FFFF
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) {
            return 0;
        }
    }
    return length;
}

bool isValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

void putText(nlohmann::json& object, const std::string& key, const std::string& text) {
    if (isValidUtf8(text)) {
        object[key] = text;
        return;
    }
    std::string readable;
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            readable += kReplacement;
            i += 1;
        } else {
            readable.append(text, i, length);
            i += length;
        }
    }
    for (const char c : text) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        bytes += hex;
    }
    object[key] = readable;
    object[key + "Bytes"] = bytes;
}

void printJson(const nlohmann::json& value) {
    // Every text from outside went through putText; replacing, rather than throwing, is
    // only a guard for a text that did not.
    std::printf("%s\n", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}
