/*
 * Implements the shared bullet logic and the small enemy's bullet. Pre-update tests the bullet's
 * cube against the player and then against the enemies, and update removes the bullet at the end
 * of its life or on a solid cell. The radius grows linearly with time between the start and end
 * radii. A bullet with an owner deals no damage once that owner has expired or died, but a hit
 * still removes it when it is not set to be kept.
 */
#include "game/objects/EnemyBullets.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "field/FieldPlain.h"
#include "game/objects/Enemy.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::length;

CommonBulletBase::CommonBulletBase() : lumo::BasicToken(1.0f) {}

float CommonBulletBase::getRadius() const
{
    // For example, a start of 0.125, an end of 1.0 and a life of 10 give 0.475 at time 4.
    const float r = startRadius_ + getTime() * (endRadius_ - startRadius_) / lifeTime_;
    const float lo = std::min(startRadius_, endRadius_);
    const float hi = std::max(startRadius_, endRadius_);
    // A zero life time gives no number: the bullet is at its end radius.
    if (r != r)
        return endRadius_;
    // Clamping holds the radius between the two ends before time 0 and past the life time.
    return std::clamp(r, lo, hi);
}

void CommonBulletBase::setPlayerHit(int32_t damage, int32_t knockBack, float strength)
{
    playerDamage_ = damage;
    playerKnockBack_ = knockBack;
    playerKnockBackStrength_ = strength;
}

void CommonBulletBase::setEnemyHit(int32_t damage, int32_t knockBack, float strength)
{
    enemyDamage_ = damage;
    enemyKnockBack_ = knockBack;
    enemyKnockBackStrength_ = strength;
}

void CommonBulletBase::setOwner(const boost::shared_ptr<Enemy>& owner)
{
    owner_ = owner;
    // hasOwner_ tells "no owner" apart from an owner that has expired.
    hasOwner_ = 1;
}

AxisAlignedBoxMinMax CommonBulletBase::hitBox(float r) const
{
    return AxisAlignedBoxMinMax(position_.x - r, position_.y - r, position_.z - r, position_.x + r, position_.y + r,
                                position_.z + r);
}

Vector3 CommonBulletBase::flightDirection() const
{
    const float l = length(velocity_);
    return l >= 1e-6f ? velocity_ / l : Vector3(0.0f, 0.0f, 0.0f);
}

void CommonBulletBase::preUpdate(float)
{
    // The player is checked only when playerDamage_ is positive, and enemies only when
    // enemyDamage_ is.
    if (playerDamage_ > 0 && model_) {
        const lumo::FieldObjectPtr player = model_->getPlayer();
        PlayerToken* token = dynamic_cast<PlayerToken*>(player.get());
        if (token && hitBox(getRadius()).intersects(token->getWorldBounds()))
            hitPlayer(token);
    }
    if (enemyDamage_ > 0 && model_) {
        const AxisAlignedBoxMinMax box = hitBox(getRadius());
        const int count = model_->getObjectCount();
        for (int i = model_->findObjectIndexInBox(0, box); i < count; i = model_->findObjectIndexInBox(i + 1, box)) {
            const lumo::FieldObjectPtr object = model_->getObject(i);
            if (Enemy* enemy = dynamic_cast<Enemy*>(object.get())) {
                // Only the first enemy found in the model's order is hit in each step.
                hitEnemy(enemy);
                break;
            }
        }
    }
}

void CommonBulletBase::hitPlayer(PlayerToken* player)
{
    if (isOwnerAlive())
        player->hurt(playerDamage_, playerKnockBack_ != 0, flightDirection() * playerKnockBackStrength_, false);
    // The bullet is removed even when the owner is dead and no damage was dealt.
    if (!keepAfterPlayerHit_)
        removeFromModel();
}

void CommonBulletBase::hitEnemy(Enemy* enemy)
{
    if (isOwnerAlive())
        enemy->damage(this, enemyDamage_, static_cast<uint8_t>(enemyKnockBack_ != 0),
                      flightDirection() * enemyKnockBackStrength_);
    if (!keepAfterEnemyHit_)
        removeFromModel();
}

bool CommonBulletBase::isOwnerAlive()
{
    if (!hasOwner_)
        return true;
    const boost::shared_ptr<Enemy> owner = owner_.lock();
    // An expired owner counts as not alive.
    return owner && owner->isAlive();
}

void CommonBulletBase::update(float)
{
    // The life ends once getTime reaches lifeTime_.
    if (lifeTime_ <= getTime()) {
        removeFromModel();
        return;
    }
    // Walls are tested with a box at 0.8 of the radius, so a bullet grazing a solid cell survives.
    if (!passThroughWalls_ && model_ && model_->getGrid() &&
        model_->getGrid()->hitsSolidCell(hitBox(0.8f * getRadius())))
        removeFromModel();
}

// The radius is fixed at 0.25 and hits deal 10 damage with knock-back; the bullet is removed on
// hitting the player or a wall. Enemy damage stays 0, so it never hits enemies.
Enemy03Bullet::Enemy03Bullet()
{
    setRadius(0.25f);
    setPlayerHit(10, 1, 24000.0f);
    setKeepAfterPlayerHit(0);
    setPassThroughWalls(0);
}

const nuvo::util::Guid& Enemy03Bullet::typeId() { return enemy03BulletTypeId(); }

namespace {

lumo::FieldObjectPtr createEnemy03Bullet() { return boost::make_shared<Enemy03Bullet>(); }

const lumo::FieldObjectRegistrar enemy03BulletRegistrar(Enemy03Bullet::typeId(), createEnemy03Bullet);

} // namespace

} // namespace ro2
