/*
 * Implements the spell effects and the items that start them. Using the thunder item or the
 * tornado item adds a cloud or a tornado at the item's position. The magic block item records the
 * user's facing; from one second after use it tries each step to place a heavy block one unit
 * ahead, and it gives up at three seconds. The cloud runs a state machine that waits, charges
 * while drifting over the player, strikes a column below it, then follows or leaves. The tornado
 * lifts objects inside a growing funnel until its life runs out.
 */
#include "game/objects/MagicEffects.h"

#include "field/BlockCell.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Enemy.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <vector>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::lengthSquared;

namespace {

// The objects of the model whose world box strictly meets the box, in order.
std::vector<lumo::FieldObjectPtr> objectsInBox(const lumo::FieldModel& model, const AxisAlignedBoxMinMax& box)
{
    std::vector<lumo::FieldObjectPtr> found;
    const int count = model.getObjectCount();
    // Each search restarts just past the previous hit, and the loop stops once the returned index
    // is not below the object count.
    for (int i = model.findObjectIndexInBox(0, box); i < count; i = model.findObjectIndexInBox(i + 1, box)) {
        if (lumo::FieldObjectPtr object = model.getObject(i))
            found.push_back(object);
    }
    return found;
}

} // namespace

// ---- thunder cloud ----

CloudThunder::CloudThunder() : lumo::BasicToken(10.0f)
{
    setMass(10.0f);
    // A single point: the cloud touches nothing.
    setBounds(AxisAlignedBoxMinMax(0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.0f));
    // Starting in waiting means the first strike comes after 4 s of waiting (1 s with quickStart_)
    // plus 2 s of charging.
    setState(kWaiting);
}

const nuvo::util::Guid& CloudThunder::typeId() { return cloudThunderTypeId(); }

void CloudThunder::initializeInField() { plain_ = findPlain(); }

void CloudThunder::dismiss()
{
    // Re-entering leaving would restart its 2 s timer, so repeated dismissals do not delay
    // removal.
    if (getState() != kLeaving)
        setState(kLeaving);
}

// Striking has no entry here: it is handled in preUpdate, which moves on to struck in the same
// step.
CloudThunder::Machine::UpdateHandler CloudThunder::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kWaiting:
        return &CloudThunder::updateWaiting;
    case kCharging:
        return &CloudThunder::updateCharging;
    case kStruck:
        return &CloudThunder::updateStruck;
    case kFollowing:
        return &CloudThunder::updateFollowing;
    case kLeaving:
        return &CloudThunder::updateLeaving;
    default:
        return nullptr;
    }
}

CloudThunder::Machine::Handler CloudThunder::enterHandlerOf(int32_t state)
{
    switch (state) {
    case kCharging:
        return &CloudThunder::enterCharging;
    case kStruck:
        return &CloudThunder::enterStruck;
    default:
        return nullptr;
    }
}

void CloudThunder::preUpdate(float)
{
    if (getState() != kStriking)
        return;
    // The strike runs in preUpdate, before the update pass, and only once per entry to striking,
    // because the state changes to struck right away.
    strike();
    strikesLeft_ -= 1;
    setState(kStruck);
}

void CloudThunder::update(float dt)
{
    // The drag is quadratic on each axis: every component adds -sign(v)·v²·4. Example: vx = 0.5
    // gives -1 along x.
    if (lengthSquared(velocity_) >= 1e-12f) {
        const Vector3 v = velocity_;
        force_ += Vector3(-nuvo::math::sign(v.x) * v.x * v.x, -nuvo::math::sign(v.y) * v.y * v.y,
                          -nuvo::math::sign(v.z) * v.z * v.z) *
                  4.0f;
        // The velocity is integrated here and the force cleared, so the force that moveWithSpeed
        // added in the previous step is applied now together with the drag.
        velocity_ += force_ / mass_ * dt;
        force_.setZero();
    }
    machine_.callUpdate(*this, dt);
}

void CloudThunder::moveWithSpeed(float k, float dt)
{
    if (!model_)
        return;
    const lumo::FieldObjectPtr player = model_->getPlayer();
    if (!player)
        return;
    const AxisAlignedBoxMinMax box = player->getWorldBounds();
    // The target is one unit above the top of the player's box, centred horizontally.
    const Vector3 target(box.getCenterX(), box.max.y + 1.0f, box.getCenterZ());
    Vector3 o = target - position_;
    if (keepInPlain_ && plain_)
        o -= plain_->getAxis() * dot(o, plain_->getAxis());
    const float l = length(o);
    if (l < 1e-6f)
        return;
    // This is the force that would bring the velocity to speed k toward the target in one step:
    // (desired − current) × mass / dt. Example: mass 10, dt 0.02 and a change of 0.1 give 50.
    Vector3 f = (o * (k / l) - velocity_) * (mass_ / dt);
    const float fl = length(f);
    // The force is capped at a magnitude of 300 while its direction is kept.
    if (fl > 300.0f)
        f = f * (300.0f / fl);
    force_ += f;
}

