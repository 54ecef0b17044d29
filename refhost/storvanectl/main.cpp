// storvanectl: the reference host's command-line front end. It loads the real shared
// library with dlopen, makes one object through the library's entry-point table, runs
// one command on it and destroys the object again, which unmounts what it mounted.

#include "refhost/storvanectl/CStorvanectl.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SCommand {
    const char* name;
    const char* synopsis;
    const char* description;
    int (*run)(CStorvanectl&, const std::vector<std::string>&);
};

const SCommand kCommands[] = {
    {"drives", "drives", "the drive table: mount path, drive name, file system, read-only or not",
     &drivesCommand},
    {"ls", "ls [-r] PATH",
     "list a directory given as a drive path (C:\\Music), a Linux path or a virtual folder;\n"
     "                                -r lists the files of every level below it",
     &listCommand},
    {"cat", "cat PATH", "print a file, given as a drive path or a Linux path", &catCommand},
    {"translate", "translate PATH", "translate a path all three ways", &translateCommand},
    {"folders", "folders FILE SET", "load the virtual folder set SET from FILE and show its folders",
     &foldersCommand},
    {"patch-check", "patch-check", "look for an upgrade patch newer than the installed version",
     &patchCheckCommand},
    {"tray", "tray lock|unlock|open|close",
     "lock or unlock the tray of /dev/cdrom; open it, or close it and start the disc", &trayCommand},
    {"watch", "watch [--seconds N]", "print disc and USB events until interrupted (or for N seconds)",
     &watchCommand},
};

void printUsage(FILE* out) {
    std::fprintf(out, "usage: storvanectl [OPTIONS] COMMAND [ARGUMENTS]\n"
                      "\n"
                      "Drives libstorvane as a media application would: the object is made (which\n"
                      "discovers and mounts the fixed partitions), the command runs, and the object is\n"
                      "destroyed (which unmounts what it mounted).\n"
                      "\n"
                      "commands:\n");
    for (const SCommand& command : kCommands) {
        std::fprintf(out, "  %-30s%s\n", command.synopsis, command.description);
    }
    std::fprintf(out,
                 "\n"
                 "options:\n"
                 "  --library PATH                the library to load (default: $STORVANE_LIBRARY, else\n"
                 "                                libstorvane.so.0 from the loader's search path)\n"
                 "  --folders FILE SET            load a virtual folder set first, for ls and translate\n"
                 "  --json                        print machine-readable JSON instead of tables\n"
                 "  --version                     print storvanectl's version and the library's\n"
                 "  -h, --help                    this help; COMMAND --help for one command\n"
                 "\n"
                 "exit status: 0 success, 1 the operation failed, 2 wrong use, 3 the library did not load\n");
}

} // namespace

int usageError(const std::string& message) {
    std::fprintf(stderr, "storvanectl: %s\n(see storvanectl --help)\n", message.c_str());
    return EXIT_USAGE;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "storvanectl: %s\n", message.c_str());
    return EXIT_FAILED;
}

int main(int argc, char** argv) {
    const char* fromEnvironment = std::getenv("STORVANE_LIBRARY");
    std::string libraryPath = fromEnvironment != nullptr ? fromEnvironment : "libstorvane.so.0";
    std::vector<std::string> folders;
    bool json = false;
    bool version = false;
    const SCommand* command = nullptr;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (command != nullptr) {
            if (arg == "-h" || arg == "--help") {
                std::printf("usage: storvanectl [OPTIONS] %s\n\n%s\n", command->synopsis,
                            command->description);
                return EXIT_OK;
            }
            args.push_back(arg);
        } else if (arg == "-h" || arg == "--help") {
            printUsage(stdout);
            return EXIT_OK;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--library") {
            if (++i == argc) {
                return usageError("--library needs a path");
            }
            libraryPath = argv[i];
        } else if (arg == "--folders") {
            if (i + 2 >= argc) {
                return usageError("--folders needs a file and a folder set name");
            }
            folders = {argv[i + 1], argv[i + 2]};
            i += 2;
        } else {
            for (const SCommand& known : kCommands) {
                if (arg == known.name) {
                    command = &known;
                }
            }
            if (command == nullptr) {
                return usageError("unknown command: " + arg);
            }
        }
    }
    if (version) {
        return printVersions(libraryPath);
    }
    if (command == nullptr) {
        return usageError("no command given");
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
    CStorvanectl ctl{api, *object, json};
    int status = EXIT_OK;
    if (!folders.empty()) {
        SVIRTUAL_FOLDER_INFO info;
        status = loadFolders(ctl, folders[0], folders[1], info);
    }
    if (status == EXIT_OK) {
        status = command->run(ctl, args);
    }
    std::fflush(stdout);
    api.pfnDestroy(object);
    return status;
}
