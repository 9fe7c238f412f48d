// Renders the children of one component into an off-screen image, so that
// the owner can show them as one picture (through its own transform and
// opacity, for example). The image is kept between updates and only the
// dirty areas redrawn while the children's area and their need for alpha stay
// the same; the areas are kept and merged as the screen keeps its own, and
// each is painted from the front-most opaque child that covers it, so that
// nothing hidden under it is drawn; children whose subtrees cannot draw in an
// area are passed over without a visit. Main thread only.
#pragma once

#include "image/Image.h"
#include "ui/compo/Component.h"
#include "ui/compo/DirtyRectList.h"

#include <cstdint>

namespace nuvo::imagecompo {

class ComponentCompositor {
public:
    // Larger areas are not composed: the image would not fit in memory.
    static constexpr int64_t kMaxPixels = int64_t(1) << 28;

    ComponentCompositor();
    virtual ~ComponentCompositor();
    ComponentCompositor(const ComponentCompositor&) = delete;
    ComponentCompositor& operator=(const ComponentCompositor&) = delete;

    // Starts afresh for an owner: no image, empty area and dirty area.
    void attach(Component* owner);
    // Brings the image up to date. When no image of the area can be made,
    // the compositor keeps none (and the owner shows nothing) until an
    // update succeeds; the failure is reported once, at the warning level.
    void update();
    // The children's area, childrenBounds(owner, false), worked out for an
    // update that follows at once (nothing changing in between), which then
    // takes it and each child's share of it from here instead of walking
    // the tree again.
    Rect gatherChildren();
    // Adds an area to redraw (owner's client coordinates); empty areas are
    // ignored. Too many areas, or too much area, collapse into their bounds.
    void addDirtyRect(const Rect& r);

    const nuvo::image::ImagePtr& getImage() const { return image; }
    const Rect& getArea() const { return area; }
    // The bounding rectangle of the areas still to redraw.
    Rect getDirtyRect() const { return dirtyRects.bounds(); }
    const std::vector<Rect>& getDirtyRects() const { return dirtyRects.rects(); }
    Component* getOwner() const { return owner; }

    // The area c and its subtree cover, in c's client coordinates; without
    // self only the children count, whatever c's own flags.
    static Rect childrenBounds(const Component* c, bool includeSelf);
    // Whether one opaque component of the subtree covers r (c's client coordinates).
    static bool childrenOpaqueOver(const Component* c, const Rect& r, bool includeSelf);
    // Whether the opaque components of c's subtree cover r together.
    static bool childrenCoverOpaquely(const Component* c, const Rect& r);

private:
    // A child of the owner and the area its subtree may draw on (the owner's
    // client coordinates). Only an exact area (no edge or move in the subtree
    // left the int range, where the wrapped sums stop ordering as the true
    // ones) may show that a rectangle lies outside it.
    // right and bottom are the area's edges as Rect::intersects takes them.
    struct ChildArea {
        Rect bounds;
        int32_t right = 0;
        int32_t bottom = 0;
        Component* child = nullptr;
        bool exact = false;
    };

    // The front-most opaque component over r (see findTopOpaqueChild), the
    // children whose areas cannot hold r passed over; r lies inside the area.
    Component* findStart(const std::vector<ChildArea>& children, const Rect& r) const;
    // The same search, which also appends to plan the places of the children
    // painting r must visit: from the one that holds the start (the first
    // without one), each whose area reaches r, in painting order.
    Component* planRect(const std::vector<ChildArea>& children, const Rect& r, std::vector<uint32_t>& plan) const;
    // One step of both: the front-most opaque component over r within e's
    // subtree.
    Component* startIn(const ChildArea& e, const Rect& r) const;
    // Whether the area moved into c's coordinates keeps its edges inside
    // the int range.
    bool clipFits(const Component* c) const;
    // Whether one opaque component covers r, or the opaque ones together.
    bool coveredOpaquely(const std::vector<ChildArea>& children, const Rect& r) const;
    // Redraws r (client coordinates, inside the area) from start, its
    // front-most opaque component; without one, from the back, clearing it
    // first when the image has alpha. run to runEnd are the places of the
    // children to paint, good while the child lists are as they were at
    // listState (Component::childListChanges()).
    void paintRect(const std::vector<ChildArea>& children, const Rect& r, Component* start, bool alpha,
                   const uint32_t* run, const uint32_t* runEnd, uint64_t listState);
    // The owner's child whose subtree holds c (c itself when a child); none without c.
    const Component* topChildOf(const Component* c) const;

    Component* owner = nullptr;
    Rect area;
    nuvo::image::ImagePtr image;
    DirtyRectList dirtyRects;
    // Kept between updates for their room: each rectangle's start and the
    // rectangles being painted.
    std::vector<Component*> starts_;
    std::vector<Rect> painting_;
    // The children each rectangle paints (places among them), and where
    // each rectangle's run of them ends.
    std::vector<uint32_t> plan_;
    std::vector<uint32_t> planEnds_;
    // What gatherChildren found, for the next update.
    std::vector<ChildArea> children_;
    Rect childrenArea_;
    uint64_t gatheredListState_ = 0;
    bool gathered_ = false;
    bool failureReported_ = false;
};

} // namespace nuvo::imagecompo
