/*
 * Drives the hovering fire boss through a cycle run by its state machine: wait while aiming,
 * breathe flames, rest, then summon by throwing Enemy04s (and lit bombs at level 2) out of its
 * top, and back to wait. updateAwake clears all motion each step before the state handler runs,
 * and updatePhysics is empty, so the boss moves only where a handler sets velocity_.y. The three
 * static lookup functions map states to member handlers. Level 2, read from properties, heals to
 * 1500 HP, tracks the player's height and turns its head more slowly.
 */
#include "game/objects/Boss01.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Bomb.h"
#include "game/objects/EnemyWalkers.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/GameRandom.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <numbers>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

// sign(c) * (c^2 inside (-1, 1), else 1).
float softSign(float c) { return std::fabs(c) < 1.0f ? nuvo::math::sign(c) * c * c : nuvo::math::sign(c); }

} // namespace

Boss01::Boss01()
{
    setMass(100.0f);
    setBounds(AxisAlignedBoxMinMax(-2.0f, -2.0f, -2.0f, 2.0f, 2.0f, 2.0f));
    setSleepable(0);
    setThrowDamage(1000);
    facing_ = Vector3(0.0f, 0.0f, -1.0f);
}

const nuvo::util::Guid& Boss01::typeId() { return boss01TypeId(); }

void Boss01::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (!properties)
        return;
    // "*Level" defaults to 1; any value other than 2 gets the level 1 behaviour.
    level_ = static_cast<int32_t>(properties->getFloat("*Level", 0, 1.0f));
    if (level_ == 2) {
        setMaxHitPoints(1500);
        healFully();
    }
}

void Boss01::initializeInField()
{
    // A maximum step of pi turns the whole way at once, so the boss starts facing the player.
    aimYawAtPlayer(kPi);
}

// The horizontal part of getDirection for the same yaw.
void Boss01::updateFacingFromYaw() { facing_ = Vector3(-std::sin(aim_.yaw), 0.0f, -std::cos(aim_.yaw)); }

void Boss01::aimYawAtPlayer(float maxStep)
{
    const Vector3 v = getOffsetToPlayer(Vector3());
    // A player very close, or none at all (zero fallback), leaves the yaw as it is.
    if (nuvo::math::vecmath::lengthSquared(v) < 0.001f)
        return;
    aim_.turnYawToward(v, maxStep);
    updateFacingFromYaw();
}

void Boss01::aimPitchAtPlayer(float maxStep)
{
    // Without a player the head stays as it is.
    if (!getPlayer())
        return;
    // The shots leave one unit below the centre.
    const Vector3 w = getOffsetToPlayer(Vector3()) + Vector3(0.0f, 1.0f, 0.0f);
    if (nuvo::math::vecmath::lengthSquared(w) >= 0.001f)
        aim_.turnPitchTowardVector(w, maxStep, -kPi / 2.0f, kPi / 2.0f);
}

void Boss01::aim(float dt)
{
    // Degrees per second times dt: level 2 turns at 40 °/s in yaw and 30 °/s in pitch, level 1 at
    // 60 °/s in both.
    aimYawAtPlayer((isLevel2() ? 40.0f : 60.0f) * kDegree * dt);
    aimPitchAtPlayer((isLevel2() ? 30.0f : 60.0f) * kDegree * dt);
}

void Boss01::followPlayerHeight()
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return;
    // Aims two units above the player's centre. For example c = 0.5 gives 0.8 × 0.25 = 0.2, scaled
    // to 0.165 because it is upward, and c = -3 gives -0.8, so it rises more slowly than it sinks.
    const float c = player->getWorldBounds().getCenter().y + 2.0f - position_.y;
    float vy = 0.8f * softSign(c);
    if (vy > 0.0f)
        vy *= 0.825f;
    velocity_.y = vy;
}

void Boss01::retreatFromPlayerHeight()
{
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player || !model_)
        return;
    const float centre = getWorldBounds().getCenter().y;
    // Moves away from the player's height instead of toward it.
    float vy = softSign(centre - player->getWorldBounds().getCenter().y);
    const AxisAlignedBoxMinMax& bounds = model_->getGrid()->getBounds();
    // Below the grid's bottom it does not sink further, and within 14 units of the top it does not
    // rise further.
    if (centre < bounds.min.y) {
        if (vy < 0.0f)
            vy = 0.0f;
    } else if (centre > bounds.max.y - 14.0f && vy > 0.0f) {
        vy = 0.0f;
    }
    if (vy > 0.0f)
        vy *= 0.825f;
    velocity_.y = vy;
}

