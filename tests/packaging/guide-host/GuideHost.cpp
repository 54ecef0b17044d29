// SPDX-License-Identifier: Apache-2.0
// A host written from docs/HOST_GUIDE.md alone, built against an installed libstorvane-dev
// (tests/packaging/check_install.sh and scripts/check-debian-packages.sh). It loads the
// library, checks the table entry by entry, calls every entry and both exported functions,
// and prints one line per call: "ENTRY: what it gave". The machine's optical drive is left
// alone: the host's platform answers that there is none.
//   guide-host [LIBRARY]    (default: libstorvane.so.0 from the loader's search path)
// Exit status: 0 done, 1 a call gave what the guide says it cannot, 3 the library did not load.
#include "GuideHostComponents.h"

#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CUsbEventListener.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const SSTORVANE_ENTRY_POINTS* g_pStorvane = nullptr;

const char kDumpDirectory[] = "/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix";

// The operating system as the library sees it, but without an optical drive, and counting
// the commands that the library runs.
class CNoDrivePlatform : public CPlatformWrapper {
public:
    explicit CNoDrivePlatform(CPlatform& target) : CPlatformWrapper(target) {}
    int openDevice(const std::string& path, int flags) override {
        if (path.compare(0, 8, "/dev/cdr") == 0 || path.compare(0, 7, "/dev/sr") == 0) {
            errno = ENOENT;
            return -1;
        }
        return CPlatformWrapper::openDevice(path, flags);
    }
    int runCommand(const CCommand& command) override {
        ++m_nCommands;
        return CPlatformWrapper::runCommand(command);
    }
    int commands() const { return m_nCommands; }

private:
    std::atomic<int> m_nCommands{0};
};

class CDiscPrinter : public CDiscEventListener {
public:
    void OnDiscEvent(int message, int, int, int) override { std::printf("disc event %d\n", message); }
};

class CUsbPrinter : public CUsbEventListener {
public:
    void OnUsbEvent(int event, void*) override { std::printf("usb event %d\n", event); }
};

// The provided dump directory: each missing parent, then the directory.
bool provideDumpDirectory() {
    const std::string path = kDumpDirectory;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

void deleteItems(std::list<CDocumentItem*>& items) {
    for (CDocumentItem* item : items) {
        delete item;
    }
    items.clear();
}

void printItems(const char* entry, int result, const std::list<CDocumentItem*>& items) {
    std::printf("%s: %d, %zu items:", entry, result, items.size());
    for (const CDocumentItem* item : items) {
        const CGuideItem* guideItem = static_cast<const CGuideItem*>(item);
        std::printf(" %s(%d)", guideItem->sName.c_str(), static_cast<int>(guideItem->eType));
    }
    std::printf("\n");
}

int g_nFaults = 0;

void expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "guide-host: %s\n", what);
        ++g_nFaults;
    }
}

} // namespace

extern "C" void storvaneAttachHost(const SSTORVANE_ENTRY_POINTS* pEntryPoints) {
    g_pStorvane = pEntryPoints;
}

// Each entry the host uses, by name, so that a shorter table is reported by the entry it lacks.
#define GUIDE_HOST_ENTRIES(X)                                                                                \
    X(pfnCreate)                                                                                             \
    X(pfnDestroy) X(pfnSetPlatform) X(pfnGetInstance) X(pfnReleaseInstance) X(pfnRunCommand)                 \
        X(pfnListDirectory) X(pfnSetFileTypes) X(pfnOpenFile) X(pfnReadFile) X(pfnWriteFile) X(pfnCloseFile) \
            X(pfnGetPartitionMappingTable) X(pfnFindDriveName) X(pfnFindMountPath) X(pfnWindowsToLinuxPath)  \
                X(pfnLinuxToWindowsPath) X(pfnVirtualToRealPath) X(pfnLockCDRom) X(pfnEjectDiscTray)         \
                    X(pfnStartDiscMonitor) X(pfnStopDiscMonitor) X(pfnAddDiscListener)                       \
                        X(pfnRemoveDiscListener) X(pfnIsTrayOpen) X(pfnStartUsbMonitor) X(pfnStopUsbMonitor) \
                            X(pfnAddUsbListener) X(pfnRemoveUsbListener) X(pfnHasUsbSlot)                    \
                                X(pfnGetDrivesHolder) X(pszVersion)

