// Test hook: pins the ANSI code page, and with it the resource language,
// whatever the locale says. 0 returns to the locale's choice.
#pragma once

#include "compat/win32/types.h"

namespace compat::testing {

void setCodePage(UINT codePage);

// Pins the code page for the life of the object.
class ScopedCodePage {
public:
    explicit ScopedCodePage(UINT codePage);
    ~ScopedCodePage();
    ScopedCodePage(const ScopedCodePage&) = delete;
    ScopedCodePage& operator=(const ScopedCodePage&) = delete;

private:
    UINT saved_;
};

} // namespace compat::testing
