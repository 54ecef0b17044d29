// SPDX-License-Identifier: Apache-2.0
#pragma once

// A listener of the host for disc events. The host owns it; the library keeps its pointer
// while it is registered and calls OnDiscEvent on the disc monitor thread. The virtual
// destructor takes the first two entries of the class's virtual table, so OnDiscEvent is
// the third; the library never destroys a listener.
class CDiscEventListener {
public:
    virtual ~CDiscEventListener();
    virtual void OnDiscEvent(int message, int param1, int param2, int detail) = 0;
};
