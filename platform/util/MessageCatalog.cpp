/*
 * Keeps compiled message catalogues in a registry keyed by domain, and translates text through the
 * one selected as current. A catalogue comes from a "GMO" resource of the module or from bytes
 * registered by the caller. The registry stores only pointers to those bytes, which must stay
 * valid while the domain is registered. Every read goes through readWord and stringAt, which check
 * offsets against the catalogue's bounds. translate tries the hash table when it has at least 4
 * slots, then a binary search over the originals, and returns the translation at the matching
 * index.
 */
#include "platform/util/MessageCatalog.h"

#include "compat/windows.h"

#include <cstring>

namespace nuvo::util {
namespace {

const MessageCatalog* currentCatalog = nullptr;

uint64_t catalogSize(const MessageCatalog& c)
{
    // Null or reversed bounds count as an empty catalogue, so every readWord on it fails.
    return c.begin != nullptr && c.end > c.begin ? static_cast<uint64_t>(c.end - c.begin) : 0;
}

// A little-endian word at offset; false when it does not lie inside the catalogue.
bool readWord(const MessageCatalog& c, uint64_t offset, uint32_t& value)
{
    // The offset is 64-bit, so adding 4 cannot wrap for any 32-bit table position.
    if (offset + 4 > catalogSize(c))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(c.begin) + offset;
    value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
            static_cast<uint32_t>(p[3]) << 24;
    return true;
}

struct Header {
    uint32_t count = 0;
    uint32_t originals = 0;
    uint32_t translations = 0;
    uint32_t hashSize = 0;
    uint32_t hashOffset = 0;
};

bool readHeader(const MessageCatalog& c, Header& h)
{
    return readWord(c, 8, h.count) && readWord(c, 12, h.originals) && readWord(c, 16, h.translations) &&
           readWord(c, 20, h.hashSize) && readWord(c, 24, h.hashOffset);
}

MessageCatalogString stringAt(const MessageCatalog& c, const Header& h, uint32_t index, uint32_t tableOffset)
{
    MessageCatalogString out;
    uint64_t size = catalogSize(c);
    if (index >= h.count || size < 8)
        return out;
    // Each table entry is 8 bytes: the length, then the offset of the text. Index 2 of a table at
    // 28 reads its length at 44 and its offset at 48.
    uint64_t entry = static_cast<uint64_t>(tableOffset) + 8 * static_cast<uint64_t>(index);
    uint32_t length = 0;
    uint32_t offset = 0;
    if (entry + 8 > size || !readWord(c, entry, length) || !readWord(c, entry + 4, offset))
        return out;
    if (length > size)
        return out;
    uint64_t stop = static_cast<uint64_t>(offset) + length;
    // The terminating 0 byte must be there too: callers treat the text as zero-terminated.
    if (stop >= size || c.begin[stop] != '\0')
        return out;
    // The text points into the catalogue bytes; nothing is copied.
    out.text = c.begin + offset;
    out.length = length;
    return out;
}

} // namespace

std::map<std::string, MessageCatalog>& getMessageCatalogRegistry()
{
    static std::map<std::string, MessageCatalog> registry;
    return registry;
}

bool loadMessageCatalog(const std::string& prefix, const std::string& domain)
{
    auto& registry = getMessageCatalogRegistry();
    // A domain already registered counts as loaded, and no resource is searched.
    if (registry.count(domain) != 0)
        return true;
    const std::string name = prefix + domain;
    // A null module means the resources of the program's own executable.
    HRSRC resource = FindResourceA(nullptr, name.c_str(), "GMO");
    if (resource == nullptr)
        return false;
    DWORD size = SizeofResource(nullptr, resource);
    if (size == 0)
        return false;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (loaded == nullptr)
        return false;
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    if (bytes == nullptr)
        return false;
    return registerMessageCatalog(domain, bytes, size);
}

bool registerMessageCatalog(const std::string& domain, const char* bytes, size_t size)
{
    if (bytes == nullptr || size < kMessageCatalogHeaderSize)
        return false;
    MessageCatalog catalog{bytes, bytes + size};
    uint32_t magic = 0;
    if (!readWord(catalog, 0, magic) || magic != kMessageCatalogMagic)
        return false;
    // emplace does not replace, so registering a domain twice returns false and keeps the first
    // catalogue.
    return getMessageCatalogRegistry().emplace(domain, catalog).second;
}

void selectMessageCatalog(const std::string& domain)
{
    auto& registry = getMessageCatalogRegistry();
    auto it = registry.find(domain);
    // An unknown domain leaves the current catalogue as it was. std::map nodes do not move on
    // insertion, so the stored pointer stays valid as other domains are added.
    if (it != registry.end())
        currentCatalog = &it->second;
}

const MessageCatalog* getCurrentMessageCatalog() { return currentCatalog; }

void setCurrentMessageCatalog(const MessageCatalog* catalog) { currentCatalog = catalog; }

MessageCatalogString getMessageCatalogString(const MessageCatalog& catalog, uint32_t index, uint32_t tableOffset)
{
    Header h;
    if (!readHeader(catalog, h))
        return {};
    return stringAt(catalog, h, index, tableOffset);
}

uint32_t hashMessageKey(const char* key)
{
    uint32_t h = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(key); *p != 0; ++p) {
        // Key "ab" gives 0x61, then 0x610 + 0x62 = 0x672. The top-nibble fold applies only once
        // bits 28 to 31 are set.
        h = (h << 4) + *p;
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h = h ^ (g >> 24) ^ g;
    }
    return h;
}

