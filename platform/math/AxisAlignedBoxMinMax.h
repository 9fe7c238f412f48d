// Axis-aligned box given by its min and max corners. A box is empty when max
// <= min on some axis; the default box is all zero and therefore empty.
#pragma once

#include "platform/math/Scalar.h"
#include "platform/math/Vector.h"

namespace nuvo::math {

struct AxisAlignedBoxMinMax {
    vecmath::Point3 min;
    vecmath::Point3 max;

    constexpr AxisAlignedBoxMinMax() = default;
    constexpr AxisAlignedBoxMinMax(const vecmath::Point3& lo, const vecmath::Point3& hi) : min(lo), max(hi) {}
    constexpr AxisAlignedBoxMinMax(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
        : min(minX, minY, minZ), max(maxX, maxY, maxZ)
    {
    }

    // The component-wise min and max of two points.
    static AxisAlignedBoxMinMax fromPoints(const vecmath::Point3& a, const vecmath::Point3& b)
    {
        return {nuvo::math::min(a.x, b.x), nuvo::math::min(a.y, b.y), nuvo::math::min(a.z, b.z),
                nuvo::math::max(a.x, b.x), nuvo::math::max(a.y, b.y), nuvo::math::max(a.z, b.z)};
    }

    void setMinMax(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
    {
        min.set(minX, minY, minZ);
        max.set(maxX, maxY, maxZ);
    }
    void setCorners(const vecmath::Point3& lo, const vecmath::Point3& hi)
    {
        min = lo;
        max = hi;
    }

    const vecmath::Point3& getMin() const { return min; }
    const vecmath::Vector3& getMax() const { return max; }
    float getMinX() const { return min.x; }
    float getMinY() const { return min.y; }
    float getMinZ() const { return min.z; }
    float getMaxX() const { return max.x; }
    float getMaxY() const { return max.y; }
    float getMaxZ() const { return max.z; }

    float getSizeX() const { return max.x - min.x; }
    float getSizeY() const { return max.y - min.y; }
    float getSizeZ() const { return max.z - min.z; }
    vecmath::Vector3 getSize() const { return max - min; }

    float getCenterX() const { return static_cast<float>((static_cast<double>(min.x) + max.x) / 2); }
    float getCenterY() const { return static_cast<float>((static_cast<double>(min.y) + max.y) / 2); }
    float getCenterZ() const { return static_cast<float>((static_cast<double>(min.z) + max.z) / 2); }
    vecmath::Vector3 getCenter() const { return {getCenterX(), getCenterY(), getCenterZ()}; }

    // max <= min on some axis (x, then y, then z).
    bool isEmpty() const { return max.x <= min.x || max.y <= min.y || max.z <= min.z; }

    // Half-open point test: min <= p < max on every axis.
    bool contains(const vecmath::Point3& p) const
    {
        return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y && min.z <= p.z && p.z < max.z;
    }

    // The other box lies inside: per axis min <= o.min, o.min < max,
    // min < o.max and o.max <= max.
    bool containsBox(const AxisAlignedBoxMinMax& o) const
    {
        return min.x <= o.min.x && o.min.x < max.x && min.x < o.max.x && o.max.x <= max.x &&
               min.y <= o.min.y && o.min.y < max.y && min.y < o.max.y && o.max.y <= max.y &&
               min.z <= o.min.z && o.min.z < max.z && min.z < o.max.z && o.max.z <= max.z;
    }

    // Strict overlap on all three axes: boxes that only touch do not intersect.
    static bool intersects(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b)
    {
        return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
               a.min.z < b.max.z && b.min.z < a.max.z;
    }
    bool intersects(const AxisAlignedBoxMinMax& o) const { return intersects(*this, o); }

    // Union: an empty operand gives the other (two empty boxes give b).
    static AxisAlignedBoxMinMax merge(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b)
    {
        if (a.isEmpty())
            return b;
        if (b.isEmpty())
            return a;
        return {nuvo::math::min(a.min.x, b.min.x), nuvo::math::min(a.min.y, b.min.y),
                nuvo::math::min(a.min.z, b.min.z), nuvo::math::max(a.max.x, b.max.x),
                nuvo::math::max(a.max.y, b.max.y), nuvo::math::max(a.max.z, b.max.z)};
    }
    void merge(const AxisAlignedBoxMinMax& o) { *this = merge(*this, o); }

    // Max of the minima and min of the maxima; empty when they do not overlap.
    static AxisAlignedBoxMinMax intersection(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b)
    {
        return {nuvo::math::max(a.min.x, b.min.x), nuvo::math::max(a.min.y, b.min.y),
                nuvo::math::max(a.min.z, b.min.z), nuvo::math::min(a.max.x, b.max.x),
                nuvo::math::min(a.max.y, b.max.y), nuvo::math::min(a.max.z, b.max.z)};
    }

    // Per axis: a box whose max is below its min takes the point on both
    // sides; otherwise min or max moves out to a point outside.
    void extend(const vecmath::Point3& p)
    {
        extendAxis(min.x, max.x, p.x);
        extendAxis(min.y, max.y, p.y);
        extendAxis(min.z, max.z, p.z);
    }

    static AxisAlignedBoxMinMax translated(const AxisAlignedBoxMinMax& box, const vecmath::Vector3& v)
    {
        return {box.min + v, box.max + v};
    }
    AxisAlignedBoxMinMax translated(const vecmath::Vector3& v) const { return translated(*this, v); }

    friend bool operator==(const AxisAlignedBoxMinMax&, const AxisAlignedBoxMinMax&) = default;

private:
    static void extendAxis(float& lo, float& hi, float p)
    {
        if (hi < lo) {
            lo = hi = p;
        } else if (p < lo) {
            lo = p;
        } else if (p > hi) {
            hi = p;
        }
    }
};

inline bool intersects(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b)
{
    return AxisAlignedBoxMinMax::intersects(a, b);
}
inline AxisAlignedBoxMinMax merge(const AxisAlignedBoxMinMax& a, const AxisAlignedBoxMinMax& b)
{
    return AxisAlignedBoxMinMax::merge(a, b);
}
inline AxisAlignedBoxMinMax translated(const AxisAlignedBoxMinMax& box, const vecmath::Vector3& v)
{
    return AxisAlignedBoxMinMax::translated(box, v);
}

} // namespace nuvo::math
