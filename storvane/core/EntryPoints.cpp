// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"

#include "storvane/core/Platform.h"

#include <new>

// The host's hook is optional: a weak reference is null when no loaded object defines it.
extern "C" void storvaneAttachHost(const SSTORVANE_ENTRY_POINTS* pEntryPoints) __attribute__((weak));

namespace {

// No exception may cross the table into the host, so a failed allocation or a throwing constructor
// becomes null.
CStorvane* create() {
    try {
        return new CStorvane();
    } catch (...) {
        return nullptr;
    }
}

// Deletes inside the library, which also did the allocation; null is accepted and does nothing.
void destroy(CStorvane* pObject) {
    delete pObject;
}

// Turns an exception from getInstance into null, as create does.
CStorvane* sharedInstance() {
    try {
        return CStorvane::getInstance();
    } catch (...) {
        return nullptr;
    }
}

// The initialisers are matched to the struct's fields by position alone. Several neighbours have
// the same type, such as startDiscMonitor and stopDiscMonitor, so swapping them would compile and
// make the host call the wrong operation. A new entry goes at the same place here as in the
// struct.
const SSTORVANE_ENTRY_POINTS g_entryPoints = {
    sizeof(SSTORVANE_ENTRY_POINTS),
    STORVANE_ENTRY_POINTS_VERSION,
    &create,
    &destroy,
    &setPlatform,
    &sharedInstance,
    &CStorvane::releaseInstance,
    &CStorvane::runCommand,
    &CStorvane::listDirectory,
    &CStorvane::setFileTypes,
    &CStorvane::openFile,
    &CStorvane::readFile,
    &CStorvane::writeFile,
    &CStorvane::closeFile,
    &CStorvane::getPartitionMappingTable,
    &CStorvane::findDriveName,
    &CStorvane::findMountPath,
    &CStorvane::windowsToLinuxPath,
    &CStorvane::linuxToWindowsPath,
    &CStorvane::virtualToRealPath,
    &CStorvane::lockCDRom,
    &CStorvane::ejectDiscTray,
    &CStorvane::startDiscMonitor,
    &CStorvane::stopDiscMonitor,
    &CStorvane::addDiscListener,
    &CStorvane::removeDiscListener,
    &CStorvane::isTrayOpen,
    &CStorvane::startUsbMonitor,
    &CStorvane::stopUsbMonitor,
    &CStorvane::addUsbListener,
    &CStorvane::removeUsbListener,
    &CStorvane::hasUsbSlot,
    &CStorvane::getDrivesHolder,
    STORVANE_VERSION,
};

// Runs while the library is being loaded. The test is on the function's address, since calling an
// undefined weak function would jump to address zero.
__attribute__((constructor)) void attachHost() {
    if (storvaneAttachHost != nullptr) {
        storvaneAttachHost(&g_entryPoints);
    }
}

// The null tells the host to stop using the table, whose memory goes away with the library.
__attribute__((destructor)) void detachHost() {
    if (storvaneAttachHost != nullptr) {
        storvaneAttachHost(nullptr);
    }
}

} // namespace
