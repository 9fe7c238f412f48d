/*
 * Steers seven small flying or hovering enemy types. Each one works by adding to force_ or
 * rewriting facing_ on every update, and leaves integration to the shared body code. Five of the
 * types run an ObjectStateMachine: updateAwake calls machine_.callUpdate, which runs the handler
 * that the static updateHandlerOf picks for the current state, and setState switches between
 * handlers. Most types call keepOnPlainCentre before their own logic, and the hovering ones call
 * cancelGravity. A local helper, used by Enemy11 and Enemy16, moves the enemy onto a neighbouring
 * plain that suits the direction to the player. Each type is registered with the field object
 * factory during static initialisation.
 */
#include "game/objects/EnemyFlyers.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/GameRandom.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::lengthSquared;

namespace {

Vector3 unitOrZero(const Vector3& v)
{
    const float l = length(v);
    // Vectors shorter than 1e-6 come back as zero, so callers can scale the result without
    // dividing by zero when the enemy and the player overlap.
    return l < 1e-6f ? Vector3(0.0f, 0.0f, 0.0f) : v / l;
}

// Takes the neighbour plain when it lies more along the direction than the
// current one; answers whether it did.
bool moveTowardNeighbourPlain(Actor& actor, const Vector3& direction)
{
    // The neighbour search uses a radius of 1000.
    const Actor::PlainPtr q = actor.findNeighbourPlain(1000.0f);
    if (!q)
        return false;
    const Actor::PlainPtr& current = actor.getPlain();
    // A tie keeps the current plain, and with no current plain any neighbour is taken. Example:
    // with direction (1,0,0), a current axis (1,0,0) scores 1 and a neighbour axis (0,0,1) scores
    // 0, so the enemy switches.
    if (current && !(std::fabs(dot(current->getAxis(), direction)) > std::fabs(dot(q->getAxis(), direction))))
        return false;
    actor.setPlain(q);
    return true;
}

} // namespace

// ---- Enemy00 ----

Enemy00::Enemy00() { setSmallEnemyBody(*this, 180.0f, 0.4f, 0.4f, 1.0f, 0); }

const nuvo::util::Guid& Enemy00::typeId() { return enemy00TypeId(); }

bool Enemy00::updateAwake(float)
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    // With no player the enemy just keeps its last force for this step, and the call still reports
    // true.
    if (!player)
        return true;
    const Vector3 d = player->getPosition() - position_;
    const float l = length(d);
    // Closer than 2.5 it keeps its course and overshoots.
    if (l >= 2.5f)
        flightDirection_ = d / l;
    // A constant push of 4 per unit mass along flightDirection_, whatever the distance to the
    // player.
    force_ += flightDirection_ * (mass_ * 4.0f);
    return true;
}

void Enemy00::updatePhysics(float) { applyAirResistance(kAirResistance); }

// ---- Enemy02 ----

Enemy02::Enemy02() { setSmallEnemyBody(*this, 20.0f, 0.3625f, 0.3625f, 0.725f, 1); }

const nuvo::util::Guid& Enemy02::typeId() { return enemy02TypeId(); }

bool Enemy02::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    // The defaults of 4 mean that with no model or grid neither the floor push nor the ceiling
    // push applies.
    int below = 4;
    int above = 4;
    if (model_ && model_->getGrid()) {
        below = model_->getGrid()->countFreeSteps(position_, Vector3(0.0f, -1.0f, 0.0f), 4);
        above = model_->getGrid()->countFreeSteps(position_, Vector3(0.0f, 1.0f, 0.0f), 4);
    }
    float v = 0.0f;
    // Closer than 3 free steps, the target vertical speed grows as 1/(steps+0.1), which gives 10
    // at 0 steps, about 0.91 at 1 and about 0.48 at 2. The 0.1 keeps the division finite.
    if (below < 3)
        v += 1.0f / (static_cast<float>(below) + 0.1f);
    if (above < 3)
        v -= 1.0f / (static_cast<float>(above) + 0.1f);
    // This force reaches the target vertical speed in one step. Example: v=0, velocity_.y=-2,
    // dt=0.02, mass 20 gives an upward force of 2000.
    force_.y += (v - velocity_.y) / dt * mass_;
    cancelGravity();
    driveForward(1.5f);
    // Blocked sideways, it turns about using a turn parameter of 0.2.
    if (isBlockedSideways(*this))
        tryTurn(*this, 0.2f);
    return true;
}

