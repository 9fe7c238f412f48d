// The shooting and jumping small enemies: the patrolling shooters that guard
// a home point (Enemy03 with its shield, Enemy08, Enemy17), the hopper
// (Enemy13) and the pursuer (Enemy15).
#pragma once

#include "game/objects/Enemy.h"
#include "game/objects/ObjectStateMachine.h"
#include "game/objects/SmallEnemyParts.h"

#include <cstdint>

namespace ro2 {

// Patrols near its home (state 2), pauses after turning (state 1) and fires
// one shot per visit of state 3 at a player in sight.
class PatrolShooter : public SmallEnemy, public TurnableEnemyImpl, public HomePoint {
public:
    using Machine = ObjectStateMachine<PatrolShooter>;
    enum : int32_t { kStart = 0, kPause = 1, kPatrol = 2, kShoot = 3, kShield = 4 };

    void onPlainChanged() override { alignFacingToPlain(); }
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    // Turns around at once when home lies behind.
    void faceHome();

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t) { return nullptr; }
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

protected:
    explicit PatrolShooter(float shotInterval);
    // Whether the shield goes up now; never for a shooter without one.
    virtual bool isShieldTriggered() { return false; }

private:
    void updateStart(float dt);
    void updatePause(float dt);
    void updatePatrol(float dt);
    void updateShoot(float dt);
    void updateShield(float dt);
    void fire();

    Machine machine_;
    float shotInterval_;
};

// The shielded shooter: a player or a magical bullet close ahead raises a
// shield that grows to radius 4 and hurts and repels what it reaches.
class Enemy03 : public PatrolShooter {
public:
    Enemy03();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void preUpdateAwake(float dt) override;
    // clamp(time in state x 32, 0, 4) while alive, awake and shielding, else 0.
    float getShieldRadius() const;

protected:
    bool isShieldTriggered() override;
};

class Enemy08 : public PatrolShooter {
public:
    Enemy08();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
};

class Enemy17 : public PatrolShooter {
public:
    Enemy17();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
};

// The hopper: walks, jumps walls up to 2 high and turns when stuck.
class Enemy13 : public SmallEnemy, public TurnableEnemyImpl {
public:
    using Machine = ObjectStateMachine<Enemy13>;
    enum : int32_t { kIdle = 0, kWalk = 1, kAirborne = 2 };

    Enemy13();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void initializeInField() override;
    void onPlainChanged() override;
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    const Vector3& getPlainAxis() const { return plainAxis_; }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t) { return nullptr; }
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void updateWalk(float dt);
    void updateAirborne(float dt);

    Machine machine_;
    Vector3 plainAxis_;
    ProgressCheck progress_;
};

// The pursuer: follows the player across plains and jumps up and down steps.
class Enemy15 : public SmallEnemy {
public:
    using Machine = ObjectStateMachine<Enemy15>;
    enum : int32_t { kStart = 0, kPursue = 1, kAirborne = 2 };

    Enemy15();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override { alignFacingToPlain(); }
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    const Vector3& getJumpTarget() const { return jumpTarget_; }
    float getLastFacingChangeTime() const { return lastFacingChange_; }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t) { return nullptr; }
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void updateStart(float dt);
    void updatePursue(float dt);
    void updateAirborne(float dt);
    // Picks a step within reach and jumps at it; false when it did not.
    bool planJump();
    void face(const Vector3& direction);

    Machine machine_;
    float lastPlainSwitch_ = -9999999.0f;
    float lastFacingChange_ = -9999999.0f;
    float lastReaim_ = 0.0f;
    Vector3 jumpTarget_;
    ProgressCheck progress_;
};

} // namespace ro2
