// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPlatform.h"

CPlatform::~CPlatform() = default;
CLineReader::~CLineReader() = default;
CDirectoryReader::~CDirectoryReader() = default;
