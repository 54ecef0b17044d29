// SPDX-License-Identifier: Apache-2.0
// storvanectl: the reference host's command-line front end. It loads the real shared
// library with dlopen, makes one object through the library's entry-point table, runs
// one command on it and destroys the object again, which unmounts what it mounted.
// While another process (the media application) holds the machine's drives, the object
// leaves every mount alone, and storvanectl reports the holder and what is mounted
// instead of running the command, unless --force asks for it to run anyway.

#include "refhost/components/DumpDirectory.h"
#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"
#include "refhost/storvanectl/KernelMounts.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses the command line, checks who holds the drives and sends one command to its handler,
// turning every outcome into an exit status. The table kCommands serves the help text, main's
// parsing and runCommandLine alike, so a new command needs only an entry there. main loads the
// library, makes the object and bundles both in a CStorvanectl that each handler receives. A
// status other than EXIT_OK skips the steps after it, but the object is still destroyed.
// watchCommand comes back in through runCommandLine to run lines it reads on the same object.
struct SCommand {
    const char* name;
    const char* synopsis;
    const char* description;
    // Gets the words after the command's name, without the name itself, and returns the exit
    // status of the run.
    int (*run)(CStorvanectl&, const std::vector<std::string>&);
};

// The help lists the commands in this order. Later lines of a description carry their own 32
// spaces, matching the two spaces and 30-character column that printUsage puts before the first
// line; a change of that width has to be made here too.
const SCommand kCommands[] = {
    {"drives", "drives", "the drive table: mount path, drive name, file system, read-only or not",
     &drivesCommand},
    {"ls", "ls [-r] PATH",
     "list a directory given as a drive path (C:\\Music), a Linux path or a virtual folder;\n"
     "                                -r lists the files of every level below it",
     &listCommand},
    {"cat", "cat PATH", "print a file, given as a drive path or a Linux path", &catCommand},
    {"write", "write [--from FILE] PATH",
     "write standard input (or FILE) into a file, given as a drive path or a Linux path,\n"
     "                                which is made or emptied first; in watch --commands, --from\n"
     "                                FILE is needed",
     &writeCommand},
    {"translate", "translate PATH", "translate a path all three ways", &translateCommand},
    {"folders", "folders FILE SET", "load the virtual folder set SET from FILE and show its folders",
     &foldersCommand},
    {"patch-check", "patch-check", "look for an upgrade patch newer than the installed version",
     &patchCheckCommand},
    {"tray", "tray lock|unlock|open|close",
     "lock or unlock the tray of /dev/cdrom (a lock ends with storvanectl: it lasts only in\n"
     "                                a host that keeps its object and the drive open); open it, or\n"
     "                                close it and start the disc",
     &trayCommand},
    {"watch", "watch [--seconds N] [--commands] [--stamp]",
     "print disc and USB events until interrupted (or for N seconds); with --commands,\n"
     "                                also run the commands read from standard input, one a line,\n"
     "                                on the object that watches, until the input ends; with\n"
     "                                --stamp, each of the watch's own lines after the monotonic\n"
     "                                clock's time in microseconds",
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
        // A synopsis too long for its column gets a line of its own.
        const bool ownLine = std::strlen(command.synopsis) >= 30;
        // The watch synopsis has 42 characters, so its description starts on the next line after
        // 32 spaces; the tray synopsis has 27 and is padded to 30, with its description beside it.
        std::fprintf(out, "  %-30s%s%s\n", command.synopsis,
                     ownLine ? "\n                                " : "", command.description);
    }
    std::fprintf(out,
                 "\n"
                 "options:\n"
                 "  --library PATH                the library to load (default: $STORVANE_LIBRARY, else\n"
                 "                                libstorvane.so.0 from the loader's search path)\n"
                 "  --folders FILE SET            load a virtual folder set first, for ls and translate\n"
                 "  --json                        print machine-readable JSON instead of tables; a\n"
                 "                                name that is not UTF-8 shows with U+FFFD for its bad\n"
                 "                                bytes, its exact bytes in hex in NAMEBytes beside it\n"
                 "  --force                       run the command even while another process holds the\n"
                 "                                drives (or this one may not take them); this run\n"
                 "                                still mounts and unmounts nothing\n"
                 "  --version                     print storvanectl's version and the library's\n"
                 "  -h, --help                    this help; COMMAND --help for one command\n"
                 "\n"
                 "While another process (the media application) holds the drives, storvanectl\n"
                 "names it, shows what is mounted under /mnt and exits with 1, changing no mount;\n"
                 "so it does when it may not take them (it cannot write the drives lock).\n"
                 "\n"
                 "exit status: 0 success, 1 the operation failed or another process holds the\n"
                 "drives, 2 wrong use, 3 the library did not load\n");
}

