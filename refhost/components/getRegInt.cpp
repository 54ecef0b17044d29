// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/getRegInt.h"

#include "refhost/components/CSettingsStore.h"

// Looks `key` up in the settings store and returns the caller's default when getInt reports
// failure.
int getRegInt(const char* key, int defaultValue) {
    int value = defaultValue;
    return CSettingsStore::load().getInt(key, value) ? value : defaultValue;
}
