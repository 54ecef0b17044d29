// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CFileFilter.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

// The reference host sorts files by their extension, compared without case. The filter
// shows the item types last set; with none set it shows every type. A file whose type is
// not shown gets E_DOCUMENT_ITEM_TYPE_UNKNOWN, for which the reference factory makes no
// item. `flag` false asks for the file's type whatever is shown.
struct CFileFilter::SState {
    std::set<E_DOCUMENT_ITEM_TYPE> shown;
};

namespace {

const std::map<std::string, E_DOCUMENT_ITEM_TYPE>& extensionTypes() {
    static const std::map<std::string, E_DOCUMENT_ITEM_TYPE> s_types = {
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
    return s_types;
}

E_DOCUMENT_ITEM_TYPE typeOfName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return E_DOCUMENT_ITEM_TYPE_OTHER;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = extensionTypes().find(extension);
    return found == extensionTypes().end() ? E_DOCUMENT_ITEM_TYPE_OTHER : found->second;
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
