// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/CFakePlatform.h"

#include "storvane/core/CStringLineReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// Works on the text alone and never looks at the tree. "/a/b" gives "/a"; "/a", "/" and a name
// without a slash all give "/", so the root is its own parent and code that climbs the tree has to
// stop there itself.
std::string parentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// The path that a link's target names: an absolute target as it is, a relative one
// against the link's directory; "." and ".." resolved by the text, as the tree has
// no links inside a path.
std::string resolveTarget(const std::string& link, const std::string& target) {
    const std::string joined = target.compare(0, 1, "/") == 0 ? target : parentOf(link) + "/" + target;
    std::vector<std::string> parts;
    size_t start = 0;
    // When no slash is left, end is the text's length, so the last part is still handled and start
    // then passes the length, which ends the loop.
    while (start <= joined.size()) {
        const size_t end = std::min(joined.find('/', start), joined.size());
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            // A ".." at the root stays at the root, as in a real file system.
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string path;
    for (const std::string& part : parts) {
        path += "/" + part;
    }
    return path.empty() ? "/" : path;
}

// A directory's names as listed when it was opened; an entry's status is that of the
// directory's path joined with the name, as the tree holds it at the time asked.
class CListedDirectory : public CDirectoryReader {
public:
    // The root's prefix stays "/", since "//name" would match no key of the tree.
    CListedDirectory(CFakePlatform& platform, const std::string& path, std::vector<std::string> names)
        : m_platform(platform), m_sPrefix(path == "/" ? path : path + "/"), m_names(std::move(names)) {}
    bool next(std::string& name) override {
        if (m_nNext >= m_names.size()) {
            return false;
        }
        name = m_names[m_nNext++];
        return true;
    }
    // Takes the platform's lock through its public lstat, so it must not be called with that lock
    // held. A name removed since the listing was made, or one that a test listed without adding
    // it, gives ENOENT.
    int lstat(const std::string& name, struct stat& status) override {
        return m_platform.lstat(m_sPrefix + name, status);
    }

private:
    CFakePlatform& m_platform;
    std::string m_sPrefix;
    std::vector<std::string> m_names;
    size_t m_nNext = 0;
};

} // namespace

void CFakePlatform::onCommand(const std::string& prefix, SCommandResult result) {
    // The lambda keeps its own copy of the result, so each matching command gets the same status
    // and output.
    onCommand(prefix, [result](const CCommand&) { return result; });
}

void CFakePlatform::onCommand(const std::string& prefix, CommandHandler handler) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_rules.emplace_back(prefix, std::move(handler));
}

std::vector<CCommand> CFakePlatform::commands() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
}

std::vector<std::string> CFakePlatform::commandTexts() const {
    std::vector<std::string> texts;
    // commands() takes the lock and returns a copy. Locking here as well would deadlock, as the
    // mutex is not recursive.
    for (const CCommand& command : commands()) {
        texts.push_back(command.text());
    }
    return texts;
}

// Call with m_lock held. Missing parents are added first, from the top down, so they get lower
// order numbers than the node. Adding a path again replaces its node and gives it a new number,
// which moves it to the end of its directory's listing.
void CFakePlatform::addNode(const std::string& path, SNode::EKind kind, const std::string& content) {
    // The test for "/" ends the recursion: the root's parent is the root itself, so a missing root
    // would otherwise call itself forever.
    if (path != "/" && m_nodes.count(parentOf(path)) == 0) {
        addNode(parentOf(path), SNode::DIRECTORY_NODE, "");
    }
    m_nodes[path] = SNode{kind, content, m_nNextOrder++};
}

// The event hub gets this platform's clock and a conversion from fake to real time: at speed 100,
// 500000 fake microseconds become 5000 real ones. max(1, ...) avoids a division by zero when the
// clock is stopped. The lambdas read the clock members, which are declared before the hub and so
// are constructed before it and destroyed after it.
CFakePlatform::CFakePlatform()
    : m_deviceEvents([this] { return monotonicMicroseconds(); },
                     [this](long long fake) { return fake / std::max(1, m_nClockSpeed.load()); }) {
    addFile("/proc/filesystems", "nodev\tproc\n\tufsd\n");
}

