// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/MountInfoParser.h"

#include "storvane/core/TextChecks.h"

#include <cstring>

namespace {

// The fields of a line between single spaces; two spaces in a row give an empty field, as
// an empty source does.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    // The last field is pushed before the return, so an empty line gives one empty field and a
    // trailing space gives an empty last field: "a  b" gives "a", "" and "b".
    for (;;) {
        const size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) {
            return fields;
        }
        start = space + 1;
    }
}

bool isDeviceNumber(const std::string& text) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && isDigits(text, 0, colon) && isDigits(text, colon + 1, text.size());
}

// Whether a comma list begins with the mode, as the kernel writes both option lists.
bool beginsWithMode(const std::string& options) {
    // Without a comma find returns npos and substr takes the whole text, so a bare "rw" passes,
    // while "rwx" and an empty list fail.
    const std::string mode = options.substr(0, options.find(','));
    return mode == "ro" || mode == "rw";
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// The text with every "\ooo" (three octal digits, at most \377) replaced by its byte.
std::string unescape(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The length test keeps all three digits inside the text, and a first digit of at most 3
        // keeps the value within a byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space, while
        // "\400" is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            isOctal(text[i + 2]) && isOctal(text[i + 3])) {
            plain +=
                static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            // Together with the loop's own step this passes the whole escape, so a decoded
            // backslash is not read again: "\134040" becomes the four characters "\040".
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

} // namespace

bool parseMountInfoLine(const std::string& line, SKERNEL_MOUNT& mount) {
    const std::vector<std::string> fields = splitFields(line);
    // Six fixed fields, the separator and the three after it.
    if (fields.size() < 10 || !isDigits(fields[0], 0, fields[0].size()) ||
        !isDigits(fields[1], 0, fields[1].size()) || !isDeviceNumber(fields[2]) || fields[4].empty() ||
        !beginsWithMode(fields[5])) {
        return false;
    }
    // Index 6 is the first place where the separator can stand; any optional fields before it are
    // stepped over.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
        ++separator;
    }
    // The count is compared first, which keeps the indexes after it in range, also when no "-" was
    // found. In the header's sample line the separator is field 7 of 11, and 7 + 4 = 11.
    if (separator + 4 != fields.size() || fields[separator + 1].empty() ||
        !beginsWithMode(fields[separator + 3])) {
        return false;
    }
    // `mount` is written only from here on, after the last check. Unescaping comes after the
    // split, so a decoded space stays inside its field.
    mount.sMountPoint = unescape(fields[4]);
    mount.sMountOptions = fields[5];
    mount.sFsType = unescape(fields[separator + 1]);
    mount.sSource = unescape(fields[separator + 2]);
    mount.sSuperOptions = fields[separator + 3];
    return true;
}

std::vector<SKERNEL_MOUNT> parseMountInfo(CLineReader& reader) {
    std::vector<SKERNEL_MOUNT> mounts;
    std::string line;
    bool pending = false; // pieces of a line have come, its newline not yet
    bool tooLong = false;
    char piece[4096];
    // Ends one line, whether kept, malformed or too long, and resets all three states so that
    // nothing leaks into the next line.
    const auto finishLine = [&]() {
        SKERNEL_MOUNT mount;
        if (!tooLong && parseMountInfoLine(line, mount)) {
            mounts.push_back(std::move(mount));
        }
        line.clear();
        pending = false;
        tooLong = false;
    };
    while (reader.readLine(piece, sizeof piece)) {
        size_t length = std::strlen(piece);
        // Only a newline at the end of a piece ends the line; a piece without one is continued by
        // the next.
        const bool newline = length > 0 && piece[length - 1] == '\n';
        if (newline) {
            --length;
        }
        // Tested before appending, so `line` never grows past the limit: 65536 bytes in all are
        // kept, one more drops the line. The flag then holds until the newline, and later pieces
        // are discarded.
        if (!tooLong && line.size() + length > kMaxMountInfoLine) {
            tooLong = true;
            // Swapping with an empty string gives the buffer back at once, which clear() need not
            // do.
            std::string().swap(line);
        }
        if (!tooLong) {
            line.append(piece, length);
        }
        pending = true;
        if (newline) {
            finishLine();
        }
    }
    if (pending) {
        finishLine();
    }
    return mounts;
}

bool findKernelMount(const std::vector<SKERNEL_MOUNT>& mounts, const std::string& mountPoint,
                     SKERNEL_MOUNT& found) {
    // Searched from the end, because a later entry covers an earlier one at the same mount point.
    for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
        if (mount->sMountPoint == mountPoint) {
            found = *mount;
            return true;
        }
    }
    return false;
}

bool hasMountOption(const std::string& options, const char* option) {
    // An empty option would otherwise match an empty element, as in "ro,,nodev".
    if (option == nullptr || *option == '\0') {
        return false;
    }
    const size_t length = std::strlen(option);
    size_t start = 0;
    for (;;) {
        const size_t comma = options.find(',', start);
        const size_t end = comma == std::string::npos ? options.size() : comma;
        // Comparing the lengths first makes the match a whole element: "errors=remount-ro" has 17
        // characters, so "ro" is not found in it.
        if (end - start == length && options.compare(start, length, option) == 0) {
            return true;
        }
        if (comma == std::string::npos) {
            return false;
        }
        start = comma + 1;
    }
}

bool isReadOnly(const SKERNEL_MOUNT& mount) {
    return hasMountOption(mount.sMountOptions, "ro") || hasMountOption(mount.sSuperOptions, "ro");
}
