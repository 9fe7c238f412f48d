/*
 * Drives the walking, eating boss. It walks along its plain toward potato chips or the player,
 * grows as it eats chips and shrinks when hit, and from time to time leaps and summons chips and
 * Enemy01 walkers. Its state machine runs start, walk, leap and summon, plus charge, lunge and
 * land at level 2; updateAwake recentres it on its plain's depth before each handler. fullness_
 * links the parts: eating raises it by a third and each hit lowers it by a sixth. preUpdate moves
 * the body scale toward 0.25 to 1 by it, and walk speed, chip seeking, hopping and summon
 * conditions all read it.
 */
#include "game/objects/Boss02.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/Bomb.h"
#include "game/objects/BossMotion.h"
#include "game/objects/EnemyWalkers.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/GameRandom.h"
#include "game/objects/ItemBase.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

template <class T>
int countObjects(const lumo::FieldModel& model)
{
    int n = 0;
    // Counts objects whose dynamic type is T or derived from it by scanning the whole model.
    for (int i = 0; i < model.getObjectCount(); ++i)
        if (dynamic_cast<T*>(model.getObject(i).get()))
            n += 1;
    return n;
}

AxisAlignedBoxMinMax boxOfCorners(const Vector3& a, const Vector3& b)
{
    // The box spanned by two corners given in any order.
    return AxisAlignedBoxMinMax(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), std::max(a.x, b.x),
                                std::max(a.y, b.y), std::max(a.z, b.z));
}

// Indexed by summon count minus one, with the fifth and later summons using the last entry; each
// entry is a total, and only the shortfall against the Enemy01s already on the field is dropped.
constexpr int32_t kEnemiesEasy[5] = {0, 1, 2, 2, 3};
constexpr int32_t kEnemiesHard[5] = {20, 2, 4, 5, 6};

} // namespace

Boss02::Boss02()
{
    setMass(100.0f);
    setBounds(boxForScale(bodyScale_));
    setWakeRate(3.0f);
    setThrowDamage(500);
    setContactDamage(100);
    facing_ = Vector3(0.0f, 0.0f, -1.0f);
}

const nuvo::util::Guid& Boss02::typeId() { return boss02TypeId(); }

AxisAlignedBoxMinMax Boss02::boxForScale(float s) const
{
    // The bottom sits at the position: scale 1 gives a box 4 wide and 7 tall, scale 0.25 one 1
    // wide and 1.75 tall.
    return AxisAlignedBoxMinMax(-2.0f * s, 0.0f, -2.0f * s, 2.0f * s, 7.0f * s, 2.0f * s);
}

void Boss02::setBodyScale(float s)
{
    bodyScale_ = s;
    setBounds(boxForScale(s));
}

void Boss02::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (properties)
        level_ = static_cast<int32_t>(properties->getFloat("*Level", 0, 1.0f));
}

void Boss02::initializeInField()
{
    const Vector3 v = getOffsetToPlayer(Vector3());
    const float len = length(v);
    // The facing becomes zero when the player is absent or at the same spot. The plain is ensured
    // first because chooseWalkDirection needs it.
    facing_ = len < 1e-6f ? Vector3() : v / len;
    ensurePlain();
    chooseWalkDirection();
}

bool Boss02::canBePutToSleep()
{
    // Cannot be put to sleep within 2 s of waking or in the middle of a leap.
    if (getTime() - wakeTime_ < 2.0f || getState() == kLeap)
        return false;
    return Enemy::canBePutToSleep();
}

void Boss02::onWakeUp() { wakeTime_ = getTime(); }

// ---- growth and eating ----

void Boss02::preUpdate(float dt)
{
    Enemy::preUpdate(dt);
    if (isDead())
        return;
    // Example: fullness 1/3 gives a target scale of 0.5.
    const float target = nuvo::math::lerp(0.25f, 1.0f, fullness_);
    if (bodyScale_ == target)
        return;
    const float step = 2.0f * dt;
    // The scale moves 2 units per second and snaps onto the target when within a step; dt 0.02
    // gives steps of 0.04.
    const float next = std::fabs(target - bodyScale_) <= step ? target
                                                              : bodyScale_ + nuvo::math::sign(target - bodyScale_) * step;
    // Only growth is tested. A blocked growth pushes the blocking objects away and retries on a
    // later step; shrinking always goes ahead.
    if (next > bodyScale_ && model_) {
        const AxisAlignedBoxMinMax grown = boxForScale(next).translated(position_);
        if (model_->isBoxObstructed(grown, this, false)) {
            pushObjectsOutOfBox(grown);
            return;
        }
    }
    setBodyScale(next);
}