void CFakePlatform::addFile(const std::string& path, const std::string& content) {
    std::lock_guard<std::mutex> guard(m_lock);
    addNode(path, SNode::FILE_NODE, content);
}

void CFakePlatform::addDirectory(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    addNode(path, SNode::DIRECTORY_NODE, "");
}

void CFakePlatform::addSymlink(const std::string& path, const std::string& target) {
    std::lock_guard<std::mutex> guard(m_lock);
    addNode(path, SNode::SYMLINK_NODE, target);
}

// Erases this one node: paths below it stay in the tree, and so does a listing set for it.
void CFakePlatform::remove(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nodes.erase(path);
}

// Does not create the directory: openDirectory looks for the node first and fails without it,
// whatever is listed here.
void CFakePlatform::setDirectoryListing(const std::string& path, const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_listings[path] = names;
}

bool CFakePlatform::exists(const std::string& path) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nodes.count(path) != 0;
}

// A missing path gives the same empty text as an empty file, so use exists to tell them apart. For
// a link the text is its target.
std::string CFakePlatform::fileContent(const std::string& path) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_nodes.find(path);
    return found == m_nodes.end() ? std::string() : found->second.sContent;
}

// The drive is borrowed, not owned: it must outlive its attachment and any descriptor opened on
// it.
void CFakePlatform::attachCdromDrive(const std::string& path, CFakeCdromDrive& drive) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_devices[path] = &drive;
}

// Stops new opens. Descriptors already open keep their pointer to the drive and still answer.
void CFakePlatform::detachDevice(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_devices.erase(path);
}

int CFakePlatform::openDeviceCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_openDevices.size());
}

int CFakePlatform::openAttempts(const std::string& path) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_openAttempts.find(path);
    return found == m_openAttempts.end() ? 0 : found->second;
}

int CFakePlatform::directoryOpens(const std::string& path) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_directoryOpens.find(path);
    return found == m_directoryOpens.end() ? 0 : found->second;
}

void CFakePlatform::setEnvironment(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_environment[name] = value;
}

void CFakePlatform::unsetEnvironment(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_environment.erase(name);
}

// Runs in three steps: under the lock it records the command and picks a rule, without the lock it
// runs the handler, then it updates the mounts and stores the output. The command is recorded
// before the redirection is checked, so a command stopped there still appears in commands().
int CFakePlatform::runCommand(const CCommand& command) {
    // A file that takes both streams has precedence over one for standard output alone.
    const std::string both = command.bothStreamsFile();
    const std::string out = both.empty() ? command.outputFile() : both;
    CommandHandler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_commands.push_back(command);
        // As with the real runner, a redirection that cannot be opened stops the command.
        if (!out.empty() && out != "/dev/null" && m_nodes.count(parentOf(out)) == 0) {
            // A wait status, with the exit code in the high byte: exit code 2 is 512. No handler
            // runs and the mount table is not told.
            return 2 << 8;
        }
        // Searched from the newest rule back, so a test can override a general rule with a later
        // one. The handler is copied, as another thread may add rules and move the vector's
        // elements once the lock is released.
        for (auto rule = m_rules.rbegin(); rule != m_rules.rend(); ++rule) {
            if (command.text().compare(0, rule->first.size(), rule->first) == 0) {
                handler = rule->second;
                break;
            }
        }
    }
    // Called without m_lock, so a handler may itself use the platform, for instance to add files;
    // under the lock that would deadlock.
    const SCommandResult result = handler ? handler(command) : SCommandResult();
    m_kernelMounts.afterCommand(command, result.nStatus);
    if (!out.empty() && out != "/dev/null") {
        std::lock_guard<std::mutex> guard(m_lock);
        addNode(out, SNode::FILE_NODE, result.sOutput);
    }
    return result.nStatus;
}

std::unique_ptr<CLineReader> CFakePlatform::openTextFile(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_nodes.find(withParentLinksFollowed(path));
    // The tree is asked first, so a file that a test added at this path hides the rendered table.
    // Rendering takes the table's lock inside m_lock; the opposite order elsewhere could deadlock.
    if (found == m_nodes.end() && path == CFakeKernelMountTable::kPath) {
        return std::make_unique<CStringLineReader>(m_kernelMounts.render());
    }
    if (found == m_nodes.end() || found->second.eKind != SNode::FILE_NODE) {
        errno = found == m_nodes.end() ? ENOENT : EISDIR;
        return nullptr;
    }
    return std::make_unique<CStringLineReader>(found->second.sContent);
}

