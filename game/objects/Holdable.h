// What the player can pick up, carry, throw, jump off and use.
#pragma once

#include "platform/math/Vector.h"

namespace lumo {
class BasicToken;
}

namespace ro2 {

class PlayerToken;

class Holdable {
public:
    virtual ~Holdable() = default;
    // The object's own token (the interface sits beside it, so the pointers differ).
    virtual lumo::BasicToken* getToken() = 0;
    // Whether it may be grabbed, kept and pushed now; a holder drops it as
    // soon as this answers false.
    virtual bool canBeHeld() = 0;
    // One carry step: force and acceleration zero, the velocity given and the
    // displacement velocity x dt.
    virtual void throwObject(PlayerToken* holder, const nuvo::math::vecmath::Vector3& velocity, float dt) = 0;
    // Adds the force while canBeHeld answers true.
    virtual void applyHoldForce(const nuvo::math::vecmath::Vector3& force) = 0;
    // A grab completed; answers whether the hold may start.
    virtual bool beginHold(PlayerToken* holder) = 0;
    // Exactly once for every hold that beginHold accepted.
    virtual void endHold(PlayerToken* holder) = 0;
    // The Use action on the carried object.
    virtual bool use(PlayerToken*) { return false; }
};

} // namespace ro2
