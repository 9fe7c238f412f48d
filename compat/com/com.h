// COM initialisation of the calling thread.
#pragma once

#include "compat/com/unknown.h"
#include "compat/win32/types.h"

// S_OK on a thread's first successful call, S_FALSE after that.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