bool CFakePlatform::writeTextFile(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Unlike addFile, which creates missing parents, this fails as a real write into a missing
    // directory does.
    if (m_nodes.count(parentOf(path)) == 0) {
        errno = ENOENT;
        return false;
    }
    addNode(path, SNode::FILE_NODE, text);
    return true;
}

// Builds the path part by part and replaces what it has so far whenever that is a link. With
// "/sys/block/sdb" linked to "../devices/sdb", "/sys/block/sdb/removable" becomes
// "/sys/devices/sdb/removable".
std::string CFakePlatform::withParentLinksFollowed(const std::string& path) const {
    std::string resolved;
    size_t start = 1;
    for (int hops = 0; start <= path.size() && hops < 8;) {
        const size_t end = std::min(path.find('/', start), path.size());
        resolved += "/" + path.substr(start, end - start);
        start = end + 1;
        const auto found = m_nodes.find(resolved);
        // After the last part, start is past the path's end, so a link there is left unfollowed.
        if (start <= path.size() && found != m_nodes.end() && found->second.eKind == SNode::SYMLINK_NODE) {
            resolved = resolveTarget(resolved, found->second.sContent);
            ++hops;
        }
    }
    return resolved;
}

// Call with m_lock held. stat and lstat differ here in `follow` alone, which concerns the path's
// last part: links among its parents are not resolved.
int CFakePlatform::statLocked(const std::string& path, struct stat& status, bool follow) const {
    auto found = m_nodes.find(path);
    for (int hops = 0; follow && found != m_nodes.end() && found->second.eKind == SNode::SYMLINK_NODE;
         ++hops) {
        // Up to eight links are followed in a chain. A ninth, or a loop of links, ends the search
        // as though the path did not exist (ENOENT).
        found = hops < 8 ? m_nodes.find(resolveTarget(found->first, found->second.sContent)) : m_nodes.end();
    }
    if (found == m_nodes.end()) {
        errno = ENOENT;
        return -1;
    }
    // Fields that are not set below read as 0, among them the size of directories and links.
    std::memset(&status, 0, sizeof status);
    switch (found->second.eKind) {
    case SNode::FILE_NODE:
        status.st_mode = S_IFREG | 0644;
        status.st_size = static_cast<off_t>(found->second.sContent.size());
        break;
    case SNode::DIRECTORY_NODE:
        status.st_mode = S_IFDIR | 0755;
        break;
    case SNode::SYMLINK_NODE:
        status.st_mode = S_IFLNK | 0777;
        break;
    }
    return 0;
}

int CFakePlatform::stat(const std::string& path, struct stat& status) {
    std::lock_guard<std::mutex> guard(m_lock);
    return statLocked(path, status, true);
}

int CFakePlatform::lstat(const std::string& path, struct stat& status) {
    std::lock_guard<std::mutex> guard(m_lock);
    return statLocked(path, status, false);
}

int CFakePlatform::readLink(const std::string& path, std::string& target) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_nodes.find(path);
    if (found == m_nodes.end() || found->second.eKind != SNode::SYMLINK_NODE) {
        errno = found == m_nodes.end() ? ENOENT : EINVAL;
        return -1;
    }
    target = found->second.sContent;
    return 0;
}

std::unique_ptr<CDirectoryReader> CFakePlatform::openDirectory(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted before the lookup, so failed opens count too.
    ++m_directoryOpens[path];
    const auto found = m_nodes.find(path);
    if (found == m_nodes.end() || found->second.eKind != SNode::DIRECTORY_NODE) {
        errno = found == m_nodes.end() ? ENOENT : ENOTDIR;
        return nullptr;
    }
    const auto listing = m_listings.find(path);
    if (listing != m_listings.end()) {
        return std::make_unique<CListedDirectory>(*this, path, listing->second);
    }
    // The tree is sorted by path, so the entries are sorted again by creation number, which is
    // unique to each node.
    std::map<unsigned long, std::string> byOrder;
    for (const auto& node : m_nodes) {
        // The root must be left out because its parent is itself: it would otherwise be listed as
        // an entry of "/".
        if (node.first != "/" && node.first != path && parentOf(node.first) == path) {
            byOrder[node.second.nOrder] = node.first.substr(node.first.find_last_of('/') + 1);
        }
    }
    std::vector<std::string> names = {".", ".."};
    for (const auto& entry : byOrder) {
        names.push_back(entry.second);
    }
    return std::make_unique<CListedDirectory>(*this, path, std::move(names));
}

