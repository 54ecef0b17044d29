// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/vfolder/SDRIVE_MAPPING.h"
#include "storvane/vfolder/SFOLDER_ENTRY.h"

#include <list>
#include <string>
#include <vector>

// The path map: relates the drive names that the host shows ("C:"), the Linux mount paths
// of the mounts the library made, and the host's virtual folders. It holds the drive
// mappings (one per mount, kept by the mounting code) and the virtual folder set of the last
// successful load of the host's XML: its name, root path, browsing mode and folder entries.
//
// The map owns every SDRIVE_MAPPING and SFOLDER_ENTRY it holds and deletes them with itself.
// One map belongs to each CStorvane. It is not thread-safe; the owner serialises access.
//
// Paths are byte strings compared byte for byte. Operations never throw; should memory run
// out, an operation leaves the map as it was and reports failure (addDriveMapping 0, the
// others 1). normalizePath alone lets std::bad_alloc through, having no result code.
class CPathMap {
public:
    // Browsing modes (getMode): real directory contents only; real contents followed by the
    // directory's virtual folders. Any other value shows the virtual folders only.
    static constexpr int kModeRealOnly = 1;
    static constexpr int kModeRealThenVirtual = 4;

    // An empty name, the root "/mnt", mode 1, no folder entries and no drive mappings.
    CPathMap();
    ~CPathMap();
    CPathMap(const CPathMap&) = delete;
    CPathMap& operator=(const CPathMap&) = delete;

    // The canonical form of `path`: one leading "/", no empty or "." components, no trailing
    // slash; "/" alone for a path without components. Only "/" separates; ".." stays.
    // Purely textual, reads no state, safe on any thread.
    static std::string normalizePath(const std::string& path);

    // Appends (mountPath, driveName) unless a mapping of the same mount path exists, which
    // is reported on standard output and kept as it is. 1 when added, 0 when refused.
    int addDriveMapping(const std::string& mountPath, const std::string& driveName);
    // Appends (mountPaths[i], driveNames[i]) for every index, without the duplicate test.
    // The two sequences run in parallel; a missing drive name is taken as empty. 0.
    int addDriveMappings(const std::vector<std::string>& mountPaths,
                         const std::vector<std::string>& driveNames);
    // Removes the first mapping of `mountPath`: 0, or 1 when there is none. The search
    // rotates the list, so the mappings that followed the removed one come first afterwards,
    // then those that preceded it (A, B, C without B gives C, A). Lookups take the first
    // match from the front, so this order decides between mappings of the same drive name.
    int removeDriveMapping(const std::string& mountPath);
    // Whether a mapping of `mountPath` exists.
    bool mapsMountPath(const std::string& mountPath) const;
    void clearDriveMappings();

    // Deletes every folder entry. 0.
    int clearFolderEntries();
    // Appends the folder entries, in order, to `entries` without emptying it first. The
    // records stay the map's; they live until the next successful load, clearFolderEntries
    // or the map's end. 0.
    int getFolderEntries(std::vector<SFOLDER_ENTRY*>& entries) const;
    void getMode(int& mode) const;

    // Translations: each writes a text to `out` in every case (`out` may be `in` itself) and
    // returns 0 when a drive mapping or folder entry applied, 1 when none did. They read the
    // map and change nothing.
    //
    // A drive path ("C:\Music") onto the drive's mount path; a drive without a mapping is
    // kept as a component under the root ("/mnt/E:/x"). Backslashes become "/", the result is
    // canonical; an empty path stays empty.
    int windowsToLinuxPath(const std::string& in, std::string& out) const;
    // A path under a fixed-disk mount directory onto its drive name, with backslashes
    // ("C:\Music"); anything else comes back canonical. A path beginning "/mnt/hd" is
    // matched by its mount directory against every mapping; any other path only against
    // the mappings to a lettered drive ("C:" to "Z:"), as the first whose absolute mount
    // path is the path or one of its parents.
    int linuxToWindowsPath(const std::string& in, std::string& out) const;
    // A path inside a virtual folder onto the real directory the folder stands for. The first
    // folder entry whose virtual path begins the canonical path wins; the match is by
    // characters, not whole components.
    int virtualToRealPath(const std::string& in, std::string& out) const;

    // Replaces the folder set (name, root, mode, folder entries) by the set `name` that the
    // host's reader finds in the file `xmlPath`. Folder locations are translated as drive
    // paths under the new root with the drive mappings of this moment; mode 1 keeps no
    // entries. 0; 1, with a message, when the file does not describe that set, and then the
    // map is unchanged. Drive mappings are never touched.
    int loadVirtualFolders(const char* xmlPath, const std::string& name);

private:
    friend class CPathMapProbe; // white-box tests

    // windowsToLinuxPath with `rootPath` in place of the map's root. May throw std::bad_alloc.
    std::string driveToLinuxPath(const std::string& in, const std::string& rootPath, int& result) const;

    std::string m_sName;
    std::string m_sRootPath;
    int m_nMode;
    std::vector<SFOLDER_ENTRY*> m_folderEntries;
    std::list<SDRIVE_MAPPING*> m_driveMappings;
};
