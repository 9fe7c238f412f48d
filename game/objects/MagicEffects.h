// The magic items that leave objects of their own on the field: the thunder
// cloud that follows the player and strikes below it, the tornado that lifts
// what stands in its funnel, and the magic block.
#pragma once

#include "field/BasicToken.h"
#include "field/FieldPlain.h"
#include "game/objects/ItemBase.h"
#include "game/objects/ObjectStateMachine.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace ro2 {

class CloudThunder : public lumo::BasicToken {
public:
    using Machine = ObjectStateMachine<CloudThunder>;
    enum : int32_t { kWaiting = 1, kCharging = 2, kStriking = 3, kStruck = 4, kFollowing = 5, kLeaving = 6 };

    static constexpr int32_t kStrikeDamage = 340;
    static constexpr float kStrikePush = 15000.0f;

    CloudThunder();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void initializeInField() override;
    void preUpdate(float dt) override;
    void update(float dt) override;

    void setStrikeCount(int32_t n) { strikesLeft_ = n; }
    void setKeepInPlain(uint8_t flag) { keepInPlain_ = flag; }
    void setQuickStart(uint8_t flag) { quickStart_ = flag; }
    // Leaves 2 s from now, unless already leaving.
    void dismiss();

    int32_t getState() const { return machine_.getState(); }
    bool isWaiting() const { return getState() == kWaiting; }
    bool isCharging() const { return getState() == kCharging; }
    bool hasJustStruck() const { return getState() == kStruck; }
    bool isQuickStart() const { return quickStart_ != 0; }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    int32_t getStrikesLeft() const { return strikesLeft_; }
    const Vector3& getLastStrikePoint() const { return lastStrikePoint_; }
    const boost::shared_ptr<lumo::FieldPlain>& getPlain() const { return plain_; }

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void moveWithSpeed(float k, float dt);
    void strike();
    void updateWaiting(float dt);
    void enterCharging();
    void updateCharging(float dt);
    void enterStruck();
    void updateStruck(float dt);
    void updateFollowing(float dt);
    void updateLeaving(float dt);

    Machine machine_;
    int32_t strikesLeft_ = 3;
    uint8_t keepInPlain_ = 0;
    uint8_t quickStart_ = 0;
    Vector3 lastStrikePoint_;
    boost::shared_ptr<lumo::FieldPlain> plain_;
};

class Tornado : public lumo::BasicToken {
public:
    static constexpr float kLife = 20.0f;
    static constexpr float kTargetSpeed = 10.0f;

    Tornado();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void preUpdate(float dt) override;
    void update(float dt) override;
    void postUpdate(float dt) override;

    // min(10, 5 x age).
    float getHeight() const;
    // The funnel's radius at a height above the base.
    static float funnelRadius(float height) { return 0.25f * height + 1.0f; }
};

class MagicBlock : public lumo::BasicTokenFixed {
public:
    MagicBlock();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float) override {}
    float getRestitutionFactor() const override { return 0.0f; }
};

class ItemMagicThunder : public ItemBase {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken* user) override;
};

class ItemMagicTornado : public ItemBase {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken* user) override;
};

// Places a block one unit ahead of where it was used, trying from 1 s after
// the use and giving up at 3 s.
class ItemMagicBlock : public ItemBase {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken* user) override;
    void updateEffect(float dt) override;
    const Vector3& getUseDirection() const { return useDirection_; }

private:
    bool placeBlock();

    Vector3 useDirection_;
};

} // namespace ro2
