#include "compat/com/com.h"

#include "compat/testing/faults.h"

#include <atomic>

namespace {
std::atomic<bool> failCoInitialize{false};
std::atomic<int> coInitializeCalls{0};
thread_local int initCount = 0;
} // namespace

namespace compat::testing {
void setCoInitializeFails(bool fail) { failCoInitialize.store(fail); }
int coInitializeCallCount() { return coInitializeCalls.load(); }
} // namespace compat::testing

HRESULT CoInitialize(LPVOID)
{
    coInitializeCalls.fetch_add(1);
    if (failCoInitialize.load())
        return E_FAIL;
    return initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (initCount > 0)
        --initCount;
}
