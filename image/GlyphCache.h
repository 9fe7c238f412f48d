// The process-wide cache of rendered glyphs, shared by every text rasterizer.
// Keys are hashed to 32 bits for the map, but compared whole, so two requests
// whose hashes collide keep glyphs of their own.
#pragma once

#include "image/ImageBS.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace nuvo::image {

struct GlyphKey {
    std::string face;
    int width = 0;
    int height = 0;
    int weight = 0;
    int style = 0;
    int marginWidth = 0;
    int marginHeight = 0;
    int marginScale = 1;
    uint32_t code = 0;
    uint32_t hash = 0;

    // Fills in the hash from the other fields.
    void updateHash();

    friend bool operator==(const GlyphKey& a, const GlyphKey& b)
    {
        return a.hash == b.hash && a.code == b.code && a.width == b.width && a.height == b.height &&
               a.weight == b.weight && a.style == b.style && a.marginWidth == b.marginWidth &&
               a.marginHeight == b.marginHeight && a.marginScale == b.marginScale && a.face == b.face;
    }
};

// FNV-style hash of a key, all arithmetic modulo 2^32; face bytes count as
// signed bytes.
uint32_t hashGlyphKey(const GlyphKey& key);

struct GlyphCacheEntry {
    int useCount = 0; // renderers holding the entry
    bool vertical = false;
    int advanceX = 0;
    int advanceY = 0;
    int boxWidth = 0;  // black box plus both margins
    int boxHeight = 0;
    int offsetX = 0; // from the pen to the box's top-left
    int offsetY = 0;
    bool built = false;
    boost::shared_ptr<ImageBS> image; // made on first use

    void addRef() { ++useCount; }
    void release() { --useCount; }

private:
    friend class GlyphCache;
    GlyphKey key_;
    std::list<GlyphCacheEntry*>::iterator position_;
    bool cached_ = false;
};

using GlyphCacheEntryPtr = std::shared_ptr<GlyphCacheEntry>;

class GlyphCache {
public:
    static constexpr int kMaxEntries = 2000;
    static constexpr int64_t kMaxArea = 0x100000;

    GlyphCache(int maxEntries = kMaxEntries, int64_t maxArea = kMaxArea);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The one cache of the process.
    static GlyphCache& instance();

    // The entry of a key, moved to the front; null when absent.
    GlyphCacheEntryPtr find(const GlyphKey& key);
    // Adds an entry for a key not yet cached, at the front, then evicts as
    // the limits ask. False when the key is cached already.
    bool insert(const GlyphKey& key, const GlyphCacheEntryPtr& entry);
    // Drops unreferenced entries from the least recently used end until the
    // limits hold; the front entry always stays.
    void evict();
    void remove(GlyphCacheEntry* entry);
    void clear();

    int count() const { return count_; }
    int64_t area() const { return area_; }
    // The entries from newest to oldest (for tests and diagnostics).
    const std::list<GlyphCacheEntry*>& order() const { return order_; }

private:
    struct KeyHash {
        size_t operator()(const GlyphKey& key) const { return key.hash; }
    };
    void moveToFront(GlyphCacheEntry* entry);

    int maxEntries_;
    int64_t maxArea_;
    std::unordered_map<GlyphKey, GlyphCacheEntryPtr, KeyHash> map_;
    std::list<GlyphCacheEntry*> order_;
    int count_ = 0;
    int64_t area_ = 0;
};

} // namespace nuvo::image
