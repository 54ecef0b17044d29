// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_SHOWMESSAGE_H
#define MCSTARTER_VCL_SHOWMESSAGE_H

#include "String.h"

// A modal message box with an OK button, titled with the application's title; returns when
// the user closes it.
void ShowMessage(const String& message);

#endif
