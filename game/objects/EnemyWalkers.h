// The walking small enemies: the chargers that look both ways and run
// (Enemy01, Enemy14), the trotter (Enemy04), the jumper (Enemy06) and the
// alarm that wakes sleeping enemies (Enemy07).
#pragma once

#include "game/objects/Enemy.h"
#include "game/objects/ObjectStateMachine.h"
#include "game/objects/SmallEnemyParts.h"

#include <cstdint>

namespace ro2 {

// Looks both ways (state 1), then charges (state 2) turning at walls and
// ledges, coasts and looks again.
class ChargingEnemy : public SmallEnemy, public TurnableEnemyImpl {
public:
    using Machine = ObjectStateMachine<ChargingEnemy>;
    enum : int32_t { kStart = 0, kLook = 1, kCharge = 2 };

    void onPlainChanged() override { alignFacingToPlain(); }
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    int32_t getTurnCount() const { return turnCount_; }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t state);

protected:
    ChargingEnemy(float lookTime, int32_t maxTurns);
    // The drive of the charge at time t in the state.
    virtual void charge(float t, float dt) = 0;

private:
    void updateStart(float dt);
    void enterLook();
    void updateLook(float dt);
    void exitLook();
    void updateCharge(float dt);

    Machine machine_;
    int32_t turnCount_ = 0;
    float lookTime_;
    int32_t maxTurns_;
};

// The patrolling charger.
class Enemy01 : public ChargingEnemy {
public:
    Enemy01();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }

protected:
    void charge(float t, float dt) override;
};

// The careful charger: never faster than 3.
class Enemy14 : public ChargingEnemy {
public:
    Enemy14();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }

protected:
    void charge(float t, float dt) override;
};

// The trotter: walks on, turning at walls, ledges and every 5 s.
class Enemy04 : public SmallEnemy, public TurnableEnemyImpl {
public:
    using Machine = ObjectStateMachine<Enemy04>;

    Enemy04();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override { alignFacingToPlain(); }
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    void setState(int32_t state) { machine_.setState(*this, state); }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t) { return nullptr; }
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void updateStart(float dt);
    void updateWalk(float dt);

    Machine machine_;
};

// The jumper: charges like Enemy01 and jumps at a player close ahead; its
// long side follows the plain.
class Enemy06 : public SmallEnemy, public TurnableEnemyImpl {
public:
    using Machine = ObjectStateMachine<Enemy06>;
    enum : int32_t { kStart = 0, kLook = 1, kCharge = 2, kJump = 3 };

    Enemy06();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override { alignFacingToPlain(); }
    bool updateSleeping(float dt) override;
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t state);

private:
    void fitBox();
    void updateStart(float dt);
    void enterLook();
    void updateLook(float dt);
    void exitLook();
    void updateCharge(float dt);
    void enterJump();
    void updateJump(float dt);

    Machine machine_;
    int32_t turnCount_ = 0;
};

// The alarm: patrols, and near a sleeping enemy wakes every sleeper within
// 8 eight times as fast (events 20 with 0 and 1 around the alarm).
class Enemy07 : public SmallEnemy, public TurnableEnemyImpl {
public:
    using Machine = ObjectStateMachine<Enemy07>;
    enum : int32_t { kStart = 0, kPatrol = 1, kAlarm = 2, kDead = 3 };

    Enemy07();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onPlainChanged() override { alignFacingToPlain(); }
    void stopMotion() override;
    void onDefeated() override;
    bool updateAwake(float dt) override;

    int32_t getState() const { return machine_.getState(); }
    void setState(int32_t state) { machine_.setState(*this, state); }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t state);

private:
    void updateStart(float dt);
    void updatePatrol(float dt);
    void enterAlarm();
    void updateAlarm(float dt);
    void exitAlarm();

    Machine machine_;
};

} // namespace ro2
