// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/host/getRegInt.h"
#include "storvane/media/CUsbScanState.h"
#include "storvane/media/MonitorFlags.h"
#include "storvane/partitions/RecordList.h"
#include "storvane/vfolder/CPathMap.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

// The host's setting that says whether discovery leaves out the disks named "sda": 1, the
// default, leaves them out (on the appliance sda was an internal device); 0 leaves out
// none, for a PC whose one disk is sda. Any other value counts as 1, with a message.
bool leavesOutSda() {
    const char key[] = "LinZentrova_SKIPSDA";
    const int value = getRegInt(key, 1);
    if (value != 0 && value != 1) {
        std::printf("storvane: %s is %d, not 0 or 1: the disks named sda stay left out\n", key, value);
    }
    return value != 0;
}

// Whether /mnt has an entry that the pattern /mnt/sd* matches: a name that begins with
// "sd" (mount points of sd... devices left by earlier runs). With none, or when /mnt cannot
// be read, the pattern matches nothing and rmdir would be given it as it is, only to say
// that no such directory exists.
bool hasSdEntries(CPlatform& platform) {
    const std::unique_ptr<CDirectoryReader> mnt = platform.openDirectory("/mnt");
    std::string name;
    while (mnt && mnt->next(name)) {
        if (name.compare(0, 2, "sd") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

CStorvane* CStorvane::s_pInstance = nullptr;
int32_t CStorvane::s_nRefCount = 0;

CStorvane::CStorvane()
    : m_hDiscMonitorThread(), m_bTrayOpen(false), m_szMountOption(), m_nPrefLang(0),
      m_pPartitionList(nullptr), m_pMountList(nullptr), m_pMappingList(nullptr), m_mutex(),
      m_hUsbMonitorThread(), m_pPathMap(nullptr), m_pFileFilter(nullptr), m_nCDRomRefCount(0),
      m_nDiscListenerCount(0), m_nUsbListenerCount(0),
      m_discMonitor(g_bDiscMonitorRunning, m_hDiscMonitorThread),
      m_usbMonitor(g_bUsbMonitorRunning, m_hUsbMonitorThread) {
    pthread_mutex_init(&m_mutex, nullptr);
    try {
        m_nPrefLang = getRegInt("LinZentrova_PREFLANG", 0);
        m_bLeaveOutSda = leavesOutSda();
        // Mount points of earlier runs for sd... devices; only empty ones go. rmdir runs only
        // when there is one, so that a clean start prints nothing.
        if (m_drivesClaim.held() && hasSdEntries(getPlatform())) {
            getPlatform().runCommand(CCommand("rmdir /mnt/sd*"));
        }
        m_pPathMap = new CPathMap();
        m_pFileFilter = new CFileFilter();
        scanPartitions();
        readMountTable();
    } catch (const std::bad_alloc&) {
        // What was mounted and made so far goes again.
        releaseEverything();
        throw;
    }
}

CStorvane::~CStorvane() {
    releaseEverything();
}

void CStorvane::releaseEverything() {
    // A monitor never outlives the object: one still running, or one that a listener
    // stopped and that may still be finishing its cycle, is ended and waited for.
    m_discMonitor.finish();
    m_usbMonitor.finish();
    m_lstUsbListeners.clear();
    m_lstDiscListeners.clear();
    // Neither lets std::bad_alloc through; what memory stops is freed below all the same.
    unmountPresentUsbDevices();
    unmountCDRom();
    pthread_mutex_destroy(&m_mutex);
    delete m_pPathMap;
    m_pPathMap = nullptr;
    delete m_pFileFilter;
    m_pFileFilter = nullptr;
    if (m_pMountList != nullptr) {
        clearMountList();
    }
    if (m_pMappingList != nullptr) {
        try {
            unmountPartitions();
        } catch (const std::bad_alloc&) {
            std::printf("Out of memory: fixed partitions left mounted\n");
        }
    }
    // unmountPartitions leaves the records of the disc and of USB disks.
    deleteRecords(m_pMappingList);
    if (m_pPartitionList != nullptr) {
        clearPartitionList();
    }
}

CStorvane* CStorvane::getInstance() {
    if (s_pInstance == nullptr) {
        s_pInstance = new CStorvane();
    }
    ++s_nRefCount;
    return s_pInstance;
}

int CStorvane::releaseInstance() {
    if (s_pInstance == nullptr) {
        return 0;
    }
    if (s_nRefCount != 0) {
        --s_nRefCount;
    }
    if (s_nRefCount == 0) {
        delete s_pInstance;
        s_pInstance = nullptr;
    }
    return 0;
}

int CStorvane::getDrivesHolder() {
    return m_drivesClaim.holder();
}

CPathMap& CStorvane::pathMap() {
    if (m_pPathMap == nullptr) {
        m_pPathMap = new CPathMap();
    }
    return *m_pPathMap;
}
