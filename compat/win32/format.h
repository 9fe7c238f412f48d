// wsprintfA: the user-interface formatter of integers, characters and
// strings. At most 1024 bytes are written, the terminating zero included;
// the result is the number of bytes before the zero.
// Conversions: %d %i %u %x %X %c %s %%, with the flags '-', '0' and '#', a
// width, a precision for strings, and the size prefixes l and h (every
// integer argument is 32 bits wide). No floating point. An unknown
// conversion character is written as it stands.
#pragma once

#include "compat/win32/types.h"

#include <cstdarg>

int wsprintfA(LPSTR buffer, LPCSTR format, ...);
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
