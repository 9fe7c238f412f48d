// Collections of a hob archive: named children with typed properties; a child
// of type 1 names a sub-collection in another block.
#pragma once

#include "platform/hob/BlockAllocationTable.h"
#include "platform/hob/Streams.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace hob {

class Collection;

// Property value types (the value's first byte).
enum : uint8_t { kTypeString = 1, kTypeU32 = 5, kTypeU64 = 10 };

// Child kinds ("CTYPE").
enum : uint32_t { kEntryBlock = 0, kEntryCollection = 1, kEntryExternal = 2 };

struct CollectionEntry {
    std::map<std::string, std::string> properties; // key -> raw value bytes (type byte first)
    std::shared_ptr<Collection> subCollection;     // cached once loaded

    // A value of the wrong type or length counts as absent.
    bool getString(const std::string& key, std::string& out) const;
    bool getU32(const std::string& key, uint32_t& out) const;
    bool getU64(const std::string& key, uint64_t& out) const;
    // "CTYPE", 0 when absent.
    uint32_t getType() const;
};

class Collection {
public:
    Collection(const Collection* parent, uint32_t blockId) : parent_(parent), blockId_(blockId) {}

    // Reads the collection stored in block `blockId`. Every length and count is
    // checked against the bytes left in the stream before anything is allocated.
    static std::shared_ptr<Collection> read(const BlockAllocationTable& table, InputStream& stream,
                                            uint32_t blockId, const Collection* parent);

    // False when the child has no "NAME", a bad type, no "BID" where needed, or a taken name.
    bool addChild(CollectionEntry entry);

    CollectionEntry* find(const std::string& name);
    std::map<std::string, CollectionEntry>& children() { return children_; }
    const Collection* getParent() const { return parent_; }
    uint32_t getBlockId() const { return blockId_; }

    // True when this collection or one of its ancestors lives in block `blockId`.
    bool isOnPathFromRoot(uint32_t blockId) const;

private:
    std::map<std::string, CollectionEntry> children_;
    const Collection* parent_;
    uint32_t blockId_;
};

} // namespace hob
