/*
 * Shared helpers for small enemies: body setup, a sight box ahead of the enemy for spotting the
 * player, turning at walls and ledges with a minimum interval, a home point and a stuck check.
 * TurnableEnemyImpl keeps the time of the last turn, and both walk helpers run checkTurn before
 * driving, so a turn takes effect before the drive in the same step.
 */
#include "game/objects/SmallEnemyParts.h"

#include "field/FieldModel.h"
#include "game/objects/PlayerToken.h"

#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;

// A quarter turn about the vertical axis; for example, (1,0,0) gives (0,0,-1).
Vector3 sideOf(const Vector3& f) { return {f.z, f.y, -f.x}; }

// Mask 5 tests bits 0 and 2 of the blocked axes.
bool isBlockedSideways(const lumo::BasicToken& token) { return (token.getBlockedAxes() & 5) != 0; }

void setSmallEnemyBody(Enemy& enemy, float mass, float halfX, float halfZ, float height, uint8_t stillWhileAsleep)
{
    enemy.setMass(mass);
    enemy.setBounds(AxisAlignedBoxMinMax(-halfX, 0.0f, -halfZ, halfX, height, halfZ));
    enemy.setStillWhileAsleep(stillWhileAsleep);
}

AxisAlignedBoxMinMax sightBox(const Enemy& enemy, float reach, float halfWidth, float below, float above)
{
    const Vector3& p = enemy.getPosition();
    const Vector3& f = enemy.getFacing();
    const Vector3 side = sideOf(f);
    const AxisAlignedBoxMinMax& local = enemy.getLocalBounds();
    // The box reaches from the position to reach ahead and halfWidth to each side, from below
    // under the feet to above over the head. fromPoints orders the corners, so any facing sign
    // works.
    const Vector3 a = p + f * reach + side * halfWidth + Vector3(0.0f, local.min.y - below, 0.0f);
    const Vector3 b = p - side * halfWidth + Vector3(0.0f, local.max.y + above, 0.0f);
    return AxisAlignedBoxMinMax::fromPoints(a, b);
}

bool isPlayerInSight(const Enemy& enemy, float reach, float halfWidth, float below, float above)
{
    const boost::shared_ptr<PlayerToken> player = enemy.getPlayer();
    return player && sightBox(enemy, reach, halfWidth, below, above).intersects(player->getWorldBounds());
}

bool TurnableEnemyImpl::tryTurn(Enemy& enemy, float interval)
{
    // A turn sooner than interval after the last one is refused and returns false.
    if (getTimeSinceTurn(enemy) < interval)
        return false;
    enemy.setFacing(-enemy.getFacing());
    lastTurnTime_ = enemy.getTime();
    return true;
}

bool TurnableEnemyImpl::checkTurn(Enemy& enemy)
{
    if (!enemy.isOnGround())
        return false;
    if (isBlockedSideways(enemy))
        return tryTurn(enemy, 0.2f);
    // Standing only on the player, or having ground ahead, means no ledge turn.
    if (enemy.isStandingOnPlayerOnly() || enemy.hasGroundInFront())
        return false;
    // A ledge ahead: stop short of it first.
    const Vector3& f = enemy.getFacing();
    const Vector3& v = enemy.getVelocity();
    // Removes the velocity along the facing and keeps the sideways and vertical parts; for
    // example, v (3,0,1) with f (1,0,0) becomes (0,0,1).
    enemy.setVelocity(v - f * dot(v, f));
    return tryTurn(enemy, 0.2f);
}

bool TurnableEnemyImpl::walk(Enemy& enemy, float acceleration)
{
    const bool turned = checkTurn(enemy);
    if (acceleration != 0.0f)
        enemy.driveForward(acceleration);
    return turned;
}

void TurnableEnemyImpl::walkAtSpeed(Enemy& enemy, float maxAcceleration, float targetSpeed, float dt)
{
    checkTurn(enemy);
    if (maxAcceleration != 0.0f && targetSpeed != 0.0f)
        enemy.accelerateAlongFacing(targetSpeed, maxAcceleration, dt);
}

float HomePoint::distanceFromHome(const Vector3& point) const
{
    // Without a home the distance is the largest float, so any range test against home finds the
    // enemy far away.
    if (!hasHome_)
        return 3.4028235e38f;
    return length(home_ - point);
}

bool ProgressCheck::check(const lumo::BasicToken& token, float threshold)
{
    const float now = token.getTime();
    // Checks run at most once per 0.8 s, and between checks the call returns false and keeps its
    // last sample. The threshold is compared with squared horizontal movement, so 0.25 means less
    // than 0.5 units moved.
    if (!(now - lastTime_ > 0.8f))
        return false;
    const Vector3& p = token.getPosition();
    const float dx = p.x - lastPosition_.x;
    const float dz = p.z - lastPosition_.z;
    const bool stuck = dx * dx + dz * dz < threshold;
    lastTime_ = now;
    lastPosition_ = p;
    return stuck;
}

} // namespace ro2
