// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"
#include "storvane/host/CVIRTUALFOLDER_XML_ADAPTOR.h"

#include <cstdio>
#include <memory>

int loadFolders(CStorvanectl& ctl, const std::string& file, const std::string& set,
                SVIRTUAL_FOLDER_INFO& info) {
    std::string xmlPath = file;
    (ctl.object.*ctl.api.pfnRunCommand)(1, &xmlPath[0], set.c_str());
    // The library says only that a load failed; the host's own reader tells what it read.
    const std::unique_ptr<CVIRTUALFOLDER_XML_ADAPTOR> reader(new CVIRTUALFOLDER_XML_ADAPTOR(file.c_str()));
    if (reader->getFolderInfo(set, info) != 0) {
        return failure(file + " does not describe the folder set " + set);
    }
    return EXIT_OK;
}

// Loads the set into the library, then shows each folder as the library now sees it: the
// virtual path where it appears and the real directory it stands for.
int foldersCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return usageError("folders takes a file and the name of a folder set");
    }
    SVIRTUAL_FOLDER_INFO info;
    if (loadFolders(ctl, args[0], args[1], info) != EXIT_OK) {
        return EXIT_FAILED;
    }
    nlohmann::json json = nlohmann::json::object();
    if (ctl.bJson) {
        putText(json, "name", info.sName);
        putText(json, "rootPath", info.sRootPath);
        json["mode"] = info.nMode;
        json["folders"] = nlohmann::json::array();
    } else {
        std::printf("folder set %s: root %s, mode %d\n", info.sName.c_str(), info.sRootPath.c_str(),
                    info.nMode);
        std::printf("%-24s %s\n", "VIRTUAL PATH", "REAL DIRECTORY");
    }
    for (const SVIRTUAL_FOLDER_ITEM* item : info.vItems) {
        std::string location;
        (ctl.object.*ctl.api.pfnWindowsToLinuxPath)(item->sLocation, location);
        const std::string virtualPath = location + "/" + item->sName;
        std::string realPath;
        (ctl.object.*ctl.api.pfnVirtualToRealPath)(virtualPath, realPath);
        if (ctl.bJson) {
            nlohmann::json folder = nlohmann::json::object();
            putText(folder, "virtualPath", virtualPath);
            putText(folder, "realPath", realPath);
            json["folders"].push_back(folder);
        } else {
            std::printf("%-24s %s\n", virtualPath.c_str(), realPath.c_str());
        }
    }
    if (ctl.bJson) {
        printJson(json);
    }
    return EXIT_OK;
}
