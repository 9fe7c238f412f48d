// The interface of the layouts that size and place a container's children.
// Layouts are style values shared by every widget that reads them, so they
// keep no state of their own per container.
#pragma once

#include "platform/math/Rect.h"

#include <cstdint>

namespace nuvo::wui {

class UIComponent;

class Layout {
public:
    virtual ~Layout();
    // The size the children need inside a content size of constraint.
    virtual nuvo::math::Size getPreferredSize(UIComponent* container, const nuvo::math::Size& constraint) = 0;
    // Sizes and places the children inside the container's content area.
    virtual void layoutChildren(UIComponent* container) = 0;
    // The direction the layout runs in; either pointer may be null.
    virtual void getStretchAxes(int32_t* horizontal, int32_t* vertical) = 0;
};

} // namespace nuvo::wui
