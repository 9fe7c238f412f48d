// A 3D grid of cells laid over space, with box queries over its cells.
#pragma once

#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Scalar.h"
#include "platform/math/Vector.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace nuvo::math {

struct CellCoord {
    int x = 0;
    int y = 0;
    int z = 0;

    void set(int x_, int y_, int z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }
    friend bool operator==(const CellCoord&, const CellCoord&) = default;
};

namespace detail {

// A float cell index clamped to [lo, hi] before the conversion to int.
inline int clampedCellIndex(float v, int lo, int hi)
{
    if (!(v > static_cast<float>(lo)))
        return lo;
    if (!(v < static_cast<float>(hi)))
        return hi;
    return static_cast<int>(v);
}

} // namespace detail

template <class Entry>
class Grid3 {
public:
    Grid3() = default;
    // All cells start with the default entry.
    Grid3(int countX, int countY, int countZ, float sizeX, float sizeY, float sizeZ, float originX, float originY,
          float originZ, const Entry& defaultEntry = Entry())
        : countX_(countX > 0 ? countX : 0), countY_(countY > 0 ? countY : 0), countZ_(countZ > 0 ? countZ : 0),
          layerSize_(countX_ * countY_),
          cells_(static_cast<size_t>(countX_) * static_cast<size_t>(countY_) * static_cast<size_t>(countZ_),
                 defaultEntry),
          defaultEntry_(defaultEntry), sizeX_(sizeX), sizeY_(sizeY), sizeZ_(sizeZ), originX_(originX),
          originY_(originY), originZ_(originZ)
    {
    }

    int getCountX() const { return countX_; }
    int getCountY() const { return countY_; }
    int getCountZ() const { return countZ_; }
    int getLayerSize() const { return layerSize_; }
    float getSizeX() const { return sizeX_; }
    float getSizeY() const { return sizeY_; }
    float getSizeZ() const { return sizeZ_; }
    float getOriginX() const { return originX_; }
    float getOriginY() const { return originY_; }
    float getOriginZ() const { return originZ_; }
    const Entry& getDefaultEntry() const { return defaultEntry_; }
    const std::vector<Entry>& getCells() const { return cells_; }
    std::vector<Entry>& getCells() { return cells_; }

    bool containsCell(int x, int y, int z) const
    {
        return 0 <= x && x < countX_ && 0 <= y && y < countY_ && 0 <= z && z < countZ_;
    }

    // The cell entry, or the default entry outside the grid.
    const Entry& cellAt(int x, int y, int z) const
    {
        if (!containsCell(x, y, z))
            return defaultEntry_;
        return cells_[index(x, y, z)];
    }

    // Ignored outside the grid.
    void setCell(int x, int y, int z, const Entry& value)
    {
        if (containsCell(x, y, z))
            cells_[index(x, y, z)] = value;
    }

