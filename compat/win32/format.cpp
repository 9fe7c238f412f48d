/*
 * Formats a printf-style string into a caller buffer of at most 1024 bytes. wvsprintfA walks the
 * format once. Plain bytes go straight out, and each % spec is parsed into flags, width and
 * precision. Its argument is rendered into a small local buffer, then sign, prefix, padding and
 * text are emitted through Out, which silently drops bytes past the limit. wsprintfA only packages
 * its variadic arguments for wvsprintfA.
 */
#include "compat/win32/format.h"

#include <cstdint>
#include <cstring>

namespace {

// Total bytes of output including the terminating zero; Out stops writing at kLimit - 1 so that
// index stays free for the zero.
constexpr int kLimit = 1024;

struct Out {
    char* buffer;
    int used = 0;
    // Bytes past the limit are dropped, not wrapped, so used never exceeds 1023 and buffer[used]
    // is always in range for the final zero.
    void put(char c)
    {
        if (used < kLimit - 1)
            buffer[used++] = c;
    }
    void pad(int n, char c)
    {
        for (; n > 0; --n)
            put(c);
    }
};

} // namespace

// A null buffer returns 0 without writing, and a null format yields an empty string. The result
// counts bytes before the zero, after any truncation.
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args)
{
    if (buffer == nullptr)
        return 0;
    Out out{buffer};
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        // A lone % at the end of the format reaches the zero here, and the check below ends output
        // without consuming an argument.
        ++p;
        bool left = false, zero = false, alternate = false;
        for (;; ++p) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                zero = true;
            else if (*p == '#')
                alternate = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width < 100000 ? width * 10 + (*p++ - '0') : width;
        // -1 means no precision. A bare '.' gives 0, which makes %s print nothing; integers ignore
        // precision.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            while (*p >= '0' && *p <= '9')
                precision = precision < 100000 ? precision * 10 + (*p++ - '0') : precision;
        }
        while (*p == 'l' || *p == 'h')
            ++p;
        if (*p == '\0')
            break;
        char digits[40];
        int n = 0;
        const char* text = digits;
        const char* prefix = "";
        bool negative = false;
        switch (*p) {
        case 'd':
        case 'i': {
            const int32_t v = va_arg(args, int32_t);
            // The magnitude is taken in unsigned arithmetic so the most negative value works:
            // -2147483648 becomes 2147483648u.
            uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            negative = v < 0;
            do {
                // Digits fill digits from its end backwards, least significant first; 40 bytes
                // exceed the 10 decimal or 8 hex digits a 32-bit value needs.
                digits[sizeof(digits) - 1 - n++] = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u != 0);
            text = digits + sizeof(digits) - n;
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t u = va_arg(args, uint32_t);
            const uint32_t base = *p == 'u' ? 10 : 16;
            const char* set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            // # adds 0x or 0X only for nonzero hex, so %#x of 255 gives 0xff and of 0 gives 0.
            if (alternate && base == 16 && u != 0)
                prefix = *p == 'X' ? "0X" : "0x";
            do {
                digits[sizeof(digits) - 1 - n++] = set[u % base];
                u /= base;
            } while (u != 0);
            text = digits + sizeof(digits) - n;
            break;
        }
        case 'c':
            // One byte of the int argument is printed. Zero fill is turned off here and for %s, so
            // both pad with spaces.
            digits[0] = static_cast<char>(va_arg(args, int));
            n = 1;
            zero = false;
            break;
        case 's': {
            text = va_arg(args, const char*);
            if (text == nullptr)
                text = "(null)";
            n = 0;
            while (text[n] != '\0' && (precision < 0 || n < precision))
                ++n;
            zero = false;
            break;
        }
        // Unknown conversions, %% included, print the character itself and consume no argument.
        default:
            out.put(*p);
            continue;
        }
        const int prefixLength = static_cast<int>(std::strlen(prefix)) + (negative ? 1 : 0);
        // Width left over after sign, prefix and text; a negative fill pads nothing. For %05d of
        // -42: n 2, prefixLength 1, fill 2, output -0042. With %-5d the same gives -42 and two
        // spaces, since '-' wins over '0'.
        const int fill = width - n - prefixLength;
        if (!left && !zero)
            out.pad(fill, ' ');
        if (negative)
            out.put('-');
        for (const char* q = prefix; *q != '\0'; ++q)
            out.put(*q);
        if (!left && zero)
            out.pad(fill, '0');
        for (int i = 0; i < n; ++i)
            out.put(text[i]);
        if (left)
            out.pad(fill, ' ');
    }
    buffer[out.used] = '\0';
    return out.used;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}
