/*
 * Keeps a tree of components, each holding raw pointers to its children and parent with counted
 * references, and carries every dirty area upward. Each area is moved into the parent's
 * coordinates, cut to clipping rectangles and dropped where opaque children in front already cover
 * it. Setters and commitPendingChanges measure the visible bounds before and after a change and
 * report both. Painting walks the children back to front, moving the image's origin and clip on
 * the way. A start component lets painting skip everything behind it.
 */
#include "ui/compo/Component.h"

#include "ui/compo/RectRules.h"

#include <algorithm>

namespace nuvo::imagecompo {

namespace {
using nuvo::math::detail::wrapAdd;
using nuvo::math::detail::wrapSub;

// Positions come from scripts and saved layers and may lie anywhere in the
// int range; like the painting origin, every sum of positions wraps.
Rect moved(const Rect& r, int32_t dx, int32_t dy)
{
    return Rect::translated(r, dx, dy);
}
} // namespace

Component::Component() = default;

Component::~Component()
{
    // Clears the life token first, so that ComponentRef and queued holders read none from here on.
    if (life_)
        *life_ = false;
    // Virtual calls made from here resolve to Component's own versions, since the derived part is
    // already gone.
    setVisible(false);
    removeAllChildren();
    if (parent) {
        // The parent's release below must not destroy this component again.
        refCount = -1000;
        parent->removeChild(this);
    }
}

std::shared_ptr<const bool> Component::getLifeToken() const
{
    // Created lazily, only when some holder first asks for it.
    if (!life_)
        life_ = std::make_shared<bool>(true);
    return life_;
}

void Component::release()
{
    // refCount starts at 1; the component is deleted when the last reference goes.
    if (--refCount == 0)
        delete this;
}

void Component::onChildRemoved(Component*) {}

void Component::drawSelf(nuvo::image::Image&) {}

Point Component::localToParent(const Point& p) const
{
    return Point(wrapAdd(p.x, x), wrapAdd(p.y, y));
}

Point Component::parentToClient(const Point& p) const
{
    // Client and parent coordinates coincide here: both conversions return p unchanged.
    return p;
}

Point Component::clientToParent(const Point& p) const
{
    return p;
}

Point Component::parentToLocal(const Point& p) const
{
    return Point(wrapSub(p.x, x), wrapSub(p.y, y));
}

Rect Component::parentRectToLocal(const Rect& r) const
{
    return Rect::translated(r, wrapSub(0, x), wrapSub(0, y));
}

// ---- the child list ----

void Component::addChild(Component* child)
{
    if (!child)
        return;
    // Temporary reference: removeChild below releases the parent's reference and must not delete
    // the child before it is inserted again.
    child->addRef();
    if (hasChild(child))
        removeChild(child);
    // A child that still belongs to another parent is refused; only the temporary reference is
    // dropped.
    if (child->parent) {
        child->release();
        return;
    }
    // Inserts before the first child with a smaller z-order, so a child goes in front of those
    // with an equal one. Example: z-orders [5,3,3,1] plus a 3 give [5,3,3,3new,1].
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const Component* c) { return c->zOrder < child->zOrder; });
    children.insert(it, child);
    ++childListChanges_;
    // The parent's own reference, dropped again by removeChild or removeAllChildren.
    child->addRef();
    child->parent = this;
    child->notifyParentOfDirtyRect(child->getVisibleBounds());
    child->release();
}

void Component::removeChild(Component* child)
{
    if (!child || !hasChild(child))
        return;
    // Hook first, then the dirty report while parent is still set; notifyParentOfDirtyRect does
    // nothing without a parent.
    onChildRemoved(child);
    child->notifyParentOfDirtyRect(child->getVisibleBounds());
    child->parent = nullptr;
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end())
        children.erase(it);
    ++childListChanges_;
    // May delete the child when this was its last reference.
    child->release();
}

