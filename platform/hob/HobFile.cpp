/*
 * Reads a hob archive's directory and answers path queries against it. open or openStream installs
 * a stream, then readDirectory checks the header, loads the block allocation table and reads the
 * root collection. Sub-collections are read on demand and cached in the entry that names them, so
 * an uncached one needs the stream still open. All collection reads draw from one shared byte
 * budget, and getResourceLocation turns the entry findEntry reaches into a file path, offset and
 * size.
 */
#include "platform/hob/HobFile.h"

#include "platform/hob/Messages.h"
#include "platform/io/Path.h"

#include <cstring>
#include <vector>

namespace hob {

namespace {

// Builds the value little-endian, starting from the last byte: bytes 01 02 give 0x0201.
uint64_t loadLE(const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = n; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

uint32_t readU32(InputStream& s)
{
    uint8_t b[4];
    s.read(b, 4);
    return static_cast<uint32_t>(loadLE(b, 4));
}

uint64_t readU64(InputStream& s)
{
    uint8_t b[8];
    s.read(b, 8);
    return loadLE(b, 8);
}

uint16_t readU16(InputStream& s)
{
    uint8_t b[2];
    s.read(b, 2);
    return static_cast<uint16_t>(loadLE(b, 2));
}

// The collection reads of one archive together may read this many times the
// file's length. A tree reads each of its collections once, well within it; a
// collection shared by many parents is read once per path, and a file of a few
// kilobytes whose levels each name the next one twice would otherwise ask for
// more reads than there are atoms.
constexpr uint64_t kCollectionReadFactor = 16;

// Reads through another stream, taking each read's size from a budget; a read
// the budget cannot pay fails as a collection that cannot be read.
class BudgetedInputStream : public InputStream {
public:
    BudgetedInputStream(InputStream& stream, uint64_t& budget) : stream_(stream), budget_(budget) {}

    void seek(uint64_t position) override { stream_.seek(position); }
    uint64_t length() override { return stream_.length(); }
    void read(void* buffer, uint64_t size) override
    {
        // Checked before subtracting, so the budget cannot wrap below zero, and a refused read
        // consumes nothing.
        if (size > budget_)
            throw IOException(messages::text(messages::CollectionReadFailed));
        budget_ -= size;
        stream_.read(buffer, size);
    }

private:
    InputStream& stream_;
    uint64_t& budget_;
};

bool isSeparator(char c) { return c == '/' || c == '\\'; }
bool isNameByte(char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7F; }

} // namespace

bool HobFile::isOpen() const { return stream_ != nullptr; }

void HobFile::open(const std::string& path)
{
    // root_ is checked too because close keeps the directory, so once an archive has been read,
    // later opens do nothing.
    if (isOpen() || root_)
        return;
    if (path.empty())
        throw IOException(messages::text(messages::EmptyFileName));
    std::string fullPath = nuvo::io::getFullPath(path);
    std::string folder = nuvo::io::getFullPathDirectory(path);
    if (fullPath.empty() || folder.empty())
        throw IOException(messages::text(messages::NoFullPath));
    auto file = std::make_unique<BinaryFileStreamNuvo>();
    file->handle().open(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
    if (!file->handle().isOpen())
        throw IOException(messages::cannotOpenFile(path));
    file_ = file.get();
    stream_ = std::move(file);
    // On failure the stream, table and root are dropped so a later open is not refused by the
    // guard above; fullPath_ and folder_ are set only after success.
    try {
        readDirectory();
    } catch (...) {
        close();
        table_.reset();
        root_.reset();
        throw;
    }
    fullPath_ = fullPath;
    folder_ = folder;
}

void HobFile::openStream(std::unique_ptr<InputStream> stream, const std::string& fullPath, const std::string& folder)
{
    if (isOpen() || root_)
        return;
    file_ = nullptr;
    stream_ = std::move(stream);
    try {
        readDirectory();
    } catch (...) {
        close();
        table_.reset();
        root_.reset();
        throw;
    }
    fullPath_ = fullPath;
    folder_ = folder;
}

void HobFile::close()
{
    stream_.reset();
    file_ = nullptr;
}

void HobFile::readDirectory()
{
    if (!stream_)
        throw IOException(messages::text(messages::NotOpen));
    InputStream& s = *stream_;
    const uint64_t length = s.length();
    s.seek(0);
    // The header is 28 bytes: a 4-byte magic, 2-byte major and minor versions, an 8-byte table
    // offset, two 32-bit values and the 32-bit root block id, all little-endian.
    char magic[4];
    s.read(magic, 4);
    if (std::memcmp(magic, "HOB ", 4) != 0)
        throw IOException(messages::text(messages::BadMagic));
    uint16_t major = readU16(s);
    uint16_t minor = readU16(s);
    if (major != 1 || minor != 0)
        throw IOException(messages::text(messages::BadVersion));
    tableOffset_ = readU64(s);
    valueA_ = readU32(s);
    valueB_ = readU32(s);
    rootId_ = readU32(s);

    s.seek(tableOffset_);
    uint32_t count = readU32(s);
    if (count < 2 || count > 0xFFFFFF)
        throw IOException(messages::text(messages::BadBlockCount));
    uint64_t end = readU64(s);
    // The entries must fit in the rest of the file before any is read.
    uint64_t entriesAt = tableOffset_ + 12;
    // The table has 12 bytes of count and end, then 20 bytes per entry (id 4, offset 8, size 8).
    // The comparisons avoid underflow: with count 2 at table offset 100, the file must be at least
    // 152 bytes long.
    if (tableOffset_ > length || entriesAt > length || static_cast<uint64_t>(count) * 20 > length - entriesAt)
        throw IOException(messages::text(messages::Read));
    auto table = std::make_shared<BlockAllocationTable>();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = readU32(s);
        uint64_t offset = readU64(s);
        uint64_t size = readU64(s);
        if (!table->registerBlock(id, offset, size))
            throw IOException(messages::text(messages::BadBlock));
    }
    // getEnd is derived from the registered blocks and must match the end stored in the table.
    if (table->getEnd() != end)
        throw IOException(messages::text(messages::BadBlockEnd));
    table_ = table;
    // Saturates instead of overflowing. A 4096-byte file allows 65536 bytes of collection reads
    // over the archive's whole life, including every later loadSubCollection. The header and table
    // reads above are not charged.
    collectionBudget_ = length > UINT64_MAX / kCollectionReadFactor ? UINT64_MAX : length * kCollectionReadFactor;
    BudgetedInputStream budgeted(s, collectionBudget_);
    root_ = Collection::read(*table_, budgeted, rootId_, nullptr);
    if (!table_)
        throw IOException(messages::text(messages::NoTable));
    if (!root_)
        throw IOException(messages::text(messages::NoRoot));
}

std::shared_ptr<Collection> HobFile::loadSubCollection(Collection& parent, CollectionEntry& entry)
{
    if (entry.subCollection)
        return entry.subCollection;
    uint32_t bid;
    if (!entry.getU32("BID", bid))
        throw IOException(messages::text(messages::CollectionWithoutBlock));
    // A collection that names itself or an ancestor would never end.
    if (parent.isOnPathFromRoot(bid) || !stream_)
        throw IOException(messages::text(messages::CollectionReadFailed));
    // A block named by two entries is read and charged once per entry, since the cache lives in
    // the entry, not in the table.
    BudgetedInputStream budgeted(*stream_, collectionBudget_);
    auto sub = Collection::read(*table_, budgeted, bid, &parent);
    if (!sub)
        throw IOException(messages::text(messages::CollectionReadFailed));
    entry.subCollection = sub;
    return sub;
}

void HobFile::loadAllCollections()
{
    if (!root_)
        throw IOException(messages::text(messages::RootNotLoaded));
    // Depth first in name order, without recursion: a deep tree cannot exhaust the stack.
    struct Frame {
        Collection* collection;
        std::map<std::string, CollectionEntry>::iterator next;
    };
    std::vector<Frame> stack;
    stack.push_back({root_.get(), root_->children().begin()});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.collection->children().end()) {
            stack.pop_back();
            continue;
        }
        CollectionEntry& entry = top.next->second;
        // Advanced before push_back, which may reallocate the vector and leave top dangling.
        ++top.next;
        uint32_t type;
        // An entry whose CTYPE is missing, not a 32-bit value, or not 1 is skipped.
        if (!entry.getU32("CTYPE", type) || type != kEntryCollection)
            continue;
        Collection* parent = top.collection;
        std::shared_ptr<Collection> sub = loadSubCollection(*parent, entry);
        stack.push_back({sub.get(), sub->children().begin()});
    }
}

