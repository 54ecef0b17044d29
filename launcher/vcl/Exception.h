// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_EXCEPTION_H
#define MCSTARTER_VCL_EXCEPTION_H

#include "String.h"

// The framework's exception: it carries the text that the application object shows.
class Exception {
public:
    explicit Exception(const String& message);
    virtual ~Exception();

    String Message;
};

#endif
