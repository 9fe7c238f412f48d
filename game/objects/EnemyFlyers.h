// The small enemies that do not walk: the homing floater (Enemy00), the
// hovering crawler (Enemy02), the vertical patroller (Enemy05), the bat
// (Enemy09), the floating mine (Enemy10), the ghost (Enemy11) and the
// swooper (Enemy16).
#pragma once

#include "game/objects/Enemy.h"
#include "game/objects/ObjectStateMachine.h"
#include "game/objects/SmallEnemyParts.h"

#include <cstdint>

namespace ro2 {

// Drifts toward the player without gravity.
class Enemy00 : public SmallEnemy {
public:
    Enemy00();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    bool updateAwake(float dt) override;
    void updatePhysics(float dt) override;
    const Vector3& getFlightDirection() const { return flightDirection_; }

private:
    Vector3 flightDirection_;
};

// Crawls along its plain floating clear of floor and ceiling.
class Enemy02 : public SmallEnemy, public TurnableEnemyImpl {
public:
    Enemy02();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override { alignFacingToPlain(); }
    bool updateAwake(float dt) override;
};

// Moves up and down between floor and ceiling, never along its plain.
class Enemy05 : public SmallEnemy, public TurnableEnemyImpl {
public:
    Enemy05();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override;
    bool updateAwake(float dt) override;
};

// Darts in random directions and chases a player who carries something.
class Enemy09 : public SmallEnemy {
public:
    using Machine = ObjectStateMachine<Enemy09>;
    enum : int32_t { kWander = 0, kChase = 1 };

    Enemy09();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void initializeInField() override;
    void onPlainChanged() override;
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    const Vector3& getPlainDirection() const { return plainDirection_; }
    float getLastDirectionChange() const { return lastDirectionChange_; }
    bool isPlayerDetected() const;

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t) { return nullptr; }
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void pickRandomDirection();
    void updateWander(float dt);
    void updateChase(float dt);

    float lastDirectionChange_ = 0.0f;
    Vector3 plainDirection_;
    Machine machine_;
};

// Hangs where it was placed; woken more than 1 away from there it explodes.
class Enemy10 : public SmallEnemy {
public:
    using Machine = ObjectStateMachine<Enemy10>;
    enum : int32_t { kHang = 0, kExplode = 1 };

    static constexpr float kBlastRadius = 2.5f;

    Enemy10();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void initializeInField() override;
    void preUpdate(float dt) override;
    void onPlainChanged() override;
    void onWakeUp() override;
    float getDeathDuration() override { return 1.0f; }
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    const Vector3& getHomePoint() const { return home_; }
    bool hasExploded() const { return exploded_ != 0; }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t) { return nullptr; }
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void updateHang(float dt);
    void updateStill(float dt);

    Vector3 home_;
    uint8_t exploded_ = 0;
    Machine machine_;
};

// Floats back and forth in its plain and flies at a player within 8.
class Enemy11 : public SmallEnemy {
public:
    using Machine = ObjectStateMachine<Enemy11>;
    enum : int32_t { kPatrol = 0, kChase = 1 };

    Enemy11();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override { alignFacingToPlain(); }
    bool updateAwake(float dt) override;
    void updatePhysics(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    const Vector3& getChaseDirection() const { return chaseDirection_; }
    float getNextTurnTime() const { return nextTurnTime_; }
    int32_t getTurnCounter() const { return turnCounter_; }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t) { return nullptr; }
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void setNextTurnTime();
    void rotateWithinPlain();
    bool isPlayerNear() const;
    void updatePatrol(float dt);
    void updateChase(float dt);

    Vector3 chaseDirection_;
    float nextTurnTime_ = 0.0f;
    int32_t turnCounter_ = 0;
    Machine machine_;
};

// Chases the player switching between flying at it and matching its height,
// retreats after two contacts and leaves when the player is beyond 34.
class Enemy16 : public SmallEnemy, public TurnableEnemyImpl {
public:
    using Machine = ObjectStateMachine<Enemy16>;
    enum : int32_t { kStart = 0, kLeaving = 2, kChase = 3, kRetreat = 4 };

    Enemy16();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override { alignFacingToPlain(); }
    bool onPlayerContact(PlayerToken* player, const Vector3& normal) override;
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    int32_t getChaseMode() const { return chaseMode_; }
    int32_t getPlayerContacts() const { return playerContacts_; }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void updateStart(float dt);
    void enterChase();
    void updateChase(float dt);
    void updateRetreat(float dt);

    Machine machine_;
    float lastModeToggle_ = 0.0f;
    int32_t chaseMode_ = 0;
    int32_t playerContacts_ = 0;
};

} // namespace ro2
