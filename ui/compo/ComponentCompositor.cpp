#include "ui/compo/ComponentCompositor.h"

#include "image/ImageMemory.h"
#include "platform/util/MessageCatalog.h"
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
        Rect childClip = child->parentRectToLocal(clip);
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

// Whether r's right and bottom edges stay inside the int range.
bool edgesFit(const Rect& r)
{
    return int64_t(r.x) + r.width <= INT32_MAX && int64_t(r.y) + r.height <= INT32_MAX;
}

// Whether r moved by (dx, dy) keeps every edge inside the int range.
bool fitsMoved(const Rect& r, int32_t dx, int32_t dy)
{
    const int64_t x = int64_t(r.x) + dx, y = int64_t(r.y) + dy;
    return x >= INT32_MIN && y >= INT32_MIN && x + r.width <= INT32_MAX && y + r.height <= INT32_MAX;
}

// childrenBounds, with exact cleared once an edge, a move or a union on the
// way left the int range.
Rect subtreeBounds(const Component* c, bool includeSelf, bool& exact)
{
    if (!c)
        return Rect();
    Rect result;
    if (includeSelf) {
        if (!c->visible)
            return Rect();
        if (!c->rect.isEmpty() && !edgesFit(c->rect))
            exact = false;
        if (c->clipChildren || !c->childrenVisible)
            return c->rect;
        result = c->rect;
    }
    for (const Component* child : c->getChildren()) {
        const Rect b = subtreeBounds(child, true, exact);
        if (b.isEmpty())
            continue;
        if (!fitsMoved(b, child->x, child->y))
            exact = false;
        const Rect moved = Rect::translated(b, child->x, child->y);
        if (!result.isEmpty() && (int64_t(std::max(result.getRight(), moved.getRight())) -
                                      std::min(result.x, moved.x) > INT32_MAX ||
                                  int64_t(std::max(result.getBottom(), moved.getBottom())) -
                                      std::min(result.y, moved.y) > INT32_MAX))
            exact = false;
        result.unite(moved);
    }
    return result;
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
    children_.clear();
    gathered_ = false;
}

void ComponentCompositor::addDirtyRect(const Rect& r)
{
    dirtyRects.add(r);
    if (dirtyRects.isOverLimit(kMaxPixels))
        dirtyRects.assign(dirtyRects.bounds());
}

Rect ComponentCompositor::childrenBounds(const Component* c, bool includeSelf)
{
    bool exact = true;
    return subtreeBounds(c, includeSelf, exact);
}

Rect ComponentCompositor::gatherChildren()
{
    children_.clear();
    Rect result;
    if (owner) {
        // Filled in place: a whole entry built aside and copied in makes
        // the processor wait for its parts to be stored.
        children_.resize(owner->getChildCount());
        ChildArea* e = children_.data();
        bool any = false;
        int32_t minX = 0, minY = 0, maxRight = 0, maxBottom = 0;
        for (Component* child : owner->getChildren()) {
            bool exact = true;
            Rect b;
            if (child->getChildCount() == 0) {
                // A leaf (the most common child) covers its rectangle when shown.
                if (child->visible) {
                    b = child->rect;
                    exact = b.isEmpty() || edgesFit(b);
                }
            } else {
                b = subtreeBounds(child, true, exact);
            }
            e->bounds = Rect::translated(b, child->x, child->y);
            e->right = e->bounds.getRight();
            e->bottom = e->bounds.getBottom();
            e->child = child;
            e->exact = exact && (b.isEmpty() || fitsMoved(b, child->x, child->y));
            if (!b.isEmpty()) {
                // Rect::unite kept as edges: the wrapped right and bottom
                // edges of the union are the largest wrapped ones.
                if (!any) {
                    minX = e->bounds.x;
                    minY = e->bounds.y;
                    maxRight = e->right;
                    maxBottom = e->bottom;
                    any = true;
                } else {
                    minX = std::min(minX, e->bounds.x);
                    minY = std::min(minY, e->bounds.y);
                    maxRight = std::max(maxRight, e->right);
                    maxBottom = std::max(maxBottom, e->bottom);
                }
            }
            ++e;
        }
        if (any)
            result = Rect(minX, minY, wrapSub(maxRight, minX), wrapSub(maxBottom, minY));
    }
    childrenArea_ = result;
    gatheredListState_ = Component::childListChanges();
    gathered_ = true;
    return result;
}

bool ComponentCompositor::clipFits(const Component* c) const
{
    // The image's area in c's coordinates, edges inside the int range.
    const int64_t x = int64_t(area.x) - c->x, y = int64_t(area.y) - c->y;
    return !area.isEmpty() && x >= INT32_MIN && y >= INT32_MIN && x + area.width <= INT32_MAX &&
           y + area.height <= INT32_MAX;
}

Component* ComponentCompositor::planRect(const std::vector<ChildArea>& children, const Rect& r,
                                         std::vector<uint32_t>& plan) const
{
    // From the front: an exact area that r does not reach can neither draw
    // in r nor hold all of it (r is never empty), so one test passes most
    // children over.
    const size_t mark = plan.size();
    const int32_t left = r.x, top = r.y, right = r.getRight(), bottom = r.getBottom();
    Component* start = nullptr;
    for (size_t i = children.size(); i-- > 0;) {
        const ChildArea& e = children[i];
        // One well-predicted branch for the test as a whole.
        const bool reaches = (e.bounds.x < right) & (left < e.right) & (e.bounds.y < bottom) & (top < e.bottom);
        if (!(reaches | !e.exact))
            continue;
        plan.push_back(uint32_t(i));
        if ((start = startIn(e, r)))
            break;
    }
    std::reverse(plan.begin() + std::ptrdiff_t(mark), plan.end());
    return start;
}

