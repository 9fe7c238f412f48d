/*
 * Runs an item's physics and its three-state life. A lying item takes forces and can be held and
 * used. Use switches the item to in use, empties its box, applies the subclass effect and posts
 * the used event. endEffect then starts a timed vanishing that ends in removal. The apple and the
 * chips each heal the user on use and vanish after one second.
 */
#include "game/objects/ItemBase.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

ItemBase::ItemBase() : lumo::BasicToken(1.0f)
{
    setMass(2.0f);
    setBounds(AxisAlignedBoxMinMax(-0.25f, 0.0f, -0.25f, 0.25f, 0.5f, 0.25f));
}

void ItemBase::clearMotion()
{
    force_.setZero();
    acceleration_.setZero();
    velocity_.setZero();
}

void ItemBase::preUpdate(float dt)
{
    if (state_ == kInUse)
        preUpdateEffect(dt);
}

void ItemBase::update(float dt)
{
    // An empty box means the item has been used; it then stays still instead of falling under
    // gravity.
    if (localBox_.isEmpty()) {
        clearMotion();
    } else {
        applyGravity();
        applyGroundFriction(dt, 1.5f, 1.5f);
        applyAirResistance(0.4f);
    }
    if (state_ == kInUse) {
        updateEffect(dt);
    } else if (state_ == kVanishing) {
        // Example: endEffect(1.0f) at 20 s removes the item on the first update at or after 21 s.
        if (getTimeSinceVanishStart() >= vanishDuration_)
            removeFromModel();
    } else if (hasFallenOut()) {
        removeFromModel();
    }
}

void ItemBase::postUpdate(float)
{
    // Motion is cleared again after the step, so nothing applied during update leaves an item with
    // an empty box moving.
    if (localBox_.isEmpty())
        clearMotion();
}

void ItemBase::addForce(const Vector3& force)
{
    if (state_ == kLying)
        force_ += force;
}

bool ItemBase::beginHold(PlayerToken*)
{
    holdCount_ += 1;
    return canBeHeld();
}

void ItemBase::endHold(PlayerToken*) { holdCount_ -= 1; }

void ItemBase::applyHoldForce(const Vector3& force)
{
    if (canBeHeld())
        force_ += force;
}

void ItemBase::throwObject(PlayerToken*, const Vector3& velocity, float dt)
{
    force_.setZero();
    acceleration_.setZero();
    velocity_ = velocity;
    displacement_ = velocity * dt;
}

bool ItemBase::use(PlayerToken* user)
{
    if (state_ != kLying)
        return false;
    state_ = kInUse;
    useTime_ = getTime();
    // From now on it touches nothing.
    setBounds(AxisAlignedBoxMinMax());
    applyUseEffect(user);
    lumo::FieldObjectPtr other;
    // Without a user, the event goes out with an empty other object.
    if (user)
        other = user->weak_from_this().lock();
    postEvent(kEventItemUsed, other, 0);
    return true;
}

void ItemBase::endEffect(float vanishDuration)
{
    state_ = kVanishing;
    vanishStart_ = getTime();
    vanishDuration_ = vanishDuration;
}

const nuvo::util::Guid& ItemApple::typeId() { return itemAppleTypeId(); }

void ItemApple::applyUseEffect(PlayerToken* user)
{
    if (user)
        user->heal(500);
    endEffect(1.0f);
}

const nuvo::util::Guid& ItemPotatoChips::typeId() { return itemPotatoChipsTypeId(); }

void ItemPotatoChips::applyUseEffect(PlayerToken* user)
{
    if (user)
        user->heal(100);
    endEffect(1.0f);
}

namespace {

const lumo::FieldObjectRegistrar appleRegistrar(ItemApple::typeId(), lumo::makeFieldObject<ItemApple>);
const lumo::FieldObjectRegistrar chipsRegistrar(ItemPotatoChips::typeId(), lumo::makeFieldObject<ItemPotatoChips>);

} // namespace

} // namespace ro2