int CFakePlatform::openDevice(const std::string& path, int) {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_openAttempts[path];
    const auto found = m_devices.find(path);
    if (found == m_devices.end()) {
        errno = ENOENT;
        return -1;
    }
    // Descriptors and lock handles come from the same counter, so a number never stands for both.
    const int fd = m_nNextFd++;
    m_openDevices[fd] = found->second;
    return fd;
}

int CFakePlatform::ioctl(int fd, unsigned long request, void* argument) {
    CFakeCdromDrive* drive = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_openDevices.find(fd);
        if (found == m_openDevices.end()) {
            errno = EBADF;
            return -1;
        }
        // Only the lookup is done under the lock. The drive's ioctl runs after its release, so a
        // slow one does not hold up other threads' use of the platform.
        drive = found->second;
    }
    return drive->ioctl(request, argument);
}

int CFakePlatform::closeDevice(int fd) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_openDevices.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

// A variable set to an empty text is still found and gives true; an unset one leaves `value` as it
// was.
bool CFakePlatform::getEnvironment(const std::string& name, std::string& value) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_environment.find(name);
    if (found == m_environment.end()) {
        return false;
    }
    value = found->second;
    return true;
}

void CFakePlatform::setLockHolder(const std::string& path, int processId) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lockHolders[path] = processId;
}

int CFakePlatform::lockHolder(const std::string& path) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_lockHolders.find(path);
    return found == m_lockHolders.end() ? 0 : found->second;
}

void CFakePlatform::setLockRefusal(const std::string& path, int result, int error) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (result == 0) {
        m_lockRefusals.erase(path);
    } else {
        m_lockRefusals[path] = {result, error};
    }
}

int CFakePlatform::lockFile(const std::string& path, int& holder) {
    std::lock_guard<std::mutex> guard(m_lock);
    holder = 0;
    const auto refusal = m_lockRefusals.find(path);
    // A refusal is checked before the holder, so it wins even when the lock is free or already
    // ours; `holder` is then 0.
    if (refusal != m_lockRefusals.end()) {
        errno = refusal->second.second;
        return refusal->second.first;
    }
    int& current = m_lockHolders[path];
    // With the lock held by process 42, the caller gets -1 and holder 42. A lock that this process
    // already holds is granted again under a new handle.
    if (current != 0 && current != kOwnProcessId) {
        holder = current;
        return -1;
    }
    current = kOwnProcessId;
    const int handle = m_nNextFd++;
    m_lockHandles[handle] = path;
    return handle;
}

void CFakePlatform::unlockFile(int handle) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_lockHandles.find(handle);
    if (found != m_lockHandles.end()) {
        // Frees the path even if other handles on it are still open; those stay known until they
        // are closed themselves. An unknown handle is ignored.
        m_lockHolders[found->second] = 0;
        m_lockHandles.erase(found);
    }
}

// Streams read the in-memory files; the fake tree is not written through streams: a stream
// that writes takes every write and keeps none. A link at the path is followed to its
// target, unless `links` refuses it (ELOOP, as O_NOFOLLOW gives).
FILE* CFakePlatform::openStream(const std::string& path, const char* mode, EFollowLinks links) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_nodes.find(path);
    if (found != m_nodes.end() && found->second.eKind == SNode::SYMLINK_NODE) {
        if (links == REFUSE_LAST_LINK) {
            errno = ELOOP;
            return nullptr;
        }
        found = m_nodes.find(resolveTarget(path, found->second.sContent));
    }
    if (found == m_nodes.end() || found->second.eKind != SNode::FILE_NODE) {
        errno = found == m_nodes.end() ? ENOENT : EISDIR;
        return nullptr;
    }
    // Modes that can write, and empty files, get the null device: it swallows writes and reads as
    // end of file at once. Empty content is sent there because fmemopen may refuse a size of 0.
    // The file must exist in the tree even for a writing mode.
    if (mode[0] != 'r' || std::strchr(mode, '+') != nullptr || found->second.sContent.empty()) {
        return std::fopen("/dev/null", mode);
    }
    // fmemopen reads straight from the buffer it is given, so the copy must keep its address while
    // the stream is open. A list does not move its elements when it grows; a vector could. The
    // copy also shields the stream from later changes to the file, and lives as long as the
    // platform.
    m_streamBuffers.push_back(found->second.sContent);
    std::string& buffer = m_streamBuffers.back();
    return fmemopen(&buffer[0], buffer.size(), mode);
}

