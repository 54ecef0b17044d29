// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// storvanectl's JSON output. JSON text is UTF-8, but names from a file system, a mount
// table or a virtual folder file are bytes: putText writes them by one rule.
//
// Text that is valid UTF-8 goes under `key` as it is. Any other text goes under `key`
// with each byte that does not belong to a valid UTF-8 sequence replaced by U+FFFD (the
// replacement character), and its exact bytes go under `key` + "Bytes" as lower-case
// hexadecimal, two digits a byte. Valid UTF-8 has no stray continuation bytes, no
// overlong forms, no surrogates and nothing above U+10FFFF. So a reader shows the first field and opens a file
// with the bytes of the second; "Bytes" fields appear only for such names.
void putText(nlohmann::json& object, const std::string& key, const std::string& text);

// Prints `value` as one line of JSON on standard output.
void printJson(const nlohmann::json& value);
