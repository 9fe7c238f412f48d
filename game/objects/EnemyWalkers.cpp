/*
 * Drives the walking small enemies, each through its own state machine whose update, enter and
 * exit handlers are picked per state by the static handler functions. Every awake step first keeps
 * the enemy on its plain's centre and only then runs the handler, so all movement works along the
 * plain. The chargers and Enemy06 share lookAround, which decides when looking ends, and
 * turnFromLedge, which runs as the look is left. Enemy07 watches for sleeping enemies and, while
 * any is near, speeds up their waking. The registrars at the end let the factory build each class
 * from its type id.
 */
#include "game/objects/EnemyWalkers.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::length;

namespace {

// One step of looking both ways (t in the state): turns at t > 0, 0.5, 1.0...
// up to maxTurns times; answers whether to charge now.
bool lookAround(Enemy& enemy, int32_t& turnCount, float t, float lookTime, int32_t maxTurns)
{
    // With no facing there is nothing to turn or charge along, so the look never ends.
    if (enemy.getFacing() == Vector3(0.0f, 0.0f, 0.0f))
        return false;
    if (t > lookTime)
        return true;
    // Turns happen once per half second: with turnCount 0 the first turn comes at any t > 0, then
    // at t > 0.5 and t > 1.0. For Enemy01 (lookTime 2, maxTurns 3) that is three turns and a
    // charge after t = 2, facing the other way from where it started.
    if (turnCount < maxTurns && t > static_cast<float>(turnCount) * 0.5f) {
        turnCount += 1;
        enemy.setFacing(-enemy.getFacing());
    }
    // Ground missing ahead only ends the look after the second half second, so the early turns
    // still get their chance.
    if (t > 1.0f && !enemy.hasGroundInFront())
        return true;
    // A player standing on it or pressing against it.
    const boost::shared_ptr<PlayerToken> player = enemy.getPlayer();
    // The enemy's box is lifted by 0.09375 so that a player standing on top also counts as
    // touching.
    return player &&
           player->getWorldBounds().intersects(enemy.getWorldBounds().translated(Vector3(0.0f, 0.09375f, 0.0f)));
}

// Leaving the look: a ledge ahead turns it around first.
void turnFromLedge(Enemy& enemy)
{
    // Runs on leaving the look for any reason, so a charge never begins toward a drop.
    if (!enemy.hasGroundInFront())
        enemy.setFacing(-enemy.getFacing());
}

} // namespace

// ---- the chargers ----

ChargingEnemy::ChargingEnemy(float lookTime, int32_t maxTurns) : lookTime_(lookTime), maxTurns_(maxTurns) {}

bool ChargingEnemy::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

ChargingEnemy::Machine::UpdateHandler ChargingEnemy::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &ChargingEnemy::updateStart;
    case kLook:
        return &ChargingEnemy::updateLook;
    case kCharge:
        return &ChargingEnemy::updateCharge;
    default:
        return nullptr;
    }
}

ChargingEnemy::Machine::Handler ChargingEnemy::enterHandlerOf(int32_t state)
{
    return state == kLook ? &ChargingEnemy::enterLook : nullptr;
}

ChargingEnemy::Machine::Handler ChargingEnemy::exitHandlerOf(int32_t state)
{
    return state == kLook ? &ChargingEnemy::exitLook : nullptr;
}

// The start state only moves on to looking on the first awake step.
void ChargingEnemy::updateStart(float) { setState(kLook); }

// Resetting the count on each entry gives every look its full set of turns.
void ChargingEnemy::enterLook() { turnCount_ = 0; }

void ChargingEnemy::updateLook(float)
{
    if (lookAround(*this, turnCount_, getTimeInState(), lookTime_, maxTurns_))
        setState(kCharge);
}

void ChargingEnemy::exitLook() { turnFromLedge(*this); }

void ChargingEnemy::updateCharge(float dt)
{
    // In the air the state's clock keeps running but nothing drives the body.
    if (!isOnGround())
        return;
    const float t = getTimeInState();
    // After 3.6 s in the charge it looks again; Enemy01 and Enemy14 drive only up to 3.0 s, so the
    // last 0.6 s is a coast.
    if (t > 3.6f) {
        setState(kLook);
        return;
    }
    charge(t, dt);
}

Enemy01::Enemy01() : ChargingEnemy(2.0f, 3) { setSmallEnemyBody(*this, 25.0f, 0.4375f, 0.4375f, 1.5f, 0); }

const nuvo::util::Guid& Enemy01::typeId() { return enemy01TypeId(); }

