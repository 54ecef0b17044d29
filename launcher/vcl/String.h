// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_STRING_H
#define MCSTARTER_VCL_STRING_H

#include <string>

// The text type of the framework: narrow characters in the ANSI code page.
using String = std::string;

#endif