std::pair<Collection*, std::string> HobFile::findEntry(const std::string& path)
{
    if (path.empty())
        throw IOException(messages::text(messages::EmptyArchivePath));
    if (!isSeparator(path[0]))
        throw IOException(messages::text(messages::ArchivePathMustStartWithSeparator));
    if (!root_)
        throw IOException(messages::text(messages::RootNotLoaded));
    Collection* current = root_.get();
    size_t pos = 1;
    for (;;) {
        size_t end = pos;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        for (size_t i = pos; i < end; ++i)
            if (!isNameByte(path[i]))
                throw IOException(messages::text(messages::BadPathCharacter));
        std::string component = path.substr(pos, end - pos);
        CollectionEntry* entry = current->find(component);
        uint32_t type;
        // A component naming a sub-collection descends into it. For example "/a/" returns {a, ""}
        // when a is a collection.
        if (entry != nullptr && entry->getU32("CTYPE", type) && type == kEntryCollection) {
            current = loadSubCollection(*current, *entry).get();
            // end >= size handles a path that ends in the name; end + 1 >= size handles a trailing
            // separator.
            if (end >= path.size() || end + 1 >= path.size())
                return {current, std::string()};
            pos = end + 1;
            continue;
        }
        // Any other component ends the walk, and the rest of the path becomes the final name,
        // which must hold no separator. "/a/b/c" with b not a collection throws, while "/x"
        // returns {root, "x"} even when x does not exist.
        std::string rest = path.substr(pos);
        for (char c : rest)
            if (isSeparator(c) || !isNameByte(c))
                throw IOException(messages::invalidArchivePath(path));
        return {current, rest};
    }
}