// The process that holds the machine's drives, as the object sees it: 0 when this one
// does (or the library is too old to tell).
int drivesHolder(const SSTORVANE_ENTRY_POINTS& api, CStorvane& object) {
    // The table gives its own size in nSize. The entry is read only when it lies wholly within
    // that size, since a shorter table ends before it and the read would run past its end.
    if (api.nSize < offsetof(SSTORVANE_ENTRY_POINTS, pfnGetDrivesHolder) + sizeof api.pfnGetDrivesHolder) {
        return 0;
    }
    return (object.*api.pfnGetDrivesHolder)();
}

// Why this process does not hold the drives, as the object tells it: another process's
// id, -1 when that process cannot be told, -2 when none was found and this one may not
// take them (it cannot write the drives lock, or the lock's path is not a file to use).
std::string holderText(int holder) {
    if (holder == -2) {
        return "no process holds the drives, and this one may not take them";
    }
    // The parentheses make the ending follow either choice: 412 gives "process 412 holds the
    // drives", and -1 gives "another process holds the drives".
    return (holder > 0 ? "process " + std::to_string(holder) : "another process") + " holds the drives";
}

// What storvanectl shows instead of running a command while another process holds the
// drives: who holds them and the kernel's mounts under /mnt. Reads only.
int reportHeldDrives(bool json, int holder) {
    std::vector<SKernelMount> mounts;
    for (const SKernelMount& mount : kernelMounts()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The closing slash keeps out /mnt itself and names such as /mntold.
        if (mount.sPath.rfind("/mnt/", 0) == 0) {
            mounts.push_back(mount);
        }
    }
    // The notice goes to standard error, apart from the table of mounts on standard output.
    std::fprintf(stderr,
                 "storvanectl: %s; this run changes no mount.\n"
                 "Run the command with --force to run it anyway, without mounting or unmounting.\n",
                 holderText(holder).c_str());
    if (json) {
        // Both -1 and -2 become null here, as neither is a process id; only the notice above tells
        // them apart.
        nlohmann::json report = {{"heldBy", holder > 0 ? nlohmann::json(holder) : nlohmann::json(nullptr)}};
        // Set even when nothing is mounted, so that a reader finds an empty array and not a
        // missing key.
        report["mounts"] = nlohmann::json::array();
        for (const SKernelMount& mount : mounts) {
            nlohmann::json entry = nlohmann::json::object();
            // Mount paths and device names are bytes that need not be UTF-8, which JSON text
            // requires, so they go through putText instead of being assigned directly.
            putText(entry, "mountPath", mount.sPath);
            putText(entry, "device", mount.sDevice);
            putText(entry, "fileSystem", mount.sFileSystem);
            entry["readOnly"] = mount.bReadOnly;
            report["mounts"].push_back(entry);
        }
        printJson(report);
    } else {
        // The widths are minimums: a longer path is printed whole and pushes the rest of its row
        // to the right.
        std::printf("mounted now:\n%-20s %-14s %-14s %s\n", "MOUNT PATH", "DEVICE", "FILE SYSTEM", "MODE");
        for (const SKernelMount& mount : mounts) {
            std::printf("%-20s %-14s %-14s %s\n", mount.sPath.c_str(), mount.sDevice.c_str(),
                        mount.sFileSystem.c_str(), mount.bReadOnly ? "read-only" : "read-write");
        }
    }
    // A successful report still counts as a failed run; this status is what keeps main from
    // running the command.
    return EXIT_FAILED;
}

} // namespace

// Returns the status so that a caller can report and leave in one statement. The message is passed
// as an argument, not as the format, so a percent sign in a user's word prints as it is.
int usageError(const std::string& message) {
    std::fprintf(stderr, "storvanectl: %s\n(see storvanectl --help)\n", message.c_str());
    return EXIT_USAGE;
}

// Callers put strerror(errno) into the message, which is built before this runs, so the printing
// here cannot disturb the error they report.
int failure(const std::string& message) {
    std::fprintf(stderr, "storvanectl: %s\n", message.c_str());
    return EXIT_FAILED;
}

