// One strip of block cells placed in world space, and the list of strips
// that makes up a field's static geometry.
#pragma once

#include "field/BlockCell.h"
#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Grid3.h"
#include "platform/math/Vector.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo {

class FieldPlain : public nuvo::math::Grid3<uint32_t> {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Box = nuvo::math::AxisAlignedBoxMinMax;

    // All cells start with the outside value.
    FieldPlain(int countX, int countY, int countZ, float sizeX, float sizeY, float sizeZ, float originX,
               float originY, float originZ, uint32_t outsideValue, const Vector3& axis);

    // (0, 0, 1) for a strip one cell thick in z, else (1, 0, 0).
    static Vector3 defaultAxis(int countX, int countY, int countZ);

    // The outside value for indices outside the grid.
    uint32_t getCell(int i, int j, int k) const { return cellAt(i, j, k); }
    // The outside value for an index past the cells.
    uint32_t getCellAt(size_t index) const;
    uint32_t getOutsideValue() const { return getDefaultEntry(); }

    nuvo::math::CellCoord worldToCell(const Vector3& p) const { return positionToCell(p); }
    // The same with ceil: an exclusive end index.
    nuvo::math::CellCoord worldToCellEnd(const Vector3& p) const { return positionToCellCeil(p); }

    Box getCellBox(int i, int j, int k) const { return cellBox(i, j, k); }
    Box getBounds() const;

    const Vector3& getAxis() const { return axis_; }
    bool isFacingZ() const { return getCountZ() == 1; }
    bool isFacingX() const { return getCountX() == 1; }

    // Some cell of the box's index range is solid.
    bool hasSolidCellInBox(const Box& box) const;

private:
    Vector3 axis_;
};

class MultiPlainGrid {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Box = nuvo::math::AxisAlignedBoxMinMax;
    using PlainPtr = boost::shared_ptr<FieldPlain>;

    // Ignored for an empty pointer.
    void add(const PlainPtr& plain);
    int getPlainCount() const { return static_cast<int>(plains_.size()); }
    // Empty outside the list.
    PlainPtr getPlain(int index) const;
    const std::vector<PlainPtr>& getPlains() const { return plains_; }
    // Union of every plain's bounds; empty without plains.
    const Box& getBounds() const { return bounds_; }

    // First plain whose bounds strictly intersect the box.
    PlainPtr findPlainIntersecting(const Box& box) const;
    // First plain whose bounds contain the box, faces included.
    PlainPtr findPlainContaining(const Box& box) const;
    // First plain whose bounds contain the point (min <= p < max).
    PlainPtr findPlainContainingPoint(const Vector3& p) const;
    // First plain but the excluded one whose bounds strictly intersect the
    // box moved by the offset.
    PlainPtr findOtherPlainIntersecting(const FieldPlain* excluded, const Box& box, const Vector3& offset) const;

    bool isSolidAt(const Vector3& p) const;
    bool hitsSolidCell(const Box& box) const;
    // Index of the first of the points start + i step (0 <= i < n) that lies
    // in a solid cell of some plain; n when none does.
    int countFreeSteps(const Vector3& start, const Vector3& step, int n) const;
    // Number of leading points start + i step (i < n) that are solid.
    int countSolidSteps(const Vector3& start, const Vector3& step, int n) const;

private:
    std::vector<PlainPtr> plains_;
    Box bounds_;
};

} // namespace lumo
