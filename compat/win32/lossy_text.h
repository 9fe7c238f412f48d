// Conversions for text that must reach the user or the system even when some
// characters have no counterpart: those become '?'. Used for logs, message
// boxes, dialog titles and the program's arguments.
#pragma once

#include <string>
#include <string_view>

namespace compat {

// ANSI code page to UTF-8; a byte sequence without a counterpart gives '?'.
std::string ansiToUtf8Lossy(std::string_view ansi);

// UTF-8 to the ANSI code page; a character (or a stray byte) without a counterpart gives '?'.
// `exact` (when given) tells whether nothing was replaced.
std::string utf8ToAnsiLossy(std::string_view utf8, bool* exact = nullptr);

} // namespace compat
