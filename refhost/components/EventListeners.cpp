// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CUsbEventListener.h"

// Gives both listener interfaces a single out-of-line definition of their defaulted destructors.
CDiscEventListener::~CDiscEventListener() = default;
CUsbEventListener::~CUsbEventListener() = default;
