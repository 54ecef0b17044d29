#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct SMountState {
    std::string sFileSystem;
    bool bReadOnly = false;
};

// The kernel's view of the mounts of this process: mount path to file system and mode.
std::map<std::string, SMountState> kernelMounts() {
    std::map<std::string, SMountState> mounts;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, path, fileSystem, options;
        fields >> device >> path >> fileSystem >> options;
        SMountState& state = mounts[path];
        state.sFileSystem = fileSystem;
        state.bReadOnly = ("," + options + ",").find(",ro,") != std::string::npos;
    }
    return mounts;
}

} // namespace

int drivesCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (!args.empty()) {
        return usageError("drives takes no arguments");
    }
    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    const int status = (ctl.object.*ctl.api.pfnGetPartitionMappingTable)(mountPaths, driveNames);
    const std::map<std::string, SMountState> mounts = kernelMounts();
    if (ctl.bJson) {
        std::printf("[");
        for (size_t i = 0; status == 0 && i < mountPaths.size(); ++i) {
            const auto found = mounts.find(mountPaths[i]);
            const bool mounted = !mountPaths[i].empty() && found != mounts.end();
            std::printf("%s{\"mountPath\": %s, \"driveName\": %s, \"fileSystem\": %s, \"readOnly\": %s}",
                        i == 0 ? "" : ", ", jsonString(mountPaths[i]).c_str(),
                        jsonString(driveNames[i]).c_str(),
                        mounted ? jsonString(found->second.sFileSystem).c_str() : "null",
                        mounted ? (found->second.bReadOnly ? "true" : "false") : "null");
        }
        std::printf("]\n");
        return EXIT_OK;
    }
    if (status != 0) {
        std::printf("no partition is mapped\n");
        return EXIT_OK;
    }
    std::printf("%-20s %-12s %-14s %s\n", "MOUNT PATH", "DRIVE", "FILE SYSTEM", "MODE");
    for (size_t i = 0; i < mountPaths.size(); ++i) {
        const auto found = mounts.find(mountPaths[i]);
        const bool mounted = !mountPaths[i].empty() && found != mounts.end();
        std::printf("%-20s %-12s %-14s %s\n", mountPaths[i].empty() ? "-" : mountPaths[i].c_str(),
                    driveNames[i].empty() ? "-" : driveNames[i].c_str(),
                    mounted ? found->second.sFileSystem.c_str() : "-",
                    mounted ? (found->second.bReadOnly ? "read-only" : "read-write") : "not mounted");
    }
    return EXIT_OK;
}
