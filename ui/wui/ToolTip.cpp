/*
 * Shows a text tip over the parent of the component it watches. `attachTo` subscribes it to one
 * component's mouse move and leave events. A move schedules this object as a timer task whose
 * `run` calls `show`, and a leave calls `hide`, which cancels the task. `show` sizes the tip
 * against its parent and places it relative to the last pointer position when the pointer is on
 * the screen.
 */
#include "ui/wui/ToolTip.h"

#include "ui/compo/ScreenInputComponent.h"

#include <algorithm>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::RoutedEventArgs;

ToolTip::ToolTip(Component* parent, std::string id, std::string className)
    : UIComponentWithBG(parent, std::move(id), std::move(className), "ToolTip")
{
    keyEnabled = false;
    mouseTransparent = true;
    textRenderer = getStyle<TextRendererPtr>("text-renderer", {});
    // The text colour changes only when the style gives an integer; otherwise the member keeps its
    // existing value.
    const LayoutProperty colour = getLayoutPropertyStyle("text-color", LayoutProperty());
    if (colour.kind == LayoutProperty::Integer)
        textColor = static_cast<uint32_t>(colour.value);
    invalidate();
    visible = false;
}

ToolTip::~ToolTip()
{
    // Detaching first removes the listeners from the watched component, and cancelling stops a
    // pending `run` from reaching the destroyed tip.
    attachTo(nullptr);
    nuvo::core::cancelTimerTask(this);
}

void ToolTip::attachTo(UIComponent* component)
{
    // Listeners are removed from the previous component before switching, so re-attaching does not
    // leave the tip subscribed twice.
    if (watched_) {
        watched_->removeRoutedMouseListener(nuvo::imagecompo::kListMouseMove, this);
        watched_->removeRoutedMouseListener(nuvo::imagecompo::kListMouseLeave, this);
    }
    watched_ = component;
    if (component) {
        component->addMouseMoveListener(this);
        component->addMouseLeaveListener(this);
    }
}

void ToolTip::onMouseMove(RoutedEventArgs&) { nuvo::core::scheduleTimerTask(this, static_cast<uint32_t>(showDelayMs)); }

void ToolTip::onMouseLeave(RoutedEventArgs&) { hide(); }

void ToolTip::run() { show(); }

void ToolTip::hide()
{
    nuvo::core::cancelTimerTask(this);
    setVisible(false);
}

void ToolTip::show()
{
    Component* p = getParent();
    if (!p)
        return;
    const Rect& pr = p->getRect();
    const Size available(pr.width, pr.height);
    applySize(computeSize(available), available);
    Component* root = p;
    // Walks up to the root to find the screen that knows the pointer.
    while (root->getParent())
        root = root->getParent();
    auto* screen = dynamic_cast<nuvo::imagecompo::ScreenInputComponent*>(root);
    if (screen && screen->isPointerInside()) {
        Point m = screen->getLastPointerPosition();
        p->rootToLocal(m);
        const Rect& r = getRect();
        // `lo` and `hi` bound `x` so that r.x + x stays between the parent's left edge and its
        // right edge minus the tip's width. For example, a parent at 0 with width 200, a tip at 0
        // with width 50 and the pointer at 190 give x 165, which is clamped to 150.
        const int64_t lo = int64_t(pr.x) - r.x;
        const int64_t hi = (int64_t(pr.x) + pr.width) - (int64_t(r.x) + r.width);
        int64_t x = int64_t(m.x) - (int64_t(r.x) + r.width / 2);
        x = std::max(lo, std::min(x, hi));
        int64_t y = int64_t(m.y) + kPointerGap;
        const bool fits = int64_t(r.x) + x >= pr.x && int64_t(r.y) + y >= pr.y &&
                          int64_t(r.x) + x + r.width <= int64_t(pr.x) + pr.width &&
                          int64_t(r.y) + y + r.height <= int64_t(pr.y) + pr.height;
        // When the tip does not fit below the pointer, it flips to the same gap above the pointer.
        if (!fits)
            y = int64_t(m.y) - kPointerGap;
        // Clamps to the 32-bit range instead of wrapping.
        auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        placeInParent(narrow(x), narrow(y));
    }
    setVisible(true);
}

void ToolTip::drawSelf(nuvo::image::Image& image)
{
    UIComponentWithBG::drawSelf(image);
    // Only the background is drawn when there is no renderer or the insets are not bounded.
    if (!hasBoundedInsets() || !textRenderer)
        return;
    const Rect content = getContentRect();
    if (content.isEmpty())
        return;
    textRenderer->setBodyColor(textColor);
    drawTextAligned(content, *textRenderer, image, text, 0, 0, 0, 0);
}

Size ToolTip::getPreferredSize()
{
    // Without a renderer, the content size is 0 by 0, so only the insets count.
    return preferredSizeWithInsets(textRenderer ? measureText(text, *textRenderer) : Size(0, 0));
}

} // namespace nuvo::wui
