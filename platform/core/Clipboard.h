// Puts text on the clipboard.
#pragma once

#include <string>

namespace nuvo::core {

// The text is in the ANSI code page. Failures leave the clipboard as it was.
void setClipboardText(const std::string& text);

} // namespace nuvo::core
