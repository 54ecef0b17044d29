// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_FILEPATH_H
#define MCSTARTER_VCL_FILEPATH_H

#include "String.h"

// The drive and directory part of a file name, up to and including the last '\' or ':';
// empty when there is neither.
String ExtractFilePath(const String& fileName);

#endif
