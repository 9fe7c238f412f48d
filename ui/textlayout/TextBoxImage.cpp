/*
 * Refreshes a text box image in two steps. updateImage runs when the layout is dirty: it sizes the
 * backing image to cover both the box and the background's area, then forces a text redraw.
 * redrawText clears that image, draws the background and works out the anchor from the
 * rasterizer's ascent and descent, the insets and both alignments. It then draws the text clipped
 * to the box. Setting the image origin to the negated top-left of its area lets every drawing call
 * use box coordinates directly.
 */
#include "ui/textlayout/TextBoxImage.h"

#include "image/ImageMemory.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace nuvo::imagecompo {

using nuvo::math::Rect;

TextBoxImage::TextBoxImage(const nuvo::image::TextRasterizerPtr& givenRasterizer) : rasterizer(givenRasterizer)
{
    if (!rasterizer) {
        rasterizer = boost::make_shared<nuvo::image::TextRasterizer>();
        rasterizer->setFont("sans-serif", 16, 0, 400, false, false, false);
        rasterizer->setBodyColor(0xFFFFFFFF);
        rasterizer->setDecorColor(0);
    }
}

void TextBoxImage::setBackground(const nuvo::image::ImagePtr& newBackground)
{
    background = newBackground;
    layoutDirty = true;
}

bool TextBoxImage::updateImage()
{
    if (!layoutDirty) {
        return false;
    }
    layoutDirty = false;
    Rect bounds = box;
    if (background) {
        // The background's rectangle in box coordinates: the background's origin point falls on
        // 0,0, matching the drawImageAt call at 0,0 in redrawText.
        Rect backgroundRect(-background->originX, -background->originY, background->width, background->height);
        if (!backgroundRect.isEmpty()) {
            // An empty box adds nothing, so the image covers the background alone; an empty
            // background leaves the bounds at the box.
            bounds = box.isEmpty() ? backgroundRect : nuvo::math::unionRect(box, backgroundRect);
        }
    }
    // The image is reallocated only when the covered area changes; negative sizes are clamped to
    // 0.
    if (!image || bounds != imageRect) {
        imageRect = bounds;
        image = nuvo::image::createImageBARGB(std::max(0, bounds.width), std::max(0, bounds.height), true);
        image->originX = -bounds.x;
        image->originY = -bounds.y;
    }
    // The image may be new or moved, so the text must be repainted even when only the layout was
    // marked dirty.
    textDirty = true;
    redrawText();
    return true;
}

bool TextBoxImage::redrawText()
{
    if (!textDirty || !image) {
        return false;
    }
    textDirty = false;
    image->fillRectValue(-image->originX, -image->originY, image->width, image->height, 0);
    if (background) {
        nuvo::image::Image::drawImageAt(*image, background.get(), 0, 0);
    }
    const int32_t ascent = rasterizer->getBaselineOffset();
    const int32_t descent = rasterizer->getLineHeight() - ascent;
    const int32_t right = box.getRight();
    const int32_t bottom = box.getBottom();
    if (rasterizer->getFont().isVertical()) {
        const int32_t x0 = box.x + descent + insetLeft;
        const int32_t w = right - ascent - insetRight - x0;
        const int32_t y0 = box.y + insetTop;
        const int32_t h = bottom - insetBottom - y0;
        // With vertical text, descent is kept at the left and ascent at the right. With blockAlign
        // 0 the anchor sits at x0 + w, the right edge, and lineAlign moves it down. For example,
        // with x0 10, w 100 and blockAlign 1, x is 60.
        anchor_ = {x0 + (2 - blockAlign) * w / 2, y0 + lineAlign * h / 2};
    } else {
        const int32_t x0 = box.x + insetLeft;
        const int32_t w = right - insetRight - x0;
        const int32_t y0 = box.y + ascent + insetTop;
        const int32_t h = bottom - descent - insetBottom - y0;
        // The anchor moves by half the free width or height per alignment step. For example,
        // lineAlign 2 with x0 10 and w 100 gives x 110; blockAlign 1 with y0 20 and h 50 gives y
        // 45.
        anchor_ = {x0 + lineAlign * w / 2, y0 + blockAlign * h / 2};
    }
    // The clip holds until the function returns, so it still applies during onTextDrawn; an empty
    // intersection skips only the drawing.
    nuvo::image::ClipRectSaver clip(*image, box);
    if (!image->clipRect.isEmpty()) {
        rasterizer->drawText(*image, anchor_.x, anchor_.y, text.c_str(), blockAlign, lineAlign);
    }
    onTextDrawn();
    return true;
}

} // namespace nuvo::imagecompo
