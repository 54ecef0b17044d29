// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "bench/CBenchPlatform.h"
#include "storvane/core/CStorvane.h"

// The platform installed for the whole run (made by main).
CBenchPlatform& benchPlatform();

// Loads the folder set "Living room" of the reference host's example file (browsing mode 4,
// three virtual folders), as a host in its usual configuration has.
void loadExampleFolders(CStorvane& object);
