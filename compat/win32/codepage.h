// The ANSI code page: the encoding of every string inside the program.
// 932 (Japanese) by default; 950 (Traditional Chinese) when LC_ALL, LC_MESSAGES
// or LANG names zh_TW or zh_HK. compat/testing/codepage.h pins it in tests.
// Strings become UTF-8 only where they cross to the operating system.
#pragma once

#include "compat/win32/types.h"

#include <string>
#include <string_view>

#define CP_ACP 0u
#define CP_UTF8 65001u

UINT GetACP();
BOOL IsDBCSLeadByte(BYTE testChar);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

namespace compat {

UINT ansiCodePage();

// The resource language that goes with a code page (932: 1041, 950: 1028, otherwise 1033).
WORD languageOfCodePage(UINT codePage);

// Conversions between the ANSI code page (or a given one) and UTF-8. They fail,
// leaving `out` empty, when a byte sequence has no counterpart.
bool ansiToUtf8(std::string_view in, std::string& out);
bool utf8ToAnsi(std::string_view in, std::string& out);
bool codePageToUtf8(UINT codePage, std::string_view in, std::string& out);
bool utf8ToCodePage(UINT codePage, std::string_view in, std::string& out);

} // namespace compat