void Component::removeAllChildren()
{
    for (size_t i = 0; i < children.size(); ++i) {
        Component* c = children[i];
        onChildRemoved(c);
        // Reports each visible child's bounds, moved by its position into this component's
        // coordinates, straight to childInvalidated.
        if (c->visible) {
            Rect b = c->getVisibleBounds();
            if (!b.isEmpty())
                childInvalidated(moved(b, c->x, c->y), c);
        }
        c->parent = nullptr;
        c->release();
    }
    children.clear();
    ++childListChanges_;
}

void Component::setZOrder(int32_t z)
{
    if (z == zOrder)
        return;
    if (!parent) {
        zOrder = z;
        return;
    }
    // Keeps this component alive while removeChild releases the parent's reference; re-adding
    // places it by the new z-order.
    addRef();
    Component* p = parent;
    p->removeChild(this);
    zOrder = z;
    p->addChild(this);
    release();
}

Component* Component::getNextSibling() const
{
    if (!parent)
        return nullptr;
    const auto& list = parent->children;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end() || it + 1 == list.end())
        return nullptr;
    return *(it + 1);
}

Component* Component::getPrevSibling() const
{
    if (!parent)
        return nullptr;
    const auto& list = parent->children;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end() || it == list.begin())
        return nullptr;
    return *(it - 1);
}

bool Component::hasChild(const Component* c) const
{
    return c && std::find(children.begin(), children.end(), c) != children.end();
}

bool Component::isInSubtree(const Component* c) const
{
    // Walks up from c, so this is true when this component is c itself or one of its ancestors.
    for (; c; c = c->parent) {
        if (c == this)
            return true;
    }
    return false;
}

// ---- coordinates ----

void Component::toParentCoords(Point& p) const
{
    p.x = wrapAdd(p.x, x);
    p.y = wrapAdd(p.y, y);
}

void Component::rootToLocal(Point& p) const
{
    // The root's own position is never subtracted; convertPoint likewise never adds it, so the two
    // stay consistent.
    for (const Component* c = this; c->parent; c = c->parent) {
        p.x = wrapSub(p.x, c->x);
        p.y = wrapSub(p.y, c->y);
    }
}

bool Component::convertPoint(const Component* from, Point& p, const Component* to)
{
    if (!from || !to)
        return false;
    if (from == to)
        return true;
    const Component* fromRoot = from;
    while (fromRoot->parent)
        fromRoot = fromRoot->parent;
    const Component* toRoot = to;
    while (toRoot->parent)
        toRoot = toRoot->parent;
    if (fromRoot != toRoot)
        return false;
    // Up to the shared root, then down to to. Example: from at (10,5) and to at (3,4), both under
    // the root: p (1,1) becomes (11,6), then (8,2).
    Point q = p;
    for (const Component* c = from; c->parent; c = c->parent)
        c->toParentCoords(q);
    to->rootToLocal(q);
    p = q;
    return true;
}

Rect Component::getVisibleRect() const
{
    if (!visible)
        return Rect();
    Rect r = rect;
    // After adding c's position, ox and oy give this component's origin in the coordinates of c's
    // parent a.
    int32_t ox = 0, oy = 0; // this component's origin in the coordinates of the level reached
    for (const Component* c = this; c->parent; c = c->parent) {
        ox = wrapAdd(ox, c->x);
        oy = wrapAdd(oy, c->y);
        const Component* a = c->parent;
        if (!a->visible || !a->childrenVisible)
            return Rect();
        if (a->clipChildren)
            r = Rect::intersect(r, moved(a->rect, wrapSub(0, ox), wrapSub(0, oy)));
    }
    return r.isEmpty() ? Rect() : r;
}

Component* Component::findComponentAt(int32_t px, int32_t py)
{
    if (!visible)
        return nullptr;
    const bool inside = rect.contains(px, py);
    // Outside its rectangle, a component can be hit only through children that are not clipped to
    // it.
    if (!inside && (clipChildren || children.empty()))
        return nullptr;
    if (!childrenVisible && !hitTestHiddenChildren)
        return inside ? this : nullptr;
    // Back to front: the last child is painted last and so is tested first.
    for (size_t i = children.size(); i-- > 0;) {
        Component* c = children[i];
        Point q = c->parentToLocal(parentToClient(Point(px, py)));
        if (Component* found = c->findComponentAt(q.x, q.y))
            return found;
    }
    return inside ? this : nullptr;
}