void CloudThunder::strike()
{
    if (!model_ || !model_->getGrid())
        return;
    const lumo::MultiPlainGrid& grid = *model_->getGrid();
    // h is the returned step count times the 0.25 step length. Example: 8 free steps give a bolt 2
    // units long.
    const float h = static_cast<float>(grid.countFreeSteps(position_, Vector3(0.0f, -0.25f, 0.0f), 96)) * 0.25f;
    // A half-unit-wide column, from the cloud down to the struck point, selects the objects that
    // are hit.
    const AxisAlignedBoxMinMax column(position_.x - 0.25f, position_.y - h, position_.z - 0.25f,
                                      position_.x + 0.25f, position_.y, position_.z + 0.25f);
    const Vector3 point = position_ - Vector3(0.0f, h, 0.0f);
    lastStrikePoint_ = point;
    const bool invincible = model_->isInvincibleMode();
    for (const lumo::FieldObjectPtr& object : objectsInBox(*model_, column)) {
        // The cloud itself and objects with empty boxes, such as used items, are skipped.
        if (object.get() == this || object->getLocalBounds().isEmpty())
            continue;
        PlayerToken* player = dynamic_cast<PlayerToken*>(object.get());
        if (player)
            player->hurt(kStrikeDamage, true, Vector3(0.0f, 0.0f, 0.0f), false);
        else if (Enemy* enemy = dynamic_cast<Enemy*>(object.get()))
            enemy->damage(this, kStrikeDamage, 0, Vector3(0.0f, 0.0f, 0.0f));
        // Like a blast, it does not push an invincible player.
        if (player && invincible)
            continue;
        // The push points away from the struck point, with a magnitude of kStrikePush whatever the
        // distance.
        const Vector3 d = object->getPosition() - point;
        const float l = length(d);
        if (l >= 1e-6f)
            object->addForce(d * (kStrikePush / l));
    }
    // The block hit is destroyed.
    for (const lumo::MultiPlainGrid::PlainPtr& plain : grid.getPlains()) {
        // Every plain is checked, so a point that lies in several plains clears a solid cell in
        // each of them.
        const nuvo::math::CellCoord c = plain->worldToCell(point);
        if (plain->containsCell(c.x, c.y, c.z) && lumo::BlockCell::isSolid(plain->getCell(c.x, c.y, c.z)))
            plain->setCell(c.x, c.y, c.z, 0u);
    }
}

void CloudThunder::updateWaiting(float)
{
    // quickStart_ shortens the wait from 4 s to 1 s.
    if (getTimeInState() >= (quickStart_ ? 1.0f : 4.0f))
        setState(kCharging);
}

void CloudThunder::enterCharging() { postEvent(kEventClank, {}, 0); }

void CloudThunder::updateCharging(float dt)
{
    moveWithSpeed(0.15f, dt);
    if (getTimeInState() >= 2.0f)
        setState(kStriking);
}

void CloudThunder::enterStruck() { postEvent(kEventClank, {}, 1); }

void CloudThunder::updateStruck(float)
{
    // strikesLeft_ was already decremented in preUpdate, so after the last strike the cloud
    // leaves.
    if (getTimeInState() >= 2.0f)
        setState(strikesLeft_ >= 1 ? kFollowing : kLeaving);
}

void CloudThunder::updateFollowing(float dt)
{
    moveWithSpeed(1.0f, dt);
    // The cloud follows at speed 1 for 5 s, then charges again at speed 0.15 for 2 s before the
    // next strike.
    if (getTimeInState() >= 5.0f)
        setState(kCharging);
}

void CloudThunder::updateLeaving(float)
{
    if (getTimeInState() >= 2.0f)
        removeFromModel();
}

// ---- tornado ----

Tornado::Tornado() : lumo::BasicToken(10.0f) {}

const nuvo::util::Guid& Tornado::typeId() { return tornadoTypeId(); }

// The funnel grows 5 units per second and reaches its full height of 10 after 2 s.
float Tornado::getHeight() const { return nuvo::math::min(10.0f, getTime() * 10.0f / 2.0f); }