int main(int argc, char** argv) {
    const char* libraryPath = argc > 1 ? argv[1] : "libstorvane.so.0";
    void* handle = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "guide-host: %s\n", dlerror());
        return 3;
    }
    const SSTORVANE_ENTRY_POINTS* api = g_pStorvane;
    if (api == nullptr) {
        std::fprintf(stderr, "guide-host: %s handed over no entry-point table\n", libraryPath);
        return 3;
    }
    bool complete = true;
#define GUIDE_HOST_CHECK_ENTRY(member)                                                                       \
    if (!STORVANE_HAS_ENTRY(api, member)) {                                                                  \
        std::fprintf(stderr, "guide-host: %s has no entry " #member "\n", libraryPath);                      \
        complete = false;                                                                                    \
    }
    GUIDE_HOST_ENTRIES(GUIDE_HOST_CHECK_ENTRY)
    if (!complete) {
        return 3;
    }
    std::printf("pszVersion: %s\n", api->pszVersion);

    // The platform: the library's own POSIX one, wrapped. The host keeps both.
    CPlatform* posix = api->pfnSetPlatform(nullptr);
    CNoDrivePlatform platform(*posix);
    api->pfnSetPlatform(&platform);

    if (!provideDumpDirectory()) {
        std::fprintf(stderr, "guide-host: cannot make %s: partitions will not be found\n", kDumpDirectory);
    }
    CStorvane* object = api->pfnCreate();
    if (object == nullptr) {
        std::fprintf(stderr, "guide-host: the library could not make its object\n");
        return 1;
    }
    std::printf("pfnGetDrivesHolder: %d\n", (object->*api->pfnGetDrivesHolder)());

    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    const int mapped = (object->*api->pfnGetPartitionMappingTable)(mountPaths, driveNames);
    std::printf("pfnGetPartitionMappingTable: %d, %zu mappings\n", mapped, mountPaths.size());
    expect(mountPaths.size() == driveNames.size(), "the mapping table's vectors differ in length");
    const std::string driveName = driveNames.empty() ? "C:" : driveNames[0];
    std::string mountPath;
    const int foundPath = (object->*api->pfnFindMountPath)(driveName, mountPath);
    std::printf("pfnFindMountPath: %d %s\n", foundPath, mountPath.c_str());
    std::string foundName;
    const int foundDrive =
        (object->*api->pfnFindDriveName)(mountPath.empty() ? "/mnt/none" : mountPath, foundName);
    std::printf("pfnFindDriveName: %d %s\n", foundDrive, foundName.c_str());
    expect(foundPath == (mountPaths.empty() ? 1 : 0), "pfnFindMountPath gave a result the table does not");

    // The two exported functions, looked up by name and version.
    auto exportedTable = reinterpret_cast<STORVANE_PFN_GET_PARTITION_MAPPING_TABLE>(
        dlvsym(handle, STORVANE_SYMBOL_GET_PARTITION_MAPPING_TABLE, STORVANE_SYMBOL_VERSION));
    auto exportedLock = reinterpret_cast<STORVANE_PFN_LOCK_CDROM>(
        dlvsym(handle, STORVANE_SYMBOL_LOCK_CDROM, STORVANE_SYMBOL_VERSION));
    expect(exportedTable != nullptr && exportedLock != nullptr,
           "the exported functions are not found by name");
    if (exportedTable != nullptr) {
        std::vector<std::string> exportedPaths;
        std::vector<std::string> exportedNames;
        const int exported = exportedTable(object, exportedPaths, exportedNames);
        std::printf("exported getPartitionMappingTable: %d, %zu mappings\n", exported, exportedPaths.size());
        expect(exported == mapped && exportedPaths == mountPaths,
               "the exported function and the table differ");
    }

    // The translations: 0 when a mapping applied, 1 when none did; `out` always gets a text.
    std::string out;
    int translated = (object->*api->pfnWindowsToLinuxPath)("C:\\Music\\a.mp3", out);
    std::printf("pfnWindowsToLinuxPath: %d %s\n", translated, out.c_str());
    expect(!out.empty() && out.find('\\') == std::string::npos, "pfnWindowsToLinuxPath left backslashes");
    translated = (object->*api->pfnLinuxToWindowsPath)("/mnt/hda1/Music", out);
    std::printf("pfnLinuxToWindowsPath: %d %s\n", translated, out.c_str());
    translated = (object->*api->pfnVirtualToRealPath)("/Music", out);
    std::printf("pfnVirtualToRealPath: %d %s\n", translated, out.c_str());

    char folders[] = "/nonexistent/folders.xml";
    std::printf("pfnRunCommand 1: %d\n", (object->*api->pfnRunCommand)(1, folders, "Living room"));
    char patch[1] = {'x'};
    const int patchResult = (object->*api->pfnRunCommand)(0, patch, nullptr);
    std::printf("pfnRunCommand 0: %d, patch %d\n", patchResult, patch[0]);
    expect(patch[0] == 0, "the patch check found a patch on no partition");

    const std::vector<E_DOCUMENT_ITEM_TYPE> types = {E_DOCUMENT_ITEM_TYPE_AUDIO, E_DOCUMENT_ITEM_TYPE_OTHER};
    std::printf("pfnSetFileTypes: %d\n", (object->*api->pfnSetFileTypes)(types));

    // A directory of our own: a file and a subdirectory.
    char directory[] = "/tmp/guide-host.XXXXXX";
    expect(mkdtemp(directory) != nullptr, "cannot make a directory under /tmp");
    const std::string file = std::string(directory) + "/song.mp3";
    const std::string subdirectory = std::string(directory) + "/album";
    mkdir(subdirectory.c_str(), 0755);

    FILE* stream = (object->*api->pfnOpenFile)(file.c_str(), "w");
    expect(stream != nullptr, "pfnOpenFile cannot make a file");
    if (stream != nullptr) {
        std::printf("pfnWriteFile: %d\n", (object->*api->pfnWriteFile)("tune", 4, 1, stream));
        std::printf("pfnCloseFile: %d\n", (object->*api->pfnCloseFile)(stream));
    }
    stream = (object->*api->pfnOpenFile)(file.c_str(), "r");
    if (stream != nullptr) {
        char text[5] = {};
        std::printf("pfnReadFile: %d %s\n", (object->*api->pfnReadFile)(text, 4, 1, stream), text);
        (object->*api->pfnCloseFile)(stream);
    }

    // The listing: 8 for a directory that was read (the list replaced) and for one that
    // could not be (the list kept); 2 for no path.
    std::list<CDocumentItem*> items;
    int listed = (object->*api->pfnListDirectory)(directory, items, 0);
    printItems("pfnListDirectory", listed, items);
    expect(listed == 8 && items.size() == 2, "the listing of a directory with a file and a folder");
    listed = (object->*api->pfnListDirectory)(std::string(directory) + "/missing", items, 0);
    printItems("pfnListDirectory missing", listed, items);
    expect(listed == 8 && items.size() == 2, "the listing of a missing directory changed the list");
    listed = (object->*api->pfnListDirectory)("", items, 1);
    printItems("pfnListDirectory empty", listed, items);
    expect(listed == 2, "the listing of no path");
    deleteItems(items);
    unlink(file.c_str());
    rmdir(subdirectory.c_str());
    rmdir(directory);

    // The tray and the disc: there is no drive.
    (object->*api->pfnLockCDRom)(0);
    if (exportedLock != nullptr) {
        exportedLock(object, 0);
    }
    std::printf("pfnEjectDiscTray: %d\n", (object->*api->pfnEjectDiscTray)(false));
    std::printf("pfnIsTrayOpen: %d\n", (object->*api->pfnIsTrayOpen)() ? 1 : 0);

    // The monitors: started, listened to, and stopped after their listeners are removed.
    CDiscPrinter discPrinter;
    CUsbPrinter usbPrinter;
    (object->*api->pfnAddDiscListener)(&discPrinter);
    (object->*api->pfnStartDiscMonitor)();
    (object->*api->pfnAddUsbListener)(&usbPrinter);
    (object->*api->pfnStartUsbMonitor)();
    (object->*api->pfnRemoveDiscListener)(&discPrinter);
    (object->*api->pfnStopDiscMonitor)();
    (object->*api->pfnRemoveUsbListener)(&usbPrinter);
    (object->*api->pfnStopUsbMonitor)();
    std::printf("pfnHasUsbSlot: %d\n", (object->*api->pfnHasUsbSlot)('b') ? 1 : 0);

    // The shared instance: another object of this process, sharing its claim on the drives.
    CStorvane* shared = api->pfnGetInstance();
    expect(shared != nullptr && shared == api->pfnGetInstance(), "pfnGetInstance gave two objects");
    api->pfnReleaseInstance();
    std::printf("pfnReleaseInstance: %d\n", api->pfnReleaseInstance());

    api->pfnDestroy(object);
    api->pfnSetPlatform(posix);
    std::printf("commands run: %d\n", platform.commands());
    dlclose(handle);
    expect(g_pStorvane == nullptr, "unloading did not detach the table");
    std::printf("%s\n", g_nFaults == 0 ? "every entry answered" : "some entries answered wrongly");
    return g_nFaults == 0 ? 0 : 1;
}
