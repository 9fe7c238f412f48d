/*
 * Keeps glyph entries in a hash map keyed by GlyphKey, alongside a list of raw entry pointers
 * ordered from newest to oldest. Each cached entry stores its own key and list position, so it can
 * be moved or removed without a search. The map holds the owning shared pointers, while count_ and
 * area_ track the entries and their summed box areas for the limits.
 */
#include "image/GlyphCache.h"

namespace nuvo::image {

uint32_t hashGlyphKey(const GlyphKey& key)
{
    constexpr uint32_t kPrime = 16777619u;
    uint32_t h = 0x811C9DC5u;
    for (char c : key.face) {
        h *= kPrime;
        // Each face byte is sign-extended, so byte 0x80 mixes in as 0xFFFFFF80; the hash field
        // itself never enters the hash.
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    h *= kPrime;
    for (int k : {key.width, key.height, key.weight, key.style, key.marginWidth, key.marginHeight, key.marginScale})
        h = ((h ^ static_cast<uint32_t>(k)) ^ 0xDEADBEEFu) * kPrime;
    return h ^ key.code ^ 0xDEADBEEFu;
}

void GlyphKey::updateHash() { hash = hashGlyphKey(*this); }

GlyphCache::GlyphCache(int maxEntries, int64_t maxArea) : maxEntries_(maxEntries), maxArea_(maxArea) {}

GlyphCache::~GlyphCache() { clear(); }

GlyphCache& GlyphCache::instance()
{
    static GlyphCache cache;
    return cache;
}

GlyphCacheEntryPtr GlyphCache::find(const GlyphKey& key)
{
    auto it = map_.find(key);
    if (it == map_.end())
        return nullptr;
    moveToFront(it->second.get());
    return it->second;
}

bool GlyphCache::insert(const GlyphKey& key, const GlyphCacheEntryPtr& entry)
{
    // An entry already marked cached is refused, because it can hold only one list position.
    if (!entry || entry->cached_)
        return false;
    auto [it, added] = map_.emplace(key, entry);
    if (!added)
        return false;
    entry->key_ = key;
    order_.push_front(entry.get());
    entry->position_ = order_.begin();
    entry->cached_ = true;
    ++count_;
    // Area counts the box including margins, so a 20 x 24 box adds 480.
    area_ += static_cast<int64_t>(entry->boxWidth) * entry->boxHeight;
    if (count_ > maxEntries_ || area_ > maxArea_)
        evict();
    return true;
}

void GlyphCache::evict()
{
    auto it = order_.end();
    while (it != order_.begin()) {
        if (count_ <= maxEntries_ && area_ <= maxArea_)
            return;
        --it;
        if (it == order_.begin())
            return; // the newest entry is never removed
        GlyphCacheEntry* entry = *it;
        // Entries a renderer still holds are skipped, so the limits may stay exceeded.
        if (entry->useCount < 1) {
            auto next = std::next(it);
            remove(entry);
            it = next;
        }
    }
}

void GlyphCache::remove(GlyphCacheEntry* entry)
{
    if (entry == nullptr || !entry->cached_)
        return;
    order_.erase(entry->position_);
    entry->cached_ = false;
    --count_;
    area_ -= static_cast<int64_t>(entry->boxWidth) * entry->boxHeight;
    entry->image.reset();
    GlyphKey key = entry->key_; // the entry may go with its map slot
    map_.erase(key);
}

void GlyphCache::moveToFront(GlyphCacheEntry* entry)
{
    order_.splice(order_.begin(), order_, entry->position_);
    entry->position_ = order_.begin();
}

void GlyphCache::clear()
{
    // Clearing cached_ lets entries still held by renderers be inserted again later.
    for (GlyphCacheEntry* entry : order_)
        entry->cached_ = false;
    order_.clear();
    map_.clear();
    count_ = 0;
    area_ = 0;
}

} // namespace nuvo::image
