// Test-side writer of hob block archives, with switches for the malformations
// the reader must refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

namespace hobvalue {
std::string str(const std::string& s); // type 1
std::string u32(uint32_t v);           // type 5
std::string u64(uint64_t v);           // type 10
} // namespace hobvalue

struct HobProperty {
    std::string name;
    std::string value; // raw bytes, type byte first (see hobvalue)
    std::optional<uint32_t> nameOffset;  // instead of the name's place in the pool
    std::optional<uint32_t> valueLength; // instead of the value's length (the bytes are still written)
};

struct HobChild {
    std::vector<HobProperty> properties;
    std::optional<uint32_t> propertyCount; // instead of the real count

    HobChild& prop(const std::string& name, const std::string& value)
    {
        properties.push_back({name, value, std::nullopt, std::nullopt});
        return *this;
    }
    // Common kinds.
    static HobChild block(const std::string& name, uint32_t blockId);
    static HobChild collection(const std::string& name, uint32_t blockId);
    static HobChild external(const std::string& name, const std::string& path, uint64_t offset,
                             std::optional<uint64_t> size);
};

struct HobCollection {
    std::vector<HobChild> children;
    std::string extraPool;                 // raw bytes appended to the name pool
    std::optional<uint32_t> poolSize;      // instead of the real pool size
    std::optional<uint32_t> childCount;    // instead of the real count
};

class HobWriter {
public:
    // Block contents in table order; returns the id given to the block.
    uint32_t addData(const std::string& bytes);
    uint32_t addCollection(const HobCollection& collection);
    // A block whose contents are filled in later (to build cycles).
    uint32_t reserveCollection();
    void setCollection(uint32_t id, const HobCollection& collection);
    void addFreeBlock(uint64_t size);
    void setRoot(uint32_t id) { root_ = id; }

    // Malformations.
    std::string magic = "HOB ";
    uint16_t major = 1;
    uint16_t minor = 0;
    std::optional<uint32_t> blockCount;   // instead of the real count (entries still as built)
    int64_t endDelta = 0;                 // added to the stored end value
    bool duplicateId = false;             // the second data block takes the first one's id
    bool gapBeforeSecond = false;         // the second data block's offset is one byte late

    // The whole file. The header and the table sit in free blocks of their own.
    std::string build() const;

    // Offset and size of a block in the built file (valid after build()).
    uint64_t offsetOf(uint32_t id) const;
    uint64_t sizeOf(uint32_t id) const;

private:
    struct Entry {
        uint32_t id; // 0xFFFFFFFF: free
        std::string bytes;
        bool isCollection = false;
        HobCollection collection;
    };
    static std::string serialize(const HobCollection& c);
    std::vector<Entry> entries_;
    uint32_t nextId_ = 0;
    uint32_t root_ = 0;
    mutable std::vector<std::pair<uint32_t, std::pair<uint64_t, uint64_t>>> placed_;
};

} // namespace testsupport
