// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "bench/CBenchPlatform.h"
#include "storvane/core/CStorvane.h"

namespace benchmark {
class State;
}

// The platform installed for the whole run (made by main).
CBenchPlatform& benchPlatform();

// Whether `object`'s discovery found the three drives the bench platform's partitioning
// tool lists (C:, D:, E:); if not, fails the benchmark saying how many it found, since its
// figures would be those of another machine.
bool hasTheThreeDrives(benchmark::State& state, CStorvane& object);

// Loads the folder set "Living room" of the reference host's example file (browsing mode 4,
// three virtual folders), as a host in its usual configuration has.
void loadExampleFolders(CStorvane& object);
