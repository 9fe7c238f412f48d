/*
 * Keeps blocks in file order, each starting where the previous one ended, with an id-to-position
 * map for lookup.
 */
#include "platform/hob/BlockAllocationTable.h"

namespace hob {

bool BlockAllocationTable::registerBlock(uint32_t id, uint64_t offset, uint64_t size)
{
    // The size test comes first so kSizeLimit - size cannot wrap; with end_ 10 and size kSizeLimit
    // the second test sees 10 > 0 and fails.
    if (size > kSizeLimit || end_ > kSizeLimit - size)
        return false;
    if (offset != end_)
        return false;
    Block block;
    block.offset = offset;
    block.size = size;
    if (id != kNoId) {
        if (id > kMaxId || index_.count(id) != 0)
            return false;
        block.id = static_cast<int32_t>(id);
        block.assigned = true;
        index_.emplace(id, blocks_.size());
    }
    blocks_.push_back(block);
    end_ += size;
    return true;
}

const Block* BlockAllocationTable::findBlock(int64_t id) const
{
    if (id < 0 || id > kMaxId)
        return nullptr;
    auto it = index_.find(static_cast<uint32_t>(id));
    if (it == index_.end())
        return nullptr;
    const Block& b = blocks_[it->second];
    return b.assigned ? &b : nullptr;
}

} // namespace hob
