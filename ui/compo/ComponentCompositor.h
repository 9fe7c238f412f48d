// Renders the children of one component into an off-screen image, so that
// the owner can show them as one picture (through its own transform and
// opacity, for example). The image is kept between updates and only the
// dirty part redrawn while the children's area and their need for alpha stay
// the same. Main thread only.
#pragma once

#include "image/Image.h"
#include "ui/compo/Component.h"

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
    // Grows the dirty area (owner's client coordinates); empty areas are ignored.
    void addDirtyRect(const Rect& r) { dirtyRect.unite(r); }

    const nuvo::image::ImagePtr& getImage() const { return image; }
    const Rect& getArea() const { return area; }
    const Rect& getDirtyRect() const { return dirtyRect; }
    Component* getOwner() const { return owner; }

    // The area c and its subtree cover, in c's client coordinates; without
    // self only the children count, whatever c's own flags.
    static Rect childrenBounds(const Component* c, bool includeSelf);
    // Whether one opaque component of the subtree covers r (c's client coordinates).
    static bool childrenOpaqueOver(const Component* c, const Rect& r, bool includeSelf);
    // Whether the opaque components of c's subtree cover r together.
    static bool childrenCoverOpaquely(const Component* c, const Rect& r);

private:
    Component* owner = nullptr;
    Rect area;
    nuvo::image::ImagePtr image;
    Rect dirtyRect;
    bool failureReported_ = false;
};

} // namespace nuvo::imagecompo
