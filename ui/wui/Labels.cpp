/*
 * Implements UIComponentWithBG, a base that paints an optional background shape and sizes a
 * component as its content plus insets, along with three subclasses: a plain panel, a text label
 * and an image label. Each subclass reads its settings from style properties in its constructor.
 * In drawSelf each paints the background first, and each passes its content size to
 * preferredSizeWithInsets. The background shape stays acquired while held and is released when it
 * is replaced or on destruction.
 */
#include "ui/wui/Labels.h"

#include <algorithm>

namespace nuvo::wui {

using nuvo::imagecompo::Component;

namespace {

// Adds through unsigned arithmetic, so an overflow wraps instead of being undefined.
int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

int32_t integerOr255(const LayoutProperty& p) { return p.kind == LayoutProperty::Integer ? p.value : 255; }

// Px lengths are used as they are, and Percent lengths are converted from the image's width or
// height by toPixels; any other kind, or no image, gives 0.
int32_t imageLength(const LayoutProperty& p, const nuvo::image::ImagePtr& image, bool horizontal)
{
    if (p.kind == LayoutProperty::Px)
        return p.value;
    if (p.kind == LayoutProperty::Percent)
        return image ? p.toPixels(horizontal ? image->width : image->height) : 0;
    return 0;
}

} // namespace

UIComponentWithBG::UIComponentWithBG(Component* parent, std::string id, std::string className, std::string typeName)
    : UIComponent(parent, std::move(id), std::move(className), std::move(typeName))
{
    backgroundOpacity =
        getLayoutPropertyStyle("background-shape-opacity", LayoutProperty(LayoutProperty::Integer, 255));
    setBackgroundShape(getStyle<boost::shared_ptr<Shape>>("background-shape", {}));
}

UIComponentWithBG::~UIComponentWithBG()
{
    if (backgroundShape_)
        backgroundShape_->release();
}

void UIComponentWithBG::setBackgroundShape(const boost::shared_ptr<Shape>& shape)
{
    // Passing the same shape returns early; otherwise the new shape is acquired before the old one
    // is released.
    if (shape == backgroundShape_)
        return;
    if (shape)
        shape->acquire();
    if (backgroundShape_)
        backgroundShape_->release();
    backgroundShape_ = shape;
}

void UIComponentWithBG::drawSelf(nuvo::image::Image& image)
{
    if (!backgroundShape_)
        return;
    // Background and component opacity multiply on a 0 to 255 scale, e.g. 128 and 128 give 64; 64
    // bits keep the product from overflowing.
    const int32_t alpha =
        static_cast<int32_t>(int64_t(integerOr255(backgroundOpacity)) * integerOr255(opacity) / 255);
    backgroundShape_->paint(image, getRect(), alpha);
}

bool UIComponentWithBG::hitTest(int32_t px, int32_t py)
{
    // The background shape decides hits; without one the component's rectangle does, with edges
    // computed in 64 bits.
    if (backgroundShape_)
        return backgroundShape_->hitTest(px, py, getRect());
    const Rect& r = getRect();
    return px >= r.x && py >= r.y && int64_t(px) < int64_t(r.x) + r.width && int64_t(py) < int64_t(r.y) + r.height;
}

Size UIComponentWithBG::getPreferredSize() { return preferredSizeWithInsets(Size(0, 0)); }

Insets UIComponentWithBG::getContentInsets() { return backgroundShape_ ? backgroundShape_->getInsets() : Insets(); }

Size UIComponentWithBG::preferredSizeWithInsets(const Size& content)
{
    int32_t w = content.width;
    int32_t h = content.height;
    // Insets are added only when bounded, and the background shape's minimum is a floor, e.g.
    // content 10 with insets 4 and 4 against a minimum of 30 gives 30.
    if (hasBoundedInsets()) {
        const Insets i = getPaddedInsets(getAvailableSize());
        w = add(add(w, i.left), i.right);
        h = add(add(h, i.top), i.bottom);
    }
    const int32_t minW = backgroundShape_ ? backgroundShape_->getMinWidth() : 0;
    const int32_t minH = backgroundShape_ ? backgroundShape_->getMinHeight() : 0;
    return Size(std::max(minW, w), std::max(minH, h));
}

Rect UIComponentWithBG::getContentRect() { return deflateRect(getPaddedInsets(getAvailableSize()), getRect()); }

Panel::Panel(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "Panel")
{
    keyEnabled = true;
    visible = true;
}

TextLabel::TextLabel(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "TextLabel")
{
    textRenderer = getStyle<TextRendererPtr>("text-renderer", {});
    // Only integer text-color and alignment values are taken; any other kind leaves textColor as
    // it was and the alignment at 0.
    const LayoutProperty colour = getLayoutPropertyStyle("text-color", LayoutProperty());
    if (colour.kind == LayoutProperty::Integer)
        textColor = static_cast<uint32_t>(colour.value);
    const LayoutProperty h = getLayoutPropertyStyle("text-align-hor", LayoutProperty());
    const LayoutProperty v = getLayoutPropertyStyle("text-align-ver", LayoutProperty());
    alignHor = h.kind == LayoutProperty::Integer ? h.value : 0;
    alignVer = v.kind == LayoutProperty::Integer ? v.value : 0;
    visible = true;
    mouseTransparent = true;
}

void TextLabel::drawSelf(nuvo::image::Image& image)
{
    UIComponentWithBG::drawSelf(image);
    // Text is drawn only with bounded insets, a renderer and a non-empty content rect, in
    // textColor and the stored alignment.
    if (!hasBoundedInsets() || !textRenderer)
        return;
    const Rect content = getContentRect();
    if (content.isEmpty())
        return;
    textRenderer->setBodyColor(textColor);
    drawTextAligned(content, *textRenderer, image, text, alignHor, alignVer, 0, 0);
}

Size TextLabel::getPreferredSize()
{
    return preferredSizeWithInsets(textRenderer ? measureText(text, *textRenderer) : Size(0, 0));
}

ImageLabel::ImageLabel(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "ImageLabel")
{
    image = getStyle<nuvo::image::ImagePtr>("image-src", {});
    // Width and height default to 100 percent of the image's size, and opacity to 100 percent.
    const LayoutProperty all(LayoutProperty::Percent, 100);
    imageWidth = getLayoutPropertyStyle("image-width", all);
    imageHeight = getLayoutPropertyStyle("image-height", all);
    imageOpacity = getLayoutPropertyStyle("image-opacity", all);
    visible = true;
}

int32_t ImageLabel::getImageWidth() const { return imageLength(imageWidth, image, true); }
int32_t ImageLabel::getImageHeight() const { return imageLength(imageHeight, image, false); }

int32_t ImageLabel::getImageOpacity() const
{
    if (imageOpacity.kind == LayoutProperty::Integer)
        return imageOpacity.value;
    // Percent opacity scales to 255, e.g. 50 gives 127; integer values are used as they are, and
    // any other kind gives 255.
    if (imageOpacity.kind == LayoutProperty::Percent)
        return static_cast<int32_t>(int64_t(imageOpacity.value) * 255 / 100);
    return 255;
}

void ImageLabel::drawSelf(nuvo::image::Image& target)
{
    UIComponentWithBG::drawSelf(target);
    if (!image)
        return;
    const Rect c = getContentRect();
    // The whole image, offset by its negative origin, is stretched over the content rect.
    // imageWidth and imageHeight are not used here; they only feed the preferred size.
    target.stretchDraw(image.get(), c.x, c.y, c.width, c.height, -image->originX, -image->originY, image->width,
                       image->height, getImageOpacity());
}

Size ImageLabel::getPreferredSize() { return preferredSizeWithInsets(Size(getImageWidth(), getImageHeight())); }

} // namespace nuvo::wui
