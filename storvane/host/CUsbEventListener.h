// SPDX-License-Identifier: Apache-2.0
#pragma once

// A listener of the host for USB disk events. The host owns it; the library keeps its
// pointer while it is registered and calls OnUsbEvent on the USB monitor thread. `data`
// points to a value that lives only during the call. The virtual destructor takes the
// first two entries of the class's virtual table, so OnUsbEvent is the third; the
// library never destroys a listener.
class CUsbEventListener {
public:
    virtual ~CUsbEventListener();
    virtual void OnUsbEvent(int event, void* data) = 0;
};