void Boss02::pushObjectsOutOfBox(const Box& box)
{
    if (!model_)
        return;
    for (int i = 0; i < model_->getObjectCount(); ++i) {
        const lumo::FieldObjectPtr o = model_->getObject(i);
        // Skips itself and objects with empty local bounds.
        if (!o || o.get() == this || o->getLocalBounds().isEmpty())
            continue;
        const AxisAlignedBoxMinMax world = o->getWorldBounds();
        if (!world.intersects(box))
            continue;
        const Vector3 d = world.getCenter() - position_;
        const float len = length(d);
        if (len < 1e-6f)
            continue;
        // Pushes outward from the boss's position with 250 times the object's mass, so every
        // object gets the same acceleration.
        o->addForce(d / len * (250.0f * o->getMass()));
    }
}

void Boss02::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    Enemy::onTokenContact(other, normal);
    ItemPotatoChips* chips = dynamic_cast<ItemPotatoChips*>(other.get());
    // Only chips in state 0 that nobody is holding get eaten.
    if (!chips || chips->getState() != 0 || chips->getHoldCount() != 0)
        return;
    // Stops eating when full or asleep.
    if (!model_ || fullness_ >= 1.0f || isSleeping())
        return;
    postEvent(kEventSpecialMove, other, kEventAte);
    model_->removeObject(other.get());
    // Three chips fill it from empty.
    fullness_ = std::min(1.0f, fullness_ + 1.0f / 3.0f);
}

// ---- hits ----

void Boss02::damage(lumo::FieldObject* source, int32_t amount, uint8_t, const Vector3&)
{
    // Ignores hits within 0.5 s of the last damage, amounts below 1, and hits from any Boss02.
    if (isDamagedWithin(0.5f) || amount < 1 || dynamic_cast<Boss02*>(source))
        return;
    if (Bomb* bomb = dynamic_cast<Bomb*>(source)) {
        const Vector3 d = getWorldBounds().getCenter() - bomb->getWorldBounds().getCenter();
        const float len = length(d);
        // A bomb at the same centre pushes straight up.
        const Vector3 away = len > 0.0f ? d / len : Vector3(0.0f, 1.0f, 0.0f);
        force_ += away * (800.0f * mass_);
    }
    reduceSleep(sleepTime_);
    // Every accepted hit counts toward a summon, but only a boss with something eaten shrinks: six
    // hits take it from full to empty.
    hitCount_ += 1;
    if (fullness_ > 0.0f) {
        postEvent(kEventSpecialMove, {}, kEventHit);
        fullness_ = std::max(0.0f, fullness_ - 1.0f / 6.0f);
        // Stamps the damage time and takes nothing.
        damageIfVulnerable(0);
    }
}

void Boss02::onDefeated() { defeatAllEnemies(model_); }

// ---- walking ----

Vector3 Boss02::targetVector() const
{
    const lumo::FieldObjectPtr target = findTarget();
    // A zero vector when there is no target.
    return target ? target->getPosition() - position_ : Vector3();
}

lumo::FieldObjectPtr Boss02::findTarget() const
{
    if (!model_)
        return {};
    // Below 0.75 fullness it seeks chips in a flat box ahead: 5 wide across the walk direction, 5
    // long along it and 0.125 high. The first chip found in object order wins; otherwise the
    // target is the model's player.
    if (fullness_ < 0.75f) {
        const Vector3& w = walkDirection_;
        const Vector3 p(w.z, w.y, -w.x);
        const AxisAlignedBoxMinMax ahead =
            boxOfCorners(position_ + p * 2.5f, position_ - p * 2.5f + w * 5.0f + Vector3(0.0f, 0.125f, 0.0f));
        for (int i = 0; i < model_->getObjectCount(); ++i) {
            const lumo::FieldObjectPtr o = model_->getObject(i);
            if (o && dynamic_cast<ItemPotatoChips*>(o.get()) && o->getWorldBounds().intersects(ahead))
                return o;
        }
    }
    return model_->getPlayer();
}

void Boss02::chooseWalkDirection()
{
    if (!plain_)
        return;
    const Vector3 q = getPlainRunningDirection(*plain_);
    // With no target the dot is 0, so q is kept.
    walkDirection_ = dot(q, targetVector()) >= 0.0f ? q : -q;
}

