// One text string aligned inside a box, optionally over a background image,
// rendered into a 32-bit image of its own. The owner writes the fields,
// marks the layout dirty (box or background changed) or the text dirty
// (only the drawing changed) and runs updateImage and redrawText.
#pragma once

#include "image/Image.h"
#include "image/ImageBARGB.h"
#include "image/TextRasterizer.h"
#include "platform/math/Rect.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace nuvo::imagecompo {

class TextBoxImage {
public:
    // Without a rasterizer it makes its own: "sans-serif", 16 pixels, weight
    // 400, horizontal, opaque white body, no decoration.
    explicit TextBoxImage(const nuvo::image::TextRasterizerPtr& rasterizer = {});
    virtual ~TextBoxImage() = default;
    TextBoxImage(const TextBoxImage&) = delete;
    TextBoxImage& operator=(const TextBoxImage&) = delete;

    // Called after every redraw, the image still clipped to the box.
    virtual void onTextDrawn() {}

    void setBackground(const nuvo::image::ImagePtr& image);
    // Reallocates the image when its area changed and redraws; false when
    // the layout was not dirty.
    bool updateImage();
    // False when the text was not dirty or there is no image yet.
    bool redrawText();
    boost::shared_ptr<nuvo::image::ImageBARGB> getImage() const { return image; }
    // Where the text was last drawn (the rasterizer's drawing point).
    nuvo::math::Point getTextAnchor() const { return anchor_; }

    nuvo::image::ImagePtr background;
    boost::shared_ptr<nuvo::image::ImageBARGB> image;
    nuvo::math::Rect imageRect;
    nuvo::image::TextRasterizerPtr rasterizer;
    bool textDirty = false;
    bool layoutDirty = false;
    std::string text; // code page bytes
    nuvo::math::Rect box;
    int32_t blockAlign = 0; // 0 start, 1 centre, 2 end
    int32_t lineAlign = 0;
    int32_t insetLeft = 0;
    int32_t insetTop = 0;
    int32_t insetRight = 0;
    int32_t insetBottom = 0;

private:
    nuvo::math::Point anchor_;
};

} // namespace nuvo::imagecompo