// 60 until t = 3.0, then 0, which leaves the coast to the charge state's timing.
void Enemy01::charge(float t, float) { walk(*this, t <= 3.0f ? 60.0f : 0.0f); }

Enemy14::Enemy14() : ChargingEnemy(2.25f, 4) { setSmallEnemyBody(*this, 25.0f, 0.4375f, 0.4375f, 1.5f, 0); }

const nuvo::util::Guid& Enemy14::typeId() { return enemy14TypeId(); }

void Enemy14::charge(float t, float dt) { walkAtSpeed(*this, t <= 3.0f ? 48.0f : 0.0f, 3.0f, dt); }

// ---- Enemy04 ----

Enemy04::Enemy04()
{
    setSmallEnemyBody(*this, 15.0f, 0.3625f, 0.3625f, 0.725f, 0);
    setThrowDamage(250);
}

const nuvo::util::Guid& Enemy04::typeId() { return enemy04TypeId(); }

bool Enemy04::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy04::Machine::UpdateHandler Enemy04::updateHandlerOf(int32_t state)
{
    switch (state) {
    case 0:
        return &Enemy04::updateStart;
    case 1:
        return &Enemy04::updateWalk;
    default:
        return nullptr;
    }
}

void Enemy04::updateStart(float) { setState(1); }

void Enemy04::updateWalk(float)
{
    if (!isOnGround())
        return;
    // Past 5 s without a turn it tries one.
    if (getTimeSinceTurn(*this) > 5.0f)
        tryTurn(*this, 0.0f);
    // The first 0.125 s after a turn uses the small drive of 10, the rest 45.
    walk(*this, getTimeSinceTurn(*this) <= 0.125f ? 10.0f : 45.0f);
}

// ---- Enemy06 ----

Enemy06::Enemy06() { setSmallEnemyBody(*this, 38.0f, 0.65625f, 0.499f, 2.0f, 0); }

const nuvo::util::Guid& Enemy06::typeId() { return enemy06TypeId(); }

// Turns the box so its long side follows the plain by swapping its x and z extents. Example: with
// max x 0.65625 and max z 0.499 the box is long in x; on a plain not facing z it becomes max x
// 0.499 and max z 0.65625. Equal extents count as neither long, so nothing swaps.
void Enemy06::fitBox()
{
    if (!plain_)
        return;
    const AxisAlignedBoxMinMax& box = getLocalBounds();
    const bool longX = box.max.x > box.max.z;
    const bool longZ = box.max.z > box.max.x;
    const bool thinZ = plain_->isFacingZ();
    if (!((longX && !thinZ) || (longZ && thinZ)))
        return;
    const AxisAlignedBoxMinMax swapped(box.min.z, box.min.y, box.min.x, box.max.z, box.max.y, box.max.x);
    // The swap is skipped where the turned box would overlap something, so the enemy is never
    // pushed into walls.
    if (model_ && model_->isBoxObstructed(swapped.translated(position_), this, true))
        return;
    setBounds(swapped);
}

bool Enemy06::updateSleeping(float dt)
{
    // The plain is refreshed first so that the box follows the plain even while asleep.
    refreshPlain();
    fitBox();
    return SmallEnemy::updateSleeping(dt);
}

bool Enemy06::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    fitBox();
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy06::Machine::UpdateHandler Enemy06::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &Enemy06::updateStart;
    case kLook:
        return &Enemy06::updateLook;
    case kCharge:
        return &Enemy06::updateCharge;
    case kJump:
        return &Enemy06::updateJump;
    default:
        return nullptr;
    }
}

Enemy06::Machine::Handler Enemy06::enterHandlerOf(int32_t state)
{
    switch (state) {
    case kLook:
        return &Enemy06::enterLook;
    case kJump:
        return &Enemy06::enterJump;
    default:
        return nullptr;
    }
}

Enemy06::Machine::Handler Enemy06::exitHandlerOf(int32_t state)
{
    return state == kLook ? &Enemy06::exitLook : nullptr;
}

void Enemy06::updateStart(float) { setState(kLook); }

void Enemy06::enterLook() { turnCount_ = 0; }

void Enemy06::updateLook(float)
{
    if (lookAround(*this, turnCount_, getTimeInState(), 2.5f, 3))
        setState(kCharge);
}

void Enemy06::exitLook() { turnFromLedge(*this); }