float Boss01::getBreathDelay() const
{
    if (!isLevel2())
        return 3.0f;
    // Full health gives 5.5 s and no health gives 3.5 s; level 1 always waits 3 s.
    const float ratio = static_cast<float>(hitPoints_) / static_cast<float>(maxHitPoints_);
    return nuvo::math::lerp(3.5f, 5.5f, ratio);
}

void Boss01::spitFlames(float t, float dt)
{
    if (!model_)
        return;
    // The number of 0.05 s boundaries crossed between t - dt and t: t = 0.12 and dt = 0.04 give
    // floor(2.4) - floor(1.6) = 1. A long step spits several flames at the same place and
    // direction.
    const int count = static_cast<int>(std::floor(t / kFlameInterval) - std::floor((t - dt) / kFlameInterval));
    const boost::shared_ptr<Enemy> self = boost::dynamic_pointer_cast<Enemy>(shared_from_this());
    for (int i = 0; i < count; ++i) {
        const Vector3 d = aim_.getDirection();
        const boost::shared_ptr<Boss01Flame> flame = boost::make_shared<Boss01Flame>();
        // Flames leave one unit below the centre and two units along the aim. At speed 10 for 1 s
        // they travel about 10 units; this lifetime overrides the flame's default of 10 s.
        flame->setPosition(position_ + Vector3(0.0f, -1.0f, 0.0f) + d * 2.0f);
        flame->setVelocity(d * 10.0f);
        flame->setLifeTime(1.0f);
        flame->setOwner(self);
        model_->addObject(flame);
    }
}

bool Boss01::throwOutObject(const lumo::FieldObjectPtr& object, float extraHeight, float upwardSpeed)
{
    if (!model_ || !object)
        return false;
    for (int i = 0; i < kThrowAttempts; ++i) {
        // A random point on a unit circle around the top.
        const float angle = randomFloat(model_->getRandomEngine(), -kPi, kPi);
        const Vector3 u(std::cos(angle), 0.0f, std::sin(angle));
        const Vector3 spawn = position_ + Vector3(0.0f, localBox_.max.y + extraHeight, 0.0f) + u;
        // nullptr excludes no object. Blocked spots are skipped, and after 10 blocked tries the
        // object is not added.
        if (model_->isBoxObstructed(object->getLocalBounds().translated(spawn), nullptr, false))
            continue;
        object->setPosition(spawn);
        object->setVelocity(Vector3(11.0f * u.x, upwardSpeed, 11.0f * u.z));
        model_->addObject(object);
        return true;
    }
    return false;
}

bool Boss01::throwEnemy04(float upwardSpeed) { return throwOutObject(boost::make_shared<Enemy04>(), 0.0f, upwardSpeed); }

bool Boss01::throwBomb()
{
    if (!model_)
        return false;
    const boost::shared_ptr<Bomb> bomb = boost::make_shared<Bomb>();
    // The fuse is random between 7 and 25 s and is lit before the throw, so the bomb burns while
    // flying.
    bomb->setFuseTime(randomFloat(model_->getRandomEngine(), 7.0f, 25.0f));
    bomb->setBlastRadius(2.0f);
    bomb->lightFuse();
    return throwOutObject(bomb, 1.0f, 15.0f);
}

bool Boss01::updateAwake(float dt)
{
    // Nothing left from the previous step carries over; only velocity_.y set by a handler moves
    // the boss.
    velocity_.setZero();
    acceleration_.setZero();
    force_.setZero();
    machine_.callUpdate(*this, dt);
    return true;
}

void Boss01::updateWait(float dt)
{
    if (isLevel2())
        followPlayerHeight();
    aim(dt);
    const float t = getTimeInState();
    const float delay = getBreathDelay();
    // The mouth opens one second before the breath starts.
    open_ = t >= delay - 1.0f;
    if (t >= delay)
        setState(kBreathe);
}

void Boss01::enterBreathe() { postEvent(kEventSpecialMove, {}, kEventBreathBegins); }

