// A bomb the player can pick up and throw: picking it up (or its door
// condition) lights its fuse, it explodes when the fuse has burnt down, and
// once exploded it reads as an on switch until it leaves the field.
#pragma once

#include "field/FieldPlain.h"
#include "game/objects/FusedCarryable.h"
#include "game/objects/Switch.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace ro2 {

class Bomb : public FusedCarryable, public Switch {
public:
    enum : int32_t { kExploded = 2 };
    static constexpr float kMass = 30.0f;
    static constexpr float kDefaultFuse = 8.0f;
    static constexpr float kDefaultBlastRadius = 3.0f;
    static constexpr float kLingerAfterExplosion = 1.5f;
    static constexpr int32_t kPlayerDamage = 250;
    static constexpr int32_t kEnemyDamage = 400;
    static constexpr float kPush = 20000.0f;

    Bomb();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void preUpdate(float dt) override;
    void update(float dt) override;

    // Holdable.
    bool canBeHeld() override { return state_ != kExploded; }
    bool beginHold(PlayerToken* holder) override;
    void endHold(PlayerToken* holder) override;

    // Switch: on once exploded.
    bool isOn() override { return state_ == kExploded; }

    // While burning: back to idle keeping the fuse that is left.
    void douse();

    bool isHeld() const { return holdCount_ > 0; }
    const boost::shared_ptr<lumo::FieldPlain>& getPlain() const { return plain_; }

private:
    int32_t holdCount_ = 0;
    boost::shared_ptr<lumo::FieldPlain> plain_;
};

} // namespace ro2
