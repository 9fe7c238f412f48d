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

void DirtyRectList::merge(const StartFinder& startOf, std::vector<Component*>* starts)
{
    // Each rectangle's start, found once: the tree does not change meanwhile.
    std::vector<Component*> own;
    std::vector<Component*>& found = starts ? *starts : own;
    found.assign(rects_.size(), nullptr);
    std::vector<uint8_t>& known = known_;
    known.assign(rects_.size(), 0);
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
            if (areaU > areaI + areaOf(rj) || areaU >= bestArea)
                continue;
            if (startAt(j) != startAt(i))
                continue;
            best = j;
            bestArea = areaU;
            bestUnion = u;
        }
        if (best != SIZE_MAX) {
            area_ += bestArea - areaI - areaOf(rects_[best]);
            rects_[i] = bestUnion;
            known[i] = 0; // the larger rectangle may start elsewhere
            if (best > i) {
                rects_[best] = rects_.back();
                found[best] = found.back();
                known[best] = known.back();
                rects_.pop_back();
                found.pop_back();
                known.pop_back();
            } else {
                rects_.erase(rects_.begin() + std::ptrdiff_t(best));
                found.erase(found.begin() + std::ptrdiff_t(best));
                known.erase(known.begin() + std::ptrdiff_t(best));
                --i; // still the merged rectangle
            }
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
    size_t kept = 0;
    area_ = 0;
    for (const Rect& e : rects_) {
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