// ---- immediate changes ----

void Component::setVisible(bool b)
{
    if (b == visible)
        return;
    // Order matters: the report is made while visible is true, since notifyParentOfDirtyRect and
    // getVisibleBounds return nothing for a hidden component.
    if (!b) {
        notifyParentOfDirtyRect(getVisibleBounds());
        visible = false;
    } else {
        visible = true;
        notifyParentOfDirtyRect(getVisibleBounds());
    }
}

void Component::setChildrenVisible(bool b)
{
    if (b == childrenVisible)
        return;
    if (!b) {
        // Bounds are taken while the children still count, so their areas are included. Showing
        // does the same after the flag is set.
        Rect bounds = getVisibleBounds();
        childrenVisible = false;
        if (!bounds.isEmpty())
            invalidateLocal(bounds);
    } else {
        childrenVisible = true;
        Rect bounds = getVisibleBounds();
        if (!bounds.isEmpty())
            invalidateLocal(bounds);
    }
}

void Component::reportOldAndNew(const Rect& oldArea, const Rect& newArea, bool local)
{
    if (local) {
        // Overlapping areas are merged into one report; disjoint ones are sent separately, so the
        // space between them is not redrawn.
        if (overlaps(oldArea, newArea)) {
            Rect u = unionRect(oldArea, newArea);
            if (!u.isEmpty())
                invalidateLocal(u);
        } else {
            if (!oldArea.isEmpty())
                invalidateLocal(oldArea);
            if (!newArea.isEmpty())
                invalidateLocal(newArea);
        }
    } else {
        if (overlaps(oldArea, newArea)) {
            notifyParentOfDirtyRect(unionRect(oldArea, newArea));
        } else {
            notifyParentOfDirtyRect(oldArea);
            notifyParentOfDirtyRect(newArea);
        }
    }
}

void Component::setRect(const Rect& r)
{
    // The position stays the same, so both areas are in the same own coordinates and are reported
    // locally.
    Rect oldArea = getVisibleBounds();
    rect = r;
    reportOldAndNew(oldArea, getVisibleBounds(), true);
}

void Component::setSize(int32_t w, int32_t h)
{
    setRect(Rect(rect.x, rect.y, w, h));
}

void Component::setPosition(int32_t px, int32_t py)
{
    const int32_t ox = x, oy = y;
    x = px;
    y = py;
    Rect b = getVisibleBounds();
    // Own bounds do not move with the position, so the old area is moved by old minus new position
    // into the new coordinates. Example: x from 10 to 4, bounds at 0 width 5: the old area is at
    // 6, which lies at 10 in the parent.
    Rect oldArea = moved(b, wrapSub(ox, px), wrapSub(oy, py));
    reportOldAndNew(oldArea, b, false);
}

void Component::setPositionAndSize(int32_t px, int32_t py, int32_t w, int32_t h)
{
    // The move is always reported at the smaller of the two sizes: growing moves first, shrinking
    // resizes first. The int64 product keeps w*h from overflowing.
    if (areaOf(rect) < int64_t(w) * h) {
        setPosition(px, py);
        setSize(w, h);
    } else {
        setSize(w, h);
        setPosition(px, py);
    }
}

