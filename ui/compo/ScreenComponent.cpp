#include "ui/compo/ScreenComponent.h"

#include "ui/compo/RectRules.h"

#include <climits>

namespace nuvo::imagecompo {

ScreenComponent::ScreenComponent(const boost::shared_ptr<nuvo::screen2d::Screen2D>& s) : screen(s)
{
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
    dirtyAreaLimit = int64_t(width) * height;
    dirtyArea = 0;
    dirtyRects.clear();
}

void ScreenComponent::markAllDirty()
{
    dirtyRects.clear();
    dirtyArea = 0;
    const Rect whole(0, 0, width, height);
    if (whole.isEmpty())
        return; // a screen of no size has nothing to paint
    dirtyRects.push_back(whole);
    dirtyArea = areaOf(whole);
}

bool ScreenComponent::isAllDirty() const
{
    return dirtyRects.size() == 1 && dirtyRects[0] == Rect(0, 0, width, height);
}

void ScreenComponent::invalidateLocal(const Rect& area)
{
    if (isAllDirty())
        return;
    const Rect r = Rect::intersect(area, Rect(0, 0, width, height));
    if (r.isEmpty())
        return;
    for (Rect& e : dirtyRects) {
        if (isInside(r, e))
            return;
        if (isInside(e, r)) {
            dirtyArea += areaOf(r) - areaOf(e);
            e = r;
            return;
        }
    }
    dirtyRects.push_back(r);
    dirtyArea += areaOf(r);
    if (dirtyRects.size() > kMaxDirtyRects || dirtyArea > dirtyAreaLimit)
        markAllDirty();
}

void ScreenComponent::mergeDirtyRects()
{
    const Rect clip = rect;
    bool restart = false;
    size_t i = 0;
    while (i < dirtyRects.size()) {
        size_t best = SIZE_MAX;
        int64_t bestArea = INT32_MAX;
        Rect bestUnion;
        const Rect ri = dirtyRects[i];
        const int64_t areaI = areaOf(ri);
        Component* topI = nullptr;
        bool topIKnown = false;
        for (size_t j = restart ? 0 : i + 1; j < dirtyRects.size(); ++j) {
            if (j == i)
                continue;
            const Rect& rj = dirtyRects[j];
            if (!overlaps(rj, ri))
                continue;
            const Rect u = unionRect(rj, ri);
            const int64_t areaU = areaOf(u);
            if (areaU > areaI + areaOf(rj) || areaU >= bestArea)
                continue;
            if (!topIKnown) {
                topI = findTopOpaqueComponent(ri, clip);
                topIKnown = true;
            }
            if (findTopOpaqueComponent(rj, clip) != topI)
                continue;
            best = j;
            bestArea = areaU;
            bestUnion = u;
        }
        if (best != SIZE_MAX) {
            dirtyArea += bestArea - areaI - areaOf(dirtyRects[best]);
            dirtyRects[i] = bestUnion;
            if (best > i) {
                dirtyRects[best] = dirtyRects.back();
                dirtyRects.pop_back();
            } else {
                dirtyRects.erase(dirtyRects.begin() + std::ptrdiff_t(best));
                --i;
            }
            restart = true;
        } else {
            restart = false;
            ++i;
        }
    }
}

void ScreenComponent::paintDirtyRects()
{
    mergeDirtyRects();
    if (!screen)
        return;
    nuvo::image::ImagePtr image = screen->getImage();
    if (!image)
        return;
    const Rect saved = image->clipRect;
    const std::vector<Rect> areas = dirtyRects;
    for (const Rect& r : areas) {
        image->clipRect = Rect::translated(r, image->originX, image->originY);
        paintRect(*image);
    }
    image->clipRect = saved;
}

void ScreenComponent::paintRect(nuvo::image::Image& image)
{
    for (int pass = 0; pass < 2; ++pass) {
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
        resetDirtyRects();
        return;
    }
    const bool full = screen->needsFullRepaint();
    if (dirtyRects.empty() && !full)
        return;
    if (full || isAllDirty()) {
        screen->clearTransferRects();
        screen->transfer();
    } else if (screen->supportsTransferRects()) {
        for (const Rect& r : dirtyRects)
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
    return screen && screen->isBusy() ? 2 : 0;
}

bool ScreenComponentFliper::run()
{
    if (!component)
        return true;
    const auto& screen = component->getScreen();
    auto presentWhenReady = [&] {
        if (presentPending && (!screen || !screen->isBusy())) {
            if (screen)
                screen->present();
            presentPending = false;
        }
    };
    presentWhenReady();
    if (!component->getDirtyRects().empty() || component->screenNeedsFullRepaint()) {
        component->paintDirtyRects();
        component->transferDirtyRects();
        presentPending = true;
    }
    presentWhenReady();
    return true;
}

} // namespace nuvo::imagecompo
