// A token that belongs to one plain of the field and faces a direction: the
// base of the player and of the enemies.
#pragma once

#include "field/BasicToken.h"
#include "field/FieldPlain.h"

#include <boost/shared_ptr.hpp>

namespace ro2 {

class PlayerToken;

// The plain's axis turned a quarter about y: (z, y, -x).
nuvo::math::vecmath::Vector3 getPlainRunningDirection(const lumo::FieldPlain& plain);

class Actor : public lumo::BasicToken {
public:
    using PlainPtr = boost::shared_ptr<lumo::FieldPlain>;

    Actor();

    // Called by setPlain after the plain changed.
    virtual void onPlainChanged() {}

    const PlainPtr& getPlain() const { return plain_; }
    // The axis of the current plain; (0, 0, -1) without one.
    Vector3 getCurrentPlainAxis() const { return plain_ ? plain_->getAxis() : Vector3(0.0f, 0.0f, -1.0f); }
    const Vector3& getFacing() const { return facing_; }
    void setFacing(const Vector3& facing) { facing_ = facing; }

    // Stores a different plain (pointer comparison) and tells onPlainChanged.
    void setPlain(const PlainPtr& plain);
    // Without a plain and in a model: the plain that holds the world box,
    // else one that meets it.
    void ensurePlain();
    // Keeps the plain while its bounds still meet the world box; otherwise
    // looks the plain up again (possibly none).
    void refreshPlain();
    // Clears the motion across a thin plain.
    void constrainToPlain();
    // Stops the motion across the plain and pulls the actor back to the
    // plain's centre depth at no more than 2 units per second.
    void keepOnPlainCentre(float dt);
    // The running direction of the plain, on the side of the old facing.
    void alignFacingToPlain();
    // The facing without its part along the plain axis, normalised; the
    // running direction when nothing is left.
    void turnFacingIntoPlain();

    boost::shared_ptr<PlayerToken> getPlayer() const;
    // Player position - own position; the fallback without model or player.
    Vector3 getOffsetToPlayer(const Vector3& fallback = Vector3()) const;
    void facePlayerHorizontally();
    Vector3 getRunningDirectionTowardPlayer() const;
    // The first other plain whose bounds meet the world box and lie within
    // 0.0625 of the position; below a range of 1000 only one whose centre
    // lies at most range behind the position along its axis.
    PlainPtr findNeighbourPlain(float range) const;

    // Adds direction x clamp((target - v) m / time, minFactor m, maxFactor m)
    // to the force, v the velocity along the direction.
    void accelerateToward(const Vector3& direction, float target, float minFactor, float maxFactor, float time);
    void accelerateVertically(float target, float limit, float time);
    void accelerateAlongFacing(float target, float maxFactor, float time);
    void driveForward(float strength);

    bool isWallAhead(const Vector3& direction, float distance) const;
    bool hasGroundAhead(const Vector3& direction, float depth, float distance) const;
    bool hasGroundInFront() const;
    bool isBlockedAhead() const;

protected:
    PlainPtr plain_;
    Vector3 facing_;
};

} // namespace ro2