bool Component::commitPendingChanges()
{
    if (pendingChanges == 0)
        return false;
    Rect oldArea = getVisibleBounds();
    int32_t dx = 0, dy = 0;
    // Only pending bits whose values differ from the current ones count as changes.
    if ((pendingChanges & kPendingX) && pendingX != x) {
        // Wrapping: saved layer positions may lie anywhere in the int range.
        dx = int32_t(uint32_t(pendingX) - uint32_t(x));
        x = pendingX;
    }
    if ((pendingChanges & kPendingY) && pendingY != y) {
        dy = int32_t(uint32_t(pendingY) - uint32_t(y));
        y = pendingY;
    }
    const bool moved_ = dx != 0 || dy != 0;
    bool rectChanged = false;
    if ((pendingChanges & kPendingRect) && pendingRect != rect) {
        rect = pendingRect;
        rectChanged = true;
    }
    const bool visibleChanges = (pendingChanges & kPendingVisible) && pendingVisible != visible;
    const bool visibleEarly = visibleChanges && pendingVisible;
    const bool childrenChange = (pendingChanges & kPendingChildrenVisible) && pendingChildrenVisible != childrenVisible;
    // Showing is applied before measuring and hiding after, so both areas are measured while shown
    // and notifyParentOfDirtyRect does not drop them. Children follow the visibility change when
    // there is one.
    const bool childrenEarly = visibleChanges ? visibleEarly : pendingChildrenVisible;

    if (visibleChanges && visibleEarly)
        visible = pendingVisible;
    if (childrenChange && childrenEarly)
        childrenVisible = pendingChildrenVisible;

    // Moves the old area, measured in the old coordinates, into the new ones, as in setPosition.
    oldArea = moved(oldArea, int32_t(0u - uint32_t(dx)), int32_t(0u - uint32_t(dy)));
    Rect newArea = getVisibleBounds();
    bool result;
    // A pure move or visibility change is sent to the parent and returns false. A new rectangle or
    // children flag is invalidated locally and returns true.
    if (!rectChanged && !childrenChange) {
        if (moved_ || visibleChanges)
            reportOldAndNew(oldArea, newArea, false);
        result = false;
    } else {
        reportOldAndNew(oldArea, newArea, true);
        result = true;
    }

    if (visibleChanges && !visibleEarly)
        visible = pendingVisible;
    if (childrenChange && !childrenEarly)
        childrenVisible = pendingChildrenVisible;
    pendingChanges = 0;
    return result;
}

// ---- invalidation ----

Rect Component::getVisibleBounds() const
{
    if (!visible)
        return Rect(0, 0, 0, 0);
    // When clipping or with hidden children, only the own rectangle counts; otherwise each child's
    // bounds are added, moved by its position.
    if (clipChildren || !childrenVisible)
        return rect;
    Rect r = rect;
    for (const Component* c : children)
        r = unionRect(r, moved(c->getVisibleBounds(), c->x, c->y));
    return r;
}

void Component::notifyParentOfDirtyRect(const Rect& r)
{
    if (r.isEmpty() || !visible || !parent)
        return;
    // Moves r by this component's position into the parent's coordinates.
    parent->childInvalidated(moved(r, x, y), this);
}

void Component::invalidateLocal(const Rect& r)
{
    notifyParentOfDirtyRect(r);
}

void Component::childInvalidated(const Rect& r, Component* child)
{
    if (!childrenVisible)
        return;
    // A clipping parent cuts the area to its rectangle. The area is dropped when children in front
    // of the sender cover it.
    Rect area = clipChildren ? Rect::intersect(r, rect) : r;
    if (!area.isEmpty() && !isCoveredByChildren(area, child))
        invalidateLocal(area);
}

void Component::invalidate()
{
    invalidate(rect);
}

void Component::invalidate(const Rect& r)
{
    Rect area = Rect::intersect(r, rect);
    if (area.isEmpty())
        return;
    if (isCoveredByChildren(area, nullptr))
        return;
    invalidateLocal(area);
}

bool Component::isCoveredByChildren(const Rect& r, const Component* child) const
{
    // Children of a clipping component cannot cover what lies outside its rectangle.
    if ((clipChildren && !isInside(r, rect)) || !childrenVisible)
        return false;
    for (size_t i = children.size(); i-- > 0;) {
        const Component* c = children[i];
        // Children behind the reporting child cannot hide its area; a null child checks all of
        // them.
        if (c == child)
            break;
        if (c->isOpaqueOver(c->parentRectToLocal(r)))
            return true;
    }
    return false;
}

