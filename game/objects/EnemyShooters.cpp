/*
 * Drives walking enemies that shoot or jump. PatrolShooter is a state machine shared by Enemy03,
 * Enemy08 and Enemy17, which differ in the shot interval they pass to its constructor; Enemy03
 * also adds a pushing shield. Enemy13 walks and jumps up single steps, and Enemy15 pursues the
 * player, switching plains and planning jumps by sampling columns of the grid ahead of it. In each
 * case updateAwake centres the enemy on its plain and then runs the handler for the current state.
 * The patrol cycles from kStart to kPatrol, then kPause, kShoot or kShield, and back.
 */
#include "game/objects/EnemyShooters.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/EnemyBullets.h"
#include "game/objects/GameRandom.h"
#include "game/objects/PlayerMagicalBullet.h"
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

// ---- the patrolling shooters ----

PatrolShooter::PatrolShooter(float shotInterval) : shotInterval_(shotInterval)
{
    setSmallEnemyBody(*this, 25.0f, 0.4375f, 0.4375f, 1.25f, 0);
}

bool PatrolShooter::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

void PatrolShooter::faceHome()
{
    // It turns only when facing points away from home, that is, when the dot product is negative.
    if (hasHome() && dot(facing_, getHome() - position_) < 0.0f)
        tryTurn(*this, 0.0f);
}

PatrolShooter::Machine::UpdateHandler PatrolShooter::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &PatrolShooter::updateStart;
    case kPause:
        return &PatrolShooter::updatePause;
    case kPatrol:
        return &PatrolShooter::updatePatrol;
    case kShoot:
        return &PatrolShooter::updateShoot;
    case kShield:
        return &PatrolShooter::updateShield;
    default:
        return nullptr;
    }
}

void PatrolShooter::updateStart(float) { setState(kPatrol); }

void PatrolShooter::updatePause(float)
{
    // Priority order: shield first, then shooting, then resuming the patrol after 0.5 seconds.
    if (isShieldTriggered())
        setState(kShield);
    else if (isPlayerInSight(*this, 8.0f, 0.5f, 1.5f, 1.5f))
        setState(kShoot);
    else if (getTimeInState() >= 0.5f)
        setState(kPatrol);
}

void PatrolShooter::updatePatrol(float dt)
{
    // In the air the patrol does nothing.
    if (!isOnGround())
        return;
    // For the first fifteenth of a second after entering patrol, the shield and sight checks are
    // skipped.
    if (getTimeInState() > 0.06666667f) {
        if (isShieldTriggered()) {
            setState(kShield);
            return;
        }
        if (isPlayerInSight(*this, 8.0f, 0.5f, 1.5f, 1.5f)) {
            setState(kShoot);
            return;
        }
    }
    if (!hasHome())
        setHome(position_);
    if (!isBlockedAhead() && (isStandingOnPlayerOnly() || hasGroundInFront())) {
        // The distances are sampled one unit behind, at the current position and one unit ahead.
        const float e = distanceFromHome(position_ - facing_);
        const float f = distanceFromHome(position_);
        const float g = distanceFromHome(position_ + facing_);
        // Home lies off the walkable line: its nearest point becomes home.
        if (e > f && f < g && f >= 2.0f)
            setHome(position_);
        // More than 3 from home and more than 2 seconds after the last turn, it faces home again,
        // which keeps the patrol near that point.
        if (f > 3.0f && getTimeSinceTurn(*this) > 2.0f)
            faceHome();
        driveForward(45.0f);
        return;
    }
    // Blocked or at an edge, it cancels its forward speed within one step, turns and pauses.
    force_ -= facing_ * (dot(velocity_, facing_) * mass_ / dt);
    tryTurn(*this, 0.0f);
    setState(kPause);
}

void PatrolShooter::updateShoot(float dt)
{
    const float t = getTimeInState();
    // The enemy fires only on its first step in this state; 1.5*dt absorbs timing jitter, so each
    // entry gives one bullet.
    if (t <= 1.5f * dt)
        fire();
    // shotInterval_ sets how long it stays in kShoot. After 0.125 seconds the shield can interrupt
    // the shot.
    if (t >= shotInterval_)
        setState(kPause);
    else if (t >= 0.125f && isShieldTriggered())
        setState(kShield);
}

void PatrolShooter::updateShield(float)
{
    // The shield is held for 4 seconds.
    if (getTimeInState() >= 4.0f)
        setState(kPatrol);
}

void PatrolShooter::fire()
{
    if (!model_)
        return;
    const boost::shared_ptr<Enemy03Bullet> bullet = boost::make_shared<Enemy03Bullet>();
    // The bullet starts 0.5 ahead and 0.75 up and flies at 8 for 2 seconds, so it covers 16 units.
    bullet->setPosition(position_ + facing_ * 0.5f + Vector3(0.0f, 0.75f, 0.0f));
    bullet->setLifeTime(2.0f);
    bullet->setVelocity(facing_ * 8.0f);
    model_->addObject(bullet);
}

