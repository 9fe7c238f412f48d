/*
 * Finds program resources and strings by name or id, type and language: first among entries
 * registered by tests, then in the tables built into the program. The handle FindResourceA and
 * FindResourceExA hand out is a pointer to the matching record itself. SizeofResource and
 * LoadResource accept only pointers that lie within the table or equal a registered entry's
 * record, so handles must come from those finders. LockResource passes the data through unchanged
 * and FreeResource does nothing. LoadStringA follows the same order: test strings first, then the
 * string table ranked by language. One mutex guards both registration lists.
 */
#include "compat/win32/resource.h"

#include "compat/testing/resource.h"

#include "compat/win32/codepage.h"
#include "compat/win32/error.h"
#include "compat/win32/resource_table.h"
#include "compat/testing/resources.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>

namespace compat {
namespace {

// -1 means no language was set, so resourceLanguage derives one from the ANSI code page;
// setResourceLanguage stores a WORD, which is never negative, so once set it stays set.
std::atomic<int> chosenLanguage{-1};

// Resources registered by tests (compat::testing::ScopedResource).
struct ExtraResource {
    std::string type;
    std::string name;
    std::vector<uint8_t> bytes;
    // Its type and name point into this entry's own strings and its data into bytes, so the entry
    // must not move; std::list nodes keep their address while others are added or removed.
    ResourceRecord record;
};

// Guards both extras() and extraStrings(), for registration, removal and lookup alike.
std::mutex extrasLock;

struct ExtraString {
    UINT id;
    std::string text;
};

std::list<ExtraString>& extraStrings()
{
    static std::list<ExtraString> list;
    return list;
}

std::list<ExtraResource>& extras()
{
    static std::list<ExtraResource> list;
    return list;
}

// An id given as MAKEINTRESOURCE or "#number"; nothing for a plain name.
std::optional<unsigned> integerId(LPCSTR name)
{
    // A pointer value below 0x10000 is an id, not a string, and must not be dereferenced.
    if (IS_INTRESOURCE(name))
        return static_cast<unsigned>(reinterpret_cast<uintptr_t>(name));
    if (name[0] == '#') {
        char* end = nullptr;
        unsigned long v = std::strtoul(name + 1, &end, 10);
        // "#123" gives 123; "#", "#12x" or "#70000" fall through and are compared as plain names.
        if (end != name + 1 && *end == '\0' && v <= 0xFFFF)
            return static_cast<unsigned>(v);
    }
    return std::nullopt;
}

// An id asked as MAKEINTRESOURCE(10) or "#10" matches a stored "10" or "#10"; a stored word such
// as "RCDATA" yields no digits and never matches an id.
bool sameName(LPCSTR asked, const char* stored)
{
    std::optional<unsigned> a = integerId(asked);
    if (a) {
        char* end = nullptr;
        const char* digits = stored[0] == '#' ? stored + 1 : stored;
        unsigned long v = std::strtoul(digits, &end, 10);
        return end != digits && *end == '\0' && v == *a;
    }
    return strcasecmp(asked, stored) == 0;
}

// Ranks a stored language against the wanted one; lower is better, -1 never.
int languageRank(unsigned stored, unsigned wanted, bool exactOnly)
{
    if (stored == wanted)
        return 0;
    if (exactOnly)
        return -1;
    if (stored == 0)
        return 1;
    return 2;
}

HRSRC find(LPCSTR name, LPCSTR type, unsigned wanted, bool exactOnly)
{
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(extrasLock);
        // Test entries win regardless of language; push_front makes the newest registration the
        // first one found.
        for (ExtraResource& e : extras()) {
            if (sameName(type, e.record.type) && sameName(name, e.record.name)) {
                SetLastError(ERROR_SUCCESS);
                return reinterpret_cast<HRSRC>(&e.record);
            }
        }
    }
    const ResourceRecord* best = nullptr;
    int bestRank = 0;
    bool typeSeen = false;
    for (size_t i = 0; i < kResourceRecordCount; ++i) {
        const ResourceRecord& r = kResourceRecords[i];
        if (!sameName(type, r.type))
            continue;
        typeSeen = true;
        if (!sameName(name, r.name))
            continue;
        int rank = languageRank(r.language, wanted, exactOnly);
        // Strict less-than keeps the earlier of equal ranks, so among other languages the first
        // listed wins.
        if (rank >= 0 && (best == nullptr || rank < bestRank)) {
            best = &r;
            bestRank = rank;
        }
    }
    if (best == nullptr) {
        // With exactOnly a missing name is also reported as a missing language.
        SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                     : exactOnly ? ERROR_RESOURCE_LANG_NOT_FOUND
                                 : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HRSRC>(const_cast<ResourceRecord*>(best));
}

bool isRecord(HRSRC resource)
{
    auto* p = reinterpret_cast<const ResourceRecord*>(resource);
    {
        std::lock_guard<std::mutex> lock(extrasLock);
        for (const ExtraResource& e : extras()) {
            if (p == &e.record)
                return true;
        }
    }
    // Handles from test entries are checked first; anything else must fall inside the table's
    // address range.
    return kResourceRecordCount > 0 && p >= kResourceRecords && p < kResourceRecords + kResourceRecordCount;
}

// Only its address is used, as the program's module handle.
char programModule;

} // namespace

// Counts FindResourceA calls only, read back by findResourceCallCount; relaxed ordering is enough
// for a plain count.
std::atomic<uint64_t> findResourceCalls{0};

WORD resourceLanguage()
{
    int v = chosenLanguage.load(std::memory_order_relaxed);
    return v >= 0 ? static_cast<WORD>(v) : languageOfCodePage(ansiCodePage());
}

void setResourceLanguage(WORD language) { chosenLanguage.store(language, std::memory_order_relaxed); }

namespace testing {

ScopedResource::ScopedResource(const std::string& type, const std::string& name, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(extrasLock);
    extras().push_front(ExtraResource{type, name, std::move(bytes), {}});
    ExtraResource& e = extras().front();
    // The record is filled in only once the entry is in the list, so its pointers reach the node's
    // strings, not the arguments; language 0 marks it neutral.
    e.record = ResourceRecord{e.type.c_str(), e.name.c_str(), 0, e.bytes.data(),
                              static_cast<uint32_t>(e.bytes.size())};
    entry_ = &e;
}

ScopedStringResource::ScopedStringResource(UINT id, std::string text)
{
    std::lock_guard<std::mutex> lock(extrasLock);
    extraStrings().push_front(ExtraString{id, std::move(text)});
    entry_ = &extraStrings().front();
}

// Removal goes by address, so other scopes holding the same id keep their strings.
ScopedStringResource::~ScopedStringResource()
{
    std::lock_guard<std::mutex> lock(extrasLock);
    extraStrings().remove_if([this](const ExtraString& e) { return &e == entry_; });
}

ScopedResource::~ScopedResource()
{
    std::lock_guard<std::mutex> lock(extrasLock);
    extras().remove_if([this](const ExtraResource& e) { return &e == entry_; });
}

} // namespace testing

} // namespace compat

