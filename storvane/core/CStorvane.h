#pragma once

#include "storvane/media/SUSB_SLOT.h"
#include "storvane/partitions/SMOUNT_INFO.h"
#include "storvane/partitions/SPARTITION_INFO.h"

#include <list>
#include <pthread.h>
#include <string>
#include <vector>

class CDiscEventListener;
class CFileFilter;
class CPathMap;
class CUsbEventListener;

// The library's one class: all the storage state of the media application. The host
// makes one object and calls its operations from its own threads; the object owns its
// record lists, its path map and the host's file filter, and frees them when destroyed.
// The host's listener objects stay the host's.
//
// Only getPartitionMappingTable and lockCDRom are exported from the shared library; a
// host that loads the library reaches every operation through the entry-point table the
// library hands it when it is loaded (SSTORVANE_ENTRY_POINTS.h).
//
// The data members keep the order in which the host's components and tools have always
// seen them. Operations never throw.
class CStorvane {
public:
    CStorvane();
    ~CStorvane();
    CStorvane(const CStorvane&) = delete;
    CStorvane& operator=(const CStorvane&) = delete;

    // Partition mapping: appends the mount path and drive name of every record of the
    // mapping list to the two vectors, index by index. 0, or 1 when the list is empty.
    int getPartitionMappingTable(std::vector<std::string>& mountPaths, std::vector<std::string>& driveNames);

    // Tray control. lockCDRom locks the tray when `lockbit` is not 0 and unlocks it
    // otherwise, reporting nothing. ejectDiscTray opens the tray (true) or closes it and
    // starts the disc (false): 0 on success, 1 when the drive does not open or refuses a
    // command. Both only talk to the drive and may run on any thread.
    void lockCDRom(int lockbit);
    int ejectDiscTray(bool open);

private:
    friend class CStorvaneProbe; // white-box tests

    pthread_t m_hDiscMonitorThread;
    std::list<CDiscEventListener*> m_lstDiscListeners;
    bool m_bTrayOpen;
    char m_szMountOption[100];
    int m_nPrefLang;
    SPARTITION_INFO* m_pPartitionList;
    SMOUNT_INFO* m_pMountList;
    SMOUNT_INFO* m_pMappingList;
    pthread_mutex_t m_mutex;
    pthread_t m_hUsbMonitorThread;
    std::list<CUsbEventListener*> m_lstUsbListeners;
    std::vector<SUSB_SLOT> m_vecUsbSlots;
    CPathMap* m_pPathMap;
    CFileFilter* m_pFileFilter;
    int m_nCDRomRefCount;
    int m_nDiscListenerCount;
    int m_nUsbListenerCount;
};
