// The common base of every hostile object: hit points with a short
// invulnerability after each hit, sleep, death with a timed removal, the
// reactions to touching the player and other enemies, and the helpers other
// objects use against enemies (blasts, defeating all, neighbourhood walks).
#pragma once

#include "game/objects/Actor.h"
#include "game/objects/Holdable.h"
#include "game/objects/Switch.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>

namespace lumo {
class FieldModel;
}

namespace ro2 {

class PlayerToken;

class Enemy : public Actor, public Holdable, public Switch {
public:
    static constexpr float kInvulnerableWindow = 0.3f;
    static constexpr float kWakeUpWarningTime = 1.5f;
    static constexpr float kDefaultDeathDuration = 1.0f;
    static constexpr float kTouchImpulse = 20000.0f;
    static constexpr float kGroundFriction = 1.5f;
    static constexpr float kAirResistance = 1.0f;
    static constexpr float kStunSeconds = 15.0f;

    Enemy();

    // Field object.
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void preUpdate(float dt) override;
    void update(float dt) override;
    void moveTo(const Vector3& target, int blockedAxes) override;
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;

    // What derived enemies fill in, in this order.
    virtual bool canBePutToSleep() { return sleepable_ != 0; }
    virtual void stopMotion();
    virtual void onWakeUp() {}
    virtual void onDefeated() {}
    virtual void disturbSleep(int32_t amount);
    virtual void damage(lumo::FieldObject* source, int32_t amount, uint8_t knockBack, const Vector3& impulse);
    virtual bool isVulnerable();
    virtual bool onPlayerContact(PlayerToken* player, const Vector3& normal);
    virtual void onEnemyContact(Enemy* other, const Vector3& normal);
    virtual bool updateDead(float dt);
    virtual float getDeathDuration() { return kDefaultDeathDuration; }
    virtual void preUpdateAwake(float) {}
    virtual bool updateSleeping(float dt);
    virtual bool updateAwake(float) { return true; }
    virtual void updatePhysics(float dt);

    // Holdable: a sleeping or defeated enemy can be carried.
    lumo::BasicToken* getToken() override { return this; }
    bool canBeHeld() override { return !isActive(); }
    void throwObject(PlayerToken* holder, const Vector3& velocity, float dt) override;
    void applyHoldForce(const Vector3& force) override;
    bool beginHold(PlayerToken*) override { return canBeHeld(); }
    void endHold(PlayerToken*) override {}
    bool use(PlayerToken*) override { return false; }

    // Switch: a defeated enemy is on.
    bool isOn() override { return isDead(); }

    bool isDead() const { return hitPoints_ < 1; }
    bool isAlive() const { return !isDead(); }
    bool isSleeping() const { return sleepTime_ > 0.0f; }
    bool isActive() const { return isAlive() && !isSleeping(); }
    float getSleepTime() const { return sleepTime_; }
    float getWakeUpWarningTime() const { return kWakeUpWarningTime; }
    // Asleep with less than the warning time left.
    bool isWakingUp() const { return isSleeping() && sleepTime_ < kWakeUpWarningTime; }
    float getTimeSinceDamage() const { return getTime() - lastDamageTime_; }
    bool isDamagedWithin(float seconds) const { return getTimeSinceDamage() < seconds; }
    float getTimeSinceDeath() const { return getTime() - deathTime_; }
    bool isStandingOnPlayerOnly() const { return isOnGround() && standsOnPlayer_ != 0 && !isGroundCell(); }
    int32_t getHitPoints() const { return hitPoints_; }
    int32_t getMaxHitPoints() const { return maxHitPoints_; }
    float getWakeRate() const { return wakeRate_; }
    int32_t getThrowDamage() const { return throwDamage_; }
    int32_t getContactDamage() const { return contactDamage_; }
    bool isStillWhileAsleep() const { return stillWhileAsleep_ != 0; }
    bool isMovedByHolder() const { return movedByHolder_ != 0; }

    void putToSleep(float seconds);
    void sleepFor(float seconds, uint8_t evenIfAsleep);
    void stun();
    void reduceSleep(float seconds);
    void hastenWaking(float dt);
    void damageIfVulnerable(int32_t amount);
    void applyDamage(int32_t amount);
    void kill();
    void killIfAlive();
    void setMaxHitPoints(int32_t n);
    void heal(int32_t n);
    void healFully();
    void setWakeRate(float rate) { wakeRate_ = rate; }
    void setStillWhileAsleep(uint8_t flag) { stillWhileAsleep_ = flag; }
    void setSleepable(uint8_t flag) { sleepable_ = flag; }
    void setThrowDamage(int32_t n) { throwDamage_ = n; }
    void setContactDamage(int32_t n) { contactDamage_ = n; }
    void setCanBeHurt(uint8_t flag) { canBeHurt_ = flag; }
    void faceDirection(const Vector3& v);

protected:
    float sleepTime_ = 0.0f;
    uint8_t movedByHolder_ = 0;
    uint8_t sleepable_ = 1;
    uint8_t stillWhileAsleep_ = 0;
    float wakeRate_ = 1.0f;
    int32_t maxHitPoints_ = 1000;
    int32_t hitPoints_ = 1000;
    float lastDamageTime_ = -99999.0f;
    float deathTime_ = 3.4028235e38f;
    int32_t throwDamage_ = 0;
    int32_t contactDamage_ = 10;
    uint8_t canBeHurt_ = 1;
    uint8_t standsOnPlayer_ = 0;
};

// The thin base of the small enemies: still while dead, untouchable once defeated.
class SmallEnemy : public Enemy {
public:
    void postUpdate(float dt) override;
    void onDefeated() override;
};

// Called with each object and its offset (nearest point of its box - point).
using NearObjectVisitor = std::function<void(const lumo::FieldObjectPtr&, const nuvo::math::vecmath::Vector3&)>;
using NearEnemyVisitor = std::function<void(Enemy&, const nuvo::math::vecmath::Vector3&)>;

// Hurts and pushes everything within the radius except the source.
void applyBlast(lumo::FieldModel* model, const nuvo::math::vecmath::Vector3& centre, float radius,
                lumo::FieldObject* source, int32_t playerDamage, uint8_t playerKnockBack, int32_t enemyDamage,
                float push);
// Kills every living enemy of the model, in the model's order.
void defeatAllEnemies(lumo::FieldModel* model);
// Objects whose world box comes within the radius of the point, in the
// model's order; objects with an empty box only when includeEmpty is set.
void visitObjectsNear(lumo::FieldModel* model, const nuvo::math::vecmath::Vector3& point, float radius,
                      const NearObjectVisitor& visitor, bool includeEmpty);
// As visitObjectsNear, enemies only; the visitor is handed back when the walk ends.
template <class Visitor>
Visitor visitEnemiesNear(lumo::FieldModel* model, const nuvo::math::vecmath::Vector3& point, float radius,
                         Visitor visitor)
{
    visitObjectsNear(
        model, point, radius,
        [&visitor](const lumo::FieldObjectPtr& object, const nuvo::math::vecmath::Vector3& d) {
            if (Enemy* enemy = dynamic_cast<Enemy*>(object.get()))
                visitor(*enemy, d);
        },
        false);
    return visitor;
}
// The first enemy within the radius that the predicate accepts; empty when none.
boost::shared_ptr<Enemy> findEnemyNear(lumo::FieldModel* model, const nuvo::math::vecmath::Vector3& point,
                                       float radius, const std::function<bool(Enemy&)>& predicate);

} // namespace ro2
