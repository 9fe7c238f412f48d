/*
 * Answers contacts. The normal comes from the platform contact record built from the contact's
 * axes and directions, and solveContactImpulse turns two velocities into post-impact ones with
 * restitution and friction.
 */
#include "field/FieldContact.h"

#include "platform/math/FieldContact.h"

#include <cmath>

namespace lumo {

using nuvo::math::vecmath::Vector3;

Vector3 FieldContact::getNormal() const
{
    nuvo::math::FieldContact record;
    record.axes = axes;
    record.directions = directions;
    return record.contactNormal();
}

ContactVelocities solveContactImpulse(const Vector3& vA, float mA, const Vector3& vB, float mB, const Vector3& m,
                                      float e, float mu)
{
    using nuvo::math::vecmath::cross;
    using nuvo::math::vecmath::dot;
    using nuvo::math::vecmath::length;

    ContactVelocities out{vA, vB};
    const Vector3 vr = vA - vB;
    const float vn = dot(vr, m);
    if (!(vn > 0.0f))
        return out;
    const float iA = std::isinf(mA) ? 0.0f : 1.0f / mA;
    const float iB = std::isinf(mB) ? 0.0f : 1.0f / mB;
    const float inverseSum = iA + iB;
    if (inverseSum == 0.0f || !std::isfinite(inverseSum))
        return out;
    const float j = -(e + 1.0f) * vn / inverseSum;
    // For a unit m, t is the tangential part of the relative velocity and jt the impulse that
    // would stop it; friction takes the smaller of mu·|j| and that. Example: vA (3,2,0), vB 0, mA
    // 1, mB infinite, m (0,1,0), e 0 and mu 0.5 give j -2 and t (3,0,0), so vA becomes (2,0,0).
    const Vector3 t = cross(cross(m, vr), m);
    const float tl = length(t);
    if (tl <= 1e-6f || mu == 0.0f) {
        out.a += (j * m) / mA;
        out.b += (-j * m) / mB;
        return out;
    }
    const float jt = -tl / inverseSum;
    if (std::fabs(mu * j) < std::fabs(jt)) {
        const float k = mu * j / tl;
        out.a += (j * m + k * t) / mA;
        out.b += (-j * m - k * t) / mB;
    } else {
        const float k = jt / tl;
        out.a += (j * m + k * t) / mA;
        out.b += (-j * m - k * t) / mB;
    }
    return out;
}

} // namespace lumo