float Boss02::turnTowardWalkDirection(float dt)
{
    // Turns at most 120 °/s and returns the angle that was left before this step's turn.
    const float angle = horizontalAngle(facing_, walkDirection_);
    const float step = 120.0f * kDegree * dt;
    if (std::fabs(angle) <= step)
        facing_ = walkDirection_;
    else
        facing_ = turnAboutY(facing_, nuvo::math::sign(angle) * step);
    return std::fabs(angle);
}

void Boss02::hopOverObstacle()
{
    // Hops only from a ground cell while already facing the walk direction.
    if (!model_ || !isGroundCell() || dot(facing_, walkDirection_) < 0.99f)
        return;
    // At level 1 it hops only while fullness is at most 0.25.
    if (level_ != 2 && fullness_ > 0.25f)
        return;
    const lumo::MultiPlainGrid& grid = *model_->getGrid();
    // There must be solid ground one and two units ahead.
    if (!grid.isSolidAt(position_ + facing_ + Vector3(0.0f, -0.25f, 0.0f)) ||
        !grid.isSolidAt(position_ + facing_ * 2.0f + Vector3(0.0f, -0.25f, 0.0f)))
        return;
    const AxisAlignedBoxMinMax moved = getWorldBounds().translated(walkDirection_ * 0.125f);
    const float split = moved.min.y + 0.75f;
    const AxisAlignedBoxMinMax low(moved.min.x, moved.min.y, moved.min.z, moved.max.x, split, moved.max.z);
    const AxisAlignedBoxMinMax high(moved.min.x, split, moved.min.z, moved.max.x, moved.max.y, moved.max.z);
    // Something fills the lowest 0.75 of the box just ahead but nothing is above it, so the boss
    // jumps forward and up over it.
    if (model_->hasObjectInBox(low, this, false, false) && !model_->hasObjectInBox(high, this, false, false))
        force_ += facing_ * (100.0f * mass_) + Vector3(0.0f, 600.0f * mass_, 0.0f);
}

bool Boss02::isPlayerAhead(float nearLimit, float farLimit, float floorLength) const
{
    if (!plain_ || !model_)
        return false;
    // Must be facing its walk direction.
    if (walkDirection_ == Vector3() || dot(walkDirection_, facing_) < 0.99f)
        return false;
    const Vector3 v = getOffsetToPlayer(Vector3());
    const float d = length(v);
    // Requires the player within about 8° of the walk direction (cos ≥ 0.99).
    if (d < nearLimit || d > farLimit || dot(walkDirection_, v) < 0.99f * d)
        return false;
    float floorAhead = 0.0f;
    if (isGroundCell()) {
        // Counts solid half-unit steps just below the feet; floorLength 3 gives n = 10 steps, up
        // to 5 units. Off a ground cell floorAhead stays 0.
        const int n = static_cast<int>(std::ceil((floorLength + 2.0f) / 0.5f));
        floorAhead = 0.5f * static_cast<float>(model_->getGrid()->countSolidSteps(
                           position_ + Vector3(0.0f, -0.125f, 0.0f), walkDirection_ * 0.5f, n));
    }
    return floorAhead >= floorLength;
}

void Boss02::cancelHorizontalVelocity(float dt)
{
    // Overwrites the whole force, dropping anything added earlier this step, so horizontal
    // velocity stops in one step.
    if (dt > 0.0f)
        force_ = Vector3(-velocity_.x, 0.0f, -velocity_.z) * (mass_ / dt);
}

bool Boss02::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

void Boss02::updateStart(float) { setState(kWalk); }

