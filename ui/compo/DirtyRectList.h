// The areas of a painted image still to be redrawn, as the screen and the
// compositor keep them: a list of rectangles that drops an area held by an
// entry and lets a larger area take the place of one it holds, and that is
// merged before painting wherever the bounding rectangle of two overlapping
// areas costs no more than the two and both start painting at the same
// opaque component. Main thread only.
#pragma once

#include "platform/math/Rect.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace nuvo::imagecompo {

class Component;

class DirtyRectList {
public:
    // More rectangles than this make the owner collapse the list.
    static constexpr size_t kMaxRects = 128;

    // Where painting an area starts: its front-most opaque component, or none.
    using StartFinder = std::function<Component*(const nuvo::math::Rect&)>;

    // Records r (empty areas are ignored): nothing when an entry holds it;
    // otherwise the first entry inside r becomes r, or r is appended. True
    // when it was appended.
    bool add(const nuvo::math::Rect& r);
    // Whether the list holds more than kMaxRects rectangles or more area than areaLimit.
    bool isOverLimit(int64_t areaLimit) const { return rects_.size() > kMaxRects || area_ > areaLimit; }
    // Merges overlapping areas, the smallest bounding rectangle first; see
    // above. With starts, it receives the start of each rectangle left.
    void merge(const StartFinder& startOf, std::vector<Component*>* starts = nullptr);
    // Cuts every rectangle to clip, dropping what falls outside.
    void clipTo(const nuvo::math::Rect& clip);
    // The list becomes r alone (empty when r is).
    void assign(const nuvo::math::Rect& r);
    void clear();

    bool empty() const { return rects_.empty(); }
    size_t size() const { return rects_.size(); }
    const std::vector<nuvo::math::Rect>& rects() const { return rects_; }
    // Width x height added over the entries (overlaps count twice).
    int64_t area() const { return area_; }
    // The bounding rectangle of every entry; empty without one.
    nuvo::math::Rect bounds() const;
    bool isOnly(const nuvo::math::Rect& r) const { return rects_.size() == 1 && rects_[0] == r; }

private:
    // Whether two entries may overlap; false only when none does.
    bool mayOverlap();

    std::vector<nuvo::math::Rect> rects_;
    int64_t area_ = 0;
    // merge's starts (when the caller takes none), its record of which it
    // has found and its order of the entries, kept for their room.
    std::vector<Component*> found_;
    std::vector<uint8_t> known_;
    std::vector<uint32_t> order_;
};

} // namespace nuvo::imagecompo
