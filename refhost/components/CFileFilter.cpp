// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CFileFilter.h"

#include <cstddef>
#include <cstdint>
#include <set>

// The reference host sorts files by their extension, compared without case. The filter
// shows the item types last set; with none set it shows every type. A file whose type is
// not shown gets E_DOCUMENT_ITEM_TYPE_UNKNOWN, for which the reference factory makes no
// item. `flag` false asks for the file's type whatever is shown.
struct CFileFilter::SState {
    std::set<E_DOCUMENT_ITEM_TYPE> shown;
};

namespace {

// An extension of up to four characters as one number, its first character lowest.
constexpr std::uint32_t packed(const char* extension) {
    std::uint32_t key = 0;
    for (int i = 0; extension[i] != '\0'; ++i) {
        key |= static_cast<std::uint32_t>(static_cast<unsigned char>(extension[i])) << (8 * i);
    }
    return key;
}

constexpr std::size_t lengthOf(const char* extension) {
    std::size_t length = 0;
    while (extension[length] != '\0') {
        ++length;
    }
    return length;
}

struct SExtensionType {
    constexpr SExtensionType(const char* extension, E_DOCUMENT_ITEM_TYPE itemType)
        : key(packed(extension)), length(lengthOf(extension)), type(itemType) {}
    std::uint32_t key;
    std::size_t length;
    E_DOCUMENT_ITEM_TYPE type;
};

// Lower case, four characters at most.
constexpr SExtensionType kExtensionTypes[] = {
    {"mp3", E_DOCUMENT_ITEM_TYPE_AUDIO},    {"wav", E_DOCUMENT_ITEM_TYPE_AUDIO},
    {"wma", E_DOCUMENT_ITEM_TYPE_AUDIO},    {"ogg", E_DOCUMENT_ITEM_TYPE_AUDIO},
    {"flac", E_DOCUMENT_ITEM_TYPE_AUDIO},   {"m4a", E_DOCUMENT_ITEM_TYPE_AUDIO},
    {"avi", E_DOCUMENT_ITEM_TYPE_VIDEO},    {"mpg", E_DOCUMENT_ITEM_TYPE_VIDEO},
    {"mpeg", E_DOCUMENT_ITEM_TYPE_VIDEO},   {"mp4", E_DOCUMENT_ITEM_TYPE_VIDEO},
    {"mkv", E_DOCUMENT_ITEM_TYPE_VIDEO},    {"wmv", E_DOCUMENT_ITEM_TYPE_VIDEO},
    {"vob", E_DOCUMENT_ITEM_TYPE_VIDEO},    {"jpg", E_DOCUMENT_ITEM_TYPE_PICTURE},
    {"jpeg", E_DOCUMENT_ITEM_TYPE_PICTURE}, {"png", E_DOCUMENT_ITEM_TYPE_PICTURE},
    {"gif", E_DOCUMENT_ITEM_TYPE_PICTURE},  {"bmp", E_DOCUMENT_ITEM_TYPE_PICTURE},
    {"m3u", E_DOCUMENT_ITEM_TYPE_PLAYLIST}, {"pls", E_DOCUMENT_ITEM_TYPE_PLAYLIST},
};
const std::size_t kLongestExtension = 4;

// Runs for every file of a listing: one backward scan of the name, no allocation. Only
// ASCII letters change case, as the table holds nothing else.
E_DOCUMENT_ITEM_TYPE typeOfName(const std::string& path) {
    std::size_t dot = path.size();
    while (dot > 0 && path[dot - 1] != '.' && path[dot - 1] != '/') {
        --dot;
    }
    const std::size_t length = path.size() - dot;
    if (dot == 0 || path[dot - 1] != '.' || length > kLongestExtension) {
        return E_DOCUMENT_ITEM_TYPE_OTHER;
    }
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(path[dot + i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        }
        key |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    for (const SExtensionType& known : kExtensionTypes) {
        if (known.key == key && known.length == length) {
            return known.type;
        }
    }
    return E_DOCUMENT_ITEM_TYPE_OTHER;
}

} // namespace

CFileFilter::CFileFilter() : m_pState(new SState) {}

CFileFilter::~CFileFilter() {
    delete m_pState;
}

E_DOCUMENT_ITEM_TYPE CFileFilter::getFileType(const std::string& path, const bool& flag) const {
    const E_DOCUMENT_ITEM_TYPE type = typeOfName(path);
    if (!flag || m_pState->shown.empty() || m_pState->shown.count(type) != 0) {
        return type;
    }
    return E_DOCUMENT_ITEM_TYPE_UNKNOWN;
}

int CFileFilter::clearFileExtensionList() {
    m_pState->shown.clear();
    return 0;
}

int CFileFilter::setFileExtensionList(const std::vector<E_DOCUMENT_ITEM_TYPE>& types) {
    m_pState->shown.insert(types.begin(), types.end());
    return 0;
}
