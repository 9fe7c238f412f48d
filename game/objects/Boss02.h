// The walking glutton: eats potato chips to grow, shrinks when hit and never
// loses hit points; walks along the plains toward chips or the player, hops
// over low objects, leaps and spins, then drops chips and small enemies from
// above. The harder level also charges and lunges at the player.
#pragma once

#include "game/objects/Enemy.h"
#include "game/objects/ObjectStateMachine.h"

#include <cstdint>
#include <optional>

namespace ro2 {

class Boss02 : public Enemy {
public:
    using Machine = ObjectStateMachine<Boss02>;
    enum : int32_t { kStart = 0, kWalk = 1, kLeap = 2, kSummon = 3, kCharge = 4, kLunge = 5, kLand = 6 };
    enum : uint32_t { kEventAte = 0, kEventSummon = 1, kEventHit = 2 };

    Boss02();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void initializeInField() override;
    void preUpdate(float dt) override;
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;
    bool canBePutToSleep() override;
    void onWakeUp() override;
    void onDefeated() override;
    void damage(lumo::FieldObject* source, int32_t amount, uint8_t knockBack, const Vector3& impulse) override;
    float getDeathDuration() override { return 2.0f; }
    bool updateAwake(float dt) override;

    int32_t getLevel() const { return level_; }
    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    float getFullness() const { return fullness_; }
    void setFullness(float f) { fullness_ = f; }
    float getBodyScale() const { return bodyScale_; }
    // Sets the scale and the box at once (for preparing a play).
    void setBodyScale(float s);
    const Vector3& getWalkDirection() const { return walkDirection_; }
    void setWalkDirection(const Vector3& w) { walkDirection_ = w; }
    int32_t getSummonCount() const { return summonCount_; }
    int32_t getHitCount() const { return hitCount_; }
    float getLastSummonTime() const { return lastSummonTime_; }
    float getWakeTime() const { return wakeTime_; }

    // The chips ahead while hungry, else the player; null without either.
    lumo::FieldObjectPtr findTarget() const;
    void chooseWalkDirection();
    // Player between near and far straight ahead with at least floorLength
    // of floor before it.
    bool isPlayerAhead(float nearLimit, float farLimit, float floorLength) const;
    void summon();
    // A point over some floor of a drawn plain, away from the boss.
    std::optional<Vector3> findDropPoint();
    void pushObjectsOutOfBox(const Box& box);

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t state);

private:
    Box boxForScale(float s) const;
    Vector3 targetVector() const;
    float boxWidth() const { return localBox_.max.x - localBox_.min.x; }
    // Answers the horizontal angle to the walk direction before the turn.
    float turnTowardWalkDirection(float dt);
    void hopOverObstacle();
    void cancelHorizontalVelocity(float dt);
    bool dropAt(const lumo::FieldObjectPtr& object);

    void updateStart(float dt);
    void updateWalk(float dt);
    void updateLeap(float dt);
    void enterSummon();
    void updateSummon(float dt);
    void updateCharge(float dt);
    void exitCharge();
    void updateLunge(float dt);
    void updateLand(float dt);

    Machine machine_;
    int32_t level_ = 1;
    Vector3 walkDirection_;
    float fullness_ = 1.0f;
    float bodyScale_ = 1.0f;
    float wakeTime_ = -99999.0f;
    float lastSummonTime_ = 0.0f;
    int32_t summonCount_ = 0;
    int32_t hitCount_ = 0;
    float lastTurnTime_ = -99999.0f;
};

} // namespace ro2
