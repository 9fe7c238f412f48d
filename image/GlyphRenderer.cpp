/*
 * Puts a GdiFontFace in front of the shared GlyphCache. selectFont and setEffectMargins set what a
 * glyph key is built from, selectCharacter finds or makes the cache entry for one code and holds
 * it, and getGlyphMetrics and getGlyphImage read that held entry. The entry's metrics come from
 * the face at insertion, but its bitmap is built only when getGlyphImage first asks, blurred into
 * the margins when any margin is non-zero. The held entry carries one useCount from this renderer,
 * which eviction respects.
 */
#include "image/GlyphRenderer.h"

#include "image/ImageMemory.h"

#include <algorithm>

namespace nuvo::image {

boost::shared_ptr<ImageBS> buildGlyphImage(GdiFontFace& face, uint32_t code, int marginWidth, int marginHeight,
                                           int marginScale)
{
    if (!face.renderGlyph(code))
        return {};
    const boost::shared_ptr<ImageBS>& glyph = face.getGlyphImage();
    if (!glyph)
        return {};
    if (marginWidth == 0 && marginHeight == 0)
        return boost::static_pointer_cast<ImageBS>(glyph->clone());
    // A 10 x 12 glyph with margins 2 and 3 becomes 14 x 18, with its reference point moved 2 right
    // and 3 down.
    boost::shared_ptr<ImageBS> out = createImageBS(glyph->width + 2 * marginWidth, glyph->height + 2 * marginHeight);
    out->originX = marginWidth + glyph->originX;
    out->originY = marginHeight + glyph->originY;
    // Whole output area; the whole glyph is valid; the window of output
    // pixel (i, j) is centred on glyph pixel (i - w, j - h).
    out->drawBoxBlur(glyph.get(), -out->originX, -out->originY, out->width, out->height, -glyph->originX,
                     -glyph->originY, glyph->width, glyph->height, -marginWidth - glyph->originX,
                     -marginHeight - glyph->originY, marginWidth, marginHeight, marginScale);
    return out;
}

GlyphRenderer::GlyphRenderer(GlyphCache& cache) : cache_(cache) {}

GlyphRenderer::~GlyphRenderer() { dropCharacter(); }

void GlyphRenderer::dropCharacter()
{
    if (entry_) {
        entry_->release();
        entry_.reset();
    }
    character_ = 0;
}

bool GlyphRenderer::selectFont(const FontSpec& fontSpec)
{
    if (!face_.createFont(fontSpec)) {
        dropCharacter();
        state_ = kNoFont;
        return false;
    }
    spec_ = fontSpec;
    marginWidth_ = 0;
    marginHeight_ = 0;
    marginScale_ = 1;
    dropCharacter();
    state_ = kFont;
    return true;
}

void GlyphRenderer::setEffectMargins(int width, int height, int scale)
{
    if (state_ == kNoFont)
        return;
    // Negative margins become 0 and a scale below 1 becomes 1, so (-1, 3, 0) is stored as (0, 3,
    // 1).
    width = std::max(width, 0);
    height = std::max(height, 0);
    scale = std::max(scale, 1);
    if (width == marginWidth_ && height == marginHeight_ && scale == marginScale_)
        return;
    marginWidth_ = width;
    marginHeight_ = height;
    marginScale_ = scale;
    // Margins are part of the glyph key, so the held entry no longer matches.
    dropCharacter();
    state_ = kFont;
}

void GlyphRenderer::getEffectMargins(int& width, int& height, int& scale) const
{
    width = marginWidth_;
    height = marginHeight_;
    scale = marginScale_;
}

bool GlyphRenderer::selectCharacter(uint32_t code)
{
    if (state_ == kCharacter && character_ == code && entry_)
        return true;
    if (state_ == kNoFont)
        return false;
    GlyphKey key;
    // The key uses the requested face name, not the mapped one.
    key.face = spec_.face;
    key.width = spec_.width;
    key.height = spec_.height;
    key.weight = spec_.weight;
    key.style = spec_.style;
    key.marginWidth = marginWidth_;
    key.marginHeight = marginHeight_;
    key.marginScale = marginScale_;
    key.code = code;
    key.updateHash();
    GlyphCacheEntryPtr entry = cache_.find(key);
    if (!entry) {
        if (!face_.renderGlyph(code))
            return false;
        entry = std::make_shared<GlyphCacheEntry>();
        entry->vertical = spec_.isVertical();
        entry->advanceX = face_.getCellIncX();
        entry->advanceY = face_.getCellIncY();
        entry->boxWidth = face_.getBoxWidth() + 2 * marginWidth_;
        entry->boxHeight = face_.getBoxHeight() + 2 * marginHeight_;
        entry->offsetX = face_.getOriginX() - marginWidth_;
        // GDI's origin y counts up from the baseline, so it is negated: origin y 13 with margin 2
        // gives offsetY -15.
        entry->offsetY = -face_.getOriginY() - marginHeight_;
        // Held before inserting, so that the insert's eviction spares it.
        entry->addRef();
        if (!cache_.insert(key, entry)) {
            entry->release();
            dropCharacter();
            state_ = kFont;
            return false;
        }
        entry->release();
    }
    // This is the renderer's lasting reference, released by dropCharacter or by the next
    // selection.
    entry->addRef();
    if (entry_)
        entry_->release();
    entry_ = entry;
    character_ = code;
    state_ = kCharacter;
    return true;
}

GlyphMetrics GlyphRenderer::getGlyphMetrics() const
{
    GlyphMetrics m;
    if (!entry_)
        return m;
    const GlyphCacheEntry& e = *entry_;
    m.advanceX = e.advanceX;
    m.advanceY = e.advanceY;
    m.boxWidth = e.boxWidth;
    m.boxHeight = e.boxHeight;
    m.offsetX = e.offsetX;
    m.offsetY = e.offsetY;
    if (e.vertical) {
        m.pre = e.offsetY;
        m.size = e.boxHeight;
        // This is the space after the box along the advance: advanceX 16, offsetX 1 and boxWidth
        // 12 leave post 3.
        m.post = e.advanceY - e.offsetY - e.boxHeight;
    } else {
        m.pre = e.offsetX;
        m.size = e.boxWidth;
        m.post = e.advanceX - e.offsetX - e.boxWidth;
    }
    return m;
}

boost::shared_ptr<ImageBS> GlyphRenderer::getGlyphImage()
{
    if (!entry_)
        return {};
    if (!entry_->built) {
        entry_->image = buildGlyphImage(face_, character_, marginWidth_, marginHeight_, marginScale_);
        // built is set even when no image came back, so an empty glyph is not rendered again.
        entry_->built = true;
    }
    return entry_->image;
}

} // namespace nuvo::image
