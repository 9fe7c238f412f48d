// The glyph cache: key hash, LRU eviction under the entry and area limits,
// entries held by renderers, and keys whose hashes collide.
#include "compat/testing/codepage.h"
#include "image/GlyphCache.h"
#include "image/TextRasterizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using nuvo::image::GlyphCache;
using nuvo::image::GlyphCacheEntry;
using nuvo::image::GlyphCacheEntryPtr;
using nuvo::image::GlyphKey;
using nuvo::image::hashGlyphKey;

GlyphKey key(uint32_t code, const std::string& face = "MS Gothic")
{
    GlyphKey k;
    k.face = face;
    k.height = 16;
    k.weight = 400;
    k.code = code;
    k.updateHash();
    return k;
}

GlyphCacheEntryPtr entry(int w = 1, int h = 1)
{
    auto e = std::make_shared<GlyphCacheEntry>();
    e->boxWidth = w;
    e->boxHeight = h;
    return e;
}

TEST(GlyphKeyHash, MatchesTheReferenceValues)
{
    // Values computed independently from the hash's definition.
    GlyphKey k;
    k.face = "\x82l\x82r"; // ＭＳ: bytes 0x82 count as negative
    k.height = 16;
    k.weight = 400;
    k.marginScale = 1;
    k.code = 0x41;
    EXPECT_EQ(hashGlyphKey(k), 0x2AF3A2F1u);
    EXPECT_NE(hashGlyphKey(k), 0xAC744CF1u); // what unsigned bytes would give

    k.face = "";
    EXPECT_EQ(hashGlyphKey(k), 0xCC13DBFBu);

    GlyphKey all;
    all.face = "MS Gothic";
    all.width = -3;
    all.height = 20;
    all.weight = 700;
    all.style = 6;
    all.marginWidth = 2;
    all.marginHeight = 2;
    all.marginScale = 3;
    all.code = 0x8ABF;
    EXPECT_EQ(hashGlyphKey(all), 0xB5DFE876u);
}

TEST(GlyphCacheLimits, TheEntryPastTheLimitEvictsTheLeastRecentlyUsed)
{
    GlyphCache cache;
    std::vector<GlyphCacheEntryPtr> entries;
    for (uint32_t i = 0; i < 2000; ++i) {
        entries.push_back(entry());
        ASSERT_TRUE(cache.insert(key(i), entries.back()));
    }
    EXPECT_EQ(cache.count(), 2000);
    // Looking up the oldest moves it to the front; the next oldest goes instead.
    EXPECT_EQ(cache.find(key(0)), entries[0]);
    EXPECT_EQ(cache.order().front(), entries[0].get());
    ASSERT_TRUE(cache.insert(key(5000), entry()));
    EXPECT_EQ(cache.count(), 2000);
    EXPECT_EQ(cache.find(key(0)), entries[0]);
    EXPECT_EQ(cache.find(key(1)), nullptr);
    EXPECT_EQ(cache.find(key(2)), entries[2]);
    EXPECT_FALSE(cache.insert(key(2), entry())); // already cached
}

TEST(GlyphCacheLimits, HeldEntriesStayBeyondTheLimits)
{
    GlyphCache cache(3, 1000);
    std::vector<GlyphCacheEntryPtr> entries;
    for (uint32_t i = 0; i < 3; ++i) {
        entries.push_back(entry());
        entries.back()->addRef();
        cache.insert(key(i), entries.back());
    }
    cache.insert(key(10), entry());
    EXPECT_EQ(cache.count(), 4); // nothing could go
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(cache.find(key(i)), entries[i]);
    // Order now 2, 1, 0, 10 (newest first). Once 1 is let go, the next
    // insert removes 10 and 1 from the old end and skips the held 0.
    entries[1]->release();
    cache.insert(key(11), entry());
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.find(key(10)), nullptr);
    EXPECT_EQ(cache.find(key(1)), nullptr);
    EXPECT_EQ(cache.find(key(0)), entries[0]);
    EXPECT_NE(cache.find(key(11)), nullptr);
}

TEST(GlyphCacheLimits, TheAreaLimitHolds)
{
    GlyphCache cache;
    for (uint32_t i = 0; i < 200; ++i) {
        cache.insert(key(i), entry(100, 100));
        ASSERT_LE(cache.area(), GlyphCache::kMaxArea);
    }
    EXPECT_EQ(cache.count(), static_cast<int>(GlyphCache::kMaxArea / 10000));
    EXPECT_EQ(cache.area(), cache.count() * 10000);
    EXPECT_EQ(cache.find(key(199 - cache.count())), nullptr);
    EXPECT_NE(cache.find(key(200 - cache.count())), nullptr);

    // The newest entry stays even when it alone breaks the limit.
    GlyphCache tiny(5, 10);
    tiny.insert(key(1), entry(2, 2));
    tiny.insert(key(2), entry(10, 10));
    EXPECT_EQ(tiny.count(), 1);
    EXPECT_EQ(tiny.area(), 100);
    EXPECT_NE(tiny.find(key(2)), nullptr);
}

TEST(GlyphCacheKeys, EqualHashesGiveTwoEntries)
{
    compat::testing::ScopedCodePage pin(932);
    // A pair found once by a birthday search over the key's numbers.
    GlyphKey first;
    first.face = "MS Gothic";
    first.height = 12;
    first.weight = 400;
    first.style = 1; // italic
    first.marginWidth = 2;
    first.marginHeight = 4;
    first.marginScale = 1;
    first.code = '!';
    GlyphKey second = first;
    second.weight = 700;
    second.style = 5; // italic, vertical
    second.marginHeight = 5;
    second.code = 'l';
    first.updateHash();
    second.updateHash();
    ASSERT_EQ(first.hash, second.hash);
    ASSERT_FALSE(first == second);

    GlyphCache cache;
    nuvo::image::TextRasterizer a(cache), b(cache);
    ASSERT_TRUE(a.setFont("MS Gothic", 12, 0, 400, true, false, false));
    ASSERT_TRUE(b.setFont("MS Gothic", 12, 0, 700, true, false, true));
    a.setEffectMargins(2, 4, 1);
    b.setEffectMargins(2, 5, 1);
    ASSERT_TRUE(a.selectCharacter('!'));
    ASSERT_TRUE(b.selectCharacter('l'));
    EXPECT_EQ(cache.count(), 2);
    auto ma = a.getGlyphMetrics(), mb = b.getGlyphMetrics();
    EXPECT_GT(ma.advanceX, 0);
    EXPECT_EQ(ma.advanceY, 0);
    EXPECT_EQ(mb.advanceX, 0); // the vertical glyph is its own
    EXPECT_GT(mb.advanceY, 0);
    auto ia = a.getGlyphImage(), ib = b.getGlyphImage();
    ASSERT_TRUE(ia && ib);
    EXPECT_NE(ia, ib);
    EXPECT_NE(ia->height, ib->height);
}

} // namespace
