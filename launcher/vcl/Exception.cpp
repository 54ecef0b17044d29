#include "Exception.h"

Exception::Exception(const String& message) : Message(message) {}

Exception::~Exception() = default;