Enemy03::Enemy03() : PatrolShooter(0.5f) {}

const nuvo::util::Guid& Enemy03::typeId() { return enemy03TypeId(); }

bool Enemy03::isShieldTriggered()
{
    if (!model_)
        return false;
    // The shield rises for a player in the close sight box or for any PlayerMagicalBullet inside
    // that box.
    if (isPlayerInSight(*this, 2.5f, 1.5f, 2.0f, 2.25f))
        return true;
    const AxisAlignedBoxMinMax box = sightBox(*this, 2.5f, 1.5f, 2.0f, 2.25f);
    const int count = model_->getObjectCount();
    // Each call returns the next matching index at or after its start; the loop ends once that
    // reaches count.
    for (int i = model_->findObjectIndexInBox(0, box); i < count; i = model_->findObjectIndexInBox(i + 1, box)) {
        if (dynamic_cast<PlayerMagicalBullet*>(model_->getObject(i).get()))
            return true;
    }
    return false;
}

float Enemy03::getShieldRadius() const
{
    // Only an enemy that acts holds its shield up: asleep or dead it has none.
    if (!isActive() || getState() != kShield)
        return 0.0f;
    // The radius grows at 32 per second and tops out at 4 after 0.125 seconds; at 0.0625 seconds
    // it is 2.
    return nuvo::math::clamp(getTimeInState() * 4.0f / 0.125f, 0.0f, 4.0f);
}

void Enemy03::preUpdateAwake(float dt)
{
    if (getState() != kShield || !model_)
        return;
    const float radius = getShieldRadius();
    // Gathered first: hurting may change the model's list.
    std::vector<lumo::FieldObjectPtr> reached;
    visitObjectsNear(
        model_, position_, radius,
        [&](const lumo::FieldObjectPtr& object, const Vector3&) {
            if (object.get() != this)
                reached.push_back(object);
        },
        true);
    for (const lumo::FieldObjectPtr& object : reached) {
        const Vector3 a = object->getPosition() - position_;
        const float d = length(a);
        Vector3 p;
        // Objects closer than 0.001 or beyond the radius still go through the dispatch below, with
        // p left default-constructed.
        if (d >= 0.001f && d < radius) {
            const Vector3 n = a / d;
            const float m = object->getMass();
            // The push is an outward 500 per unit mass, minus the force that would cancel the
            // object's outward speed in one step.
            p = n * (m * 500.0f - dot(n, object->getVelocity()) * m / dt);
        }
        // PlayerToken is checked first, then PlayerMagicalBullet, then Enemy, so each object gets
        // one reaction: hurt, deflect or damage.
        if (PlayerToken* player = dynamic_cast<PlayerToken*>(object.get()))
            player->hurt(5, true, p, true);
        else if (dynamic_cast<PlayerMagicalBullet*>(object.get()))
            object->addForce(p);
        else if (Enemy* enemy = dynamic_cast<Enemy*>(object.get()))
            enemy->damage(this, 5, 1, p);
    }
}

Enemy08::Enemy08() : PatrolShooter(0.75f) {}

const nuvo::util::Guid& Enemy08::typeId() { return enemy08TypeId(); }

Enemy17::Enemy17() : PatrolShooter(0.33f) {}

const nuvo::util::Guid& Enemy17::typeId() { return enemy17TypeId(); }

// ---- Enemy13 ----

Enemy13::Enemy13() { setSmallEnemyBody(*this, 25.0f, 0.4375f, 0.4375f, 0.8f, 0); }

const nuvo::util::Guid& Enemy13::typeId() { return enemy13TypeId(); }

void Enemy13::initializeInField()
{
    // The plain is refreshed before the first state is set.
    refreshPlain();
    setState(kWalk);
}

void Enemy13::onPlainChanged()
{
    alignFacingToPlain();
    if (plain_)
        plainAxis_ = plain_->getAxis();
}

bool Enemy13::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy13::Machine::UpdateHandler Enemy13::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kWalk:
        return &Enemy13::updateWalk;
    case kAirborne:
        return &Enemy13::updateAirborne;
    default:
        return nullptr;
    }
}

