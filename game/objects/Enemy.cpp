/*
 * Implements the enemy base and the free helpers that act on enemies. Each update takes one of
 * four branches (dead, fallen out, sleeping, awake), always runs physics, and removes the enemy
 * once a branch returns false. Damage flows from damage through damageIfVulnerable into
 * applyDamage, which either cuts sleep and posts a damage event or records the death and posts a
 * defeat. Sleep is a countdown in sleepTime_ that is raised by putToSleep and lowered by
 * reduceSleep. The neighbourhood helpers find candidates with the model's box search and then keep
 * the objects whose box lies within the radius.
 */
#include "game/objects/Enemy.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerToken.h"

#include <algorithm>
#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::lengthSquared;

Enemy::Enemy() = default;

void Enemy::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (!properties)
        return;
    // A missing "Direction" gives a zero vector, which leaves the facing zero.
    faceDirection(properties->getVector3("Direction", 0, Vector3(0.0f, 0.0f, 0.0f)));
}

void Enemy::preUpdate(float dt)
{
    // Only living, in-field, awake enemies get preUpdateAwake.
    if (isDead() || hasFallenOut() || isSleeping())
        return;
    preUpdateAwake(dt);
}

void Enemy::update(float dt)
{
    bool keep = true;
    // This is read before the branch because updateSleeping may wake the enemy during this step.
    const bool wasAsleepAndAlive = isSleeping() && isAlive();
    if (isDead())
        keep = updateDead(dt);
    else if (hasFallenOut())
        kill();
    else if (isSleeping())
        keep = updateSleeping(dt);
    else
        keep = updateAwake(dt);
    // Physics runs in every branch, the dead one included.
    updatePhysics(dt);
    // An enemy that was asleep at the start of the step has its motion erased after physics,
    // unless a holder threw it; movedByHolder_ is cleared again when it next falls asleep.
    if (wasAsleepAndAlive && stillWhileAsleep_ && !movedByHolder_) {
        velocity_.setZero();
        acceleration_.setZero();
        force_.setZero();
    }
    if (!keep) {
        postEvent(kEventEnemyRemoved, {}, 0);
        removeFromModel();
    }
}

void Enemy::moveTo(const Vector3& target, int blockedAxes)
{
    Actor::moveTo(target, blockedAxes);
    // The flag is cleared on each move and is set again only by a player contact whose normal is
    // exactly (0, 1, 0).
    standsOnPlayer_ = 0;
}

void Enemy::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    Actor::onTokenContact(other, normal);
    if (!other)
        return;
    if (Enemy* enemy = dynamic_cast<Enemy*>(other.get()))
        onEnemyContact(enemy, normal);
    else if (PlayerToken* player = dynamic_cast<PlayerToken*>(other.get()))
        onPlayerContact(player, normal);
}

void Enemy::stopMotion()
{
    velocity_.setZero();
    acceleration_.setZero();
    force_.setZero();
}

// Any surviving hit cuts the remaining sleep to the warning time. For example, 10 s left becomes
// 1.5 s, while 1.0 s left is kept.
void Enemy::disturbSleep(int32_t)
{
    // Cut to exactly the warning time, without a wake-up.
    if (isAlive() && isSleeping() && sleepTime_ > kWakeUpWarningTime)
        sleepTime_ = kWakeUpWarningTime;
}

void Enemy::damage(lumo::FieldObject*, int32_t amount, uint8_t, const Vector3& impulse)
{
    // Zero or negative amounts bring neither an impulse nor damage.
    if (amount < 1)
        return;
    // Vulnerability is tested before damageIfVulnerable stamps the damage time, so one hit both
    // pushes and damages.
    if (isVulnerable())
        force_ += impulse;
    damageIfVulnerable(amount);
}

// After a hit at time 2.0, another hit at 2.1 is ignored and one at 2.4 lands.
bool Enemy::isVulnerable() { return canBeHurt_ != 0 && isAlive() && !isDamagedWithin(kInvulnerableWindow); }

bool Enemy::onPlayerContact(PlayerToken* player, const Vector3& normal)
{
    // Only living, awake enemies hurt the player, who is pushed along the reversed normal with
    // strength kTouchImpulse.
    if (isActive())
        player->hurt(contactDamage_, true, normal * -kTouchImpulse, false);
    if (normal.x == 0.0f && normal.y == 1.0f && normal.z == 0.0f) {
        standsOnPlayer_ = 1;
        return true;
    }
    return false;
}

