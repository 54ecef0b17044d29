// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

// The platform the whole process uses: the POSIX one unless another was installed.
CPlatform& getPlatform();

// Installs `platform` for the whole process (null: back to the POSIX one) and returns
// the one it replaces. The caller keeps ownership. Install before making objects and
// keep it until they are gone: the library does not track who still uses the old one.
CPlatform* setPlatform(CPlatform* platform);