    // (x sizeX + originX, ...), the coordinates converted to float first.
    vecmath::Vector3 cellToPosition(float x, float y, float z) const
    {
        return {static_cast<float>(static_cast<double>(x) * sizeX_ + originX_),
                static_cast<float>(static_cast<double>(y) * sizeY_ + originY_),
                static_cast<float>(static_cast<double>(z) * sizeZ_ + originZ_)};
    }
    vecmath::Vector3 cellToPosition(int x, int y, int z) const
    {
        return cellToPosition(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    }

    // Box of one cell.
    AxisAlignedBoxMinMax cellBox(int x, int y, int z) const
    {
        return {cellToPosition(x, y, z), cellToPosition(x + 1, y + 1, z + 1)};
    }

    // Per axis floor((p - origin) / size), with the exact split difference for
    // unit cells. Values beyond the int range saturate; NaN gives 0.
    CellCoord positionToCell(const vecmath::Vector3& p) const
    {
        return {toInt(cellFloor(p.x, originX_, sizeX_)), toInt(cellFloor(p.y, originY_, sizeY_)),
                toInt(cellFloor(p.z, originZ_, sizeZ_))};
    }

    // Per axis ceil((p - origin) / size): an exclusive end index.
    CellCoord positionToCellCeil(const vecmath::Vector3& p) const
    {
        return {toInt(cellCeil(p.x, originX_, sizeX_)), toInt(cellCeil(p.y, originY_, sizeY_)),
                toInt(cellCeil(p.z, originZ_, sizeZ_))};
    }

    // The cell index range [lo, hi) covered by a box, each axis clamped to the
    // cells -1 .. count (cells outside the grid all hold the default entry,
    // so one border cell on either side stands for all of them). False
    // for a box with a non-finite coordinate, which covers no cell.
    bool cellRange(const AxisAlignedBoxMinMax& box, CellCoord& lo, CellCoord& hi) const
    {
        const float lx = cellFloor(box.min.x, originX_, sizeX_);
        const float ly = cellFloor(box.min.y, originY_, sizeY_);
        const float lz = cellFloor(box.min.z, originZ_, sizeZ_);
        const float hx = cellCeil(box.max.x, originX_, sizeX_);
        const float hy = cellCeil(box.max.y, originY_, sizeY_);
        const float hz = cellCeil(box.max.z, originZ_, sizeZ_);
        if (!(std::isfinite(lx) && std::isfinite(ly) && std::isfinite(lz) && std::isfinite(hx) &&
              std::isfinite(hy) && std::isfinite(hz)))
            return false;
        lo = {detail::clampedCellIndex(lx, -1, countX_ + 1), detail::clampedCellIndex(ly, -1, countY_ + 1),
              detail::clampedCellIndex(lz, -1, countZ_ + 1)};
        hi = {detail::clampedCellIndex(hx, -1, countX_ + 1), detail::clampedCellIndex(hy, -1, countY_ + 1),
              detail::clampedCellIndex(hz, -1, countZ_ + 1)};
        return true;
    }

private:
    size_t index(int x, int y, int z) const
    {
        return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(countX_) +
               static_cast<size_t>(z) * static_cast<size_t>(layerSize_);
    }

    static float cellFloor(float p, float origin, float size)
    {
        if (size == 1.0f)
            return floorDifference(p, origin);
        return std::floor((p - origin) / size);
    }
    static float cellCeil(float p, float origin, float size)
    {
        if (size == 1.0f)
            return ceilDifference(p, origin);
        return std::ceil((p - origin) / size);
    }
    static int toInt(float v)
    {
        if (v != v)
            return 0;
        return detail::clampedCellIndex(v, -2147483647 - 1, 2147483647);
    }

    int countX_ = 0;
    int countY_ = 0;
    int countZ_ = 0;
    int layerSize_ = 0;
    std::vector<Entry> cells_;
    Entry defaultEntry_ = Entry();
    float sizeX_ = 1.0f;
    float sizeY_ = 1.0f;
    float sizeZ_ = 1.0f;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    float originZ_ = 0.0f;
};

template <class Entry>
struct CellHit {
    Entry value;
    AxisAlignedBoxMinMax box;
};

// Walks the cells covered by the box (z outermost, x innermost) and answers
// true at the first entry the predicate accepts.
template <class Entry, class Predicate>
bool anyCellInBox(const Grid3<Entry>& grid, const AxisAlignedBoxMinMax& box, Predicate&& predicate)
{
    CellCoord lo;
    CellCoord hi;
    if (!grid.cellRange(box, lo, hi))
        return false;
    for (int z = lo.z; z < hi.z; ++z)
        for (int y = lo.y; y < hi.y; ++y)
            for (int x = lo.x; x < hi.x; ++x)
                if (predicate(grid.cellAt(x, y, z)))
                    return true;
    return false;
}

// The same walk; every accepted entry is appended with its cell's box.
template <class Entry, class Predicate>
void collectCellsInBox(std::vector<CellHit<Entry>>* out, const Grid3<Entry>& grid, const AxisAlignedBoxMinMax& box,
                       Predicate&& predicate)
{
    if (!out)
        return;
    CellCoord lo;
    CellCoord hi;
    if (!grid.cellRange(box, lo, hi))
        return;
    for (int z = lo.z; z < hi.z; ++z)
        for (int y = lo.y; y < hi.y; ++y)
            for (int x = lo.x; x < hi.x; ++x) {
                const Entry& value = grid.cellAt(x, y, z);
                if (predicate(value))
                    out->push_back({value, grid.cellBox(x, y, z)});
            }
}

} // namespace nuvo::math
