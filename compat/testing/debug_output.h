// Test hook: sees every OutputDebugStringA text (ANSI bytes), whatever the switch.
#pragma once

#include <functional>
#include <string>

namespace compat::testing {

using DebugStringHook = std::function<void(const std::string& text)>;

// An empty function removes the hook.
void setDebugStringHook(DebugStringHook hook);

} // namespace compat::testing