void Tornado::preUpdate(float)
{
    if (!model_)
        return;
    const float height = getHeight();
    // The query box widens with the height: r = height/4 + 1, which is 3.5 at full height.
    const float r = height * 0.25f + 1.0f;
    const AxisAlignedBoxMinMax query(position_.x - r, position_.y, position_.z - r, position_.x + r,
                                     position_.y + height, position_.z + r);
    for (const lumo::FieldObjectPtr& object : objectsInBox(*model_, query)) {
        if (object.get() == this)
            continue;
        // Objects without a box are ignored, except thunder clouds, so a tornado can carry a
        // cloud.
        if (object->getLocalBounds().isEmpty() && !dynamic_cast<CloudThunder*>(object.get()))
            continue;
        const Vector3 d = object->getWorldBounds().getCenter() - position_;
        const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
        const float rho = funnelRadius(d.y);
        // Objects at or beyond the funnel radius for their height are left alone.
        if (horizontal >= rho)
            continue;
        Vector3 u(0.0f, 1.0f, 0.0f);
        if (horizontal >= 1e-6f) {
            // Off the axis, the lift tilts outward by a quarter of the object's relative distance.
            // Example: halfway out, g = 0.125.
            const float g = 0.25f * horizontal / rho;
            const Vector3 w(d.x / horizontal * g, 1.0f, d.z / horizontal * g);
            u = w / length(w);
        }
        const Vector3 delta = u * kTargetSpeed - object->getVelocity();
        const float l = length(delta);
        if (l > 1e-6f)
            object->addForce(delta * (object->getMass() * l));
    }
}

void Tornado::update(float)
{
    if (getTime() >= kLife)
        removeFromModel();
}

void Tornado::postUpdate(float)
{
    // Motion is cleared after every step, which keeps the tornado in place whatever forces reach
    // it.
    force_.setZero();
    acceleration_.setZero();
    velocity_.setZero();
}

// ---- magic block ----

MagicBlock::MagicBlock()
{
    // A mass of 1000 and a unit cube box resting on its position.
    setMass(1000.0f);
    setBounds(AxisAlignedBoxMinMax(-0.5f, 0.0f, -0.5f, 0.5f, 1.0f, 0.5f));
}

const nuvo::util::Guid& MagicBlock::typeId() { return magicBlockTypeId(); }

// ---- the items ----

const nuvo::util::Guid& ItemMagicThunder::typeId() { return itemMagicThunderTypeId(); }

void ItemMagicThunder::applyUseEffect(PlayerToken*)
{
    if (model_) {
        const boost::shared_ptr<CloudThunder> cloud = boost::make_shared<CloudThunder>();
        cloud->setPosition(position_);
        model_->addObject(cloud);
    }
    endEffect(1.0f);
}

const nuvo::util::Guid& ItemMagicTornado::typeId() { return itemMagicTornadoTypeId(); }

void ItemMagicTornado::applyUseEffect(PlayerToken*)
{
    if (model_) {
        const boost::shared_ptr<Tornado> tornado = boost::make_shared<Tornado>();
        tornado->setPosition(position_);
        model_->addObject(tornado);
    }
    endEffect(2.0f);
}

const nuvo::util::Guid& ItemMagicBlock::typeId() { return itemMagicBlockTypeId(); }

void ItemMagicBlock::applyUseEffect(PlayerToken* user)
{
    // The effect does not end here; the block item's own updateEffect ends it once a block is
    // placed or time runs out.
    if (user)
        useDirection_ = user->getFacing();
}

bool ItemMagicBlock::placeBlock()
{
    // The target is one unit along the recorded facing and 1/16 unit up from the item.
    const Vector3 p = position_ + useDirection_ * 1.0f + Vector3(0.0f, 0.0625f, 0.0f);
    const boost::shared_ptr<MagicBlock> block = boost::make_shared<MagicBlock>();
    // The block's box is tested at the target spot, ignoring the item itself; an obstructed spot
    // returns false, so the next step tries again.
    if (model_->isBoxObstructed(block->getLocalBounds().translated(p), this, false))
        return false;
    block->setPosition(p);
    model_->addObject(block);
    return true;
}

void ItemMagicBlock::updateEffect(float)
{
    if (!model_) {
        endEffect(1.0f);
        return;
    }
    const float since = getTimeSinceUse();
    // Placement is tried on every step from 1 s after use. Example: if the spot stays blocked
    // until 3 s, the effect ends without a block.
    if ((since >= 1.0f && placeBlock()) || since >= 3.0f)
        endEffect(1.0f);
}

namespace {

// These registrations run at static initialisation, so the factory can create each type from its
// id.
const lumo::FieldObjectRegistrar cloudRegistrar(CloudThunder::typeId(), lumo::makeFieldObject<CloudThunder>);
const lumo::FieldObjectRegistrar tornadoRegistrar(Tornado::typeId(), lumo::makeFieldObject<Tornado>);
const lumo::FieldObjectRegistrar blockRegistrar(MagicBlock::typeId(), lumo::makeFieldObject<MagicBlock>);
const lumo::FieldObjectRegistrar thunderRegistrar(ItemMagicThunder::typeId(),
                                                  lumo::makeFieldObject<ItemMagicThunder>);
const lumo::FieldObjectRegistrar tornadoItemRegistrar(ItemMagicTornado::typeId(),
                                                      lumo::makeFieldObject<ItemMagicTornado>);
const lumo::FieldObjectRegistrar blockItemRegistrar(ItemMagicBlock::typeId(), lumo::makeFieldObject<ItemMagicBlock>);

} // namespace

} // namespace ro2
