// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/CFakeKernelMountTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The per-mount flags, in the order the kernel writes them after "ro" or "rw".
const char* const kPerMountFlags[] = {"nosuid",     "nodev",    "noexec",     "noatime",
                                      "nodiratime", "relatime", "nosymfollow"};
// Options that only the mount tool reads: they reach neither option list.
const char* const kToolOptions[] = {"ro",   "rw",        "remount", "defaults", "auto",       "noauto",
                                    "user", "users",     "nouser",  "nofail",   "suid",       "dev",
                                    "exec", "symfollow", "atime",   "diratime", "norelatime", "strictatime"};

// The searched value is a std::string, so each comparison is by content and not by pointer.
bool isOneOf(const std::string& option, const char* const* list, size_t count) {
    return std::find(list, list + count, option) != list + count;
}

bool isPerMountFlag(const std::string& option) {
    return isOneOf(option, kPerMountFlags, std::size(kPerMountFlags));
}

bool isToolOption(const std::string& option) {
    return isOneOf(option, kToolOptions, std::size(kToolOptions));
}

bool asked(const std::vector<std::string>& options, const std::string& option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

// -1 when neither ro nor rw is asked, else whether the last of them is ro.
int askedMode(const std::vector<std::string>& options) {
    // The last mode wins, as in "ro,rw", which gives 0. The separate -1 lets a remount keep the
    // mode it finds.
    int mode = -1;
    for (const std::string& option : options) {
        if (option == "ro" || option == "rw") {
            mode = option == "ro" ? 1 : 0;
        }
    }
    return mode;
}

// Empty items are dropped: "rw,,noatime" gives "rw" and "noatime", and an empty list gives no
// items.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            items.push_back(item);
        }
        if (comma == std::string::npos) {
            return items;
        }
        start = comma + 1;
    }
}

// `text` with each of `characters` written as "\ooo", as the kernel writes it.
std::string escape(const std::string& text, const char* characters) {
    std::string escaped;
    for (const char c : text) {
        // strchr also finds the terminating null of its list, so a null character in the text has
        // to be excluded first.
        if (c != '\0' && std::strchr(characters, c) != nullptr) {
            char octal[5];
            // A space becomes \040. The cast keeps characters above 127 from turning negative, so
            // three digits are enough and the five bytes hold the backslash, the digits and the
            // terminator.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            escaped += octal;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The per-mount options: the mode, then the flags of `flags` in the kernel's order.
std::string perMountOptions(bool readOnly, const std::vector<std::string>& flags) {
    // Walking the kernel's table instead of the flags fixes the order, drops duplicates and
    // ignores unknown words: "noatime,nosuid,remount" on a writable mount gives
    // "rw,nosuid,noatime".
    std::string options = readOnly ? "ro" : "rw";
    for (const char* flag : kPerMountFlags) {
        if (asked(flags, flag)) {
            options += std::string(",") + flag;
        }
    }
    return options;
}

// `options` (a comma list) with its first item, the mode, set to ro or rw.
std::string withMode(const std::string& options, bool readOnly) {
    // Any mode already in the list is dropped, so "rw,uid=5" made read-only becomes "ro,uid=5".
    std::string result = readOnly ? "ro" : "rw";
    for (const std::string& item : splitList(options)) {
        if (item != "ro" && item != "rw") {
            result += "," + item;
        }
    }
    return result;
}

} // namespace

// Replays a finished mount or umount command on the table. The words are sorted into type, options
// and operands first, then the change is made under the lock. A command that failed, or whose
// first word is not exactly one of the two names, changes nothing.
void CFakeKernelMountTable::afterCommand(const CCommand& command, int status) {
    const std::vector<CCommand::SWord> words = command.arguments();
    if (status != 0 || words.empty() || (words[0].sText != "mount" && words[0].sText != "umount")) {
        return;
    }
    std::string type;
    std::vector<std::string> options;
    std::vector<std::string> operands;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i].sText;
        // These two take the following word as their value, hence the extra step of i. Several -o
        // lists add up, while the last -t wins. Either one as the final word has no value and is
        // skipped like other flags.
        if ((word == "-t" || word == "-o") && i + 1 < words.size()) {
            const std::string& value = words[++i].sText;
            if (word == "-t") {
                type = value;
            } else {
                const std::vector<std::string> items = splitList(value);
                options.insert(options.end(), items.begin(), items.end());
            }
        } else if (word.size() > 1 && word[0] == '-') {
            continue;
        } else {
            operands.push_back(word);
        }
    }
    // Parsing used only local data, so the lock starts here; the methods ending in Locked rely on
    // it being held.
    std::lock_guard<std::mutex> guard(m_lock);
    if (words[0].sText == "umount") {
        // The operand may be a mount point or a device. Without a match the table stays as it is.
        const auto found = operands.empty() ? m_entries.end() : findLocked(operands.back());
        if (found != m_entries.end()) {
            m_entries.erase(found);
        }
    } else if (asked(options, "remount")) {
        if (!operands.empty()) {
            remountLocked(options, operands.back());
        }
    } else {
        mountLocked(options, type, operands);
    }
}