void CFakePlatform::setClockSpeed(int speed) {
    m_nClockSpeed = speed;
}

void CFakePlatform::advanceClock(long long microseconds) {
    m_nClockAdvance += microseconds;
}

long long CFakePlatform::monotonicMicroseconds() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The speed multiplies the whole steady-clock reading, so changing it shifts the current time
    // as well as the pace. At speed 0 the result is just the sum of the advances.
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count() * m_nClockSpeed +
           m_nClockAdvance;
}

std::unique_ptr<CDeviceEvents> CFakePlatform::openDeviceEvents() {
    // The switch is read at opening time; readers opened earlier are not affected.
    if (!m_bDeviceEventsHeard) {
        errno = EPROTONOSUPPORT;
        return nullptr;
    }
    return m_deviceEvents.open();
}

void CFakePlatform::announce(const std::string& action, const std::string& name, bool disk,
                             bool mediaChange) {
    SDEVICE_EVENT event;
    event.sAction = action;
    event.sDevName = name;
    event.bDisk = disk;
    event.bMediaChange = mediaChange;
    m_deviceEvents.deliver(event);
}

void CFakePlatform::sleepUntilMicroseconds(long long target) {
    // Read once, so that a change to 0 by another thread cannot cause a division by zero after the
    // test.
    const int speed = m_nClockSpeed;
    const long long remaining = target - monotonicMicroseconds();
    if (speed > 0 && remaining > 0) {
        // Rounded up so as not to wake early: at speed 100, 250 fake microseconds need 3 real
        // ones, as 2 would cover just 200.
        std::this_thread::sleep_for(std::chrono::microseconds((remaining + speed - 1) / speed));
    }
}

// The setter installs the new platform and returns the one it replaces. Nested scopes must end in
// the reverse order of their creation, or a platform that is already gone could be put back.
CPlatformScope::CPlatformScope(CPlatform& platform, Setter setter)
    : m_setter(setter), m_pPrevious(setter(&platform)) {}

CPlatformScope::~CPlatformScope() {
    m_setter(m_pPrevious);
}

void CFakePlatform::setFileSystem(const std::string& path, const std::string& type,
                                  const std::string& version) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileSystems[path] = {type, version};
}

void CFakePlatform::setPartitionTable(const std::string& path, std::vector<int> numbers, bool recognised) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_partitionTables[path] = {recognised, std::move(numbers)};
}

int CFakePlatform::readPartitionTable(const std::string& path, std::vector<int>& numbers) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Cleared first, so the caller never keeps old numbers after a failure. The results are 0 for
    // a recognised table, even one without partitions, 1 for none recognised, and -1 with errno
    // for an unreadable disk.
    numbers.clear();
    const auto found = m_partitionTables.find(path);
    if (found == m_partitionTables.end()) {
        errno = ENOENT;
        return -1;
    }
    if (!found->second.first) {
        return 1;
    }
    numbers = found->second.second;
    return 0;
}

int CFakePlatform::probeFileSystem(const std::string& path, std::string& type, std::string& version) {
    std::lock_guard<std::mutex> guard(m_lock);
    type.clear();
    version.clear();
    const auto found = m_fileSystems.find(path);
    if (found == m_fileSystems.end()) {
        errno = ENOENT;
        return -1;
    }
    // An empty type marks a device that can be read but holds nothing recognised: the result is 1
    // and errno is not set, unlike the -1 of an unknown device.
    if (found->second.first.empty()) {
        return 1;
    }
    type = found->second.first;
    version = found->second.second;
    return 0;
}
