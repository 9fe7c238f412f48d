// The root of the component tree over a screen: collects the areas its
// subtree reports dirty, merges them, paints each into the screen image and
// hands them to the screen for transfer. The fliper is the main-loop object
// that drives it: paint and transfer whenever something is dirty, present as
// soon as the screen is ready.
#pragma once

#include "platform/core/MainLoop.h"
#include "ui/compo/DirtyRectList.h"
#include "ui/compo/InputableComponent.h"
#include "ui/screen2d/Screen2D.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace nuvo::imagecompo {

class ScreenComponent : public InputableComponent {
public:
    // More rectangles than this turn the list into the whole screen.
    static constexpr size_t kMaxDirtyRects = DirtyRectList::kMaxRects;

    // The component takes the screen's size; the first pass paints everything.
    explicit ScreenComponent(const boost::shared_ptr<nuvo::screen2d::Screen2D>& screen);
    ~ScreenComponent() override;

    // Records the area instead of passing it up.
    void invalidateLocal(const Rect& r) override;
    // Merges the dirty rectangles and paints each into the screen image.
    virtual void paintDirtyRects();

    // Paints the area of the image's clip rectangle, starting at its front-most opaque component.
    void paintRect(nuvo::image::Image& image);
    // Hands the painted areas to the screen and empties the list.
    void transferDirtyRects();
    // The whole screen becomes the one dirty rectangle.
    void markAllDirty();
    void resetDirtyRects();

    const std::vector<Rect>& getDirtyRects() const { return dirtyRects.rects(); }
    int64_t getDirtyArea() const { return dirtyRects.area(); }
    bool isAllDirty() const;
    const boost::shared_ptr<nuvo::screen2d::Screen2D>& getScreen() const { return screen; }
    // Whether the screen asks for everything again (false without a screen).
    bool screenNeedsFullRepaint() const;
    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }

protected:
    void mergeDirtyRects();

    boost::shared_ptr<nuvo::screen2d::Screen2D> screen;
    int32_t width = 0;
    int32_t height = 0;
    DirtyRectList dirtyRects; // with the area they add up to
    int64_t dirtyAreaLimit = 0;
};

class ScreenComponentFliper : public nuvo::core::MainLoopTimeWaitObject {
public:
    explicit ScreenComponentFliper(ScreenComponent* component) : component(component) {}

    // −1 for no limit, 0 to run at once, 2 to poll a busy screen again after 2 ms.
    int32_t getTimeout();
    // Presents what waits, paints and transfers what is dirty; always true.
    bool run();

    uint32_t getWaitMilliseconds(uint64_t now) override { return static_cast<uint32_t>(getTimeout()); }
    bool onLoop() override { return run(); }

    bool isPresentPending() const { return presentPending; }

private:
    ScreenComponent* component;
    bool presentPending = false;
};

} // namespace nuvo::imagecompo