void Enemy06::updateCharge(float)
{
    if (!isOnGround())
        return;
    const float t = getTimeInState();
    // The drive of 50 lasts to 4.0 s and the coast to 4.6 s; a jump can start only during the
    // drive.
    if (t > 4.6f) {
        setState(kLook);
        return;
    }
    walk(*this, t <= 4.0f ? 50.0f : 0.0f);
    if (t <= 4.0f && isPlayerInSight(*this, 3.0f, 0.5f, 0.0f, 0.0f))
        setState(kJump);
}

void Enemy06::enterJump()
{
    // An upward push of 550 per unit of mass together with a forward drive of 900.
    force_ += Vector3(0.0f, 550.0f * mass_, 0.0f);
    driveForward(900.0f);
}

void Enemy06::updateJump(float)
{
    // Landing ends the jump and goes back to looking, whose exit again turns away from any ledge.
    if (isOnGround())
        setState(kLook);
}

// ---- Enemy07 ----

Enemy07::Enemy07() { setSmallEnemyBody(*this, 20.0f, 0.3625f, 0.3625f, 1.0f, 0); }

const nuvo::util::Guid& Enemy07::typeId() { return enemy07TypeId(); }

void Enemy07::stopMotion()
{
    Enemy::stopMotion();
    // Leaving the alarm through setState runs exitAlarm, so the end event is posted.
    if (getState() == kAlarm)
        setState(kPatrol);
}

void Enemy07::onDefeated()
{
    // Unlike the other small enemies it keeps its box.
    Enemy::stopMotion();
    // The state change to kDead also runs exitAlarm, so a defeated alarm posts its end event too.
    if (getState() == kAlarm)
        setState(kDead);
}

bool Enemy07::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

Enemy07::Machine::UpdateHandler Enemy07::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &Enemy07::updateStart;
    case kPatrol:
        return &Enemy07::updatePatrol;
    case kAlarm:
        return &Enemy07::updateAlarm;
    default:
        return nullptr;
    }
}

Enemy07::Machine::Handler Enemy07::enterHandlerOf(int32_t state)
{
    return state == kAlarm ? &Enemy07::enterAlarm : nullptr;
}

Enemy07::Machine::Handler Enemy07::exitHandlerOf(int32_t state)
{
    return state == kAlarm ? &Enemy07::exitAlarm : nullptr;
}

void Enemy07::updateStart(float) { setState(kPatrol); }

void Enemy07::updatePatrol(float)
{
    if (!isOnGround())
        return;
    const boost::shared_ptr<Enemy> sleeper =
        findEnemyNear(model_, position_, 8.0f, [](Enemy& e) { return e.isAlive() && e.isSleeping(); });
    if (sleeper) {
        setState(kAlarm);
        return;
    }
    if (getTimeSinceTurn(*this) > 5.0f)
        tryTurn(*this, 0.0f);
    // It drives only while its speed is under 5.5, which caps the walk without needing a target
    // speed.
    walk(*this, length(velocity_) < 5.5f ? 50.0f : 0.0f);
}

// Event 20 with value 0 marks the start of the alarm; exitAlarm posts value 1 for its end.
void Enemy07::enterAlarm() { postEvent(kEventSpecialMove, {}, 0); }

void Enemy07::updateAlarm(float dt)
{
    struct Waker {
        float dt;
        int found = 0;
        void operator()(Enemy& e, const Vector3&)
        {
            if (e.isAlive() && e.isSleeping()) {
                e.hastenWaking(dt);
                found += 1;
            }
        }
    };
    // Each alive sleeper within 8 gets its waking hastened by this step's dt; the count is read
    // from the visitor handed back by visitEnemiesNear.
    const Waker waker = visitEnemiesNear(model_, position_, 8.0f, Waker{dt});
    // Once no sleeper is left near, the alarm falls back to patrolling.
    if (waker.found == 0)
        setState(kPatrol);
}

void Enemy07::exitAlarm() { postEvent(kEventSpecialMove, {}, 1); }

namespace {

// These static registrars tie each type id to its constructor during static initialisation.
const lumo::FieldObjectRegistrar enemy01Registrar(Enemy01::typeId(), lumo::makeFieldObject<Enemy01>);
const lumo::FieldObjectRegistrar enemy04Registrar(Enemy04::typeId(), lumo::makeFieldObject<Enemy04>);
const lumo::FieldObjectRegistrar enemy06Registrar(Enemy06::typeId(), lumo::makeFieldObject<Enemy06>);
const lumo::FieldObjectRegistrar enemy07Registrar(Enemy07::typeId(), lumo::makeFieldObject<Enemy07>);
const lumo::FieldObjectRegistrar enemy14Registrar(Enemy14::typeId(), lumo::makeFieldObject<Enemy14>);

} // namespace

} // namespace ro2
