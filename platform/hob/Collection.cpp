/*
 * Parses one collection block: a name pool, then children that are each a set of named properties
 * whose values begin with a type byte. Reader reads little-endian fields from the block's offset,
 * and read() throws IOException on any bad count, name position or child. addChild admits only
 * named entries of a known type, with a BID unless external, and no duplicate names.
 */
#include "platform/hob/Collection.h"

#include "platform/hob/Messages.h"

#include <vector>

namespace hob {

namespace {

constexpr uint32_t kMaxChildren = 0xFFFFF;
constexpr uint32_t kMaxProperties = 1023;

// Reads little-endian values and keeps count of the bytes left in the stream.
class Reader {
public:
    // Seeks once here, so later reads run in sequence from the block start while position_ follows
    // the absolute offset for need().
    Reader(InputStream& stream, uint64_t position) : stream_(stream), length_(stream.length()), position_(position)
    {
        stream_.seek(position);
    }

    uint32_t u32()
    {
        uint8_t b[4];
        bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    void bytes(void* out, uint64_t n)
    {
        stream_.read(out, n);
        position_ += n;
    }
    std::string string(uint64_t n)
    {
        need(n);
        std::string s(static_cast<size_t>(n), '\0');
        if (n != 0)
            bytes(s.data(), n);
        return s;
    }
    // A length or count that cannot fit in the rest of the file fails like a short read.
    void need(uint64_t n) const
    {
        // With length_ 100 and position_ 96, n 5 fails and n 4 passes; the first test keeps the
        // subtraction from wrapping.
        if (position_ > length_ || n > length_ - position_)
            throw IOException(messages::text(messages::Read));
    }

private:
    InputStream& stream_;
    uint64_t length_;
    uint64_t position_;
};

bool typedValue(const std::map<std::string, std::string>& props, const std::string& key, uint8_t type,
                std::string& out)
{
    auto it = props.find(key);
    // An empty value or one with another leading type byte counts as absent.
    if (it == props.end() || it->second.empty() || static_cast<uint8_t>(it->second[0]) != type)
        return false;
    out = it->second.substr(1);
    return true;
}

uint64_t littleEndian(const std::string& bytes)
{
    uint64_t v = 0;
    // The last byte is most significant: bytes 0x34 0x12 give 0x1234.
    for (size_t i = bytes.size(); i-- > 0;)
        v = (v << 8) | static_cast<uint8_t>(bytes[i]);
    return v;
}

} // namespace

bool CollectionEntry::getString(const std::string& key, std::string& out) const
{
    return typedValue(properties, key, kTypeString, out);
}

bool CollectionEntry::getU32(const std::string& key, uint32_t& out) const
{
    std::string v;
    if (!typedValue(properties, key, kTypeU32, v) || v.size() != 4)
        return false;
    out = static_cast<uint32_t>(littleEndian(v));
    return true;
}

bool CollectionEntry::getU64(const std::string& key, uint64_t& out) const
{
    std::string v;
    if (!typedValue(properties, key, kTypeU64, v) || v.size() != 8)
        return false;
    out = littleEndian(v);
    return true;
}

uint32_t CollectionEntry::getType() const
{
    // An entry without a valid 4-byte CTYPE counts as a block entry.
    uint32_t type = kEntryBlock;
    getU32("CTYPE", type);
    return type;
}

bool Collection::addChild(CollectionEntry entry)
{
    std::string name;
    if (!entry.getString("NAME", name))
        return false;
    uint32_t type = entry.getType();
    if (type > kEntryExternal)
        return false;
    uint32_t bid;
    // External entries need no BID; every other type must carry a 4-byte one.
    if (type != kEntryExternal && !entry.getU32("BID", bid))
        return false;
    // emplace leaves the map unchanged on a duplicate name, so addChild returns false.
    return children_.emplace(std::move(name), std::move(entry)).second;
}

CollectionEntry* Collection::find(const std::string& name)
{
    auto it = children_.find(name);
    return it == children_.end() ? nullptr : &it->second;
}

bool Collection::isOnPathFromRoot(uint32_t blockId) const
{
    for (const Collection* c = this; c != nullptr; c = c->parent_)
        if (c->blockId_ == blockId)
            return true;
    return false;
}

std::shared_ptr<Collection> Collection::read(const BlockAllocationTable& table, InputStream& stream,
                                             uint32_t blockId, const Collection* parent)
{
    const Block* block = table.findBlock(blockId);
    if (block == nullptr)
        throw IOException(messages::text(messages::NoCollectionBlock));
    Reader in(stream, block->offset);
    // This word and the one after the pool are read and ignored.
    in.u32();
    uint32_t poolSize = in.u32();
    std::string pool = in.string(poolSize);
    in.u32();
    uint32_t childCount = in.u32();
    if (childCount > kMaxChildren)
        throw IOException(messages::text(messages::TooManyChildren));
    // Each child takes at least its 4-byte property count, so a count the rest of the file cannot
    // hold fails before parsing.
    in.need(static_cast<uint64_t>(childCount) * 4);

    auto collection = std::make_shared<Collection>(parent, blockId);
    for (uint32_t c = 0; c < childCount; ++c) {
        uint32_t propertyCount = in.u32();
        if (propertyCount > kMaxProperties)
            throw IOException(messages::text(messages::TooManyProperties));
        // Likewise each property takes at least 8 bytes of offset and length.
        in.need(static_cast<uint64_t>(propertyCount) * 8);
        CollectionEntry entry;
        for (uint32_t p = 0; p < propertyCount; ++p) {
            uint32_t nameOffset = in.u32();
            uint32_t valueLength = in.u32();
            std::string value = in.string(valueLength);
            if (nameOffset >= pool.size())
                throw IOException(messages::text(messages::BadNamePosition));
            // A name is a length byte n at nameOffset followed by n bytes, so offset 3 with n 4
            // needs a pool of at least 8 bytes.
            uint32_t nameLength = static_cast<uint8_t>(pool[nameOffset]);
            if (nameLength < 1 || nameLength > 127 ||
                static_cast<uint64_t>(nameOffset) + nameLength + 1 > pool.size())
                throw IOException(messages::text(messages::BadNamePosition));
            // A repeated name within one child overwrites the earlier value.
            entry.properties[pool.substr(nameOffset + 1, nameLength)] = std::move(value);
        }
        if (!collection->addChild(std::move(entry)))
            throw IOException(messages::text(messages::CannotAddChild));
    }
    return collection;
}

} // namespace hob
