// Plain widgets: the background-shape base of every widget that draws a
// shape, a container panel, a one-text label and a one-image label.
#pragma once

#include "image/Image.h"
#include "ui/wui/Shape.h"
#include "ui/wui/TextRenderer.h"
#include "ui/wui/UIComponent.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace nuvo::wui {

class UIComponentWithBG : public UIComponent {
public:
    UIComponentWithBG(nuvo::imagecompo::Component* parent, std::string id, std::string className,
                      std::string typeName);
    ~UIComponentWithBG() override;

    void drawSelf(nuvo::image::Image& image) override;
    bool hitTest(int32_t px, int32_t py) override;
    Size getPreferredSize() override;
    Insets getContentInsets() override;

    // Acquires the new shape and releases the one it replaces.
    void setBackgroundShape(const boost::shared_ptr<Shape>& shape);
    const boost::shared_ptr<Shape>& getBackgroundShape() const { return backgroundShape_; }
    // The content size plus the padded insets (when bounded), at least the shape's minimum.
    Size preferredSizeWithInsets(const Size& content);
    // The widget's rectangle less its padded insets.
    Rect getContentRect();

    LayoutProperty backgroundOpacity;

private:
    boost::shared_ptr<Shape> backgroundShape_;
};

class Panel : public UIComponentWithBG {
public:
    Panel(nuvo::imagecompo::Component* parent, std::string id, std::string className);
};

class TextLabel : public UIComponentWithBG {
public:
    TextLabel(nuvo::imagecompo::Component* parent, std::string id, std::string className);

    void drawSelf(nuvo::image::Image& image) override;
    Size getPreferredSize() override;

    void setTextRenderer(const TextRendererPtr& renderer) { textRenderer = renderer; }
    // The owner invalidates the label after changing it.
    void setText(const std::string& t) { text = t; }

    TextRendererPtr textRenderer;
    uint32_t textColor = 0xFF000000u;
    std::string text;
    int32_t alignHor = 0;
    int32_t alignVer = 0;
};

class ImageLabel : public UIComponentWithBG {
public:
    ImageLabel(nuvo::imagecompo::Component* parent, std::string id, std::string className);

    void drawSelf(nuvo::image::Image& image) override;
    Size getPreferredSize() override;

    int32_t getImageWidth() const;
    int32_t getImageHeight() const;
    int32_t getImageOpacity() const;

    nuvo::image::ImagePtr image;
    LayoutProperty imageWidth;
    LayoutProperty imageHeight;
    LayoutProperty imageOpacity;
};

} // namespace nuvo::wui
