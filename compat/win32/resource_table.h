// The table of embedded program resources, generated at build time from
// data/resources.manifest (see compat/tools/resgen.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace compat {

struct ResourceRecord {
    const char* type;           // as written in the manifest: a name, a number or #number
    const char* name;
    uint32_t language;          // Windows language id, 0 for neutral
    const unsigned char* data;
    uint32_t size;
};

struct StringRecord {
    uint32_t id;
    uint32_t language;
    const char* text;           // code page bytes, zero-terminated
    uint32_t length;
};

extern const ResourceRecord kResourceRecords[];
extern const size_t kResourceRecordCount;
extern const StringRecord kStringRecords[];
extern const size_t kStringRecordCount;

} // namespace compat
