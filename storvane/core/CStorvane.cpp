#include "storvane/core/CStorvane.h"

#include "storvane/host/CFileFilter.h"
#include "storvane/host/getRegInt.h"
#include "storvane/partitions/RecordList.h"
#include "storvane/vfolder/CPathMap.h"

CStorvane::CStorvane()
    : m_hDiscMonitorThread(), m_bTrayOpen(false), m_szMountOption(), m_nPrefLang(0),
      m_pPartitionList(nullptr), m_pMountList(nullptr), m_pMappingList(nullptr), m_mutex(),
      m_hUsbMonitorThread(), m_pPathMap(nullptr), m_pFileFilter(nullptr), m_nCDRomRefCount(0),
      m_nDiscListenerCount(0), m_nUsbListenerCount(0) {
    m_nPrefLang = getRegInt("LinZentrova_PREFLANG", 0);
    m_pFileFilter = new CFileFilter();
    pthread_mutex_init(&m_mutex, nullptr);
}

CStorvane::~CStorvane() {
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

CPathMap& CStorvane::pathMap() {
    if (m_pPathMap == nullptr) {
        m_pPathMap = new CPathMap();
    }
    return *m_pPathMap;
}