bool Component::isOpaqueOver(const Rect& r) const
{
    if (!visible)
        return false;
    // Covered when this component is opaque over all of r. Otherwise a clipping component fails,
    // and a non-clipping one tries its children, front first.
    if (isInside(r, rect)) {
        if (opaque)
            return true;
    } else if (clipChildren) {
        return false;
    }
    if (!childrenVisible)
        return false;
    for (size_t i = children.size(); i-- > 0;) {
        const Component* c = children[i];
        if (c->isOpaqueOver(c->parentRectToLocal(r)))
            return true;
    }
    return false;
}

Component* Component::findTopOpaqueComponent(const Rect& r, const Rect& clip)
{
    if (!visible || clip.isEmpty() || (!opaque && children.empty()))
        return nullptr;
    Rect p = Rect::intersect(rect, clip);
    // With clipping, the children cannot show what lies outside p either.
    if (clipChildren && !isInside(r, p))
        return nullptr; // neither this component nor a child shows all of r
    const Rect& childClip = clipChildren ? p : clip;
    if (childrenVisible && !childClip.isEmpty()) {
        // Children are in front of this component, so they are searched first.
        if (Component* found = findTopOpaqueChild(r, childClip))
            return found;
    }
    if (opaque && !p.isEmpty() && isInside(r, p))
        return this;
    return nullptr;
}

Component* Component::findTopOpaqueChild(const Rect& r, const Rect& clip)
{
    for (size_t i = children.size(); i-- > 0;) {
        if (Component* found = findTopOpaqueIn(children[i], r, clip))
            return found;
    }
    return nullptr;
}

Component* Component::findTopOpaqueIn(Component* c, const Rect& r, const Rect& clip)
{
    // Saves a recursive call for leaves; any other subtree is searched in c's own coordinates.
    if (!c->visible || (!c->opaque && c->children.empty()))
        return nullptr; // neither it nor a child of it can be the start
    if (c->children.empty()) {
        // An opaque leaf: the start when it shows all of r.
        const Rect childClip = c->parentRectToLocal(clip);
        const Rect p = Rect::intersect(c->rect, childClip);
        if (!childClip.isEmpty() && !p.isEmpty() && isInside(c->parentRectToLocal(r), p))
            return c;
        return nullptr;
    }
    return c->findTopOpaqueComponent(c->parentRectToLocal(r), c->parentRectToLocal(clip));
}

// ---- painting ----

void Component::paintTree(nuvo::image::Image& image, Component*& start)
{
    // Meeting the start component clears start, and this component and everything after it are
    // drawn.
    if (start == this) {
        if (!visible)
            return;
        start = nullptr;
    }
    // A leaf met while start is still set draws nothing and cannot hold start.
    if (!visible || (children.empty() && start))
        return;
    const Rect saved = image.clipRect;
    // The rectangle moved by the image's origin into image coordinates, cut to the current clip.
    Rect p = Rect::intersect(saved, moved(rect, image.originX, image.originY));
    if (p.isEmpty() && (clipChildren || !childrenVisible || children.empty()))
        return; // it draws nothing here, and no child of it does
    image.clipRect = p;
    if (!start && !p.isEmpty())
        drawSelf(image);
    // Without clipping, children get the parent's clip back; with clipping, they keep p until it
    // is restored after them.
    if (!clipChildren)
        image.clipRect = saved;
    if (childrenVisible && !children.empty())
        paintChildren(image, start);
    if (clipChildren)
        image.clipRect = saved;
}

void Component::paintChildren(nuvo::image::Image& image, Component*& start, size_t first)
{
    for (size_t i = first; i < children.size(); ++i)
        paintChild(image, children[i], start);
}

void Component::paintChild(nuvo::image::Image& image, Component* c, Component*& start)
{
    const int ox = image.originX, oy = image.originY;
    // Children are painted with the origin at the child's position, wrapping like all position
    // sums; the origin is restored afterwards.
    image.originX = wrapAdd(ox, c->x);
    image.originY = wrapAdd(oy, c->y);
    c->paintTree(image, start);
    image.originX = ox;
    image.originY = oy;
}

} // namespace nuvo::imagecompo