// ---- Enemy05 ----

Enemy05::Enemy05() { setSmallEnemyBody(*this, 20.0f, 0.3625f, 0.3625f, 0.725f, 1); }

const nuvo::util::Guid& Enemy05::typeId() { return enemy05TypeId(); }

void Enemy05::onPlainChanged()
{
    // A near-zero facing is replaced by straight up, so turnFacingIntoPlain always has a direction
    // to work from.
    if (lengthSquared(facing_) < 0.001f)
        facing_ = Vector3(0.0f, 1.0f, 0.0f);
    turnFacingIntoPlain();
}

bool Enemy05::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    if (plain_) {
        // No motion along the plain.
        if (plain_->isFacingZ())
            force_.x -= velocity_.x * mass_ / dt;
        else if (plain_->isFacingX())
            force_.z -= velocity_.z * mass_ / dt;
    }
    cancelGravity();
    driveForward(1.5f);
    // Bit 2 of the blocked axes is the one that Enemy09 pairs with y, so the enemy turns when it
    // is stopped vertically.
    if ((getBlockedAxes() & 2) != 0)
        tryTurn(*this, 0.2f);
    return true;
}

// ---- Enemy09 ----

Enemy09::Enemy09() { setSmallEnemyBody(*this, 10.0f, 0.25f, 0.25f, 0.5f, 1); }

const nuvo::util::Guid& Enemy09::typeId() { return enemy09TypeId(); }

void Enemy09::initializeInField()
{
    // The plain is refreshed first so that onPlainChanged sets plainDirection_ before
    // pickRandomDirection reads it.
    refreshPlain();
    pickRandomDirection();
    setState(kWander);
}

void Enemy09::onPlainChanged()
{
    if (!plain_)
        return;
    alignFacingToPlain();
    plainDirection_ = facing_;
}

void Enemy09::pickRandomDirection()
{
    float a = 0.0f;
    // With no model the angle stays 0, so facing becomes the plain direction with no vertical
    // part.
    if (model_)
        a = randomFloat(model_->getRandomEngine(), -3.14159265f, 3.14159265f);
    const float c = std::cos(a);
    // The angle rotates within the vertical plane that holds plainDirection_: 0 points along that
    // direction, and π/2 points straight up.
    facing_ = Vector3(c * plainDirection_.x, std::sin(a), c * plainDirection_.z);
    // This timestamp drives the dash, coast and redirect cycle in updateWander.
    lastDirectionChange_ = getTime();
}

bool Enemy09::isPlayerDetected() const
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return false;
    const Vector3 c = getWorldBounds().getCenter();
    const Vector3& d = plainDirection_;
    const Vector3 side = sideOf(d);
    // The box is centred on the enemy and measures 14 along the plain direction, 1 across it and
    // 14 in height.
    const AxisAlignedBoxMinMax box = AxisAlignedBoxMinMax::fromPoints(
        c + d * 7.0f + side * 0.5f + Vector3(0.0f, -7.0f, 0.0f), c - d * 7.0f - side * 0.5f + Vector3(0.0f, 7.0f, 0.0f));
    // Detection needs both conditions: the player overlaps the box and the player is in the
    // holding state.
    return box.intersects(player->getWorldBounds()) && player->getHoldState() == PlayerToken::kHoldHolding;
}

bool Enemy09::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy09::Machine::UpdateHandler Enemy09::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kWander:
        return &Enemy09::updateWander;
    case kChase:
        return &Enemy09::updateChase;
    default:
        return nullptr;
    }
}

