// SPDX-License-Identifier: Apache-2.0
#include "Exception.h"

// Keeps its own copy of the text in Message.
Exception::Exception(const String& message) : Message(message) {}

Exception::~Exception() = default;
