// The contact record the field model keeps for each touch found in a step.
#pragma once

#include "platform/math/Vector.h"

#include <boost/shared_ptr.hpp>

namespace lumo {
class FieldObject;
}

namespace nuvo::math {

// One side of a contact: kind (1 object, 0 cell), the object, the cell value.
struct FieldContactParty {
    int kind = 0;
    boost::shared_ptr<lumo::FieldObject> object;
    int value = 0;
};

struct FieldContactPair {
    FieldContactParty first;
    FieldContactParty second;
};

struct FieldContact {
    FieldContactParty first;
    FieldContactParty second;
    float time = 0.0f;
    int axes = 0;       // bit 0 x, 1 y, 2 z
    int directions = 0; // axes on which the second moved positive relative to the first

    FieldContact() = default;
    FieldContact(const FieldContactPair& pair, float t, int axisBits, int directionBits)
        : first(pair.first), second(pair.second), time(t), axes(axisBits), directions(directionBits)
    {
    }

    FieldContactPair getPair() const { return {first, second}; }

    // Per axis of (axes & mask): +1 when its direction bit is set, else -1;
    // the vector normalised, or zero when no axis is left. A mask of -1 takes
    // every axis.
    vecmath::Vector3 contactNormal(int mask = -1) const;
};

} // namespace nuvo::math