void Enemy09::updateWander(float)
{
    applyAirResistance(64.0f);
    cancelGravity();
    const int blocked = getBlockedAxes();
    // Each blocked axis mirrors that component of facing, so the enemy bounces off what stopped
    // it.
    if (blocked & 1)
        facing_.x = -facing_.x;
    if (blocked & 4)
        facing_.z = -facing_.z;
    if (blocked & 2)
        facing_.y = -facing_.y;
    const float now = getTime();
    // After a change at t=10 it dashes with a drive of 25 until 10.4, then coasts under the heavy
    // drag, then picks a new direction at 12.6.
    if (now < lastDirectionChange_ + 0.4f)
        driveForward(25.0f);
    else if (now >= lastDirectionChange_ + 2.6f)
        pickRandomDirection();
    if (isPlayerDetected())
        setState(kChase);
}

void Enemy09::updateChase(float)
{
    if (!model_)
        return;
    applyAirResistance(64.0f);
    cancelGravity();
    // When the player leaves the box or stops holding, the enemy falls back to wandering.
    if (!isPlayerDetected()) {
        setState(kWander);
        return;
    }
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    const Vector3 d = player->getWorldBounds().getCenter() - getWorldBounds().getCenter();
    // It pushes only while slower than 6.5, which limits the chase speed.
    if (length(velocity_) < 6.5f) {
        facePlayerHorizontally();
        force_ += unitOrZero(d) * (6.0f * mass_);
    }
}

// ---- Enemy10 ----

Enemy10::Enemy10() { setSmallEnemyBody(*this, 20.0f, 0.3625f, 0.3625f, 0.725f, 1); }

const nuvo::util::Guid& Enemy10::typeId() { return enemy10TypeId(); }

void Enemy10::initializeInField()
{
    // The home point is stored at placement; onWakeUp measures the distance from it.
    home_ = position_;
    refreshPlain();
}

void Enemy10::preUpdate(float)
{
    // exploded_ makes the detonation run once, even though the state stays kExplode afterwards.
    if (getState() != kExplode || exploded_)
        return;
    exploded_ = 1;
    setBounds(AxisAlignedBoxMinMax());
    postEvent(kEventExplosion, {}, 0);
    applyBlast(model_, position_, kBlastRadius, this, 150, 1, 500, 10000.0f);
    // The enemy is killed after the blast is applied.
    kill();
}

void Enemy10::onPlainChanged()
{
    if (plain_)
        facing_ = plain_->getAxis();
}

void Enemy10::onWakeUp()
{
    // Woken more than 1 unit from home, it switches to kExplode, and the next preUpdate detonates
    // it.
    if (length(home_ - position_) > 1.0f)
        setState(kExplode);
}

bool Enemy10::updateAwake(float dt)
{
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy10::Machine::UpdateHandler Enemy10::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kHang:
        return &Enemy10::updateHang;
    case kExplode:
        // While exploding it only holds still until preUpdate handles the blast.
        return &Enemy10::updateStill;
    default:
        return nullptr;
    }
}

void Enemy10::updateHang(float dt)
{
    updateStill(dt);
    // Hanging adds cancelGravity on top of holding still.
    cancelGravity();
}

void Enemy10::updateStill(float)
{
    // Zeroing all three each step pins the enemy in place.
    velocity_.setZero();
    acceleration_.setZero();
    force_.setZero();
}

// ---- Enemy11 ----

Enemy11::Enemy11()
{
    setSmallEnemyBody(*this, 50.0f, 0.4f, 0.4f, 1.0f, 1);
    // The first turn time is set before the patrol starts.
    setNextTurnTime();
    setState(kPatrol);
}

const nuvo::util::Guid& Enemy11::typeId() { return enemy11TypeId(); }

// A vertical facing (y not exactly 0) turns after 2 seconds, a horizontal one after 4.
void Enemy11::setNextTurnTime() { nextTurnTime_ = getTime() + (facing_.y == 0.0f ? 4.0f : 2.0f); }

