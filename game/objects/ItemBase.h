// The items the player picks up, carries, throws and uses: the common life
// of lying, in use and vanishing, and the two foods.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Holdable.h"

#include <cstdint>

namespace ro2 {

class PlayerToken;

class ItemBase : public lumo::BasicToken, public Holdable {
public:
    enum State : int32_t { kLying = 0, kInUse = 1, kVanishing = 2 };

    ItemBase();

    // The effect at the moment of use.
    virtual void applyUseEffect(PlayerToken* user) = 0;
    // Every step in use; by default the effect ends at once.
    virtual void updateEffect(float) { endEffect(1.0f); }
    // The first pass of every step in use.
    virtual void preUpdateEffect(float) {}

    void preUpdate(float dt) override;
    void update(float dt) override;
    void postUpdate(float dt) override;
    // Only a lying item is pushed.
    void addForce(const Vector3& force) override;

    // Holdable.
    lumo::BasicToken* getToken() override { return this; }
    bool canBeHeld() override { return state_ == kLying; }
    bool beginHold(PlayerToken* holder) override;
    void endHold(PlayerToken* holder) override;
    void applyHoldForce(const Vector3& force) override;
    void throwObject(PlayerToken* holder, const Vector3& velocity, float dt) override;
    // False, changing nothing, unless the item lies.
    bool use(PlayerToken* user) override;

    // Starts the vanishing that ends with the item's removal.
    void endEffect(float vanishDuration);

    int32_t getState() const { return state_; }
    bool isInUse() const { return state_ == kInUse; }
    bool isVanishing() const { return state_ == kVanishing; }
    bool isInUseOrVanishing() const { return state_ == kInUse || state_ == kVanishing; }
    float getTimeSinceUse() const { return getTime() - useTime_; }
    float getTimeSinceVanishStart() const { return getTime() - vanishStart_; }
    float getVanishDuration() const { return vanishDuration_; }
    int32_t getHoldCount() const { return holdCount_; }

private:
    void clearMotion();

    int32_t state_ = kLying;
    float useTime_ = 0.0f;
    float vanishStart_ = 0.0f;
    float vanishDuration_ = 0.0f;
    int32_t holdCount_ = 0;
};

class ItemApple : public ItemBase {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken* user) override;
};

class ItemPotatoChips : public ItemBase {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken* user) override;
};

} // namespace ro2