void CFakeKernelMountTable::mountLocked(const std::vector<std::string>& options, const std::string& type,
                                        const std::vector<std::string>& operands) {
    // The last two operands are the device and the mount point; with fewer there is nothing to
    // list.
    if (operands.size() < 2) {
        return;
    }
    SKERNEL_MOUNT mount;
    mount.sSource = operands[operands.size() - 2];
    mount.sMountPoint = operands.back();
    // The command has succeeded, yet no entry appears, which is how a test gets a mount that the
    // table does not show.
    if (m_unlisted.count(mount.sSource) != 0 || m_unlisted.count(mount.sMountPoint) != 0) {
        return;
    }
    mount.sFsType = type.empty() ? "auto" : type;
    const bool readOnly = askedMode(options) == 1 || m_readOnlyDevices.count(mount.sSource) != 0;
    mount.sMountOptions = perMountOptions(readOnly, options);
    mount.sSuperOptions = readOnly ? "ro" : "rw";
    for (const std::string& option : options) {
        // Splits the options between the two lists: "ro,noatime,uid=5" leaves "ro,noatime" on the
        // mount and "ro,uid=5" on the superblock.
        if (!isPerMountFlag(option) && !isToolOption(option)) {
            mount.sSuperOptions += "," + escape(option, " \t\n\\");
        }
    }
    m_entries.push_back(SEntry{m_nNextMountId++, mount});
}

void CFakeKernelMountTable::remountLocked(const std::vector<std::string>& options,
                                          const std::string& target) {
    const auto found = findLocked(target);
    if (found == m_entries.end()) {
        return;
    }
    SKERNEL_MOUNT& mount = found->mount;
    const int mode = askedMode(options);
    // Without a mode the current one stays. An explicit ro always applies, but rw still ends
    // read-only on a device named to forceReadOnly.
    const bool readOnly = mode == -1 ? asked(splitList(mount.sMountOptions), "ro")
                                     : mode == 1 || m_readOnlyDevices.count(mount.sSource) != 0;
    // The flags already set are added to the new ones, so a remount only adds: "rw,nosuid"
    // remounted with "ro,noatime" becomes "ro,nosuid,noatime".
    std::vector<std::string> flags = options;
    for (const std::string& item : splitList(mount.sMountOptions)) {
        if (item != "ro" && item != "rw") {
            flags.push_back(item);
        }
    }
    mount.sMountOptions = perMountOptions(readOnly, flags);
    mount.sSuperOptions = withMode(mount.sSuperOptions, readOnly);
}

std::vector<CFakeKernelMountTable::SEntry>::iterator
CFakeKernelMountTable::findLocked(const std::string& target) {
    // Searches from the newest entry, so with stacked mounts the one on top is changed or removed
    // first.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (entry->mount.sMountPoint == target || entry->mount.sSource == target) {
            // The base of a reverse iterator points one element further on; advancing it first
            // yields the forward iterator to this same entry, as erase needs.
            return std::next(entry).base();
        }
    }
    return m_entries.end();
}

std::string CFakeKernelMountTable::render() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string text;
    for (const SEntry& entry : m_entries) {
        const SKERNEL_MOUNT& mount = entry.mount;
        const std::string id = std::to_string(entry.nMountId);
        // Writes one line in the layout of /proc/self/mountinfo, such as "21 1 0:21 / /mnt/a ro -
        // vfat /dev/hda1 ro". Both option lists are escaped without the backslash, because
        // mountLocked has already escaped the superblock options and a second pass would turn \040
        // into \134040.
        text += id + " 1 0:" + id + " / " + escape(mount.sMountPoint, " \t\n\\") + " " +
                escape(mount.sMountOptions, " \t\n") + " - " + escape(mount.sFsType, " \t\n\\") + " " +
                escape(mount.sSource, " \t\n\\") + " " + escape(mount.sSuperOptions, " \t\n") + "\n";
    }
    return text;
}

// Takes effect at the next mount, or at a remount that names a mode; entries already listed keep
// theirs.
void CFakeKernelMountTable::forceReadOnly(const std::string& device) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_readOnlyDevices.insert(device);
}

// Only mountLocked consults this set, so an entry already listed stays and add can still insert
// one.
void CFakeKernelMountTable::leaveUnlisted(const std::string& mountPointOrDevice) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_unlisted.insert(mountPointOrDevice);
}

// Inserts the entry as given, bypassing the read-only and unlisted sets. Backslashes in its option
// lists are rendered unchanged.
void CFakeKernelMountTable::add(const SKERNEL_MOUNT& mount) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(SEntry{m_nNextMountId++, mount});
}

// Returns copies in table order, oldest first. Paths are in plain form here, since their escaping
// happens in render.
std::vector<SKERNEL_MOUNT> CFakeKernelMountTable::mounts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<SKERNEL_MOUNT> mounts;
    for (const SEntry& entry : m_entries) {
        mounts.push_back(entry.mount);
    }
    return mounts;
}