int findMessageByHash(const MessageCatalog& catalog, const char* key)
{
    Header h;
    // Fewer than 3 slots would make the step's modulus hashSize - 2 zero or wrap it.
    if (key == nullptr || !readHeader(catalog, h) || h.hashSize < 3)
        return -1;
    const size_t length = std::strlen(key);
    const uint32_t hash = hashMessageKey(key);
    uint32_t index = hash % h.hashSize;
    // Double hashing: start at hash mod size and step by 1 + hash mod (size - 2). Size 7 and hash
    // 20 start at slot 6 with step 1.
    const uint32_t step = 1 + hash % (h.hashSize - 2);
    for (int probe = 0; probe < kMessageCatalogMaxProbes; ++probe) {
        uint32_t slot = 0;
        if (!readWord(catalog, static_cast<uint64_t>(h.hashOffset) + 4 * static_cast<uint64_t>(index), slot))
            return -1;
        // Slot 0 ends the chain; a nonzero slot holds a string index plus one.
        if (slot == 0)
            return -1;
        MessageCatalogString s = stringAt(catalog, h, slot - 1, h.originals);
        if (s.text == nullptr)
            return -1;
        // The lengths are compared first, so a key that is only a prefix of a stored text does not
        // match.
        if (s.length == length && std::memcmp(s.text, key, length) == 0)
            return static_cast<int>(slot - 1);
        // index + step may pass 2^32 only for a damaged table; compute it wide.
        uint64_t next = static_cast<uint64_t>(index) + step;
        // index and step are both below hashSize, so next stays under twice hashSize and one
        // subtraction wraps it.
        if (next >= h.hashSize)
            next -= h.hashSize;
        index = static_cast<uint32_t>(next);
    }
    // The probe limit ends the search in a table with no empty slot; translate then falls back to
    // the binary search.
    return -1;
}

int findMessageByBinarySearch(const MessageCatalog& catalog, const char* key)
{
    Header h;
    if (key == nullptr || !readHeader(catalog, h))
        return -1;
    uint32_t lo = 0;
    // Relies on the originals being sorted in byte order; an unsorted table can miss a key it
    // holds.
    uint32_t hi = h.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        MessageCatalogString s = stringAt(catalog, h, mid, h.originals);
        if (s.text == nullptr)
            return -1;
        int order = std::strcmp(s.text, key); // unsigned byte order, up to the 0 byte
        if (order == 0)
            return static_cast<int>(mid);
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

const char* translate(const char* text)
{
    const MessageCatalog* catalog = currentCatalog;
    if (catalog == nullptr || text == nullptr)
        return text;
    Header h;
    if (!readHeader(*catalog, h))
        return text;
    int found = -1;
    if (h.hashSize >= 4)
        found = findMessageByHash(*catalog, text);
    if (found < 0)
        found = findMessageByBinarySearch(*catalog, text);
    if (found < 0)
        return text;
    // The translation shares the original's index. An entry that fails stringAt's checks leaves
    // the source text in place.
    MessageCatalogString s = stringAt(*catalog, h, static_cast<uint32_t>(found), h.translations);
    return s.text != nullptr ? s.text : text;
}

} // namespace nuvo::util