ResourceLocation HobFile::getResourceLocation(const std::string& path)
{
    // findEntry only shapes the path. An empty name means the path ended at a collection, and the
    // entry may still be missing.
    auto [collection, name] = findEntry(path);
    if (name.empty())
        throw IOException(messages::invalidResourceName(path));
    CollectionEntry* entry = collection->find(name);
    if (entry == nullptr)
        throw IOException(messages::resourceNotFound(path));
    // getType gives 0 when CTYPE is absent, so such an entry is handled as a block.
    switch (entry->getType()) {
    case kEntryBlock: {
        uint32_t bid;
        if (!entry->getU32("BID", bid))
            throw IOException(messages::text(messages::NoBlockInfo));
        const Block* block = table_->findBlock(bid);
        if (block == nullptr)
            throw IOException(messages::text(messages::NoBlockInfo));
        // Reported against the archive file itself without using the stream, so this works after
        // close.
        return {fullPath_, block->offset, block->size};
    }
    case kEntryExternal: {
        std::string file;
        uint64_t offset, size;
        if (!entry->getString("EXTF-PATH", file) || !entry->getU64("EXTF-OFF", offset) ||
            !entry->getU64("EXTF-SIZE", size))
            return {};
        return {folder_ + file, offset, size};
    }
    default: throw IOException(messages::resourceWithoutContent(path));
    }
}

} // namespace hob
