/*
 * Keeps the rectangles still to redraw, with area_ as the running sum of their widths times
 * heights, updated by every call that changes the list. add drops or widens entries as they
 * arrive, clipTo trims them to a clip rectangle, and merge joins overlapping pairs before
 * painting. merge first asks mayOverlap, which sorts entry indices by left edge into order_, and
 * only then calls the StartFinder. It caches each answer in found_ and known_, so a rectangle's
 * start is computed once until it grows.
 */
#include "ui/compo/DirtyRectList.h"

#include "ui/compo/RectRules.h"

#include <climits>

namespace nuvo::imagecompo {

using nuvo::math::Rect;

bool DirtyRectList::add(const Rect& r)
{
    if (r.isEmpty())
        return false;
    for (Rect& e : rects_) {
        if (isInside(r, e))
            return false;
        // An entry inside r is widened to r in place, so the count stays the same and area_ grows
        // by the difference.
        if (isInside(e, r)) {
            area_ += areaOf(r) - areaOf(e);
            e = r;
            return false;
        }
    }
    rects_.push_back(r);
    area_ += areaOf(r);
    return true;
}

bool DirtyRectList::mayOverlap()
{
    const size_t n = rects_.size();
    if (n < 2)
        return false;
    // The entries in the order of their left edges (usually reported so,
    // which insertion keeps cheap); an entry that is empty or whose right or
    // bottom edge leaves the int range, where the overlap test wraps, leaves
    // the answer to the pairwise tests.
    std::vector<uint32_t>& order = order_;
    order.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const Rect& r = rects_[k];
        if (r.isEmpty() || int64_t(r.x) + r.width > INT32_MAX || int64_t(r.y) + r.height > INT32_MAX)
            return true;
        // Insertion sort: when left edges already ascend, each entry stays put after one
        // comparison.
        size_t p = k;
        for (; p > 0 && rects_[order[p - 1]].x > r.x; --p)
            order[p] = order[p - 1];
        order[p] = uint32_t(k);
    }
    // Left to right: an entry can only overlap those that start left of its
    // right edge.
    for (size_t a = 0; a + 1 < n; ++a) {
        const Rect& ra = rects_[order[a]];
        const int32_t right = ra.x + ra.width, bottom = ra.y + ra.height;
        // Since order ascends by x, the scan stops at the first entry starting at or past right;
        // rectangles that only share an edge do not count as overlapping.
        for (size_t b = a + 1; b < n && rects_[order[b]].x < right; ++b) {
            const Rect& rb = rects_[order[b]];
            if (rb.y < bottom && ra.y < rb.y + rb.height)
                return true;
        }
    }
    return false;
}

void DirtyRectList::merge(const StartFinder& startOf, std::vector<Component*>* starts)
{
    // Each rectangle's start, found once: the tree does not change meanwhile.
    std::vector<Component*>& found = starts ? *starts : found_;
    if (!mayOverlap()) {
        // Nothing to merge.
        if (starts) {
            found.resize(rects_.size());
            for (size_t k = 0; k < rects_.size(); ++k)
                found[k] = startOf(rects_[k]);
        }
        return;
    }
    found.assign(rects_.size(), nullptr);
    std::vector<uint8_t>& known = known_;
    known.assign(rects_.size(), 0);
    // Calls startOf at most once per entry until its known flag is cleared.
    auto startAt = [&](size_t k) {
        if (!known[k]) {
            found[k] = startOf(rects_[k]);
            known[k] = 1;
        }
        return found[k];
    };
    bool restart = false;
    size_t i = 0;
    while (i < rects_.size()) {
        size_t best = SIZE_MAX;
        // Starting at INT32_MAX means a union of that area or more is never chosen.
        int64_t bestArea = INT32_MAX;
        Rect bestUnion;
        const Rect ri = rects_[i];
        const int64_t areaI = areaOf(ri);
        for (size_t j = restart ? 0 : i + 1; j < rects_.size(); ++j) {
            if (j == i)
                continue;
            const Rect& rj = rects_[j];
            if (!overlaps(rj, ri))
                continue;
            const Rect u = unionRect(rj, ri);
            const int64_t areaU = areaOf(u);
            // Example: 10x10 at (0,0) and 10x10 at (5,0) unite into 15x10 = 150 <= 200 and may
            // merge; with the second at (5,5) the union is 225 > 200 and is skipped.
            if (areaU > areaI + areaOf(rj) || areaU >= bestArea)
                continue;
            if (startAt(j) != startAt(i))
                continue;
            best = j;
            bestArea = areaU;
            bestUnion = u;
        }
        if (best != SIZE_MAX) {
            // Keeps area_ the sum: in the example above it changes by 150 - 100 - 100 = -50.
            area_ += bestArea - areaI - areaOf(rects_[best]);
            rects_[i] = bestUnion;
            known[i] = 0; // the larger rectangle may start elsewhere
            // When best comes after i, the last entry fills its slot, leaving index i untouched.
            if (best > i) {
                rects_[best] = rects_.back();
                found[best] = found.back();
                known[best] = known.back();
                rects_.pop_back();
                found.pop_back();
                known.pop_back();
            } else {
                // Erasing keeps the order, so each entry after best, i's included, moves down one
                // place.
                rects_.erase(rects_.begin() + std::ptrdiff_t(best));
                found.erase(found.begin() + std::ptrdiff_t(best));
                known.erase(known.begin() + std::ptrdiff_t(best));
                --i; // still the merged rectangle
            }
            // The grown rectangle may now overlap entries before it, so the next pass over i scans
            // j from 0.
            restart = true;
        } else {
            restart = false;
            ++i;
        }
    }
    if (starts) {
        for (size_t k = 0; k < rects_.size(); ++k)
            startAt(k);
    }
}

void DirtyRectList::clipTo(const Rect& clip)
{
    // Usually every entry lies inside already, and nothing changes.
    const size_t n = rects_.size();
    size_t kept = 0;
    // The prefix already inside clip stays as it is; an empty entry ends the prefix and is dropped
    // below.
    while (kept < n && !rects_[kept].isEmpty() && isInside(rects_[kept], clip))
        ++kept;
    if (kept == n)
        return;
    // area_ is rebuilt from the kept prefix plus each clipped remainder.
    area_ = 0;
    for (size_t k = 0; k < kept; ++k)
        area_ += areaOf(rects_[k]);
    for (size_t k = kept; k < n; ++k) {
        const Rect e = rects_[k];
        const Rect c = Rect::intersect(e, clip);
        if (c.isEmpty())
            continue;
        rects_[kept++] = c;
        area_ += areaOf(c);
    }
    rects_.resize(kept);
}

void DirtyRectList::assign(const Rect& r)
{
    clear();
    if (r.isEmpty())
        return;
    rects_.push_back(r);
    area_ = areaOf(r);
}

void DirtyRectList::clear()
{
    rects_.clear();
    area_ = 0;
}

Rect DirtyRectList::bounds() const
{
    Rect b(0, 0, 0, 0);
    for (const Rect& e : rects_)
        b.unite(e);
    return b;
}

} // namespace nuvo::imagecompo
