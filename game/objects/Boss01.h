// The hovering fire boss: turns its head toward the player, breathes a
// stream of flames, then throws small enemies and, in its harder level, lit
// bombs out of its top.
#pragma once

#include "game/objects/AimAngles.h"
#include "game/objects/Enemy.h"
#include "game/objects/EnemyBullets.h"
#include "game/objects/ObjectStateMachine.h"

#include <cstdint>

namespace ro2 {

class Boss01 : public Enemy {
public:
    using Machine = ObjectStateMachine<Boss01>;
    enum : int32_t { kWait = 0, kBreathe = 1, kRest = 2, kSummon = 3, kDefeated = 4 };
    // The values of its special-move events.
    enum : uint32_t { kEventBreathBegins = 0, kEventBreathEnds = 1, kEventRoar = 2, kEventBombVolley = 3 };

    static constexpr float kFlameInterval = 0.05f;
    static constexpr float kBreathSeconds = 5.0f;
    static constexpr int kThrowAttempts = 10;

    Boss01();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void initializeInField() override;
    void onDefeated() override;
    bool updateDead(float dt) override;
    float getDeathDuration() override { return 2.0f; }
    bool updateAwake(float dt) override;
    void updatePhysics(float) override {}

    bool isOpen() const { return open_; }
    const AimAngles& getAim() const { return aim_; }
    void setAim(const AimAngles& aim) { aim_ = aim; }
    nuvo::math::vecmath::Matrix4 getAimMatrix() const { return makePitchYawMatrix(aim_.pitch, aim_.yaw); }
    int32_t getLevel() const { return level_; }
    bool isLevel2() const { return level_ == 2; }
    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    // The wait before a breath: longer while the harder boss is healthy.
    float getBreathDelay() const;

    void aimYawAtPlayer(float maxStep);
    void aimPitchAtPlayer(float maxStep);
    void followPlayerHeight();
    void retreatFromPlayerHeight();
    // One flame per 0.05 s of state time passed in this step.
    void spitFlames(float t, float dt);
    // Up to 10 places around the top; false (and not added) when all are taken.
    bool throwOutObject(const lumo::FieldObjectPtr& object, float extraHeight, float upwardSpeed);
    bool throwEnemy04(float upwardSpeed);
    bool throwBomb();

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t state);

private:
    void updateFacingFromYaw();
    void aim(float dt);
    void updateWait(float dt);
    void enterBreathe();
    void updateBreathe(float dt);
    void exitBreathe();
    void updateRest(float dt);
    void updateSummon(float dt);

    Machine machine_;
    AimAngles aim_;
    int32_t level_ = 1;
    bool open_ = false;
};

// Boss01's flame: grows over its life, burns the player and passes walls.
class Boss01Flame : public CommonBulletBase {
public:
    Boss01Flame();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
};

} // namespace ro2