// Only a null name, the program itself, is known; any other module name fails.
HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (moduleName != nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(&compat::programModule);
}

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type)
{
    compat::findResourceCalls.fetch_add(1, std::memory_order_relaxed);
    return compat::find(name, type, compat::resourceLanguage(), false);
}

// Takes type before name; language 0 behaves like FindResourceA, any other needs an exact match.
HRSRC FindResourceExA(HMODULE, LPCSTR type, LPCSTR name, WORD language)
{
    if (language == 0)
        return compat::find(name, type, compat::resourceLanguage(), false);
    return compat::find(name, type, language, true);
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    if (!compat::isRecord(resource)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    // The record's size goes back with no copy.
    return reinterpret_cast<const compat::ResourceRecord*>(resource)->size;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (!compat::isRecord(resource)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The table's own bytes are returned without a copy, so LockResource only passes them through.
    return const_cast<unsigned char*>(reinterpret_cast<const compat::ResourceRecord*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

// Nothing is allocated per load, so there is nothing to free.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(compat::extrasLock);
        for (const compat::ExtraString& e : compat::extraStrings()) {
            if (e.id != id)
                continue;
            // Truncates to bufferMax - 1 bytes and answers the copied length: a 10-byte text with
            // bufferMax 4 gives 3 bytes, a zero, and 3.
            const size_t n = std::min(e.text.size(), static_cast<size_t>(bufferMax - 1));
            std::memcpy(buffer, e.text.data(), n);
            buffer[n] = '\0';
            SetLastError(ERROR_SUCCESS);
            return static_cast<int>(n);
        }
    }
    const unsigned wanted = compat::resourceLanguage();
    const compat::StringRecord* best = nullptr;
    int bestRank = 0;
    for (size_t i = 0; i < compat::kStringRecordCount; ++i) {
        const compat::StringRecord& s = compat::kStringRecords[i];
        if (s.id != id)
            continue;
        int rank = compat::languageRank(s.language, wanted, false);
        // Without exactOnly every rank is 0 to 2, so any record with the id can be taken.
        if (best == nullptr || rank < bestRank) {
            best = &s;
            bestRank = rank;
        }
    }
    if (best == nullptr) {
        // A miss still leaves an empty string in the buffer.
        buffer[0] = '\0';
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    size_t n = best->length;
    if (n > static_cast<size_t>(bufferMax - 1))
        n = static_cast<size_t>(bufferMax - 1);
    std::memcpy(buffer, best->text, n);
    buffer[n] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(n);
}

namespace compat::testing {

uint64_t findResourceCallCount() { return compat::findResourceCalls.load(std::memory_order_relaxed); }

} // namespace compat::testing
