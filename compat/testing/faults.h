// Forced failures of compat calls, for tests of the failure paths.
#pragma once

#include <cstdint>
#include <string>

namespace compat::testing {

// timeSetEvent answers 0 while set.
void setTimeSetEventFails(bool fail);

// CoInitialize answers E_FAIL while set; every call is counted.
void setCoInitializeFails(bool fail);
int coInitializeCallCount();

// CreateFileA for writing or creating a file whose name, as given, ends with
// the text fails with the Windows error code while set; an empty text ends it.
void setFileCreateFails(const std::string& nameEnding, uint32_t error);

} // namespace compat::testing
