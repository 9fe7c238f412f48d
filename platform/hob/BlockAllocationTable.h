// The block list of a hob archive: blocks tile the file from offset 0 in table order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace hob {

struct Block {
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t id = -1; // -1: free space
    bool assigned = false;
};

class BlockAllocationTable {
public:
    static constexpr uint64_t kSizeLimit = 0xFFFFFFFFFFFFFFFEull;
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    static constexpr uint32_t kMaxId = 0xFFFFFF;

    // Appends a block; false when its size or the new end passes the limit, its
    // offset is not the running end, or its id is out of range or already used.
    bool registerBlock(uint32_t id, uint64_t offset, uint64_t size);

    // The block of an id, or null.
    const Block* findBlock(int64_t id) const;

    uint64_t getEnd() const { return end_; }
    const std::vector<Block>& getBlocks() const { return blocks_; }

private:
    std::vector<Block> blocks_;
    std::unordered_map<uint32_t, size_t> index_;
    uint64_t end_ = 0;
};

} // namespace hob
