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

void DirtyRectList::merge(const StartFinder& startOf)
{
    bool restart = false;
    size_t i = 0;
    while (i < rects_.size()) {
        size_t best = SIZE_MAX;
        int64_t bestArea = INT32_MAX;
        Rect bestUnion;
        const Rect ri = rects_[i];
        const int64_t areaI = areaOf(ri);
        Component* startI = nullptr;
        bool startIKnown = false;
        for (size_t j = restart ? 0 : i + 1; j < rects_.size(); ++j) {
            if (j == i)
                continue;
            const Rect& rj = rects_[j];
            if (!overlaps(rj, ri))
                continue;
            const Rect u = unionRect(rj, ri);
            const int64_t areaU = areaOf(u);
            if (areaU > areaI + areaOf(rj) || areaU >= bestArea)
                continue;
            if (!startIKnown) {
                startI = startOf(ri);
                startIKnown = true;
            }
            if (startOf(rj) != startI)
                continue;
            best = j;
            bestArea = areaU;
            bestUnion = u;
        }
        if (best != SIZE_MAX) {
            area_ += bestArea - areaI - areaOf(rects_[best]);
            rects_[i] = bestUnion;
            if (best > i) {
                rects_[best] = rects_.back();
                rects_.pop_back();
            } else {
                rects_.erase(rects_.begin() + std::ptrdiff_t(best));
                --i; // still the merged rectangle
            }
            restart = true;
        } else {
            restart = false;
            ++i;
        }
    }
}

void DirtyRectList::clipTo(const Rect& clip)
{
    std::vector<Rect> kept;
    kept.reserve(rects_.size());
    area_ = 0;
    for (const Rect& e : rects_) {
        const Rect c = Rect::intersect(e, clip);
        if (c.isEmpty())
            continue;
        kept.push_back(c);
        area_ += areaOf(c);
    }
    rects_.swap(kept);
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
