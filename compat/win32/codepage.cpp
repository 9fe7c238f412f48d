/*
 * Decides the process's ANSI code page and converts text between it, or any given code page, and
 * UTF-8 through iconv. ansiCodePage prefers a value pinned by the testing hooks and otherwise
 * reads the locale once. GetACP, IsDBCSLeadByte and the ansiToUtf8 family all go through it.
 * Conversions reuse per-thread iconv descriptors, one per code page and direction, which stay open
 * for the life of the thread.
 */
#include "compat/win32/codepage.h"

#include "compat/testing/codepage.h"
#include "compat/win32/error.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <memory>
#include <utility>

namespace {

// Zero means not pinned, so ansiCodePage falls back to the locale; ScopedCodePage saves and
// restores this value.
std::atomic<UINT> pinnedCodePage{0};

UINT codePageFromLocale()
{
    // Only the first variable that is set and non-empty decides: LC_ALL=C with LANG=zh_TW.UTF-8
    // still gives 932, and with none set the answer is 932 too.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && v[0] != '\0') {
            std::string_view l = v;
            if (l.substr(0, 5) == "zh_TW" || l.substr(0, 5) == "zh_HK")
                return 950;
            return 932;
        }
    }
    return 932;
}

std::string iconvName(UINT codePage)
{
    switch (codePage) {
    case CP_UTF8: return "UTF-8";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    default: return "CP" + std::to_string(codePage);
    }
}

// One converter per thread and direction, opened on first use.
struct Converters {
    // A failed iconv_open is stored as (iconv_t)-1, so the failure is remembered rather than
    // retried and the destructor skips it.
    std::map<std::pair<UINT, bool>, iconv_t> open;
    ~Converters()
    {
        for (auto& [key, cd] : open)
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
    }
    iconv_t get(UINT codePage, bool toUtf8)
    {
        auto key = std::make_pair(codePage, toUtf8);
        auto it = open.find(key);
        if (it == open.end()) {
            std::string cp = iconvName(codePage);
            iconv_t cd = toUtf8 ? iconv_open("UTF-8", cp.c_str()) : iconv_open(cp.c_str(), "UTF-8");
            it = open.emplace(key, cd).first;
        }
        return it->second;
    }
};

bool convert(UINT codePage, bool toUtf8, std::string_view in, std::string& out)
{
    out.clear();
    if (in.empty())
        return true;
    // thread_local so each thread has its own descriptors and one thread's conversion state never
    // disturbs another's.
    thread_local Converters converters;
    iconv_t cd = converters.get(codePage, toUtf8);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Resets any shift state an earlier call on this reused descriptor may have left behind when
    // it failed midway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Starts at three bytes per input byte plus four, e.g. 34 bytes for 10 input bytes; on E2BIG
    // the buffer doubles and iconv resumes where it stopped, since src, srcLeft and used carry
    // over.
    std::string result(in.size() * 3 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    for (;;) {
        char* dst = result.data() + used;
        size_t dstLeft = result.size() - used;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = result.size() - dstLeft;
        if (r != static_cast<size_t>(-1))
            break;
        // Any other failure, such as an invalid or incomplete sequence, fails the whole call with
        // out left empty.
        if (errno != E2BIG) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return false;
        }
        result.resize(result.size() * 2);
    }
    // Finish any shift state.
    char* dst = result.data() + used;
    size_t dstLeft = result.size() - used;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    used = result.size() - dstLeft;
    result.resize(used);
    out = std::move(result);
    return true;
}

} // namespace

UINT GetACP() { return compat::ansiCodePage(); }

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c)
{
    if (codePage == CP_ACP)
        codePage = compat::ansiCodePage();
    switch (codePage) {
    // Under 932 the byte 0x82 is a lead byte and 0xA0 is not; code pages other than these four
    // have no lead bytes.
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return FALSE;
    }
}

BOOL IsDBCSLeadByte(BYTE c) { return IsDBCSLeadByteEx(CP_ACP, c); }

namespace compat {

UINT ansiCodePage()
{
    UINT pinned = pinnedCodePage.load(std::memory_order_relaxed);
    if (pinned != 0)
        return pinned;
    // The locale is read only once per process, yet a later pin still overrides it.
    static const UINT fromLocale = codePageFromLocale();
    return fromLocale;
}

WORD languageOfCodePage(UINT codePage)
{
    switch (codePage) {
    case 932: return 1041;
    case 950: return 1028;
    case 936: return 2052;
    default: return 1033;
    }
}

bool ansiToUtf8(std::string_view in, std::string& out) { return convert(ansiCodePage(), true, in, out); }
bool utf8ToAnsi(std::string_view in, std::string& out) { return convert(ansiCodePage(), false, in, out); }
bool codePageToUtf8(UINT codePage, std::string_view in, std::string& out) { return convert(codePage, true, in, out); }
bool utf8ToCodePage(UINT codePage, std::string_view in, std::string& out) { return convert(codePage, false, in, out); }

} // namespace compat

namespace compat::testing {

void setCodePage(UINT codePage) { pinnedCodePage.store(codePage, std::memory_order_relaxed); }

// Saves the previous pin, possibly 0, so destruction returns to exactly that state.
ScopedCodePage::ScopedCodePage(UINT codePage) : saved_(pinnedCodePage.load(std::memory_order_relaxed))
{
    setCodePage(codePage);
}

ScopedCodePage::~ScopedCodePage() { setCodePage(saved_); }

} // namespace compat::testing
