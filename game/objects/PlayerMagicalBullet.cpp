/*
 * Each step the bullet first expires once getTime() reaches its lifetime, and then looks for
 * enemies in a cube 0.8 wide around its position and stuns every one it finds. It then tests a
 * cube 0.2 wide against the grid's solid cells. Only the first hit sets the state, so an enemy hit
 * outranks a wall hit in the same step. Any state other than flying removes the bullet at the end
 * of that step. A registrar made at static initialization lets the field object factory build it
 * from its type id.
 */
#include "game/objects/PlayerMagicalBullet.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "field/FieldPlain.h"
#include "game/objects/Enemy.h"
#include "game/objects/TypeIds.h"

#include <boost/make_shared.hpp>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;

namespace {

AxisAlignedBoxMinMax cubeAround(const lumo::FieldObject::Vector3& p, float h)
{
    // An axis-aligned cube of half-side h centred on p, so h = 0.4 gives a box 0.8 wide.
    return AxisAlignedBoxMinMax(p.x - h, p.y - h, p.z - h, p.x + h, p.y + h, p.z + h);
}

} // namespace

PlayerMagicalBullet::PlayerMagicalBullet() : lumo::BasicToken(1.0f) {}

PlayerMagicalBullet::~PlayerMagicalBullet() = default;

const nuvo::util::Guid& PlayerMagicalBullet::typeId() { return playerMagicalBulletTypeId(); }

void PlayerMagicalBullet::update(float)
{
    // Expiry is checked before any hit test, so a bullet stuns nothing in the step it expires.
    if (lifeTime_ <= getTime()) {
        removeFromModel();
        return;
    }
    if (!model_)
        return;
    const AxisAlignedBoxMinMax reach = cubeAround(position_, 0.4f);
    const int count = model_->getObjectCount();
    // The loop depends on findObjectIndexInBox returning count or more when no further object from
    // the start index lies in the box.
    for (int i = model_->findObjectIndexInBox(0, reach); i < count; i = model_->findObjectIndexInBox(i + 1, reach)) {
        const lumo::FieldObjectPtr object = model_->getObject(i);
        if (Enemy* enemy = dynamic_cast<Enemy*>(object.get())) {
            // Only the first enemy changes the state, but every enemy in reach is stunned in this
            // step.
            if (state_ == kFlying)
                state_ = kHitEnemy;
            enemy->stun();
        }
    }
    // The wall test only runs while the bullet is still flying, so a step that hits both an enemy
    // and a wall reports the enemy.
    if (model_->getGrid() && model_->getGrid()->hitsSolidCell(cubeAround(position_, 0.1f)) && state_ == kFlying)
        state_ = kHitWall;
    if (state_ != kFlying)
        removeFromModel();
}

namespace {

lumo::FieldObjectPtr createPlayerMagicalBullet() { return boost::make_shared<PlayerMagicalBullet>(); }

const lumo::FieldObjectRegistrar playerMagicalBulletRegistrar(PlayerMagicalBullet::typeId(),
                                                              createPlayerMagicalBullet);

} // namespace

} // namespace ro2
