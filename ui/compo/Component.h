// The node of the 2D scene: a component placed in its parent, with a
// rectangle in its own coordinates, a z-order and display flags. It draws
// itself into an image and reports every area that needs redrawing up the
// tree, where the screen component collects it. Main thread only.
#pragma once

#include "image/Image.h"
#include "platform/math/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nuvo::imagecompo {

using nuvo::math::Point;
using nuvo::math::Rect;

class Component;

// The child list: ordered from the largest z-order (painted first, farthest
// back) to the smallest (painted last, in front).
class ComponentImplByVector {
public:
    const std::vector<Component*>& getChildren() const { return children; }
    size_t getChildCount() const { return children.size(); }

protected:
    std::vector<Component*> children;
};

// Pending-change bits.
enum : int32_t {
    kPendingX = 0x1,
    kPendingY = 0x2,
    kPendingRect = 0x4,
    kPendingVisible = 0x8,
    kPendingChildrenVisible = 0x10,
};

class Component : public ComponentImplByVector {
public:
    Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Hook called on the parent before a child leaves it.
    virtual void onChildRemoved(Component* child);
    // Hides the component, detaches its children (releasing them) and leaves its parent.
    virtual ~Component();
    // Applies the deferred changes; true when it invalidated an area of its own.
    virtual bool commitPendingChanges();
    // An area of this component (own coordinates) must be redrawn.
    virtual void invalidateLocal(const Rect& r);
    // A child reports a dirty area, in this component's client coordinates.
    virtual void childInvalidated(const Rect& r, Component* child);
    // Paints this component and its subtree; while start names a component
    // not yet met nothing is drawn, and meeting it clears start.
    virtual void paintTree(nuvo::image::Image& image, Component*& start);
    virtual void drawSelf(nuvo::image::Image& image);
    // Paints the children's subtrees in order from the first-th (the image's
    // origin moved to each), whatever this component's own flags; start as
    // for paintTree.
    void paintChildren(nuvo::image::Image& image, Component*& start, size_t first = 0);
    // Paints c's subtree with the image's origin moved to c (c's parent's
    // client coordinates before); start as for paintTree.
    static void paintChild(nuvo::image::Image& image, Component* c, Component*& start);
    virtual Point localToParent(const Point& p) const;
    virtual Point parentToClient(const Point& p) const;
    virtual Point clientToParent(const Point& p) const;
    virtual Point parentToLocal(const Point& p) const;
    // A rectangle of the parent's coordinates in this component's; positions
    // may lie anywhere in the int range, so the move wraps like the painting
    // origin does.
    Rect parentRectToLocal(const Rect& r) const;

    void addChild(Component* child);
    void removeChild(Component* child);
    void removeAllChildren();
    void setZOrder(int32_t z);
    Component* getNextSibling() const;
    Component* getPrevSibling() const;
    bool hasChild(const Component* c) const;
    bool isInSubtree(const Component* c) const;
    void toParentCoords(Point& p) const;
    void rootToLocal(Point& p) const;
    // Converts p from the coordinates of from to those of to (positions only);
    // false, p unchanged, when from is not in the tree of to's root.
    static bool convertPoint(const Component* from, Point& p, const Component* to);
    Rect getVisibleRect() const;
    Component* findComponentAt(int32_t px, int32_t py);

    void setVisible(bool b);
    void setChildrenVisible(bool b);
    void setRect(const Rect& r);
    void setSize(int32_t w, int32_t h);
    void setPosition(int32_t px, int32_t py);
    void setPositionAndSize(int32_t px, int32_t py, int32_t w, int32_t h);
    void invalidate();
    void invalidate(const Rect& r);

    Rect getVisibleBounds() const;
    bool isOpaqueOver(const Rect& r) const;
    bool isCoveredByChildren(const Rect& r, const Component* child) const;
    // The front-most visible opaque component of the subtree whose visible
    // part (cut to clip and to the rectangles of clipping parents) holds r;
    // painting r may start there. None when no such component exists.
    Component* findTopOpaqueComponent(const Rect& r, const Rect& clip);
    // The same among the children only, whatever this component's own flags.
    Component* findTopOpaqueChild(const Rect& r, const Rect& clip);
    // The same within the subtree of c alone, r and clip in the coordinates
    // of c's parent's client area.
    static Component* findTopOpaqueIn(Component* c, const Rect& r, const Rect& clip);
    void notifyParentOfDirtyRect(const Rect& r);

    // Counts every change of any component's child list (main thread, as all of this).
    static uint64_t childListChanges() { return childListChanges_; }

    void addRef() { ++refCount; }
    void release();

    Component* getParent() const { return parent; }
    int32_t getX() const { return x; }
    int32_t getY() const { return y; }
    int32_t getZOrder() const { return zOrder; }
    const Rect& getRect() const { return rect; }
    bool isVisible() const { return visible; }
    bool isChildrenVisible() const { return childrenVisible; }
    int32_t getRefCount() const { return refCount; }

    // A flag that stays true while this component exists. Queued messages and
    // remembered targets hold it, so that they never read a destroyed
    // component, nor take a new one at a freed one's address for it.
    std::shared_ptr<const bool> getLifeToken() const;

    // Fields written directly by the owners (pending values with their bits,
    // display flags).
    int32_t x = 0;
    int32_t y = 0;
    int32_t zOrder = 0;
    Rect rect;
    bool visible = false;
    bool childrenVisible = true;
    bool hitTestHiddenChildren = false;
    bool clipChildren = true;
    bool opaque = false;
    int32_t pendingX = 0;
    int32_t pendingY = 0;
    Rect pendingRect;
    bool pendingVisible = false;
    bool pendingChildrenVisible = true;
    int32_t pendingChanges = 0;

protected:
    Component* parent = nullptr;
    int32_t refCount = 1;

private:
    static inline uint64_t childListChanges_ = 0;

    void reportOldAndNew(const Rect& oldArea, const Rect& newArea, bool local);

    mutable std::shared_ptr<bool> life_;
};

// A remembered component that reads as none once the component is destroyed.
template <class T>
class ComponentRef {
public:
    ComponentRef() = default;
    ComponentRef(T* c) { *this = c; }
    ComponentRef& operator=(T* c)
    {
        ptr_ = c;
        if (c)
            life_ = c->getLifeToken();
        else
            life_.reset();
        return *this;
    }
    T* get() const { return ptr_ && life_ && *life_ ? ptr_ : nullptr; }
    void reset()
    {
        ptr_ = nullptr;
        life_.reset();
    }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<const bool> life_;
};

} // namespace nuvo::imagecompo
