// SPDX-License-Identifier: Apache-2.0
#include "ShowMessage.h"

#include "TApplication.h"

#include <windows.h>

// The box has no owner window, so it requests the foreground itself.
void ShowMessage(const String& message) {
    MessageBoxA(nullptr, message.c_str(), Application->Title.c_str(), MB_OK | MB_SETFOREGROUND);
}
