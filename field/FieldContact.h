// Contacts of the field's contact pass and the impulse that answers them.
#pragma once

#include "field/FieldObject.h"
#include "platform/math/SweptBox.h"
#include "platform/math/Vector.h"

#include <boost/weak_ptr.hpp>

#include <cstdint>

namespace lumo {

// One moving box of a pass: an object's box along its displacement, or a
// solid cell standing still.
struct ContactShape {
    nuvo::math::SweptBox box;
    FieldObjectPtr object; // empty for a cell
    uint32_t cell = 0;
};

struct FieldContactParty {
    enum : int { kCell = 0, kObject = 1 };

    int kind = kCell;
    boost::weak_ptr<FieldObject> object;
    uint32_t cell = 0;

    static FieldContactParty ofObject(const FieldObjectPtr& o)
    {
        FieldContactParty party;
        party.kind = kObject;
        party.object = o;
        return party;
    }
    static FieldContactParty ofCell(uint32_t value)
    {
        FieldContactParty party;
        party.cell = value;
        return party;
    }
    bool isObject() const { return kind == kObject; }
};

struct FieldContact {
    FieldContactParty first;
    FieldContactParty second;
    float time = 0.0f;
    int axes = 0;       // bit 0 x, 1 y, 2 z
    int directions = 0; // axes on which the second moved positive relative to the first

    // Unit normal pointing from the second party toward the first; zero
    // without axes.
    nuvo::math::vecmath::Vector3 getNormal() const;
};

struct ContactVelocities {
    nuvo::math::vecmath::Vector3 a;
    nuvo::math::vecmath::Vector3 b;
};

// Restitution e and friction mu between A and B, m the unit normal from A
// toward B. Bodies that do not approach keep their velocities; an infinite
// mass does not move. When neither side can take an impulse (both masses
// infinite, or a zero mass) the velocities are kept as well.
ContactVelocities solveContactImpulse(const nuvo::math::vecmath::Vector3& vA, float mA,
                                      const nuvo::math::vecmath::Vector3& vB, float mB,
                                      const nuvo::math::vecmath::Vector3& m, float e, float mu);

} // namespace lumo