Component* ComponentCompositor::findStart(const std::vector<ChildArea>& children, const Rect& r) const
{
    for (size_t i = children.size(); i-- > 0;) {
        if (Component* found = startIn(children[i], r))
            return found;
    }
    return nullptr;
}

Component* ComponentCompositor::startIn(const ChildArea& e, const Rect& r) const
{
    if (e.exact && !isInside(r, e.bounds))
        return nullptr; // nothing of it shows all of r
    if (e.exact && e.child->getChildCount() == 0 && clipFits(e.child)) {
        // A leaf whose exact area holds r, which lies inside the image's
        // area: it shows all of r exactly when it is opaque.
        return e.child->opaque ? e.child : nullptr;
    }
    return Component::findTopOpaqueIn(e.child, r, area);
}

bool ComponentCompositor::coveredOpaquely(const std::vector<ChildArea>& children, const Rect& r) const
{
    if (r.isEmpty())
        return false;
    for (size_t i = children.size(); i-- > 0;) {
        const ChildArea& e = children[i];
        if (e.exact && !isInside(r, e.bounds))
            continue;
        if (childrenOpaqueOver(e.child, Rect::translated(r, -e.child->x, -e.child->y), true))
            return true;
    }
    std::vector<Rect> pieces{r};
    return removeOpaque(owner, r, false, 0, 0, pieces) && pieces.empty();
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
        if (childrenOpaqueOver(child, child->parentRectToLocal(r), true))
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
    const bool gathered = gathered_;
    gathered_ = false;
    if (!owner || (dirtyRects.empty() && image))
        return;
    if (!gathered || gatheredListState_ != Component::childListChanges())
        gatherChildren();
    gathered_ = false;
    // Taken out while painting, in case a child's drawing reaches back here.
    std::vector<ChildArea> children;
    children.swap(children_);
    area = childrenArea_;
    const bool needsAlpha = !coveredOpaquely(children, area);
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
            children.swap(children_);
            if (!failureReported_) {
                failureReported_ = true;
                nuvo::util::report(3, nuvo::util::translate("Component compositor: no memory for a %d x %d image"),
                                   area.width, area.height);
            }
            return;
        }
        image->originX = wrapSub(0, area.x);
        image->originY = wrapSub(0, area.y);
        dirtyRects.assign(area);
    }
    failureReported_ = false;
    std::vector<Component*> starts;
    std::vector<Rect> painting;
    std::vector<uint32_t> plan, planEnds;
    starts.swap(starts_);
    painting.swap(painting_);
    plan.swap(plan_);
    planEnds.swap(planEnds_);
    dirtyRects.merge([&](const Rect& r) { return findStart(children, r); });
    painting.assign(dirtyRects.rects().begin(), dirtyRects.rects().end()); // painting may report areas
    // Each rectangle's start and the children it paints, worked out while
    // the children's areas are at hand, before any pixel is drawn.
    starts.clear();
    plan.clear();
    planEnds.clear();
    for (const Rect& r : painting) {
        starts.push_back(planRect(children, r, plan));
        planEnds.push_back(uint32_t(plan.size()));
    }
    const uint64_t listState = Component::childListChanges();
    for (size_t k = 0; k < painting.size(); ++k) {
        const uint32_t* runBegin = plan.data() + (k == 0 ? 0 : planEnds[k - 1]);
        paintRect(children, painting[k], starts[k], needsAlpha, runBegin, plan.data() + planEnds[k], listState);
    }
    dirtyRects.clear();
    starts.swap(starts_);
    painting.swap(painting_);
    plan.swap(plan_);
    planEnds.swap(planEnds_);
    children.swap(children_);
}

void ComponentCompositor::paintRect(const std::vector<ChildArea>& children, const Rect& r, Component* start,
                                    bool alpha, const uint32_t* run, const uint32_t* runEnd, uint64_t listState)
{
    if (alpha && !start)
        image->fillRectReplace(r.x, r.y, r.width, r.height, 0);
    nuvo::image::ClipRectSaver clip(*image, r);
    if (Component::childListChanges() == listState) {
        for (; run != runEnd; ++run) {
            Component::paintChild(*image, children[*run].child, start);
            if (Component::childListChanges() != listState) {
                // Its drawing changed a child list: the plan may name children
                // that are gone. The rest comes from the list as it is now,
                // from the next place on.
                owner->paintChildren(*image, start, size_t(*run) + 1);
                break;
            }
        }
    } else {
        // An earlier rectangle's drawing changed a child list: the children
        // before the one that holds the start draw nothing, the rest are
        // painted from the list as it is now.
        const auto& list = owner->getChildren();
        size_t first = size_t(std::find(list.begin(), list.end(), topChildOf(start)) - list.begin());
        if (first == list.size())
            first = 0;
        owner->paintChildren(*image, start, first);
    }
    if (start) {
        // The start was never met: paint everything under the area after all.
        if (alpha)
            image->fillRectReplace(r.x, r.y, r.width, r.height, 0);
        Component* none = nullptr;
        owner->paintChildren(*image, none);
    }
}

const Component* ComponentCompositor::topChildOf(const Component* c) const
{
    while (c && c->getParent() && c->getParent() != owner)
        c = c->getParent();
    return c;
}

} // namespace nuvo::imagecompo
