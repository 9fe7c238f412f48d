/*
 * Writes hob archives in memory. The file is a 28-byte header, then data and collection blocks in
 * the order they were added, then a block table. Collections are turned into their byte form only
 * when build runs, which is why a reserved block can be filled later and point at blocks added
 * after it. build records the real offset and size of each block in placed_, and offsetOf and
 * sizeOf look them up there. Public fields and the optional overrides in the value types change
 * counts, offsets and sizes so the reader can be handed specific malformed files.
 */
#include "tests/support/hob_writer.h"

#include <map>
#include <stdexcept>

namespace testsupport {

namespace {
// Writes little-endian, low byte first.
void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
void put64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
void put16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}
constexpr uint32_t kFree = 0xFFFFFFFFu;
// Covers the header as written: 4 magic, 2 + 2 version, 8 data end and three 4-byte words, for 28.
constexpr uint64_t kHeaderSize = 28;
} // namespace

namespace hobvalue {
// The string follows its type byte directly; its length comes only from the property's value
// length.
std::string str(const std::string& s) { return std::string("\x01", 1) + s; }
std::string u32(uint32_t v)
{
    std::string out("\x05", 1);
    put32(out, v);
    return out;
}
std::string u64(uint64_t v)
{
    std::string out("\x0A", 1);
    put64(out, v);
    return out;
}
} // namespace hobvalue

HobChild HobChild::block(const std::string& name, uint32_t blockId)
{
    HobChild c;
    c.prop("NAME", hobvalue::str(name)).prop("CTYPE", hobvalue::u32(0)).prop("BID", hobvalue::u32(blockId));
    return c;
}

HobChild HobChild::collection(const std::string& name, uint32_t blockId)
{
    HobChild c;
    c.prop("NAME", hobvalue::str(name)).prop("CTYPE", hobvalue::u32(1)).prop("BID", hobvalue::u32(blockId));
    return c;
}

HobChild HobChild::external(const std::string& name, const std::string& path, uint64_t offset,
                            std::optional<uint64_t> size)
{
    HobChild c;
    c.prop("NAME", hobvalue::str(name)).prop("CTYPE", hobvalue::u32(2));
    c.prop("EXTF-PATH", hobvalue::str(path)).prop("EXTF-OFF", hobvalue::u64(offset));
    if (size)
        c.prop("EXTF-SIZE", hobvalue::u64(*size));
    return c;
}

uint32_t HobWriter::addData(const std::string& bytes)
{
    entries_.push_back({nextId_, bytes, false, {}});
    // Ids count from 0 across both data and collection blocks. Free blocks take no id.
    return nextId_++;
}

uint32_t HobWriter::addCollection(const HobCollection& collection)
{
    entries_.push_back({nextId_, std::string(), true, collection});
    return nextId_++;
}

uint32_t HobWriter::reserveCollection() { return addCollection(HobCollection{}); }

// Nothing changes when the id is unknown or belongs to a data block.
void HobWriter::setCollection(uint32_t id, const HobCollection& collection)
{
    for (Entry& e : entries_)
        if (e.id == id && e.isCollection)
            e.collection = collection;
}

void HobWriter::addFreeBlock(uint64_t size) { entries_.push_back({kFree, std::string(size, '\xEE'), false, {}}); }

std::string HobWriter::serialize(const HobCollection& c)
{
    // Name pool: each distinct name once, as a length byte and the bytes.
    std::string pool;
    std::map<std::string, uint32_t> where;
    // Names get their pool offsets in the order they first appear. extraPool is appended
    // afterwards, so it never moves those offsets.
    for (const HobChild& child : c.children)
        for (const HobProperty& p : child.properties)
            if (!where.count(p.name)) {
                where[p.name] = static_cast<uint32_t>(pool.size());
                pool.push_back(static_cast<char>(p.name.size()));
                pool += p.name;
            }
    pool += c.extraPool;
    std::string out;
    put32(out, 0x12345678);
    put32(out, c.poolSize.value_or(static_cast<uint32_t>(pool.size())));
    out += pool;
    put32(out, 0);
    put32(out, c.childCount.value_or(static_cast<uint32_t>(c.children.size())));
    for (const HobChild& child : c.children) {
        put32(out, child.propertyCount.value_or(static_cast<uint32_t>(child.properties.size())));
        for (const HobProperty& p : child.properties) {
            put32(out, p.nameOffset.value_or(where[p.name]));
            put32(out, p.valueLength.value_or(static_cast<uint32_t>(p.value.size())));
            out += p.value;
        }
    }
    return out;
}

std::string HobWriter::build() const
{
    std::vector<Entry> blocks;
    // Stands in for the header in the offsets; its 28 zero bytes are never copied, because the
    // real header is written directly in their place.
    blocks.push_back({kFree, std::string(kHeaderSize, '\0'), false, {}});
    for (const Entry& e : entries_) {
        Entry b = e;
        if (b.isCollection)
            b.bytes = serialize(b.collection);
        blocks.push_back(std::move(b));
    }
    // Free blocks are skipped, so the first and second blocks that carry an id get the same one.
    // offsetOf then finds only the first.
    if (duplicateId) {
        int seen = 0;
        uint32_t first = 0;
        for (Entry& b : blocks) {
            if (b.id == kFree)
                continue;
            if (seen++ == 0)
                first = b.id;
            else {
                b.id = first;
                break;
            }
        }
    }
    uint64_t dataEnd = 0;
    for (const Entry& b : blocks)
        dataEnd += b.bytes.size();
    size_t count = blocks.size() + 1; // the table's own block
    // The table holds 12 bytes (a 4-byte count and an 8-byte end) plus 20 per entry (4-byte id,
    // 8-byte offset, 8-byte size). With no entries, count is 2, the table is 52 bytes and the
    // stored end is 28 + 52 = 80.
    uint64_t tableSize = 12 + 20 * static_cast<uint64_t>(count);

    std::string file;
    file += magic.substr(0, 4);
    put16(file, major);
    put16(file, minor);
    put64(file, dataEnd);
    put32(file, 0xAAAAAAAA);
    put32(file, 0xBBBBBBBB);
    put32(file, root_);
    // Cleared on every build, so the lookups always describe the latest file.
    placed_.clear();
    std::string table;
    put32(table, blockCount.value_or(static_cast<uint32_t>(count)));
    put64(table, static_cast<uint64_t>(static_cast<int64_t>(dataEnd + tableSize) + endDelta));
    uint64_t offset = 0;
    int dataIndex = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Entry& b = blocks[i];
        if (i > 0)
            file += b.bytes;
        uint64_t stored = offset;
        // Only the stored offset moves by one; placed_ keeps the true offset.
        if (b.id != kFree && dataIndex++ == 1 && gapBeforeSecond)
            stored += 1;
        put32(table, b.id);
        put64(table, stored);
        put64(table, b.bytes.size());
        placed_.push_back({b.id, {offset, b.bytes.size()}});
        offset += b.bytes.size();
    }
    // The table's own entry is free, starts at the end of the data and covers the whole table.
    put32(table, kFree);
    put64(table, offset);
    put64(table, tableSize);
    file += table;
    return file;
}

uint64_t HobWriter::offsetOf(uint32_t id) const
{
    for (const auto& [bid, range] : placed_)
        if (bid == id)
            return range.first;
    // Ids never given out, or queried before build, throw instead of returning a value.
    throw std::out_of_range("block id");
}

uint64_t HobWriter::sizeOf(uint32_t id) const
{
    for (const auto& [bid, range] : placed_)
        if (bid == id)
            return range.second;
    throw std::out_of_range("block id");
}

} // namespace testsupport
