// The shots of enemies and bosses: a hit radius that grows over the life
// time, hits on the player and optionally on enemies, and removal at the end
// of life, on a hit or on a wall.
#pragma once

#include "field/BasicToken.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>

namespace ro2 {

class Enemy;
class PlayerToken;

class CommonBulletBase : public lumo::BasicToken {
public:
    CommonBulletBase();

    void preUpdate(float dt) override;
    void update(float dt) override;

    virtual void hitPlayer(PlayerToken* player);
    virtual void hitEnemy(Enemy* enemy);
    virtual bool isOwnerAlive();

    // Grows from the start to the end radius over the life time.
    float getRadius() const;
    float getLifeTime() const { return lifeTime_; }
    void setLifeTime(float seconds) { lifeTime_ = seconds; }
    void setRadius(float r) { startRadius_ = endRadius_ = r; }
    void setRadiusRange(float start, float end)
    {
        startRadius_ = start;
        endRadius_ = end;
    }
    void setPlayerHit(int32_t damage, int32_t knockBack, float strength);
    void setEnemyHit(int32_t damage, int32_t knockBack, float strength);
    void setOwner(const boost::shared_ptr<Enemy>& owner);
    void setKeepAfterPlayerHit(uint8_t flag) { keepAfterPlayerHit_ = flag; }
    void setKeepAfterEnemyHit(uint8_t flag) { keepAfterEnemyHit_ = flag; }
    void setPassThroughWalls(uint8_t flag) { passThroughWalls_ = flag; }

    int32_t getPlayerDamage() const { return playerDamage_; }
    int32_t getEnemyDamage() const { return enemyDamage_; }
    bool hasOwner() const { return hasOwner_ != 0; }

protected:
    // The cube of half size r around the position.
    Box hitBox(float r) const;
    // Velocity / |velocity|, zero when the bullet hardly moves.
    Vector3 flightDirection() const;

    float lifeTime_ = 10.0f;
    float startRadius_ = 0.125f;
    float endRadius_ = 1.0f;
    int32_t playerDamage_ = 5;
    int32_t playerKnockBack_ = 0;
    float playerKnockBackStrength_ = 0.0f;
    int32_t enemyDamage_ = 0;
    int32_t enemyKnockBack_ = 0;
    float enemyKnockBackStrength_ = 0.0f;
    uint8_t hasOwner_ = 0;
    boost::weak_ptr<Enemy> owner_;
    uint8_t keepAfterPlayerHit_ = 1;
    uint8_t keepAfterEnemyHit_ = 1;
    uint8_t passThroughWalls_ = 1;
};

// The bullet of the small shooting enemies; pushes never deflect it.
class Enemy03Bullet : public CommonBulletBase {
public:
    Enemy03Bullet();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void addForce(const Vector3&) override {}
};

} // namespace ro2
