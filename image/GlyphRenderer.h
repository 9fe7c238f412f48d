// The glyph source of one text rasterizer: its font, its effect margins and
// its current character, with glyphs shared through the glyph cache.
#pragma once

#include "image/FontSpec.h"
#include "image/GdiFontFace.h"
#include "image/GlyphCache.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace nuvo::image {

// Metrics of the current glyph along the writing direction: the advance is
// pre + size + post.
struct GlyphMetrics {
    int pre = 0;
    int size = 0;
    int post = 0;
    int advanceX = 0;
    int advanceY = 0;
    int boxWidth = 0;
    int boxHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
};

// A glyph image with the blur margins (w, h) already applied: the box blur
// sum of the plain glyph over a (2w + 1) x (2h + 1) window, divided by scale.
// Empty when the face has no bitmap for the character.
boost::shared_ptr<ImageBS> buildGlyphImage(GdiFontFace& face, uint32_t code, int marginWidth, int marginHeight,
                                           int marginScale);

class GlyphRenderer {
public:
    enum State { kNoFont = 0, kFont = 1, kCharacter = 2 };

    explicit GlyphRenderer(GlyphCache& cache = GlyphCache::instance());
    ~GlyphRenderer();
    GlyphRenderer(const GlyphRenderer&) = delete;
    GlyphRenderer& operator=(const GlyphRenderer&) = delete;

    bool selectFont(const FontSpec& fontSpec);
    void setEffectMargins(int width, int height, int scale);
    void getEffectMargins(int& width, int& height, int& scale) const;
    bool selectCharacter(uint32_t code);
    GlyphMetrics getGlyphMetrics() const;
    // The current character's image, built on first use; empty when none.
    boost::shared_ptr<ImageBS> getGlyphImage();

    int getState() const { return state_; }
    const FontSpec& getFontSpec() const { return spec_; }
    GdiFontFace& getFace() { return face_; }
    const GdiFontFace& getFace() const { return face_; }
    const GlyphCacheEntryPtr& getEntry() const { return entry_; }

private:
    void dropCharacter();

    GlyphCache& cache_;
    int state_ = kNoFont;
    FontSpec spec_;
    int marginWidth_ = 0;
    int marginHeight_ = 0;
    int marginScale_ = 1;
    GdiFontFace face_;
    uint32_t character_ = 0;
    GlyphCacheEntryPtr entry_;
};

} // namespace nuvo::image
