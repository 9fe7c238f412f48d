// Style objects that describe how a button or a frame looks: per-state
// shapes, text colours and offsets, and a frame's client shape.
#pragma once

#include "ui/wui/Shape.h"
#include "ui/wui/TextRenderer.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>

namespace nuvo::wui {

using ShapePtr = boost::shared_ptr<Shape>;

// The view states of a button, the index into its view's arrays.
enum ButtonViewState : int32_t {
    kViewNormal = 0,
    kViewHovered = 1,
    kViewPressedHovered = 2,
    kViewSelected = 3,
    kViewSelectedHovered = 4,
    kViewSelectedPressedHovered = 5,
    kViewDisabled = 6,
};
inline constexpr int32_t kButtonViewStates = 7;

class ButtonView {
public:
    void setShape(int32_t state, const ShapePtr& shape)
    {
        if (state >= 0 && state < kButtonViewStates)
            shapes[static_cast<size_t>(state)] = shape;
    }
    void setTextRenderer(const TextRendererPtr& renderer) { textRenderer = renderer; }

    std::array<ShapePtr, kButtonViewStates> shapes;
    TextRendererPtr textRenderer;
    int32_t textAlignHor = 0;
    int32_t textAlignVer = 1;
    std::array<int32_t, kButtonViewStates> textLeft{};
    std::array<int32_t, kButtonViewStates> textTop{};
    std::array<uint32_t, kButtonViewStates> textColor{};
};

class FrameView {
public:
    ShapePtr clientShape;
};

} // namespace nuvo::wui
