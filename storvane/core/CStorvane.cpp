#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/host/getRegInt.h"
#include "storvane/partitions/RecordList.h"
#include "storvane/vfolder/CPathMap.h"

CStorvane* CStorvane::s_pInstance = nullptr;
int32_t CStorvane::s_nRefCount = 0;

CStorvane::CStorvane()
    : m_hDiscMonitorThread(), m_bTrayOpen(false), m_szMountOption(), m_nPrefLang(0),
      m_pPartitionList(nullptr), m_pMountList(nullptr), m_pMappingList(nullptr), m_mutex(),
      m_hUsbMonitorThread(), m_pPathMap(nullptr), m_pFileFilter(nullptr), m_nCDRomRefCount(0),
      m_nDiscListenerCount(0), m_nUsbListenerCount(0) {
    m_nPrefLang = getRegInt("LinZentrova_PREFLANG", 0);
    // Mount points of earlier runs for sd... devices; only empty ones go.
    if (m_drivesClaim.held()) {
        getPlatform().runCommand(CCommand("rmdir /mnt/sd*"));
    }
    m_pPathMap = new CPathMap();
    m_pFileFilter = new CFileFilter();
    scanPartitions();
    readMountTable();
    pthread_mutex_init(&m_mutex, nullptr);
}

CStorvane::~CStorvane() {
    m_lstUsbListeners.clear();
    m_lstDiscListeners.clear();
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
        unmountPartitions();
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
