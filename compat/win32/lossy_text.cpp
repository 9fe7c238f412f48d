/*
 * Converts text between the ANSI code page and UTF-8 without failing. Each direction first
 * converts the whole string and falls back only when that fails. The fallback converts one
 * character at a time and puts '?' in place of each piece that does not convert. A piece is a DBCS
 * lead byte together with its trail byte, or a UTF-8 sequence sized by its first byte.
 */
#include "compat/win32/lossy_text.h"

#include "compat/win32/codepage.h"

namespace compat {

std::string ansiToUtf8Lossy(std::string_view ansi)
{
    std::string out;
    if (ansiToUtf8(ansi, out))
        return out;
    out.clear();
    std::string piece;
    size_t i = 0;
    while (i < ansi.size()) {
        // A lead byte in the last position has no trail byte, so it is converted on its own.
        size_t n = (IsDBCSLeadByte(static_cast<BYTE>(ansi[i])) && i + 1 < ansi.size()) ? 2 : 1;
        if (ansiToUtf8(ansi.substr(i, n), piece))
            out += piece;
        else
            out += '?';
        i += n;
    }
    return out;
}

namespace {

// Length of the UTF-8 sequence starting with byte c (1 for a stray byte).
size_t utf8Length(unsigned char c)
{
    // For example, 0xE2 gives 3. Continuation bytes 0x80–0xBF, 0xC0, 0xC1 and 0xF5 and above give
    // 1, as they never start a valid sequence.
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2)
        return 2;
    return 1;
}

} // namespace

std::string utf8ToAnsiLossy(std::string_view utf8, bool* exact)
{
    std::string out;
    if (utf8ToAnsi(utf8, out)) {
        if (exact != nullptr)
            *exact = true;
        return out;
    }
    if (exact != nullptr)
        *exact = false;
    out.clear();
    std::string piece;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t n = utf8Length(static_cast<unsigned char>(utf8[i]));
        // A sequence cut short by the end of the string is handled one byte at a time.
        if (i + n > utf8.size())
            n = 1;
        if (utf8ToAnsi(utf8.substr(i, n), piece)) {
            out += piece;
            i += n;
        } else {
            out += '?';
            // A malformed sequence counts one byte; a valid but unmappable one all of it.
            bool wellFormed = n > 1;
            for (size_t k = 1; k < n && wellFormed; ++k)
                wellFormed = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
            // For the bytes E2 41 42, n is 3 and the conversion fails. 0x41 is not a continuation
            // byte, so only one byte is skipped, and the result is "?AB".
            i += wellFormed ? n : 1;
        }
    }
    return out;
}

} // namespace compat
