// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/CHostDocumentItem.h"
#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <sys/stat.h>

namespace {

// The enum's value is the index into the table, so the names must stay in the enum's order, and a
// new value needs a new name and a higher bound. Values outside the table give "unknown".
const char* typeName(E_DOCUMENT_ITEM_TYPE type) {
    static const char* const s_names[] = {"unknown", "track",   "folder",   "audio",
                                          "video",   "picture", "playlist", "other"};
    const int index = static_cast<int>(type);
    return index >= 0 && index < 8 ? s_names[index] : "unknown";
}

// Uses the local time zone. A four-digit year makes the text 16 characters long, the width of the
// MODIFIED column.
std::string timeText(unsigned long seconds) {
    const time_t when = static_cast<time_t>(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&when));
    return text;
}

// Only reads the items; listCommand still owns and deletes them. An empty list prints nothing as
// text, not even the heading, but an empty array as JSON.
void printItems(const std::list<CDocumentItem*>& items, bool json) {
    nlohmann::json array = nlohmann::json::array();
    if (!json && !items.empty()) {
        std::printf("%-8s %12s %-16s %s\n", "TYPE", "SIZE", "MODIFIED", "PATH");
    }
    for (const CDocumentItem* base : items) {
        // static_cast checks nothing at run time, so the list must hold only CHostDocumentItem
        // objects.
        const CHostDocumentItem& item = static_cast<const CHostDocumentItem&>(*base);
        if (item.m_eKind == CHostDocumentItem::KIND_TRACK) {
            if (json) {
                // The index counts from 0 and the shown track number from 1, here and in the text
                // form.
                array.push_back({{"type", "track"}, {"track", item.m_nIndex + 1}, {"seconds", item.m_nSeconds}});
            } else {
                // 185 seconds print as 3:05, since 185 / 60 is 3 and 185 % 60 is 5.
                std::printf("%-8s %12s %-16s track %02u (%lu:%02lu)\n", "track", "", "", item.m_nIndex + 1,
                            item.m_nSeconds / 60, item.m_nSeconds % 60);
            }
        } else if (json) {
            nlohmann::json entry = {{"type", typeName(item.m_eType)}};
            // Names and directories can hold bytes that are not UTF-8, so they go through putText;
            // the type is one of the fixed ASCII names.
            putText(entry, "name", item.m_sName);
            putText(entry, "directory", item.m_sDirectory);
            entry["size"] = item.m_nSize;
            entry["mtime"] = item.m_nMtime;
            entry["atime"] = item.m_nAtime;
            entry["ctime"] = item.m_nCtime;
            array.push_back(entry);
        } else {
            std::printf("%-8s %12lu %-16s %s/%s\n", typeName(item.m_eType), item.m_nSize,
                        timeText(item.m_nMtime).c_str(), item.m_sDirectory.c_str(), item.m_sName.c_str());
        }
    }
    if (json) {
        printJson(array);
    }
}

// Why a listing read nothing from `path`: the reason its real directory cannot be opened.
std::string reasonOf(CStorvanectl& ctl, const std::string& path) {
    std::string linuxPath;
    std::string realPath;
    (ctl.object.*ctl.api.pfnWindowsToLinuxPath)(path, linuxPath);
    (ctl.object.*ctl.api.pfnVirtualToRealPath)(linuxPath, realPath);
    // The translated path is added only when it differs from what the user typed, so a plain Linux
    // path is not shown twice.
    const std::string where = realPath == path ? "" : " (" + realPath + ")";
    struct stat status;
    if (stat(realPath.c_str(), &status) != 0) {
        return where + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return where + ": " + std::strerror(ENOTDIR);
    }
    // No reason found: listCommand then keeps EXIT_OK and prints the empty listing.
    return "";
}

} // namespace

// Calls the library once, turns its result into an exit status, prints on success, and frees the
// items whatever the outcome.
int listCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    bool recursive = false;
    std::string path;
    for (const std::string& arg : args) {
        if (arg == "-r" || arg == "--recursive") {
            // The option may stand before or after the path.
            recursive = true;
        } else if (path.empty() && !arg.empty()) {
            path = arg;
        } else {
            // Reached by a second path and by an empty argument, because an empty `path` stands
            // for "none given yet".
            return usageError("ls takes one path");
        }
    }
    if (path.empty()) {
        return usageError("ls needs a path");
    }
    std::list<CDocumentItem*> items;
    const int result = (ctl.object.*ctl.api.pfnListDirectory)(path, items, recursive ? 1 : 0);
    int status = EXIT_OK;
    switch (result) {
    case 4:
    case 5:
        status = failure("cannot list " + path + ": the disc in the drive cannot be read");
        break;
    case 7:
        status = failure("cannot list " + path + ": the data disc does not mount");
        break;
    // This result alone does not mean failure. With items present they are printed as usual; with
    // none, reasonOf checks the real directory, and only a reason found there, such as a missing
    // path, makes the command fail.
    case 8:
        if (items.empty()) {
            const std::string reason = reasonOf(ctl, path);
            if (!reason.empty()) {
                status = failure("cannot list " + path + reason);
            }
        }
        break;
    default:
        break;
    }
    // After a failure standard output stays empty, in JSON mode too, even if the library had added
    // items.
    if (status == EXIT_OK) {
        printItems(items, ctl.bJson);
    }
    // The list holds plain pointers, so its own destructor would not free the objects.
    for (CDocumentItem* item : items) {
        delete item;
    }
    return status;
}