void Boss02::updateWalk(float dt)
{
    if (!model_ || !isOnGround())
        return;
    const Vector3 v = targetVector();
    // Within 0.5 of its target it stands still.
    if (length(v) < 0.5f)
        return;
    const float now = getTime();
    const float t = getTimeInState();
    const float sinceSummon = now - lastSummonTime_;
    const bool onCell = isGroundCell();
    const bool hard = level_ == 2;
    // Level 1 leaps after 10 s since the last summon with fullness under 0.8 and more than 2 hits.
    // Level 2 leaps once after 5 s of walking before any summon, after 50 s, or after 10 s with
    // more than 3 hits. All of these need a ground cell.
    if ((!hard && onCell && sinceSummon > 10.0f && fullness_ < 0.8f && hitCount_ > 2) ||
        (hard && onCell && t > 5.0f && summonCount_ == 0) ||
        (hard && onCell && sinceSummon > 50.0f && fullness_ < 0.8f) ||
        (hard && onCell && sinceSummon > 10.0f && fullness_ < 0.8f && hitCount_ > 3)) {
        setState(kLeap);
        return;
    }
    if (hard) {
        // The charge test comes first, so at 4 to 5 units the boss charges when both tests pass.
        if (isPlayerAhead(4.0f, 12.0f, 3.0f)) {
            setState(kCharge);
            return;
        }
        if (isPlayerAhead(1.0f, 5.0f, 10.0f)) {
            setState(kLunge);
            return;
        }
    }
    const float width = boxWidth();
    // Changes plain at most once every 2 s. It moves to a neighbour whose axis is less aligned
    // with the target vector, that is, one whose running direction points more toward the target.
    if (now - lastTurnTime_ >= 2.0f) {
        const PlainPtr n = findNeighbourPlain(1000.0f);
        if (n && (!plain_ || std::fabs(dot(plain_->getAxis(), v)) > std::fabs(dot(n->getAxis(), v)))) {
            Vector3 candidate = getPlainRunningDirection(*n);
            if (dot(candidate, v) < 0.0f)
                candidate = -candidate;
            // Only when there is ground just past half the body's width.
            if (hasGroundAhead(candidate, 2.0f, 0.51f * width)) {
                lastTurnTime_ = now;
                walkDirection_ = candidate;
                setPlain(n);
            }
        }
    }
    // At a wall or an edge it turns back if there is ground behind, otherwise it picks a direction
    // again.
    if (isWallAhead(walkDirection_, 0.5f) || !hasGroundAhead(walkDirection_, 2.0f, 0.51f * width)) {
        if (hasGroundAhead(-walkDirection_, 2.0f, 0.51f * width))
            walkDirection_ = -walkDirection_;
        else
            chooseWalkDirection();
    }
    if (!plain_)
        return;
    // Moves only once within 10° of the walk direction. Level 2 pushes with a constant force;
    // level 1 aims at speed 4 when empty and 2 when full.
    if (turnTowardWalkDirection(dt) < 10.0f * kDegree) {
        if (hard)
            driveForward(45.0f);
        else
            accelerateAlongFacing((1.0f - fullness_) * 2.0f + 2.0f, 45.0f, dt);
    }
    hopOverObstacle();
}

void Boss02::updateLeap(float dt)
{
    // Stays in place horizontally for the whole leap.
    cancelHorizontalVelocity(dt);
    const float t = getTimeInState();
    if (t < 1.0f && isOnGround())
        force_ += Vector3(0.0f, 200.0f * mass_, 0.0f);
    // Spins one full turn per second between t = 1 and t = 2.
    if (t >= 1.0f && t < 2.0f)
        facing_ = turnAboutY(facing_, 2.0f * kPi * dt);
    if (t >= 2.0f)
        setState(kSummon);
}

void Boss02::enterSummon()
{
    // Runs on entry only, so there is one summon per leap; the hit count starts again.
    summon();
    hitCount_ = 0;
    postEvent(kEventSpecialMove, {}, kEventSummon);
}

void Boss02::updateSummon(float)
{
    // Start at once switches to walk.
    if (getTimeInState() > 1.0f)
        setState(kStart);
}

void Boss02::updateCharge(float)
{
    // Ends on leaving a ground cell, turning away, meeting a wall, losing floor within 0.8 widths,
    // or after 2 s; the force is applied only in the first second.
    if (!isGroundCell()) {
        setState(kWalk);
        return;
    }
    const float t = getTimeInState();
    if (dot(walkDirection_, facing_) < 0.99f || isWallAhead(walkDirection_, 0.5f) ||
        !hasGroundAhead(walkDirection_, 2.0f, 0.8f * boxWidth()) || t > 2.0f) {
        setState(kWalk);
        return;
    }
    if (t < 1.0f)
        driveForward(100.0f);
}

// The exit handler gets no step, so the last one is used.
void Boss02::exitCharge() { cancelHorizontalVelocity(getLastDt()); }

void Boss02::updateLunge(float dt)
{
    const float t = getTimeInState();
    if (t < 1.0f) {
        // During the first second it checks that the player is still ahead in a wider range of up
        // to 13.
        if (!isPlayerAhead(1.0f, 13.0f, 10.0f))
            setState(kWalk);
    } else if (t - dt < 1.0f) {
        // A single push in the step that crosses t = 1, then the boss flies until it lands.
        force_ += walkDirection_ * (2000.0f * mass_) + Vector3(0.0f, 400.0f * mass_, 0.0f);
    } else if (isOnGround()) {
        setState(kLand);
    }
}

