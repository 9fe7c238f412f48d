// The input as a message catalogue: fixed keys are looked up by hash, by
// binary search and through translate, and every table entry is read. The
// bytes are copied to an exactly sized block so that any read past the end
// is caught; every string handed out must end with its 0 byte inside.
#include "platform/util/MessageCatalog.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void checkString(const nuvo::util::MessageCatalog& c, const char* text, uint32_t length)
{
    if (text == nullptr)
        return;
    if (text < c.begin || text + length >= c.end || text[length] != '\0')
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    nuvo::util::MessageCatalog catalog{bytes.get(), bytes.get() + size};
    nuvo::util::setCurrentMessageCatalog(&catalog);

    static const char* const kKeys[] = {"", "Report", "Error Report", "Save Game Data", "Load Game Data",
                                        "key05", "a", "\xFF\xFF", "Error: changeToFullscreen failed."};
    for (const char* key : kKeys) {
        int byHash = nuvo::util::findMessageByHash(catalog, key);
        int bySearch = nuvo::util::findMessageByBinarySearch(catalog, key);
        if (byHash < -1 || bySearch < -1)
            __builtin_trap();
        const char* result = nuvo::util::translate(key);
        if (result != key)
            checkString(catalog, result, static_cast<uint32_t>(std::strlen(result)));
    }
    uint32_t originals = 0;
    uint32_t translations = 0;
    if (size >= 20) {
        std::memcpy(&originals, data + 12, 4);
        std::memcpy(&translations, data + 16, 4);
    }
    for (uint32_t i = 0; i < 64; ++i) {
        for (uint32_t table : {originals, translations}) {
            nuvo::util::MessageCatalogString s = nuvo::util::getMessageCatalogString(catalog, i, table);
            checkString(catalog, s.text, s.length);
        }
    }
    nuvo::util::setCurrentMessageCatalog(nullptr);
    return 0;
}
