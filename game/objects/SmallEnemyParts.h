// What the small enemies share: the turning part of the walkers, the sight
// boxes they look through, the home point of the patrolling shooters, the
// progress check of the jumpers, and their common settings.
#pragma once

#include "game/objects/Enemy.h"
#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Vector.h"

#include <cstdint>

namespace ro2 {

// The side of a facing f: f turned a quarter about y, (f.z, f.y, -f.x).
nuvo::math::vecmath::Vector3 sideOf(const nuvo::math::vecmath::Vector3& f);

// The last move was cut along x or z.
bool isBlockedSideways(const lumo::BasicToken& token);

// Mass, local box (half widths in x and z, height from the feet) and the
// still-while-asleep flag of a small enemy.
void setSmallEnemyBody(Enemy& enemy, float mass, float halfX, float halfZ, float height, uint8_t stillWhileAsleep);

// The box ahead of the enemy: reach forward, halfWidth to either side, from
// below under its feet to above over its head.
nuvo::math::AxisAlignedBoxMinMax sightBox(const Enemy& enemy, float reach, float halfWidth, float below,
                                          float above);
// There is a player and its world box meets the sight box.
bool isPlayerInSight(const Enemy& enemy, float reach, float halfWidth, float below, float above);

// The turning part of the walking enemies: when they last turned, and the
// walk that turns at walls and ledges.
class TurnableEnemyImpl {
public:
    float getLastTurnTime() const { return lastTurnTime_; }
    float getTimeSinceTurn(const Enemy& enemy) const { return enemy.getTime() - lastTurnTime_; }
    // Turns around unless the last turn is more recent than the interval.
    bool tryTurn(Enemy& enemy, float interval);
    // On the ground: turns at a wall, or stops and turns at a ledge.
    bool checkTurn(Enemy& enemy);
    bool walk(Enemy& enemy, float acceleration);
    void walkAtSpeed(Enemy& enemy, float maxAcceleration, float targetSpeed, float dt);

protected:
    float lastTurnTime_ = -999999.0f;
};

// Where a patrolling shooter keeps watch.
class HomePoint {
public:
    bool hasHome() const { return hasHome_ != 0; }
    const nuvo::math::vecmath::Vector3& getHome() const { return home_; }
    void setHome(const nuvo::math::vecmath::Vector3& point)
    {
        hasHome_ = 1;
        home_ = point;
    }
    // The largest float without a home.
    float distanceFromHome(const nuvo::math::vecmath::Vector3& point) const;

private:
    uint8_t hasHome_ = 0;
    nuvo::math::vecmath::Vector3 home_;
};

// Answers, at most every 0.8 s, whether the token has moved less than the
// threshold (squared, in x and z) since the last check.
class ProgressCheck {
public:
    bool check(const lumo::BasicToken& token, float threshold);
    float getLastCheckTime() const { return lastTime_; }

private:
    float lastTime_ = -99999.0f;
    nuvo::math::vecmath::Vector3 lastPosition_;
};

} // namespace ro2
