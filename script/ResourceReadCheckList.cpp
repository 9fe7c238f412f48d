/*
 * Keeps one flag per resource of the current ZetReader, sized by rebuild from its resource count,
 * or 0 with a null reader. Indexes outside 0..count-1 are ignored when noted and read as unread.
 * Saving writes the names of flagged resources, and loading looks each name up again, so the flags
 * follow resources by name.
 */
#include "script/ResourceReadCheckList.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ZetReader.h"

namespace qel {

ResourceReadCheckList::ResourceReadCheckList(ZetReader* zetReader) : zetReader_(zetReader) { rebuild(); }

void ResourceReadCheckList::rebuild()
{
    count_ = zetReader_ ? zetReader_->getResourceCount() : 0;
    bits_.assign(static_cast<size_t>(count_), false);
}

void ResourceReadCheckList::noteRead(int32_t index)
{
    if (index >= 0 && index < count_)
        bits_[static_cast<size_t>(index)] = true;
}

void ResourceReadCheckList::markAllRead() { bits_.assign(bits_.size(), true); }

bool ResourceReadCheckList::isRead(int32_t index) const
{
    return index >= 0 && index < count_ && bits_[static_cast<size_t>(index)];
}

bool ResourceReadCheckList::resetContext()
{
    rebuild();
    return true;
}

void ResourceReadCheckList::saveContext(nuvo::io::OutputStream& out)
{
    // With a null reader count_ is 0, so this loop never calls the reader.
    for (int32_t i = 0; i < count_; ++i) {
        if (!bits_[static_cast<size_t>(i)])
            continue;
        std::string name = zetReader_->getResourceName(i);
        // A resource with an empty name is left out, since an empty string ends the list.
        if (!name.empty())
            nuvo::io::writeString(out, name);
    }
    nuvo::io::writeString(out, std::string());
}

bool ResourceReadCheckList::loadContext(nuvo::io::InputStream& in)
{
    // Loading adds to the flags already set; nothing is cleared first.
    for (;;) {
        std::string name = nuvo::io::readString(in, kMaxNameLength);
        if (name.empty())
            return true;
        noteRead(zetReader_ ? zetReader_->findResource(name) : -1);
    }
}

} // namespace qel
