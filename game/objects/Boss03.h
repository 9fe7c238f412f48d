// The flying bomber: cruises along the plains at a height over the ground
// dropping bombs that go off on touching anything. The harder level also
// makes bombing runs at the player, turns back when the player is far behind,
// and after each heavy loss flies out over a pit to drop small enemies.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Enemy.h"
#include "game/objects/ObjectStateMachine.h"

#include <cstdint>

namespace ro2 {

class Boss03 : public Enemy {
public:
    using Machine = ObjectStateMachine<Boss03>;
    enum : int32_t { kStart = 0, kCruise = 1, kBombingRun = 2, kClimb = 3, kEnemyDrop = 4 };
    static constexpr int kHeightSteps = 32;

    Boss03();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void initializeInField() override;
    void onPlainChanged() override;
    void onDefeated() override;
    bool updateDead(float dt) override;
    float getDeathDuration() override { return 2.0f; }
    bool updateAwake(float dt) override;
    void updatePhysics(float) override { applyAirResistance(1.0f); }

    int32_t getLevel() const { return level_; }
    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    const Vector3& getWalkDirection() const { return walkDirection_; }
    void setWalkDirection(const Vector3& w) { walkDirection_ = w; }
    float getLastBombTime() const { return lastBombTime_; }
    int32_t getRunBombs() const { return runBombs_; }
    int32_t getHitPointMark() const { return hitPointMark_; }
    int32_t getDropPhase() const { return dropPhase_; }

    // Unit steps down to a solid cell; infinite over a pit. Measured once per
    // point in time.
    float getHeightAboveGround();
    void fly(float dt, float hoverHeight, float climbSpeed, float sinkSpeed, float thrust);
    bool dropBomb();
    bool dropEnemy();

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void setVerticalSpeed(float wanted, float dt);
    void updateStart(float dt);
    void updateCruise(float dt);
    void enterBombingRun();
    void updateBombingRun(float dt);
    void updateClimb(float dt);
    void enterEnemyDrop();
    void updateEnemyDrop(float dt);

    int32_t level_ = 1;
    Machine machine_;
    Vector3 walkDirection_;
    float heightCacheTime_ = -9999.0f;
    float height_ = 0.0f;
    float lastBombTime_ = 0.0f;
    int32_t runBombs_ = 0;
    float lastEnemyDropTime_ = 0.0f;
    int32_t hitPointMark_ = 1000;
    int32_t dropPhase_ = 0;
};

// Falls from Boss03 and goes off in the step after it first touches anything.
class Boss03Bomb : public lumo::BasicToken {
public:
    enum : int32_t { kNew = 0, kFalling = 1, kTriggered = 2, kExploded = 3 };

    Boss03Bomb();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void preUpdate(float dt) override;
    void update(float dt) override;
    void onCellContact(const lumo::BlockCell* cell, const Vector3& normal) override;
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;

    int32_t getState() const { return state_; }
    float getTimeInState() const { return getTime() - stateTime_; }
    float getBlastRadius() const { return 3.0f; }
    int32_t getPlayerDamage() const { return playerDamage_; }
    void setPlayerDamage(int32_t n) { playerDamage_ = n; }

private:
    void setState(int32_t state);
    void trigger();

    int32_t state_ = kNew;
    float stateTime_ = 0.0f;
    int32_t playerDamage_ = 200;
};

} // namespace ro2
