// Reader of hob block archives: a block allocation table and a tree of
// collections whose entries locate resources, either a block of the archive or
// a byte range of a file next to it. Every failure throws hob::IOException.
// Main thread only.
#pragma once

#include "platform/hob/BlockAllocationTable.h"
#include "platform/hob/Collection.h"
#include "platform/hob/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace hob {

struct ResourceLocation {
    std::string path; // empty: not available
    uint64_t offset = 0;
    uint64_t size = 0;
};

class HobFile {
public:
    HobFile() = default;
    HobFile(const HobFile&) = delete;
    HobFile& operator=(const HobFile&) = delete;

    // Opens the archive and reads its directory; nothing happens when it is open already.
    void open(const std::string& path);
    // Reads the directory from a stream of its own (for in-memory archives); the full
    // path and folder are those resource locations report.
    void openStream(std::unique_ptr<InputStream> stream, const std::string& fullPath, const std::string& folder);
    // Reads the header, the block table and the root collection from the open stream.
    void readDirectory();
    // Loads every sub-collection of the tree into the cache.
    void loadAllCollections();
    // Walks an in-archive path: {collection, final name}.
    std::pair<Collection*, std::string> findEntry(const std::string& path);
    ResourceLocation getResourceLocation(const std::string& path);
    // Closes the archive file; the directory stays in memory.
    void close();

    bool isOpen() const;
    const std::string& getFullPath() const { return fullPath_; }
    const std::string& getDirectory() const { return folder_; }
    uint64_t getValueA() const { return valueA_; }
    uint64_t getValueB() const { return valueB_; }

private:
    std::shared_ptr<Collection> loadSubCollection(Collection& parent, CollectionEntry& entry);

    std::unique_ptr<InputStream> stream_;
    BinaryFileStreamNuvo* file_ = nullptr; // stream_ when it is a file
    uint64_t tableOffset_ = 0;
    uint32_t valueA_ = 0;
    uint32_t valueB_ = 0;
    uint32_t rootId_ = 0;
    // Bytes the collection reads may still read (a multiple of the file's length).
    uint64_t collectionBudget_ = 0;
    std::shared_ptr<BlockAllocationTable> table_;
    std::shared_ptr<Collection> root_;
    std::string fullPath_;
    std::string folder_;
};

} // namespace hob
