// Message catalogues (GNU .mo, little-endian) in the program's resources and
// the translation of the program's English texts through them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace nuvo::util {

// The bytes of one loaded catalogue (inside the locked resource, never copied).
struct MessageCatalog {
    const char* begin = nullptr;
    const char* end = nullptr;
};

// One string of a catalogue table; text is null when the entry is missing or damaged.
struct MessageCatalogString {
    const char* text = nullptr;
    uint32_t length = 0;
};

inline constexpr uint32_t kMessageCatalogMagic = 0x950412DE;
inline constexpr uint32_t kMessageCatalogHeaderSize = 28;
inline constexpr int kMessageCatalogMaxProbes = 20;

// Domain name to catalogue, created on first use.
std::map<std::string, MessageCatalog>& getMessageCatalogRegistry();

// Finds resource prefix + domain of type "GMO" and registers it under the domain.
// True at once when the domain is registered already.
bool loadMessageCatalog(const std::string& prefix, const std::string& domain);

// Registers bytes (which must outlive the process's use of them) under the
// domain when they are at least a header long and begin with the little-endian
// magic; false otherwise, and when the domain is taken.
bool registerMessageCatalog(const std::string& domain, const char* bytes, size_t size);

// Makes a registered domain's catalogue the current one; an unknown domain changes nothing.
void selectMessageCatalog(const std::string& domain);

// The current catalogue (null until one is selected), and a way to set it directly.
const MessageCatalog* getCurrentMessageCatalog();
void setCurrentMessageCatalog(const MessageCatalog* catalog);

// The translation of text in the current catalogue, or text itself.
const char* translate(const char* text);

// Entry index of the string table at tableOffset. A string counts only when it
// lies inside the catalogue and is followed by its 0 byte there.
MessageCatalogString getMessageCatalogString(const MessageCatalog& catalog, uint32_t index, uint32_t tableOffset);

// Index of the original string equal to key, or -1.
int findMessageByHash(const MessageCatalog& catalog, const char* key);
int findMessageByBinarySearch(const MessageCatalog& catalog, const char* key);

// hashpjw of GNU gettext.
uint32_t hashMessageKey(const char* key);

} // namespace nuvo::util
