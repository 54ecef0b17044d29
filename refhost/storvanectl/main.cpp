// storvanectl: the reference host's command-line front end. It loads the real shared
// library with dlopen, makes one object through the library's entry-point table and runs
// one command on it.

#include "refhost/loader/CStorvaneLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: storvanectl [--library PATH] COMMAND\n"
    "\n"
    "Drives libstorvane as a media application would.\n"
    "\n"
    "commands:\n"
    "  drives                 show the partition mapping table: mount path and drive name\n"
    "  tray lock|unlock       lock or unlock the optical drive's tray\n"
    "  tray open|close        open the tray, or close it and start the disc\n"
    "\n"
    "options:\n"
    "  --library PATH         the library to load (default: $STORVANE_LIBRARY, else\n"
    "                         libstorvane.so from the loader's search path)\n"
    "  -h, --help             show this help\n"
    "\n"
    "exit status: 0 success, 1 the operation failed, 2 usage error, 3 the library did not load\n";

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_NO_LIBRARY = 3 };

int usageError(const char* message) {
    std::fprintf(stderr, "storvanectl: %s\n(see storvanectl --help)\n", message);
    return EXIT_USAGE;
}

int showDrives(const SSTORVANE_ENTRY_POINTS& api, CStorvane& object) {
    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    if ((object.*api.pfnGetPartitionMappingTable)(mountPaths, driveNames) != 0) {
        std::printf("no partitions are mapped\n");
        return EXIT_OK;
    }
    std::printf("%-24s %s\n", "MOUNT PATH", "DRIVE");
    for (size_t i = 0; i < mountPaths.size(); ++i) {
        std::printf("%-24s %s\n", mountPaths[i].empty() ? "-" : mountPaths[i].c_str(),
                    driveNames[i].empty() ? "-" : driveNames[i].c_str());
    }
    return EXIT_OK;
}

int tray(const SSTORVANE_ENTRY_POINTS& api, CStorvane& object, const std::string& action) {
    if (action == "lock" || action == "unlock") {
        (object.*api.pfnLockCDRom)(action == "lock" ? 1 : 0);
        return EXIT_OK;
    }
    const bool open = action == "open";
    if ((object.*api.pfnEjectDiscTray)(open) != 0) {
        std::fprintf(stderr, "storvanectl: could not %s the tray of /dev/cdrom\n", open ? "open" : "close");
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace

int main(int argc, char** argv) {
    const char* fromEnvironment = std::getenv("STORVANE_LIBRARY");
    std::string libraryPath = fromEnvironment != nullptr ? fromEnvironment : "libstorvane.so";
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return EXIT_OK;
        }
        if (arg == "--library") {
            if (++i == argc) {
                return usageError("--library needs a path");
            }
            libraryPath = argv[i];
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) {
        return usageError("no command given");
    }
    const bool isTray =
        words[0] == "tray" && words.size() == 2 &&
        (words[1] == "lock" || words[1] == "unlock" || words[1] == "open" || words[1] == "close");
    if (!(words[0] == "drives" && words.size() == 1) && !isTray) {
        return usageError(("unknown command: " + words[0]).c_str());
    }

    CStorvaneLibrary library;
    if (!library.load(libraryPath)) {
        std::fprintf(stderr, "storvanectl: cannot load %s: %s\n", libraryPath.c_str(),
                     library.error().c_str());
        return EXIT_NO_LIBRARY;
    }
    const SSTORVANE_ENTRY_POINTS& api = library.entryPoints();
    CStorvane* object = api.pfnCreate();
    if (object == nullptr) {
        std::fprintf(stderr, "storvanectl: the library could not make its object\n");
        return EXIT_FAILED;
    }
    const int status = isTray ? tray(api, *object, words[1]) : showDrives(api, *object);
    std::fflush(stdout);
    api.pfnDestroy(object);
    return status;
}
