// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CStorvane.h"

// White-box access to a CStorvane's members for tests.
class CStorvaneProbe {
public:
    // Keeps only a reference, so the object must outlive the probe; explicit stops a CStorvane
    // from turning into a probe unasked.
    explicit CStorvaneProbe(CStorvane& object) : m_object(object) {}

    // The accessors read members without taking m_mutex, and these references show later changes,
    // so read them while no other thread is changing the object.
    const std::list<CDiscEventListener*>& discListeners() const { return m_object.m_lstDiscListeners; }
    const std::list<CUsbEventListener*>& usbListeners() const { return m_object.m_lstUsbListeners; }
    const std::vector<SUSB_SLOT>& usbSlots() const { return m_object.m_vecUsbSlots; }
    bool trayOpen() const { return m_object.m_bTrayOpen; }
    void setTrayOpen(bool open) { m_object.m_bTrayOpen = open; }
    int prefLang() const { return m_object.m_nPrefLang; }
    SPARTITION_INFO* partitionList() const { return m_object.m_pPartitionList; }
    SMOUNT_INFO* mountList() const { return m_object.m_pMountList; }
    SMOUNT_INFO* mappingList() const { return m_object.m_pMappingList; }
    // Gives the address of the head pointer itself, so a test can replace the first record or
    // empty the list, which mountList() cannot do.
    SMOUNT_INFO** mountListHead() { return &m_object.m_pMountList; }
    SMOUNT_INFO** mappingListHead() { return &m_object.m_pMappingList; }
    CPathMap* pathMap() const { return m_object.m_pPathMap; }
    CFileFilter* fileFilter() const { return m_object.m_pFileFilter; }
    int cdromRefCount() const { return m_object.m_nCDRomRefCount; }
    int discListenerCount() const { return m_object.m_nDiscListenerCount; }
    int usbListenerCount() const { return m_object.m_nUsbListenerCount; }
    pthread_mutex_t& mutex() { return m_object.m_mutex; }
    // With `events` left out, the object gets the outcome with an empty list.
    void noteDeviceEvents(CDeviceEvents::EWait outcome, const std::vector<SDEVICE_EVENT>& events = {}) {
        m_object.noteDeviceEvents(outcome, events);
    }

    // Static, so it can be asked without a CStorvane at hand, and asking creates none.
    static CStorvane* sharedInstance() { return CStorvane::s_pInstance; }
    static int sharedReferences() { return CStorvane::s_nRefCount; }

private:
    CStorvane& m_object;
};
