// The tool tip of a widget whose style gives a "tooltip-text": a small text
// widget at the top of the tree that shows itself near the pointer once the
// pointer has rested over its widget for 100 ms, and hides when the pointer
// leaves the widget. It never takes the focus or the pointer. Main thread only.
#pragma once

#include "platform/core/TimerTask.h"
#include "ui/wui/Labels.h"

#include <cstdint>
#include <string>

namespace nuvo::wui {

class ToolTip : public UIComponentWithBG,
                public nuvo::imagecompo::RoutedMouseEventListener,
                public nuvo::core::TimerTask {
public:
    static constexpr int32_t kPointerGap = 24;

    ToolTip(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~ToolTip() override;

    void drawSelf(nuvo::image::Image& image) override;
    Size getPreferredSize() override;

    // Stops watching the previous widget and watches this one (none: stop).
    void attachTo(UIComponent* component);
    UIComponent* getWatched() const { return watched_; }
    void setTextRenderer(const TextRendererPtr& renderer) { textRenderer = renderer; }
    void setText(const std::string& t) { text = t; }
    // Sizes itself in its parent and, while the pointer is on the screen,
    // places itself under the pointer (above it when there is no room below).
    void show();
    void hide();

    void onMouseMove(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLeave(nuvo::imagecompo::RoutedEventArgs& args) override;
    void run() override;

    TextRendererPtr textRenderer;
    uint32_t textColor = 0xFF000000u;
    std::string text;
    int32_t showDelayMs = 100;

private:
    UIComponent* watched_ = nullptr;
};

} // namespace nuvo::wui
