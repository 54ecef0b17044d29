#pragma once

#include <string>

// `text` as a JSON string literal, quotes included. Control characters, quotes and
// backslashes are escaped; other bytes pass as they are (file names are UTF-8 here).
std::string jsonString(const std::string& text);
