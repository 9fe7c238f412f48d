#include "ui/compo/ComponentCompositor.h"

#include "image/ImageMemory.h"
#include "platform/util/Report.h"
#include "ui/compo/RectRules.h"

#include <algorithm>
#include <new>
#include <vector>

namespace nuvo::imagecompo {

namespace {

using nuvo::math::detail::wrapAdd;
using nuvo::math::detail::wrapSub;

// The parts of r outside cut (at most four).
void subtract(const Rect& r, const Rect& cut, std::vector<Rect>& out)
{
    if (!overlaps(r, cut)) {
        out.push_back(r);
        return;
    }
    const int64_t left = r.x, top = r.y, right = int64_t(r.x) + r.width, bottom = int64_t(r.y) + r.height;
    const int64_t cl = std::max<int64_t>(cut.x, left), ct = std::max<int64_t>(cut.y, top);
    const int64_t cr = std::min<int64_t>(int64_t(cut.x) + cut.width, right);
    const int64_t cb = std::min<int64_t>(int64_t(cut.y) + cut.height, bottom);
    auto add = [&](int64_t l, int64_t t, int64_t rr, int64_t b) {
        if (l < rr && t < b)
            out.push_back(Rect(int32_t(l), int32_t(t), int32_t(rr - l), int32_t(b - t)));
    };
    add(left, top, right, ct);     // above
    add(left, cb, right, bottom);  // below
    add(left, ct, cl, cb);         // left
    add(cr, ct, right, cb);        // right
}

// Removes from the uncovered pieces every opaque area of c's subtree, front
// to back; clip is the visible part of c (c's client coordinates). False
// when the pieces grow too many to follow.
bool removeOpaque(const Component* c, const Rect& clip, bool self, int32_t dx, int32_t dy,
                  std::vector<Rect>& pieces)
{
    constexpr size_t kMaxPieces = 256;
    if (pieces.empty())
        return true;
    for (size_t i = c->getChildCount(); (!self || c->childrenVisible) && i-- > 0;) {
        const Component* child = c->getChildren()[i];
        if (!child->visible)
            continue;
        Rect childClip = Rect::translated(clip, -child->x, -child->y);
        if (child->clipChildren)
            childClip = Rect::intersect(childClip, child->rect);
        if (!childClip.isEmpty() &&
            !removeOpaque(child, childClip, true, wrapAdd(dx, child->x), wrapAdd(dy, child->y), pieces))
            return false;
    }
    if (self && c->opaque) {
        const Rect cover = Rect::translated(Rect::intersect(c->rect, clip), dx, dy);
        if (!cover.isEmpty()) {
            std::vector<Rect> next;
            for (const Rect& p : pieces)
                subtract(p, cover, next);
            pieces.swap(next);
            if (pieces.size() > kMaxPieces)
                return false;
        }
    }
    return true;
}

} // namespace

ComponentCompositor::ComponentCompositor() = default;

ComponentCompositor::~ComponentCompositor() = default;

void ComponentCompositor::attach(Component* o)
{
    owner = o;
    image.reset();
    area = Rect(0, 0, 0, 0);
    dirtyRects.clear();
}

void ComponentCompositor::addDirtyRect(const Rect& r)
{
    dirtyRects.add(r);
    if (dirtyRects.isOverLimit(kMaxPixels))
        dirtyRects.assign(dirtyRects.bounds());
}

Rect ComponentCompositor::childrenBounds(const Component* c, bool includeSelf)
{
    if (!c)
        return Rect();
    Rect result;
    if (includeSelf) {
        if (!c->visible)
            return Rect();
        if (c->clipChildren || !c->childrenVisible)
            return c->rect;
        result = c->rect;
    }
    for (const Component* child : c->getChildren())
        result.unite(Rect::translated(childrenBounds(child, true), child->x, child->y));
    return result;
}

bool ComponentCompositor::childrenOpaqueOver(const Component* c, const Rect& r, bool includeSelf)
{
    if (!c)
        return false;
    if (includeSelf) {
        if (!c->visible)
            return false;
        if (isInside(r, c->rect)) {
            if (c->opaque)
                return true;
        } else if (c->clipChildren) {
            return false;
        }
        if (!c->childrenVisible)
            return false;
    }
    for (size_t i = c->getChildCount(); i-- > 0;) {
        const Component* child = c->getChildren()[i];
        if (childrenOpaqueOver(child, Rect::translated(r, -child->x, -child->y), true))
            return true;
    }
    return false;
}

bool ComponentCompositor::childrenCoverOpaquely(const Component* c, const Rect& r)
{
    if (!c || r.isEmpty())
        return false;
    if (childrenOpaqueOver(c, r, false))
        return true;
    std::vector<Rect> pieces{r};
    return removeOpaque(c, r, false, 0, 0, pieces) && pieces.empty();
}

void ComponentCompositor::update()
{
    if (!owner || (dirtyRects.empty() && image))
        return;
    update(childrenBounds(owner, false));
}

void ComponentCompositor::update(const Rect& childrenArea)
{
    if (!owner)
        return;
    if (dirtyRects.empty() && image)
        return;
    area = childrenArea;
    const bool needsAlpha = !childrenCoverOpaquely(owner, area);
    const bool reuse = image &&
                       Rect(wrapSub(0, image->originX), wrapSub(0, image->originY), image->width, image->height) == area &&
                       (image->getFormat() == nuvo::image::kFormatArgb) == needsAlpha;
    if (reuse) {
        dirtyRects.clipTo(area);
        if (dirtyRects.isOverLimit(areaOf(area)))
            dirtyRects.assign(dirtyRects.bounds());
    } else {
        image.reset();
        try {
            if (int64_t(area.width) * area.height > kMaxPixels)
                throw std::bad_alloc();
            if (needsAlpha)
                image = nuvo::image::createImageBARGB(area.width, area.height, true);
            else
                image = nuvo::image::createImageBRGB(area.width, area.height);
        } catch (const std::bad_alloc&) {
            dirtyRects.clear();
            if (!failureReported_) {
                failureReported_ = true;
                nuvo::util::report(3, "Component compositor: no memory for a %d x %d image", area.width,
                                   area.height);
            }
            return;
        }
        image->originX = wrapSub(0, area.x);
        image->originY = wrapSub(0, area.y);
        dirtyRects.assign(area);
    }
    failureReported_ = false;
    // Taken out while painting, in case a child's drawing reaches back here.
    std::vector<Component*> starts;
    std::vector<Rect> painting;
    starts.swap(starts_);
    painting.swap(painting_);
    dirtyRects.merge([this](const Rect& r) { return owner->findTopOpaqueChild(r, area); }, &starts);
    painting.assign(dirtyRects.rects().begin(), dirtyRects.rects().end()); // painting may report areas
    for (size_t i = 0; i < painting.size(); ++i)
        paintRect(painting[i], starts[i], needsAlpha);
    dirtyRects.clear();
    starts.swap(starts_);
    painting.swap(painting_);
}

void ComponentCompositor::paintRect(const Rect& r, Component* start, bool alpha)
{
    if (alpha && !start)
        image->fillRectReplace(r.x, r.y, r.width, r.height, 0);
    // The children before the one that holds the start draw nothing: skip them.
    size_t first = 0;
    if (start) {
        const Component* top = start;
        while (top->getParent() && top->getParent() != owner)
            top = top->getParent();
        const auto& children = owner->getChildren();
        first = size_t(std::find(children.begin(), children.end(), top) - children.begin());
        if (first == children.size())
            first = 0;
    }
    nuvo::image::ClipRectSaver clip(*image, r);
    owner->paintChildren(*image, start, first);
    if (start) {
        // The start was never met: paint everything under the area after all.
        if (alpha)
            image->fillRectReplace(r.x, r.y, r.width, r.height, 0);
        Component* none = nullptr;
        owner->paintChildren(*image, none);
    }
}

} // namespace nuvo::imagecompo
