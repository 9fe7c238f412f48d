// Test hooks of the clipboard and of global memory blocks.
#pragma once

#include <cstddef>
#include <string>

namespace compat::testing {

// OpenClipboard fails (ERROR_ACCESS_DENIED) while set.
void setOpenClipboardFails(bool fail);

// SDL's clipboard text (UTF-8), "" when there is none.
std::string clipboardUtf8();

// Number of GlobalAlloc blocks not yet freed (the clipboard's own included).
size_t liveGlobalBlocks();

} // namespace compat::testing