// Runs on an object that already exists and neither makes nor destroys one. The first word must be
// a command name: options such as --json are not parsed here and come out as unknown commands.
int runCommandLine(CStorvanectl& ctl, const std::vector<std::string>& words) {
    if (words.empty()) {
        return usageError("no command given");
    }
    for (const SCommand& known : kCommands) {
        if (words[0] == known.name) {
            // A watch started from a watch's own input would hold up the outer loop, which waits
            // for each command to return before it reads on.
            if (known.run == &watchCommand) {
                return usageError("watch runs only on storvanectl's command line");
            }
            return known.run(ctl, std::vector<std::string>(words.begin() + 1, words.end()));
        }
    }
    return usageError("unknown command: " + words[0]);
}

int main(int argc, char** argv) {
    const char* fromEnvironment = std::getenv("STORVANE_LIBRARY");
    std::string libraryPath = fromEnvironment != nullptr ? fromEnvironment : "libstorvane.so.0";
    std::vector<std::string> folders;
    bool json = false;
    bool force = false;
    bool version = false;
    const SCommand* command = nullptr;
    std::vector<std::string> args;
    // Options count only before the command name; everything after it belongs to the command.
    // "--json ls -r /mnt" sets json and gives ls the arguments -r and /mnt, while "ls --json"
    // hands --json to ls.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (command != nullptr) {
            // Answered while parsing, before any library is loaded, wherever it stands among the
            // command's arguments.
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
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--library") {
            if (++i == argc) {
                return usageError("--library needs a path");
            }
            libraryPath = argv[i];
        } else if (arg == "--folders") {
            // Both values must exist: with "--folders F S" alone argc is 4 and i is 1, so i + 2 is
            // 3 and passes; without S argc is 3 and it is refused.
            if (i + 2 >= argc) {
                return usageError("--folders needs a file and a folder set name");
            }
            // A repeated --folders replaces the earlier pair, so one set at most is loaded.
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
    // Tested before the missing command, since --version needs none; a command given with it is
    // not run.
    if (version) {
        return printVersions(libraryPath);
    }
    if (command == nullptr) {
        return usageError("no command given");
    }

    // Has to outlive the object: api refers to its table, and the calls through it, pfnDestroy
    // included, run the loaded code.
    CStorvaneLibrary library;
    if (!library.load(libraryPath)) {
        std::fprintf(stderr, "storvanectl: cannot load %s: %s\n", libraryPath.c_str(),
                     library.error().c_str());
        return EXIT_NO_LIBRARY;
    }
    const SSTORVANE_ENTRY_POINTS& api = library.entryPoints();
    // Making the object runs partition discovery, whose listing goes into this directory.
    if (!provideDirectory(kDumpDirectory)) {
        // Only a warning; the run goes on.
        std::fprintf(stderr, "storvanectl: cannot create %s: %s; no partition will be found\n",
                     kDumpDirectory, std::strerror(errno));
    }
    // Once this succeeds, no path may return before pfnDestroy below, so later failures are
    // carried in status.
    CStorvane* object = api.pfnCreate();
    if (object == nullptr) {
        std::fprintf(stderr, "storvanectl: the library could not make its object\n");
        return EXIT_FAILED;
    }
    // The member bInputIsCommands is left to its default here; watchCommand makes its own
    // CStorvanectl with it set, which stops write from consuming the command lines.
    CStorvanectl ctl{api, *object, json};
    int status = EXIT_OK;
    const int holder = drivesHolder(api, *object);
    if (holder != 0 && !force) {
        status = reportHeldDrives(json, holder);
    } else if (holder != 0) {
        // Status stays EXIT_OK here, so the folder set and the command below still run.
        std::fprintf(stderr, "storvanectl: %s; --force: running without mounting or unmounting\n",
                     holderText(holder).c_str());
    }
    if (status == EXIT_OK && !folders.empty()) {
        // The details filled in are not used here; the load matters for its effect on the object,
        // and its failure skips the command.
        SVIRTUAL_FOLDER_INFO info;
        status = loadFolders(ctl, folders[0], folders[1], info);
    }
    if (status == EXIT_OK) {
        status = command->run(ctl, args);
    }
    // Hands over the command's output before the object is torn down.
    std::fflush(stdout);
    api.pfnDestroy(object);
    return status;
}
