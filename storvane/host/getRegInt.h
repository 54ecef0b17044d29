// SPDX-License-Identifier: Apache-2.0
#pragma once

// The host's integer settings: the value stored under `key`, or `defaultValue` when
// there is none.
int getRegInt(const char* key, int defaultValue);