void Enemy::onEnemyContact(Enemy* other, const Vector3&)
{
    // A dead enemy passes damage on only at the very time of its last damage; living enemies
    // always go on.
    if (isDead() && getTime() != lastDamageTime_)
        return;
    const Vector3 relative = other->getPreMoveVelocity() - getPreMoveVelocity();
    // Enemies whose relative speed is at least 0.01 hurt the other by throwDamage_, which is 0 by
    // default and so is ignored by damage.
    if (length(relative) >= 0.01f)
        other->damage(this, throwDamage_, 0, Vector3(0.0f, 0.0f, 0.0f));
}

// The enemy is kept until its death duration has passed since deathTime_, which is 1 s by default.
bool Enemy::updateDead(float) { return getTimeSinceDeath() < getDeathDuration(); }

bool Enemy::updateSleeping(float dt)
{
    // The wake rate scales the countdown, so a rate of 2 wakes the enemy in half the time.
    reduceSleep(wakeRate_ * dt);
    return true;
}

void Enemy::updatePhysics(float dt)
{
    applyGravity();
    applyGroundFriction(dt, kGroundFriction, kGroundFriction);
    applyAirResistance(kAirResistance);
}

void Enemy::throwObject(PlayerToken*, const Vector3& velocity, float dt)
{
    force_.setZero();
    acceleration_.setZero();
    velocity_ = velocity;
    displacement_ = velocity * dt;
    // This flag keeps a thrown enemy's motion from being erased by the asleep branch of update.
    movedByHolder_ = 1;
}

void Enemy::applyHoldForce(const Vector3& force)
{
    if (canBeHeld())
        force_ += force;
}

void Enemy::putToSleep(float seconds)
{
    // The !(seconds > 0) test also rejects NaN.
    if (!canBePutToSleep() || !(seconds > 0.0f))
        return;
    const float old = sleepTime_;
    sleepTime_ += seconds;
    // Only the move from awake to asleep stops motion and posts the event; lengthening an existing
    // sleep does neither.
    if (old <= 0.0f && sleepTime_ > 0.0f) {
        movedByHolder_ = 0;
        stopMotion();
        postEvent(kEventEnemyAsleep, {}, 0);
    }
}

void Enemy::sleepFor(float seconds, uint8_t evenIfAsleep)
{
    if (evenIfAsleep || !isSleeping())
        putToSleep(seconds);
}

// A stun adds kStunSeconds only to an awake enemy.
void Enemy::stun()
{
    if (!isSleeping())
        putToSleep(kStunSeconds);
}

void Enemy::reduceSleep(float seconds)
{
    // Nothing happens for an awake enemy or for a non-positive or NaN amount.
    if (sleepTime_ <= 0.0f || !(seconds > 0.0f))
        return;
    sleepTime_ -= seconds;
    // The timer is clamped to zero, and onWakeUp runs once, as it crosses.
    if (sleepTime_ <= 0.0f) {
        sleepTime_ = 0.0f;
        onWakeUp();
    }
}

void Enemy::hastenWaking(float dt) { reduceSleep(7.0f * dt); }

void Enemy::damageIfVulnerable(int32_t amount)
{
    if (!isVulnerable())
        return;
    // The time is stamped before the damage is applied, which starts the invulnerable window.
    lastDamageTime_ = getTime();
    applyDamage(amount);
}

void Enemy::applyDamage(int32_t amount)
{
    // The amount is clipped to the hit points left. For example, 50 against 30 HP removes 30 and
    // defeats the enemy. A dead enemy gives 0 here, so no second defeat event is posted.
    amount = std::min(amount, hitPoints_);
    if (amount < 1)
        return;
    hitPoints_ -= amount;
    if (hitPoints_ > 0) {
        disturbSleep(amount);
        postEvent(kEventEnemyDamaged, {}, static_cast<uint32_t>(amount));
    } else {
        // deathTime_ drives getTimeSinceDeath, and with it updateDead's removal timer.
        deathTime_ = getTime();
        onDefeated();
        postEvent(kEventEnemyDefeated, {}, static_cast<uint32_t>(amount));
    }
}

void Enemy::kill() { applyDamage(hitPoints_); }

void Enemy::killIfAlive()
{
    if (isAlive())
        kill();
}

void Enemy::setMaxHitPoints(int32_t n)
{
    // The maximum is at least 1, and the current hit points are cut down to it.
    maxHitPoints_ = std::max(n, 1);
    hitPoints_ = std::min(hitPoints_, maxHitPoints_);
}

void Enemy::heal(int32_t n)
{
    // The 64-bit arithmetic keeps the maximum minus the hit points, and a large n, from
    // overflowing.
    const int64_t room = static_cast<int64_t>(maxHitPoints_) - hitPoints_;
    const int64_t amount = std::min<int64_t>(n, room);
    if (amount > 0)
        hitPoints_ += static_cast<int32_t>(amount);
}

void Enemy::healFully() { heal(maxHitPoints_); }

