/*
 * Keeps the root's list of dirty screen rectangles and turns it into painting and transfer. Areas
 * reported by the subtree reach invalidateLocal, are clipped to the screen, and collapse the list
 * into the whole screen once it passes an area limit. paintDirtyRects merges the list and paints
 * each rectangle with the image clip set to it. transferDirtyRects then hands the rectangles, or
 * no rectangles at all, to the screen and empties the list. The fliper runs paint and then
 * transfer on a main-loop pass that finds something dirty, and presents once the screen is not
 * busy.
 */
#include "ui/compo/ScreenComponent.h"

namespace nuvo::imagecompo {

ScreenComponent::ScreenComponent(const boost::shared_ptr<nuvo::screen2d::Screen2D>& s) : screen(s)
{
    // Without a screen the size stays 0 by 0.
    if (screen) {
        width = screen->getWidth();
        height = screen->getHeight();
    }
    setSize(width, height);
    resetDirtyRects();
    markAllDirty();
}

ScreenComponent::~ScreenComponent() = default;

bool ScreenComponent::screenNeedsFullRepaint() const
{
    return screen && screen->needsFullRepaint();
}

void ScreenComponent::resetDirtyRects()
{
    // The limit is the screen's area; an 800 by 600 screen gives 480000.
    dirtyAreaLimit = int64_t(width) * height;
    dirtyRects.clear();
}

void ScreenComponent::markAllDirty()
{
    dirtyRects.assign(Rect(0, 0, width, height)); // none for a screen of no size
}

bool ScreenComponent::isAllDirty() const
{
    return dirtyRects.isOnly(Rect(0, 0, width, height));
}

void ScreenComponent::invalidateLocal(const Rect& area)
{
    // Once the whole screen is dirty, further areas can add nothing.
    if (isAllDirty())
        return;
    // The area is clipped to the screen first; the limit is checked only when add returns true,
    // and passing it replaces the list with the full screen.
    if (dirtyRects.add(Rect::intersect(area, Rect(0, 0, width, height))) && dirtyRects.isOverLimit(dirtyAreaLimit))
        markAllDirty();
}

void ScreenComponent::mergeDirtyRects()
{
    dirtyRects.merge([this](const Rect& r) { return findTopOpaqueComponent(r, rect); });
}

void ScreenComponent::paintDirtyRects()
{
    // Merging happens even without a screen or image, so the list is in merged form whenever
    // transferDirtyRects runs.
    mergeDirtyRects();
    if (!screen)
        return;
    nuvo::image::ImagePtr image = screen->getImage();
    if (!image)
        return;
    // The clip is saved and restored so that painting leaves the image's clip as it found it.
    const Rect saved = image->clipRect;
    // A copy is iterated, so any change to the list during painting does not disturb this loop.
    const std::vector<Rect> areas = dirtyRects.rects();
    for (const Rect& r : areas) {
        // Dirty rectangles are in screen coordinates and the clip is in image coordinates; an
        // origin of (10, 5) moves (0, 0, 40, 30) to (10, 5, 40, 30).
        image->clipRect = Rect::translated(r, image->originX, image->originY);
        paintRect(*image);
    }
    image->clipRect = saved;
}

void ScreenComponent::paintRect(nuvo::image::Image& image)
{
    // When no opaque start is found, paintTree runs once with a null start and the loop returns;
    // otherwise the lookup and paint run a second time.
    for (int pass = 0; pass < 2; ++pass) {
        // Undoes the origin offset to get the clip back in component coordinates.
        const Rect c = Rect::translated(image.clipRect, -image.originX, -image.originY);
        Component* start = findTopOpaqueComponent(c, rect);
        paintTree(image, start);
        if (!start)
            return;
    }
}

void ScreenComponent::transferDirtyRects()
{
    if (!screen) {
        // Without a screen the list is only emptied.
        resetDirtyRects();
        return;
    }
    const bool full = screen->needsFullRepaint();
    // With nothing dirty and no full repaint requested, no transfer happens.
    if (dirtyRects.empty() && !full)
        return;
    if (full || isAllDirty()) {
        screen->clearTransferRects();
        screen->transfer();
    } else if (screen->supportsTransferRects()) {
        for (const Rect& r : dirtyRects.rects())
            screen->addTransferRect(r.x, r.y, r.width, r.height);
        screen->transfer();
    } else {
        screen->clearTransferRects();
        screen->transfer();
    }
    resetDirtyRects();
}

int32_t ScreenComponentFliper::getTimeout()
{
    if (!component)
        return -1;
    if (!component->getDirtyRects().empty() || component->screenNeedsFullRepaint())
        return 0;
    if (!presentPending)
        return -1;
    const auto& screen = component->getScreen();
    // A pending present is polled every 2 ms while the screen is busy and runs at once when it is
    // idle.
    return screen && screen->isBusy() ? 2 : 0;
}

bool ScreenComponentFliper::run()
{
    if (!component)
        return true;
    const auto& screen = component->getScreen();
    auto presentWhenReady = [&] {
        // Without a screen the pending flag is simply cleared.
        if (presentPending && (!screen || !screen->isBusy())) {
            if (screen)
                screen->present();
            presentPending = false;
        }
    };
    // A frame left from an earlier pass is presented before a new one is painted.
    presentWhenReady();
    if (!component->getDirtyRects().empty() || component->screenNeedsFullRepaint()) {
        component->paintDirtyRects();
        component->transferDirtyRects();
        // Presentation waits for the transfer that has just started; the second check below
        // presents at once if the screen is idle, otherwise getTimeout polls.
        presentPending = true;
    }
    presentWhenReady();
    return true;
}

} // namespace nuvo::imagecompo
