// Forced failures of compat calls, for tests of the failure paths.
#pragma once

namespace compat::testing {

// timeSetEvent answers 0 while set.
void setTimeSetEventFails(bool fail);

// CoInitialize answers E_FAIL while set; every call is counted.
void setCoInitializeFails(bool fail);
int coInitializeCallCount();

} // namespace compat::testing