void Enemy::faceDirection(const Vector3& v)
{
    const float l = length(v);
    // A near-zero vector gives a zero facing instead of dividing by its length.
    facing_ = l > 1e-12f ? v / l : Vector3(0.0f, 0.0f, 0.0f);
}

void SmallEnemy::postUpdate(float dt)
{
    Enemy::postUpdate(dt);
    // The dead enemy's motion is zeroed after the base postUpdate.
    if (isDead()) {
        force_.setZero();
        acceleration_.setZero();
        velocity_.setZero();
    }
}

// Empty bounds make walks with includeEmpty false skip the defeated enemy.
void SmallEnemy::onDefeated() { setBounds(AxisAlignedBoxMinMax()); }

void visitObjectsNear(lumo::FieldModel* model, const Vector3& point, float radius, const NearObjectVisitor& visitor,
                      bool includeEmpty)
{
    if (!model)
        return;
    // The cube is only a coarse filter for the model's box search; the exact distance test comes
    // later.
    const AxisAlignedBoxMinMax cube(point.x - radius, point.y - radius, point.z - radius, point.x + radius,
                                    point.y + radius, point.z + radius);
    const int count = model->getObjectCount();
    // The walk resumes the search after each hit and ends once the returned index is no longer
    // below count.
    for (int i = model->findObjectIndexInBox(0, cube); i < count; i = model->findObjectIndexInBox(i + 1, cube)) {
        const lumo::FieldObjectPtr object = model->getObject(i);
        if (!object)
            continue;
        if (!includeEmpty && object->getLocalBounds().isEmpty())
            continue;
        const AxisAlignedBoxMinMax box = object->getWorldBounds();
        // This gives the offset from p to the nearest point of [lo, hi] and is zero inside. For
        // example, [1, 3] with p = 5 gives -2.
        auto nearest = [](float lo, float hi, float p) {
            if (lo > p)
                return lo - p;
            if (hi < p)
                return hi - p;
            return 0.0f;
        };
        const Vector3 d(nearest(box.min.x, box.max.x, point.x), nearest(box.min.y, box.max.y, point.y),
                        nearest(box.min.z, box.max.z, point.z));
        // The test is strict, so an object whose box lies at exactly the radius is not visited.
        if (lengthSquared(d) < radius * radius)
            visitor(object, d);
    }
}

void applyBlast(lumo::FieldModel* model, const Vector3& centre, float radius, lumo::FieldObject* source,
                int32_t playerDamage, uint8_t playerKnockBack, int32_t enemyDamage, float push)
{
    // A null model reads as not invincible; the walk itself then visits nothing.
    const bool invincible = model && model->isInvincibleMode();
    visitObjectsNear(
        model, centre, radius,
        [&](const lumo::FieldObjectPtr& object, const Vector3& d) {
            // The source is never hurt or pushed by its own blast.
            if (object.get() == source)
                return;
            PlayerToken* player = dynamic_cast<PlayerToken*>(object.get());
            if (player)
                player->hurt(playerDamage, playerKnockBack != 0, Vector3(0.0f, 0.0f, 0.0f), false);
            else if (Enemy* enemy = dynamic_cast<Enemy*>(object.get()))
                enemy->damage(source, enemyDamage, 0, Vector3(0.0f, 0.0f, 0.0f));
            // An invincible player is not pushed either.
            if (player && invincible)
                return;
            const float l = length(d);
            // The push points from the centre out toward the object's nearest point. An object
            // whose box contains the centre has l of 0 and is not pushed.
            if (push != 0.0f && l >= 1e-6f)
                object->addForce(d / l * push);
        },
        true);
}

void defeatAllEnemies(lumo::FieldModel* model)
{
    if (!model)
        return;
    // The count is re-read on every pass.
    for (int i = 0; i < model->getObjectCount(); ++i) {
        const lumo::FieldObjectPtr object = model->getObject(i);
        if (Enemy* enemy = dynamic_cast<Enemy*>(object.get()))
            enemy->killIfAlive();
    }
}

boost::shared_ptr<Enemy> findEnemyNear(lumo::FieldModel* model, const Vector3& point, float radius,
                                       const std::function<bool(Enemy&)>& predicate)
{
    boost::shared_ptr<Enemy> found;
    visitObjectsNear(
        model, point, radius,
        [&](const lumo::FieldObjectPtr& object, const Vector3&) {
            // The first accepted enemy in the model's order wins, and later objects are ignored.
            if (found)
                return;
            boost::shared_ptr<Enemy> enemy = boost::dynamic_pointer_cast<Enemy>(object);
            if (enemy && (!predicate || predicate(*enemy)))
                found = enemy;
        },
        false);
    return found;
}

} // namespace ro2