void Enemy11::rotateWithinPlain()
{
    if (!plain_)
        return;
    const Vector3 f = facing_;
    // The rotation is a quarter turn: in a Z-facing plain (1,0,0) becomes (0,1,0); otherwise
    // (0,0,1) becomes (0,-1,0).
    if (plain_->isFacingZ())
        facing_ = Vector3(-f.y, f.x, f.z);
    else
        facing_ = Vector3(f.x, -f.z, f.y);
}

bool Enemy11::isPlayerNear() const
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return false;
    // Without a plain, any existing player counts as near.
    if (!plain_)
        return true;
    const Vector3 c = getWorldBounds().getCenter();
    // The cube has a half-size of 8 around the centre of the bounds.
    const AxisAlignedBoxMinMax cube(c.x - 8.0f, c.y - 8.0f, c.z - 8.0f, c.x + 8.0f, c.y + 8.0f, c.z + 8.0f);
    return cube.intersects(player->getWorldBounds());
}

bool Enemy11::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

void Enemy11::updatePhysics(float) { applyAirResistance(kAirResistance); }

Enemy11::Machine::UpdateHandler Enemy11::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kPatrol:
        return &Enemy11::updatePatrol;
    case kChase:
        return &Enemy11::updateChase;
    default:
        return nullptr;
    }
}

void Enemy11::updatePatrol(float)
{
    if (isPlayerNear()) {
        setState(kChase);
        return;
    }
    if (length(velocity_) < 4.0f)
        driveForward(4.0f);
    // Any blocked axis gives a quarter turn and restarts the turn timer.
    if (getBlockedAxes() != 0) {
        rotateWithinPlain();
        setNextTurnTime();
    }
    if (getTime() > nextTurnTime_) {
        // Starting from 0, the enemy reverses at counts 0 to 3 and then rotates at count 4, which
        // resets the counter to 1. Later cycles therefore have three reversals before each
        // rotation.
        if (turnCounter_ <= 3) {
            facing_ = -facing_;
        } else {
            turnCounter_ = 0;
            rotateWithinPlain();
        }
        setNextTurnTime();
        turnCounter_ += 1;
    }
}

void Enemy11::updateChase(float)
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player || !isPlayerNear()) {
        setState(kPatrol);
        return;
    }
    const Vector3 d = player->getPosition() - position_;
    // The plain switch is attempted first, and its result is ignored.
    moveTowardNeighbourPlain(*this, unitOrZero(d));
    const float l = length(d);
    // Within 2.5 it keeps the last direction and overshoots.
    if (l >= 2.5f)
        chaseDirection_ = d / l;
    // It pushes only while slower than 7.
    if (length(velocity_) < 7.0f)
        force_ += chaseDirection_ * (mass_ * 4.0f);
}

// ---- Enemy16 ----

Enemy16::Enemy16()
{
    setSmallEnemyBody(*this, 20.0f, 0.3625f, 0.3625f, 0.725f, 0);
    setState(kStart);
}

const nuvo::util::Guid& Enemy16::typeId() { return enemy16TypeId(); }

bool Enemy16::onPlayerContact(PlayerToken* player, const Vector3& normal)
{
    // The base result is passed through, and every contact is counted.
    const bool standing = SmallEnemy::onPlayerContact(player, normal);
    playerContacts_ += 1;
    return standing;
}

bool Enemy16::updateAwake(float dt)
{
    // After 0.25 seconds in kLeaving, this is the one case in this file where updateAwake reports
    // false.
    if (!model_ || (getState() == kLeaving && getTimeInState() >= 0.25f))
        return false;
    keepOnPlainCentre(dt);
    cancelGravity();
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy16::Machine::UpdateHandler Enemy16::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &Enemy16::updateStart;
    case kChase:
        return &Enemy16::updateChase;
    case kRetreat:
        return &Enemy16::updateRetreat;
    default:
        return nullptr;
    }
}

