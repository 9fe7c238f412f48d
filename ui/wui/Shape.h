// Shapes: the drawable appearance of a widget's background, a button state,
// a frame's client area. Shapes are style values shared by every widget that
// names them; the image shapes count their users and hold their images while
// any of them has the shape acquired. Main thread only.
#pragma once

#include "image/Color.h"
#include "image/Image.h"
#include "platform/math/Rect.h"
#include "ui/wui/LayoutProperty.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace nuvo::wui {

// The maximum size of a shape without an upper bound.
inline constexpr int32_t kUnboundedSize = 1000000;

class Shape {
public:
    virtual ~Shape();
    virtual void acquire();
    virtual void release();
    // Draws inside rect (target coordinates, relative to its origin); opacity 0..255.
    virtual void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) = 0;
    virtual bool hitTest(int32_t x, int32_t y, const nuvo::math::Rect& rect) = 0;
    virtual int32_t getMinWidth() = 0;
    virtual int32_t getMinHeight() = 0;
    virtual int32_t getMaxWidth() = 0;
    virtual int32_t getMaxHeight() = 0;
    virtual Insets getInsets() = 0;
};

// Maps an image id to an image; installed once for the process.
class ImageLoader {
public:
    virtual ~ImageLoader();
    virtual nuvo::image::ImagePtr load(int32_t imageId) = 0;
};

// The image of the id through the installed loader; empty without a loader
// or when the loader has none.
nuvo::image::ImagePtr loadImage(int32_t imageId);
void setImageLoader(const boost::shared_ptr<ImageLoader>& loader);
boost::shared_ptr<ImageLoader> getImageLoader();

// One image drawn unscaled at the rectangle's top-left corner.
class SingleImageShape : public Shape {
public:
    void acquire() override;
    void release() override;
    void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) override;
    bool hitTest(int32_t x, int32_t y, const nuvo::math::Rect& rect) override;
    int32_t getMinWidth() override;
    int32_t getMinHeight() override;
    int32_t getMaxWidth() override { return getMinWidth(); }
    int32_t getMaxHeight() override { return getMinHeight(); }
    Insets getInsets() override { return inset; }

    int32_t imageId = 0;
    Insets inset;
    int32_t thresholdOpacity = 0;
    int32_t useCount = 0;
    nuvo::image::ImagePtr image;
};

// A nine-part frame: corners drawn once, edges and centre repeated.
class TiledImageShape : public Shape {
public:
    // Part order of the ids and images.
    enum Part : int32_t {
        LeftTop = 0,
        RightTop = 1,
        LeftBottom = 2,
        RightBottom = 3,
        Top = 4,
        Left = 5,
        Right = 6,
        Bottom = 7,
        Centre = 8,
    };

    void acquire() override;
    void release() override;
    void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) override;
    bool hitTest(int32_t x, int32_t y, const nuvo::math::Rect& rect) override;
    int32_t getMinWidth() override;
    int32_t getMinHeight() override;
    int32_t getMaxWidth() override { return kUnboundedSize; }
    int32_t getMaxHeight() override { return kUnboundedSize; }
    Insets getInsets() override { return inset; }

    std::array<int32_t, 9> imageIds{};
    Insets inset;
    int32_t thresholdOpacity = 0;
    int32_t useCount = 0;
    std::array<nuvo::image::ImagePtr, 9> images;
    int32_t leftWidth = 0;
    int32_t rightWidth = 0;
    int32_t topHeight = 0;
    int32_t bottomHeight = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;

private:
    bool allLoaded() const;
};

// A rectangle with four border bands and a body.
class FilledRectShape : public Shape {
public:
    void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) override;
    bool hitTest(int32_t x, int32_t y, const nuvo::math::Rect& rect) override;
    int32_t getMinWidth() override { return 2; }
    int32_t getMinHeight() override { return 2; }
    int32_t getMaxWidth() override { return kUnboundedSize; }
    int32_t getMaxHeight() override { return kUnboundedSize; }
    Insets getInsets() override { return inset; }

    nuvo::image::Color leftColor, topColor, rightColor, bottomColor, bodyColor;
    Insets inset;
    int32_t borderLeft = 0;
    int32_t borderTop = 0;
    int32_t borderRight = 0;
    int32_t borderBottom = 0;
};

// An anti-aliased rounded rectangle with a border.
class RoundRectShape : public Shape {
public:
    void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) override;
    bool hitTest(int32_t x, int32_t y, const nuvo::math::Rect& rect) override;
    int32_t getMinWidth() override { return 2; }
    int32_t getMinHeight() override { return 2; }
    int32_t getMaxWidth() override { return kUnboundedSize; }
    int32_t getMaxHeight() override { return kUnboundedSize; }
    Insets getInsets() override { return inset; }

    nuvo::image::Color leftColor, topColor, rightColor, bottomColor, bodyColor;
    Insets inset;
    int32_t borderWidth = 0;
    int32_t radius = 0;
};

// A check box at the left, vertically centred.
class CheckedRectShape : public Shape {
public:
    void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) override;
    bool hitTest(int32_t x, int32_t y, const nuvo::math::Rect& rect) override;
    int32_t getMinWidth() override;
    int32_t getMinHeight() override;
    int32_t getMaxWidth() override { return kUnboundedSize; }
    int32_t getMaxHeight() override { return kUnboundedSize; }
    Insets getInsets() override { return inset; }

    nuvo::image::Color leftColor, topColor, rightColor, bottomColor, bodyColor, checkColor;
    int32_t boxSize = 0;
    int32_t boxMargin = 0;
    Insets inset;
};

// A radio mark: two concentric circles at the left, vertically centred.
class DoubleCircleShape : public Shape {
public:
    void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) override;
    bool hitTest(int32_t x, int32_t y, const nuvo::math::Rect& rect) override;
    int32_t getMinWidth() override;
    int32_t getMinHeight() override { return getMinWidth(); }
    int32_t getMaxWidth() override { return kUnboundedSize; }
    int32_t getMaxHeight() override { return kUnboundedSize; }
    Insets getInsets() override { return inset; }

    nuvo::image::Color outerLineColor, outerFillColor, innerLineColor, innerFillColor;
    int32_t outerRadius = 0;
    int32_t innerRadius = 0;
    int32_t circleMargin = 0;
    Insets inset;
};

// A filled rectangle with an arrow centred in it.
class TriangleInFilledRectShape : public FilledRectShape {
public:
    enum Direction : int32_t { Up = 0, RightDir = 1, Down = 2, LeftDir = 3 };

    void paint(nuvo::image::Image& target, const nuvo::math::Rect& rect, int32_t opacity) override;
    int32_t getMinWidth() override;
    int32_t getMinHeight() override;

    nuvo::image::Color triangleColor;
    int32_t triangleMargin = 0;
    int32_t triangleWidth = 0;
    int32_t triangleHeight = 0;
    int32_t triangleDirection = Up;
};

} // namespace nuvo::wui
