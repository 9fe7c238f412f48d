/*
 * Registers the class factories for the filter graph, the system clock and, through
 * registerFilterClasses, the filters. It also converts multibyte text to UTF-16 in two steps:
 * first into UTF-8 for the given or ANSI code page, then into UTF-16 units.
 */
#include "compat/dshow/baseclasses.h"
#include "compat/dshow/graph.h"
#include "compat/win32/codepage.h"

#include <string>

namespace {

// The new clock holds one reference while it is queried, and the release after the query frees it
// again if the interface is refused.
HRESULT createSystemClock(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    HRESULT hr = S_OK;
    auto* clock = new (std::nothrow) CSystemClock("clock", nullptr, &hr);
    if (clock == nullptr)
        return E_OUTOFMEMORY;
    clock->NonDelegatingAddRef();
    hr = clock->NonDelegatingQueryInterface(riid, object);
    clock->NonDelegatingRelease();
    return hr;
}

} // namespace

namespace compat::dshow {

void registerFilterClasses(); // filters.cpp

void registerClasses()
{
    compat::com::registerClass(CLSID_FilterGraph, createFilterGraph);
    compat::com::registerClass(CLSID_SystemClock, createSystemClock);
    registerFilterClasses();
}

} // namespace compat::dshow

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByte, int multiByteLength, LPWSTR wide, int wideLength)
{
    if (multiByte == nullptr || wideLength < 0 || (wideLength > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With a negative length the text runs up to its terminating zero and includes it, so the
    // count returned includes that terminator.
    std::string_view in = multiByteLength < 0 ? std::string_view(multiByte, std::char_traits<char>::length(multiByte) + 1)
                                              : std::string_view(multiByte, static_cast<size_t>(multiByteLength));
    std::string utf8;
    bool ok = codePage == CP_UTF8 ? (utf8.assign(in), true)
                                  : compat::codePageToUtf8(codePage == CP_ACP ? compat::ansiCodePage() : codePage, in, utf8);
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        // A lead byte gives the number of continuation bytes, and its own bits are masked by 0x3F
        // >> extra. For example, 0xC3 followed by 0xA9 gives extra 1 and code 0x03, then (0x03 <<
        // 6) | 0x29 = 0xE9.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (extra > 0)
            code = c & (0x3F >> extra);
        // A sequence cut off by the end of the text fails the whole conversion.
        if (i + static_cast<size_t>(extra) >= utf8.size()) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        // Code points above the 16-bit range become surrogate pairs. For example, 0x1F600 becomes
        // 0xF600 after the subtraction, which gives 0xD83D followed by 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    int needed = static_cast<int>(out.size());
    // A zero length asks only for the number of UTF-16 units needed, and nothing is written.
    if (wideLength == 0)
        return needed;
    if (needed > wideLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::char_traits<char16_t>::copy(wide, out.data(), out.size());
    return needed;
}