void Boss02::updateLand(float)
{
    if (getTimeInState() >= 1.0f)
        setState(kWalk);
}

// ---- summons ----

bool Boss02::dropAt(const lumo::FieldObjectPtr& object)
{
    // Without a model, findDropPoint returns nothing, so the model is not used below.
    const std::optional<Vector3> point = findDropPoint();
    if (!point)
        return false;
    // The object's own pointer is excluded from the obstruction test.
    if (model_->isBoxObstructed(object->getLocalBounds().translated(*point), object.get(), false))
        return false;
    object->setPosition(*point);
    model_->addObject(object);
    return true;
}

void Boss02::summon()
{
    lastSummonTime_ = getTime();
    summonCount_ += 1;
    if (!model_)
        return;
    // Drops up to 5 chips, fewer when the field already holds more than 7: 9 chips on the field
    // gives 3. Failed drops are not retried.
    const int chips = std::clamp(12 - countObjects<ItemPotatoChips>(*model_), 0, 5);
    const int32_t* table = level_ == 2 ? kEnemiesHard : kEnemiesEasy;
    const int enemies = std::max(0, table[std::clamp(summonCount_ - 1, 0, 4)] - countObjects<Enemy01>(*model_));
    for (int i = 0; i < chips; ++i)
        dropAt(boost::make_shared<ItemPotatoChips>());
    for (int i = 0; i < enemies; ++i)
        dropAt(boost::make_shared<Enemy01>());
}

std::optional<Vector3> Boss02::findDropPoint()
{
    if (!model_)
        return std::nullopt;
    const lumo::MultiPlainGrid& grid = *model_->getGrid();
    const int count = grid.getPlainCount();
    if (count == 0)
        return std::nullopt;
    const PlainPtr plain = grid.getPlain(randomInt(model_->getRandomEngine(), 0, count - 1));
    const bool thinZ = plain->isFacingZ();
    const Vector3 longAxis = thinZ ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f);
    const Vector3 across = thinZ ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(1.0f, 0.0f, 0.0f);
    const Vector3 origin(plain->getOriginX(), plain->getOriginY(), plain->getOriginZ());
    const int ny = plain->getCountY();
    // The plain's cell count along its long axis.
    const float span = static_cast<float>(thinZ ? plain->getCountX() : plain->getCountZ());
    const AxisAlignedBoxMinMax own = getWorldBounds();
    for (int i = 0; i < 10; ++i) {
        const float r = randomFloat(model_->getRandomEngine(), 0.0f, span);
        // A point along the plain, half a unit in across it and ny - 3 above its origin.
        const Vector3 point = origin + longAxis * r + across * 0.5f + Vector3(0.0f, static_cast<float>(ny - 3), 0.0f);
        const AxisAlignedBoxMinMax around(point.x - 4.0f, point.y - 20.0f, point.z - 4.0f, point.x + 4.0f,
                                          point.y + 20.0f, point.z + 4.0f);
        // Rejects points within 4 horizontally or 20 vertically of the boss's box.
        if (around.intersects(own))
            continue;
        // Accepts the point only when the downward scan meets a step that is not free, so the drop
        // has something below it.
        if (grid.countFreeSteps(point, Vector3(0.0f, -plain->getSizeY(), 0.0f), ny) < ny)
            return point;
    }
    return std::nullopt;
}

Boss02::Machine::UpdateHandler Boss02::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kStart:
        return &Boss02::updateStart;
    case kWalk:
        return &Boss02::updateWalk;
    case kLeap:
        return &Boss02::updateLeap;
    case kSummon:
        return &Boss02::updateSummon;
    case kCharge:
        return &Boss02::updateCharge;
    case kLunge:
        return &Boss02::updateLunge;
    case kLand:
        return &Boss02::updateLand;
    default:
        // Any other state gets no handler.
        return nullptr;
    }
}

Boss02::Machine::Handler Boss02::enterHandlerOf(int32_t state)
{
    return state == kSummon ? &Boss02::enterSummon : nullptr;
}

Boss02::Machine::Handler Boss02::exitHandlerOf(int32_t state)
{
    return state == kCharge ? &Boss02::exitCharge : nullptr;
}

namespace {

// Registers the type with the factory when the program starts.
const lumo::FieldObjectRegistrar boss02Registrar(Boss02::typeId(), lumo::makeFieldObject<Boss02>);

} // namespace

} // namespace ro2