void Boss01::updateBreathe(float dt)
{
    if (isLevel2())
        followPlayerHeight();
    aim(dt);
    open_ = true;
    const float t = getTimeInState();
    spitFlames(t, dt);
    // Ends after 5 s of breathing, which fires exitBreathe.
    if (t >= kBreathSeconds)
        setState(kRest);
}

void Boss01::exitBreathe() { postEvent(kEventSpecialMove, {}, kEventBreathEnds); }

void Boss01::updateRest(float dt)
{
    if (isLevel2())
        retreatFromPlayerHeight();
    aim(dt);
    open_ = false;
    // After 3 s of rest comes the summon.
    if (getTimeInState() >= 3.0f)
        setState(kSummon);
}

void Boss01::updateSummon(float dt)
{
    const float t = getTimeInState();
    // For the first two seconds the head rises toward 100°, and the mouth opens after one second.
    if (t < 2.0f) {
        open_ = t >= 1.0f;
        // One degree a frame, whatever the step.
        aim_.turnPitchToward(100.0f * kDegree, kDegree, -90.0f * kDegree, 100.0f * kDegree);
    } else if (t - dt < 2.0f) {
        // Runs only in the single step that crosses t = 2, so the throws happen once per summon.
        open_ = true;
        postEvent(kEventSpecialMove, {}, kEventRoar);
        if (isLevel2()) {
            // Integer maths: with 1500 max HP, bombs come only below 1000 HP, and only at level 2.
            // Failed throws are ignored.
            if (hitPoints_ < maxHitPoints_ * 2 / 3) {
                postEvent(kEventSpecialMove, {}, kEventBombVolley);
                for (int i = 0; i < 6; ++i)
                    throwBomb();
            }
            for (int i = 0; i < 2; ++i)
                throwEnemy04(12.0f);
        }
        for (int i = 0; i < 3; ++i)
            throwEnemy04(10.0f);
    } else if (t < 5.0f) {
        // The mouth stays open until t = 4.
        open_ = t < 4.0f;
    } else if (t < 7.0f) {
        open_ = false;
        aimPitchAtPlayer((isLevel2() ? 30.0f : 60.0f) * kDegree * dt);
    } else {
        // After 7 s the cycle returns to waiting.
        setState(kWait);
    }
}

void Boss01::onDefeated()
{
    // kDefeated has no update handler, so the state machine runs nothing for it.
    setState(kDefeated);
    defeatAllEnemies(model_);
}

bool Boss01::updateDead(float dt)
{
    // Falls under gravity with heavy air resistance during its 2 s death.
    applyGravity();
    applyAirResistance(10.0f);
    return Enemy::updateDead(dt);
}

Boss01::Machine::UpdateHandler Boss01::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kWait:
        return &Boss01::updateWait;
    case kBreathe:
        return &Boss01::updateBreathe;
    case kRest:
        return &Boss01::updateRest;
    case kSummon:
        return &Boss01::updateSummon;
    default:
        // Any other state, including kDefeated, gets no handler.
        return nullptr;
    }
}

Boss01::Machine::Handler Boss01::enterHandlerOf(int32_t state)
{
    return state == kBreathe ? &Boss01::enterBreathe : nullptr;
}

Boss01::Machine::Handler Boss01::exitHandlerOf(int32_t state)
{
    return state == kBreathe ? &Boss01::exitBreathe : nullptr;
}

// ---- the flame ----

Boss01Flame::Boss01Flame()
{
    // The default life; spitFlames sets 1 s on each flame it makes.
    setLifeTime(10.0f);
    setRadiusRange(0.125f, 1.0f);
    setPlayerHit(3, 0, 0.0f);
    setKeepAfterPlayerHit(1);
    setPassThroughWalls(1);
}

const nuvo::util::Guid& Boss01Flame::typeId() { return boss01FlameTypeId(); }

namespace {

// Registers both types with the factory when the program starts.
const lumo::FieldObjectRegistrar boss01Registrar(Boss01::typeId(), lumo::makeFieldObject<Boss01>);
const lumo::FieldObjectRegistrar boss01FlameRegistrar(Boss01Flame::typeId(), lumo::makeFieldObject<Boss01Flame>);

} // namespace

} // namespace ro2