void Enemy13::updateWalk(float dt)
{
    if (!isOnGround()) {
        // The forward motion decays by at most 10 units per second squared.
        const float c = nuvo::math::clamp(dot(velocity_, facing_) * mass_ / dt, -10.0f * mass_, 10.0f * mass_);
        force_ -= facing_ * c;
        return;
    }
    // When progress_.check reports true, the enemy turns about.
    if (progress_.check(*this, 0.02f))
        tryTurn(*this, 0.2f);
    if (model_) {
        // Obstructed half a unit ahead but free 2.0625 higher means a step it can clear, so it
        // jumps with 830 per unit mass.
        const AxisAlignedBoxMinMax ahead = getWorldBounds().translated(facing_ * 0.5f);
        if (model_->isBoxObstructed(ahead, this, false) &&
            !model_->isBoxObstructed(ahead.translated(Vector3(0.0f, 2.0625f, 0.0f)), this, false)) {
            force_ += Vector3(0.0f, 830.0f * mass_, 0.0f);
            setState(kAirborne);
            return;
        }
    }
    // At a ledge with free space ahead, not standing on the player alone, it drops its forward
    // speed and turns back.
    if (!isStandingOnPlayerOnly() && !hasGroundAhead(facing_, 2.125f, 1.0f) &&
        !hasGroundAhead(Vector3(0.0f, 0.0f, 0.0f), 2.125f, 1.0f) && model_ &&
        !model_->isBoxObstructed(getWorldBounds().translated(facing_ * 0.25f), this, false)) {
        velocity_ -= facing_ * dot(velocity_, facing_);
        tryTurn(*this, 0.2f);
    }
    // The drive aims at a forward speed of 3.5, clamped to 0 to 48. Example: a speed of 3.0 with
    // dt 0.02 gives 25.
    driveForward(nuvo::math::clamp((3.5f - dot(facing_, velocity_)) / dt, 0.0f, 48.0f));
}

void Enemy13::updateAirborne(float dt)
{
    if (isOnGround())
        setState(kWalk);
    // In the air the forward target is a gentle 0.5.
    driveForward(nuvo::math::clamp((0.5f - dot(facing_, velocity_)) / dt, 0.0f, 48.0f));
}

// ---- Enemy15 ----

Enemy15::Enemy15() { setSmallEnemyBody(*this, 25.0f, 0.4375f, 0.4375f, 1.5f, 0); }

const nuvo::util::Guid& Enemy15::typeId() { return enemy15TypeId(); }

bool Enemy15::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy15::Machine::UpdateHandler Enemy15::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &Enemy15::updateStart;
    case kPursue:
        return &Enemy15::updatePursue;
    case kAirborne:
        return &Enemy15::updateAirborne;
    default:
        return nullptr;
    }
}

void Enemy15::face(const Vector3& direction)
{
    facing_ = direction;
    // The timestamp lets later steps avoid turning again within 1 second.
    lastFacingChange_ = getTime();
}

void Enemy15::updateStart(float) { setState(kPursue); }

void Enemy15::updatePursue(float dt)
{
    if (!isOnGround())
        return;
    const Vector3 s = getOffsetToPlayer(Vector3(0.0f, 0.0f, 0.0f));
    // Within 0.5 of the player it stays put.
    if (length(s) < 0.5f)
        return;
    const float now = getTime();
    // Plain switches happen at most every 2 seconds. The new plain is taken only if its axis lines
    // up less with the player offset, the running direction is flipped toward the player, and
    // there is ground that way.
    if (now - lastPlainSwitch_ >= 2.0f) {
        const PlainPtr q = findNeighbourPlain(0.0625f);
        if (q && (!plain_ || std::fabs(dot(plain_->getAxis(), s)) > std::fabs(dot(q->getAxis(), s)))) {
            Vector3 r = getPlainRunningDirection(*q);
            if (dot(r, s) < 0.0f)
                r = -r;
            if (hasGroundAhead(r, 2.125f, 0.0625f)) {
                lastPlainSwitch_ = now;
                face(r);
                setPlain(q);
            }
        }
    }
    // A planned jump ends this step.
    if (planJump())
        return;
    // At a wall or edge it turns back if there is ground behind; otherwise it turns toward the
    // player.
    if (isWallAhead(facing_, 0.0625f) || !hasGroundAhead(facing_, 2.125f, 0.0625f)) {
        if (hasGroundAhead(-facing_, 2.125f, 0.0625f))
            face(-facing_);
        else
            face(getRunningDirectionTowardPlayer());
    }
    // It re-aims at most every 5 seconds and at least 1 second after the last facing change, and
    // only when the player is inside a box from -3 to 4 in height, -12 to 15 ahead and -15 to 15
    // to the side.
    if (now - lastReaim_ > 5.0f && now - lastFacingChange_ > 1.0f) {
        lastReaim_ = now;
        const float e1 = dot(s, facing_);
        const float e2 = dot(s, sideOf(facing_));
        const float h = s.y;
        if (-3.0f <= h && h < 4.0f && -12.0f <= e1 && e1 < 15.0f && -15.0f <= e2 && e2 < 15.0f)
            face(getRunningDirectionTowardPlayer());
    }
    const bool stuck = progress_.check(*this, 0.1f);
    // If stuck with no recent turn, it reverses.
    if (stuck && getTime() - lastFacingChange_ > 1.0f)
        face(-facing_);
    accelerateAlongFacing(4.0f, 60.0f, dt);
}

