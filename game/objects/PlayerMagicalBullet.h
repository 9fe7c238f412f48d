// The player's short shot: it hurts nobody but puts every awake enemy it
// reaches to sleep, and ends on its first hit or wall.
#pragma once

#include "field/BasicToken.h"

#include <cstdint>

namespace ro2 {

class PlayerMagicalBullet : public lumo::BasicToken {
public:
    enum State : int32_t { kFlying = 0, kHitEnemy = 1, kHitWall = 2 };

    PlayerMagicalBullet();
    ~PlayerMagicalBullet() override;

    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;
    void addForce(const Vector3& f) override { force_ += f; }

    float getLifeTime() const { return lifeTime_; }
    void setLifeTime(float seconds) { lifeTime_ = seconds; }
    int32_t getState() const { return state_; }
    bool hasHitEnemy() const { return state_ == kHitEnemy; }
    bool hasHitWall() const { return state_ == kHitWall; }

private:
    float lifeTime_ = 10.0f;
    int32_t state_ = kFlying;
};

} // namespace ro2