Enemy16::Machine::Handler Enemy16::enterHandlerOf(int32_t state)
{
    return state == kChase ? &Enemy16::enterChase : nullptr;
}

void Enemy16::updateStart(float)
{
    // It waits 0.25 seconds before the chase starts.
    if (getTimeInState() > 0.25f)
        setState(kChase);
}

void Enemy16::enterChase() { playerContacts_ = 0; }

void Enemy16::updateChase(float dt)
{
    const Vector3 s = getOffsetToPlayer(Vector3(0.0f, 0.0f, 0.0f));
    // A plain switch uses up this step.
    if (moveTowardNeighbourPlain(*this, unitOrZero(s)))
        return;
    const float now = getTime();
    // Every 3 seconds the mode flips when randomInt returns one of 0 to 79 out of 0 to 99. The
    // toggle time is reset even when there is no model.
    if (now - lastModeToggle_ >= 3.0f) {
        if (model_ && randomInt(model_->getRandomEngine(), 0, 99) < 80)
            chaseMode_ = chaseMode_ == 0 ? 1 : 0;
        lastModeToggle_ = now;
    }
    if (chaseMode_ == 1) {
        const float b = dot(s, facing_);
        // The condition amounts to b <= -2: the player is at least 2 behind along the facing, so
        // the enemy turns.
        if (std::fabs(b) >= 2.0f && b < 0.0f) {
            tryTurn(*this, 0.2f);
        } else {
            // Mode 1 closes in horizontally and damps vertical speed; mode 0 below matches the
            // player's height at speed 2.
            accelerateAlongFacing(2.0f, 30.0f, dt);
            accelerateVertically(0.0f, 10.0f, dt);
        }
    } else {
        accelerateVertically(2.0f * nuvo::math::sign(s.y), 30.0f, dt);
        accelerateAlongFacing(0.0f, 10.0f, dt);
    }
    // Comparing squared lengths avoids a square root. The second contact since entering the chase
    // triggers the retreat.
    if (lengthSquared(s) > 34.0f * 34.0f)
        setState(kLeaving);
    else if (playerContacts_ > 1)
        setState(kRetreat);
}

void Enemy16::updateRetreat(float dt)
{
    // The retreat lasts at most 2 seconds, and it needs a plain to project onto.
    if (!plain_ || getTimeInState() > 2.0f) {
        setState(kChase);
        return;
    }
    const Vector3 r = getOffsetToPlayer(Vector3(0.0f, 0.0f, 0.0f));
    const Vector3& axis = plain_->getAxis();
    // The component along the plain axis is removed, leaving the offset within the plain.
    const Vector3 p = r - axis * dot(r, axis);
    const float l = length(p);
    if (l <= 1e-6f)
        return;
    // It accelerates directly away from the player within the plain.
    accelerateToward(-p / l, 2.0f, -30.0f, 30.0f, dt);
}

namespace {

// Each type id is mapped to its factory function when the program starts.
const lumo::FieldObjectRegistrar enemy00Registrar(Enemy00::typeId(), lumo::makeFieldObject<Enemy00>);
const lumo::FieldObjectRegistrar enemy02Registrar(Enemy02::typeId(), lumo::makeFieldObject<Enemy02>);
const lumo::FieldObjectRegistrar enemy05Registrar(Enemy05::typeId(), lumo::makeFieldObject<Enemy05>);
const lumo::FieldObjectRegistrar enemy09Registrar(Enemy09::typeId(), lumo::makeFieldObject<Enemy09>);
const lumo::FieldObjectRegistrar enemy10Registrar(Enemy10::typeId(), lumo::makeFieldObject<Enemy10>);
const lumo::FieldObjectRegistrar enemy11Registrar(Enemy11::typeId(), lumo::makeFieldObject<Enemy11>);
const lumo::FieldObjectRegistrar enemy16Registrar(Enemy16::typeId(), lumo::makeFieldObject<Enemy16>);

} // namespace

} // namespace ro2