bool Enemy15::planJump()
{
    if (!isOnGround() || !model_)
        return false;
    float reach = 3.25f;
    float top = 4.0f;
    const AxisAlignedBoxMinMax box = getWorldBounds();
    const AxisAlignedBoxMinMax up2 =
        AxisAlignedBoxMinMax::merge(box, box.translated(Vector3(0.0f, 2.0f, 0.0f)));
    // With 2 units above blocked but 1 free, only a short jump (reach 0.75, top 3) is planned;
    // with both blocked, none.
    if (model_->isBoxObstructed(up2, this, false)) {
        const AxisAlignedBoxMinMax up1 =
            AxisAlignedBoxMinMax::merge(box, box.translated(Vector3(0.0f, 1.0f, 0.0f)));
        if (model_->isBoxObstructed(up1, this, false))
            return false;
        reach = 0.75f;
        top = 3.0f;
    }
    // The sampling starts just beyond the front of the bounds and 0.125 below the position.
    const Vector3 base =
        position_ + Vector3(0.0f, -0.125f, 0.0f) + facing_ * (getLocalBounds().max.x + 0.0625f);
    struct Record {
        Vector3 point;
        float height;
        float previous;
    };
    std::vector<Record> records;
    float previous = 0.0f;
    float low = -2.0f;
    const lumo::MultiPlainGrid& grid = *model_->getGrid();
    // Columns are 0.5 apart: a reach of 3.25 samples 7 columns, and a reach of 0.75 samples 2.
    for (int column = 0; 0.5f * static_cast<float>(column) < reach; ++column) {
        const float g = 0.5f * static_cast<float>(column);
        const Vector3 foot = base + facing_ * g;
        float l = top;
        // The scan goes down one unit at a time from the top to the first solid cell. If none is
        // found, l ends below low.
        for (; l >= low; l -= 1.0f) {
            if (grid.isSolidAt(foot + Vector3(0.0f, l, 0.0f)))
                break;
        }
        // A surface 3 or more high ends the scan.
        if (l >= 3.0f)
            break; // a wall
        if (l != previous) {
            // Only rises, or the first column, that are not below low are kept, and low is raised
            // to match. Example: a first column at -1 records a drop from 0 and sets low to -1.
            if (l >= low && (l >= previous || column == 0)) {
                records.push_back({foot + Vector3(0.0f, l, 0.0f), l, previous});
                low = l;
            }
            previous = l;
        }
    }
    if (records.empty())
        return false;
    // The recorded landing point is chosen at random.
    const int32_t pick = randomInt(model_->getRandomEngine(), 0, static_cast<int32_t>(records.size()) - 1);
    const Record& r = records[static_cast<size_t>(pick)];
    float strength = 830.0f;
    jumpTarget_ = r.point;
    if (r.previous > r.height) {
        // A drop right in front: a short hop past its edge.
        jumpTarget_ = r.point + facing_ * 0.5f;
        strength = 430.0f;
    }
    force_ += Vector3(0.0f, strength * mass_, 0.0f);
    setState(kAirborne);
    return true;
}

void Enemy15::updateAirborne(float dt)
{
    if (isOnGround()) {
        setState(kPursue);
        return;
    }
    const float a = dot(jumpTarget_ - position_, facing_);
    if (std::fabs(a) < 0.125f)
        return;
    // The target speed runs from 1 to 5: a=0.5 gives 2, and a of 1 or more gives 5.
    const float k = nuvo::math::min(1.0f, a * a) * 4.0f + 1.0f;
    const Vector3 q = a > 0.0f ? facing_ : -facing_;
    // The force implied by the current motion is removed along facing, and then a push of
    // k*mass/dt is added toward the target, which replaces the forward speed within one step.
    const Vector3 total = (velocity_ / dt + acceleration_) * mass_ + force_;
    force_ -= facing_ * dot(total, facing_);
    force_ += q * (k * mass_ / dt);
}

namespace {

// Each shooter type id is mapped to its factory function when the program starts.
const lumo::FieldObjectRegistrar enemy03Registrar(Enemy03::typeId(), lumo::makeFieldObject<Enemy03>);
const lumo::FieldObjectRegistrar enemy08Registrar(Enemy08::typeId(), lumo::makeFieldObject<Enemy08>);
const lumo::FieldObjectRegistrar enemy13Registrar(Enemy13::typeId(), lumo::makeFieldObject<Enemy13>);
const lumo::FieldObjectRegistrar enemy15Registrar(Enemy15::typeId(), lumo::makeFieldObject<Enemy15>);
const lumo::FieldObjectRegistrar enemy17Registrar(Enemy17::typeId(), lumo::makeFieldObject<Enemy17>);

} // namespace

} // namespace ro2
