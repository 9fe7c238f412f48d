/*
 * Runs a teleporting boss together with the stones it rains down and the homing bullet it throws.
 * On joining the field, it measures two shapes from grid cells: a stone line under the ceiling at
 * the far end of the player's room, and a room rectangle around the boss given as an origin, a
 * width vector and a height vector. kDecide picks a stone rain or a bullet. Both lead, through a
 * pause or a chase, into Wait, Vanish and Reappear cycles, where teleportsLeft_ counts down the
 * teleports before returning to kDecide. Damage is halved and counted in hitCount_, which the
 * state choices read and reset. Outside kDecide and kChase, the boss's motion is zeroed every
 * step.
 */
#include "game/objects/Boss04.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/GameRandom.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::CellCoord;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;

namespace {

CellCoord addCells(const CellCoord& a, const CellCoord& b)
{
    CellCoord c;
    c.set(a.x + b.x, a.y + b.y, a.z + b.z);
    return c;
}

CellCoord subCells(const CellCoord& a, const CellCoord& b)
{
    CellCoord c;
    c.set(a.x - b.x, a.y - b.y, a.z - b.z);
    return c;
}

bool inside(const lumo::FieldPlain& plain, const CellCoord& c)
{
    // Tests the cell against the plain's cell counts on each axis.
    return c.x >= 0 && c.y >= 0 && c.z >= 0 && c.x < plain.getCountX() && c.y < plain.getCountY() &&
           c.z < plain.getCountZ();
}

bool solid(const lumo::FieldPlain& plain, const CellCoord& c)
{
    return lumo::BlockCell::isSolid(plain.getCell(c.x, c.y, c.z));
}

// World point of a cell position plus 0.5 on every axis.
Vector3 cellCentre(const lumo::FieldPlain& plain, const CellCoord& c)
{
    // For example, with origin 0 and cell size 1, cell (2,3,0) maps to (2.5,3.5,0.5).
    return {plain.getOriginX() + (static_cast<float>(c.x) + 0.5f) * plain.getSizeX(),
            plain.getOriginY() + (static_cast<float>(c.y) + 0.5f) * plain.getSizeY(),
            plain.getOriginZ() + (static_cast<float>(c.z) + 0.5f) * plain.getSizeZ()};
}

// The last cell reached from c by steps while the next is inside and free.
CellCoord walkFree(const lumo::FieldPlain& plain, CellCoord c, const CellCoord& step)
{
    for (;;) {
        const CellCoord next = addCells(c, step);
        // If the very first step is blocked, c itself is returned.
        if (!inside(plain, next) || solid(plain, next))
            return c;
        c = next;
    }
}

CellCoord cellStep(const Vector3& v)
{
    CellCoord c;
    // Rounds each component, so a unit axis direction such as (0,0,-1) becomes a one-cell step.
    c.set(static_cast<int>(std::lround(v.x)), static_cast<int>(std::lround(v.y)), static_cast<int>(std::lround(v.z)));
    return c;
}

CellCoord negated(const CellCoord& c)
{
    CellCoord n;
    n.set(-c.x, -c.y, -c.z);
    return n;
}

float component(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

void addComponent(Vector3& v, int axis, float amount)
{
    if (axis == 0)
        v.x += amount;
    else if (axis == 1)
        v.y += amount;
    else
        v.z += amount;
}

} // namespace

Boss04::Boss04()
{
    setMass(100.0f);
    setBounds(AxisAlignedBoxMinMax(-0.5f, 0.0f, -0.5f, 0.5f, 2.0f, 0.5f));
    setSleepable(1);
    setStillWhileAsleep(1);
    setWakeRate(5.0f);
    setMaxHitPoints(1500);
    // Healing after raising the maximum makes the boss start at 1500 hit points.
    healFully();
    setThrowDamage(1000);
    setContactDamage(100);
}

const nuvo::util::Guid& Boss04::typeId() { return boss04TypeId(); }

void Boss04::loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (properties)
        level_ = static_cast<int32_t>(properties->getFloat("*Level", 0, 1.0f));
}

void Boss04::initializeInField()
{
    refreshPlain();
    // Either measurement can fail here. The stone line is retried by dropStone; without a room,
    // teleport() returns false.
    measureStoneLine();
    measureRoom();
}

void Boss04::onPlainChanged()
{
    if (plain_)
        facing_ = plain_->getAxis();
}

bool Boss04::canBePutToSleep()
{
    // The boss cannot be put to sleep between vanishing and reappearing.
    if (getState() == kVanish || getState() == kReappear)
        return false;
    return Enemy::canBePutToSleep();
}

// Readiness rises from 0 to 1 over the 5 s after the last blast; for example, 2.5 s gives 0.5. The
// chase fires a new blast only at 1.
float Boss04::getBlastReadiness() const { return std::min(1.0f, (getTime() - lastBlastTime_) / 5.0f); }

float Boss04::getStoneRainSeconds() const
{
    // A rain lasts 15 s plus up to 6 s by health: 21 s at full health and 18 s at half.
    return static_cast<float>(hitPoints_) * 6.0f / static_cast<float>(maxHitPoints_) + 15.0f;
}

// ---- measurements ----

bool Boss04::measureStoneLine()
{
    if (!model_)
        return false;
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return false;
    // Fails when no single plain contains the player's box.
    const PlainPtr plain = model_->getGrid()->findPlainContaining(player->getWorldBounds());
    if (!plain)
        return false;
    CellCoord c = plain->worldToCell(player->getPosition());
    if (!inside(*plain, c))
        return false;
    const CellCoord g = cellStep(getPlainRunningDirection(*plain));
    CellCoord up;
    up.set(0, 1, 0);
    // Along the room, climbing over steps, to under the ceiling at the far wall.
    for (;;) {
        // Moves forward along the running direction. When the next cell is solid it steps up one
        // cell instead, and it stops where both the forward cell and the cell above are solid.
        // Leaving the plain cancels the measurement.
        if (solid(*plain, addCells(c, g))) {
            if (solid(*plain, addCells(c, up)))
                break;
            c = addCells(c, up);
        } else {
            c = addCells(c, g);
        }
        if (!inside(*plain, c))
            return false;
    }
    // Walks back along the same row to a wall or the plain's edge; the stone line runs between the
    // two cell centres.
    const CellCoord other = walkFree(*plain, c, negated(g));
    stoneLineStart_ = cellCentre(*plain, c);
    stoneLineEnd_ = cellCentre(*plain, other);
    hasStoneLine_ = true;
    return true;
}

bool Boss04::measureRoom()
{
    if (!model_)
        return false;
    const PlainPtr plain = model_->getGrid()->findPlainContaining(getWorldBounds());
    if (!plain)
        return false;
    const CellCoord p = plain->worldToCell(position_);
    if (!inside(*plain, p))
        return false;
    CellCoord up;
    up.set(0, 1, 0);
    const CellCoord g = cellStep(getPlainRunningDirection(*plain));
    // Walks from the boss's cell up to the ceiling, down to the floor, and both ways along the
    // running direction.
    const CellCoord top = walkFree(*plain, p, up);
    const CellCoord bottom = walkFree(*plain, p, negated(up));
    const CellCoord e1 = walkFree(*plain, p, g);
    const CellCoord e2 = walkFree(*plain, p, negated(g));
    // The floor offset, measured in the boss's column, moves both side ends down to the floor row.
    // For example, a boss cell at y 5 and a floor at y 2 shift each end by (0,-3,0).
    const CellCoord down = subCells(bottom, p);
    roomOrigin_ = cellCentre(*plain, addCells(e1, down));
    roomWidth_ = cellCentre(*plain, addCells(e2, down)) - roomOrigin_;
    // Sets the height vector to the full column, from floor to ceiling. For example, a top at y 8
    // and a bottom at y 2 give 6 cells of height.
    roomHeight_ = cellCentre(*plain, addCells(e1, subCells(top, p))) - roomOrigin_;
    hasRoom_ = true;
    return true;
}

// ---- attacks ----

void Boss04::dropStone()
{
    if (!model_)
        return;
    // A line that could not be measured when the boss joined the field is
    // measured at the first stone that finds a player.
    if (!hasStoneLine_ && !measureStoneLine())
        return;
    const float r = randomFloat(model_->getRandomEngine(), 0.0f, 1.0f);
    const boost::shared_ptr<Boss04Stone> stone = boost::make_shared<Boss04Stone>();
    stone->setPosition(stoneLineStart_ + (stoneLineEnd_ - stoneLineStart_) * r);
    // An obstructed spot skips this stone; the rain tries again 0.25 s later.
    if (model_->isBoxObstructed(stone->getWorldBounds(), nullptr, false))
        return;
    model_->addObject(stone);
}

void Boss04::throwBullet()
{
    if (!model_ || !plain_)
        return;
    const Vector3& axis = plain_->getAxis();
    const boost::shared_ptr<Boss04Bullet> bullet = boost::make_shared<Boss04Bullet>();
    // The bullet starts one axis length in front of the boss and moves along the plain's axis at
    // speed 2. The posted event carries the bullet.
    bullet->setPosition(position_ + axis);
    bullet->setVelocity(axis * 2.0f);
    bullet->setLifeTime(10.0f);
    bullet->setOwner(boost::dynamic_pointer_cast<Enemy>(shared_from_this()));
    model_->addObject(bullet);
    postEvent(kEventSpecialMove, bullet, 0);
}

bool Boss04::teleport()
{
    if (!model_ || !hasRoom_)
        return false;
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return false;
    // n counts the teleports already used out of three. As n grows, the chosen point must be
    // higher in the room and may be farther from the player. For example, with teleportsLeft_ at
    // 1, n is 2: heights run from 0.36 to 0.7 of the room, within 24 of the player. With 3 left,
    // heights run from 0 to 0.7, within 8.
    const int32_t n = std::max(0, 3 - teleportsLeft_);
    const float low = std::min(0.7f, 0.18f * static_cast<float>(n));
    // Makes at most ten random tries; if all fail, the position is unchanged.
    for (int i = 0; i < 10; ++i) {
        const float u = randomFloat(model_->getRandomEngine(), 0.0f, 1.0f);
        const float h = randomFloat(model_->getRandomEngine(), low, 0.7f);
        const Vector3 point = roomOrigin_ + roomWidth_ * u + roomHeight_ * h;
        if (length(point - player->getPosition()) > 8.0f * static_cast<float>(n) + 8.0f)
            continue;
        if (model_->isBoxObstructed(localBox_.translated(point), this, false))
            continue;
        position_ = point;
        return true;
    }
    return false;
}

void Boss04::keepInsidePlain(float dt)
{
    if (!plain_ || dt <= 0.0f)
        return;
    // Predicts next step's velocity and position from the current forces. On any axis where the
    // boss would end within 2 of the plain's bounds while moving toward that bound, it adds a
    // force that cancels that velocity component.
    const Vector3 v = velocity_ + (acceleration_ + force_ / mass_) * dt;
    const Vector3 p = position_ + v * dt;
    const AxisAlignedBoxMinMax bounds = plain_->getBounds();
    for (int axis = 0; axis < 3; ++axis) {
        const float va = component(v, axis);
        const bool nearMin = component(p, axis) - component(bounds.min, axis) < 2.0f && va < 0.0f;
        const bool nearMax = component(bounds.max, axis) - component(p, axis) < 2.0f && va > 0.0f;
        if (nearMin || nearMax)
            addComponent(force_, axis, -va * mass_ / dt);
    }
}

void Boss04::preUpdate(float dt)
{
    Enemy::preUpdate(dt);
    // Fires a blast that updateChase armed, exactly once.
    if (!blastPending_)
        return;
    blastPending_ = false;
    // The blast has radius 5, is centred on the box centre and deals 80 to the player.
    applyBlast(model_, getWorldBounds().getCenter(), 5.0f, this, 80, 1, 200, 10.0f);
}

void Boss04::damage(lumo::FieldObject* source, int32_t amount, uint8_t knockBack, const Vector3& impulse)
{
    // Integer halving turns 75 into 37 and 1 into 0. Every call still counts as a hit.
    Enemy::damage(source, amount / 2, knockBack, impulse);
    hitCount_ += 1;
    // Hits taken while waiting shorten the wait in updateWait.
    if (getState() == kWait)
        hitsWhileWaiting_ += 1;
}

void Boss04::onDefeated()
{
    defeatAllEnemies(model_);
    if (!model_)
        return;
    // Stones left in the field are spent, so they hurt nothing more and are removed on their next
    // update.
    for (int i = 0; i < model_->getObjectCount(); ++i)
        if (Boss04Stone* stone = dynamic_cast<Boss04Stone*>(model_->getObject(i).get()))
            stone->spend();
}

bool Boss04::updateDead(float dt)
{
    // The defeated boss falls under heavy drag.
    applyGravity();
    applyAirResistance(80.0f);
    return Enemy::updateDead(dt);
}

// ---- states ----

bool Boss04::updateAwake(float dt)
{
    keepOnPlainCentre(dt);
    const int32_t state = getState();
    // Every state except kDecide and kChase holds the boss still by zeroing velocity, acceleration
    // and force before its handler runs.
    if (state != kDecide && state != kChase) {
        velocity_.setZero();
        acceleration_.setZero();
        force_.setZero();
    }
    machine_.callUpdate(*this, dt);
    return true;
}

void Boss04::updateDecide(float)
{
    // At half health or more, the boss always rains stones. Below half, after a hit, a draw of 80
    // or more starts a rain and anything lower throws a bullet; with no hit, it always throws a
    // bullet.
    if (hitPoints_ >= maxHitPoints_ / 2) {
        setState(kBeforeStones);
    } else if (hitCount_ != 0) {
        hitCount_ = 0;
        // After a hit, one draw in about five starts a rain all the same.
        const int32_t draw = model_ ? randomInt(model_->getRandomEngine(), 0, 100) : 0;
        setState(draw < 80 ? kBeforeBullet : kBeforeStones);
    } else {
        setState(kBeforeBullet);
    }
}

void Boss04::updateBeforeStones(float)
{
    // A 2 s wind-up comes before the rain.
    if (getTimeInState() >= 2.0f)
        setState(kStoneRain);
}

// Resets the count, so only hits taken from the start of the rain can end it early.
void Boss04::enterStoneRain() { hitCount_ = 0; }

void Boss04::updateStoneRain(float)
{
    const float now = getTime();
    if (now - lastStoneTime_ >= 0.25f) {
        lastStoneTime_ = now;
        dropStone();
    }
    // Drops a stone every 0.25 s. The rain ends at its full length or at the second hit.
    if (getTimeInState() >= getStoneRainSeconds() || hitCount_ >= 2)
        setState(kPause);
}

void Boss04::updatePause(float)
{
    if (getTimeInState() < 5.0f)
        return;
    // After a 5 s pause, the hit count still holds the hits taken in the rain. For example, with a
    // maximum of 1500, 1260 or more hit points gives three teleports. Below that, a hit starts a
    // chase; with no hit, one teleport.
    if (hitPoints_ >= maxHitPoints_ * 84 / 100) {
        teleportsLeft_ = 3;
        setState(kWait);
    } else if (hitCount_ >= 1) {
        setState(kChase);
    } else {
        teleportsLeft_ = 1;
        setState(kWait);
    }
}

void Boss04::updateChase(float dt)
{
    keepOnPlainCentre(dt);
    if (!plain_)
        return;
    const Vector3 v = getOffsetToPlayer(Vector3());
    const Vector3& a = plain_->getAxis();
    // Removes the plain-axis part of the offset, so the push of 6 per unit mass works only across
    // the plain toward the player.
    const Vector3 w = v - a * dot(a, v);
    const float len = length(w);
    if (len <= 0.001f)
        return;
    force_ += w / len * (6.0f * mass_);
    keepInsidePlain(dt);
    // Within 2 of the player and fully ready, the boss arms a blast that fires in the next
    // preUpdate.
    if (len < 2.0f && getBlastReadiness() >= 1.0f) {
        lastBlastTime_ = getTime();
        blastPending_ = true;
    }
    if (getTimeInState() >= 10.0f) {
        // After 10 s of chasing, the boss waits to teleport: twice below 40% health, otherwise
        // three times.
        teleportsLeft_ = hitPoints_ < maxHitPoints_ * 40 / 100 ? 2 : 3;
        setState(kWait);
    }
}

void Boss04::enterWait() { hitsWhileWaiting_ = 0; }

void Boss04::updateWait(float)
{
    const float t = getTimeInState();
    // Waits 6 s, or only 3 s if hit during the wait.
    if (t >= 6.0f || (t >= 3.0f && hitsWhileWaiting_ > 0))
        setState(kVanish);
}

void Boss04::updateVanish(float)
{
    if (getTimeInState() >= 0.25f)
        setState(kReappear);
}

// A failed teleport leaves the boss where it vanished.
void Boss04::enterReappear() { teleport(); }

void Boss04::updateReappear(float)
{
    if (getTimeInState() < 0.25f)
        return;
    // Each reappearance uses one teleport. With some left, the boss waits again; otherwise the
    // count is cleared and it decides again.
    teleportsLeft_ -= 1;
    if (teleportsLeft_ >= 1) {
        setState(kWait);
    } else {
        teleportsLeft_ = 0;
        setState(kDecide);
    }
}

void Boss04::updateBeforeBullet(float)
{
    if (getTimeInState() >= 2.0f) {
        // Throws after a 2 s wind-up; 3 s later the boss waits to teleport three times.
        throwBullet();
        setState(kAfterBullet);
    }
}

void Boss04::updateAfterBullet(float)
{
    if (getTimeInState() >= 3.0f) {
        teleportsLeft_ = 3;
        setState(kWait);
    }
}

Boss04::Machine::UpdateHandler Boss04::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kDecide:
        return &Boss04::updateDecide;
    case kBeforeStones:
        return &Boss04::updateBeforeStones;
    case kStoneRain:
        return &Boss04::updateStoneRain;
    case kPause:
        return &Boss04::updatePause;
    case kChase:
        return &Boss04::updateChase;
    case kWait:
        return &Boss04::updateWait;
    case kVanish:
        return &Boss04::updateVanish;
    case kReappear:
        return &Boss04::updateReappear;
    case kBeforeBullet:
        return &Boss04::updateBeforeBullet;
    case kAfterBullet:
        return &Boss04::updateAfterBullet;
    default:
        return nullptr;
    }
}

Boss04::Machine::Handler Boss04::enterHandlerOf(int32_t state)
{
    switch (state) {
    case kStoneRain:
        return &Boss04::enterStoneRain;
    case kWait:
        return &Boss04::enterWait;
    case kReappear:
        return &Boss04::enterReappear;
    default:
        return nullptr;
    }
}

// ---- the stone ----

Boss04Stone::Boss04Stone() : lumo::BasicToken(30.0f)
{
    setBounds(AxisAlignedBoxMinMax(-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f));
}

const nuvo::util::Guid& Boss04Stone::typeId() { return boss04StoneTypeId(); }

void Boss04Stone::update(float dt)
{
    // A stone falls only while unspent, airborne and above the model's fall-out level. Landing,
    // being spent, falling below that level or having no model removes it.
    if (!spent_ && !isOnGround() && model_ && position_.y >= model_->getFallOutLevel()) {
        applyGravity();
        applyGroundFriction(dt, 1.5f, 1.5f);
        applyAirResistance(100.0f);
        return;
    }
    removeFromModel();
}

void Boss04Stone::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    lumo::BasicToken::onTokenContact(other, normal);
    // A spent stone is on its way out and hurts nothing more.
    if (spent_)
        return;
    // One hit per stone: 100 damage to an enemy, or 50 to the player.
    if (Enemy* enemy = dynamic_cast<Enemy*>(other.get())) {
        enemy->damage(this, 100, 0, Vector3());
        spent_ = true;
    } else if (PlayerToken* player = dynamic_cast<PlayerToken*>(other.get())) {
        player->hurt(50, false, Vector3(), false);
        spent_ = true;
    }
}

// ---- the bullet ----

Boss04Bullet::Boss04Bullet()
{
    setLifeTime(10.0f);
    setRadius(0.5f);
    setPlayerHit(5, 0, 0.0f);
    setEnemyHit(5, 0, 0.0f);
    setKeepAfterPlayerHit(1);
    setKeepAfterEnemyHit(1);
    setPassThroughWalls(1);
}

const nuvo::util::Guid& Boss04Bullet::typeId() { return boss04BulletTypeId(); }

void Boss04Bullet::update(float dt)
{
    // Steering adds forces before the base bullet update applies them.
    steer(dt);
    CommonBulletBase::update(dt);
}

void Boss04Bullet::steer(float dt)
{
    if (!model_ || dt <= 0.0f)
        return;
    const boost::shared_ptr<PlayerToken> player = boost::dynamic_pointer_cast<PlayerToken>(model_->getPlayer());
    if (!player)
        return;
    const Vector3 d = player->getPosition() - position_;
    if (length(d) < 0.001f)
        return;
    // Uses the axis of the player's plain; with no plain, the along-axis steering is zero.
    const Vector3 a = player->getPlain() ? player->getPlain()->getAxis() : Vector3();
    const Vector3 v = velocity_ + (acceleration_ + force_ / mass_) * dt;
    const float limit = 8.0f * mass_;
    // Along the axis: match the player's depth.
    const float f = dot(d, a);
    // Aims for speed 7 along the axis toward the player's depth, scaled by the squared distance
    // when closer than 1. For example, a distance of 0.5 wants 1.75, and -3 wants -7.
    const float wanted = nuvo::math::sign(f) * 7.0f * (std::fabs(f) < 1.0f ? f * f : 1.0f);
    // Uses the force that reaches the wanted axis speed in one step, clamped to 8 times the mass
    // either way.
    force_ += a * nuvo::math::clamp((wanted - dot(v, a)) * mass_ / dt, -limit, limit);
    // Across it: home in at speed 7.
    const Vector3 u = d - a * f;
    const float ul = length(u);
    const Vector3 direction = ul < 0.001f ? Vector3() : u / ul;
    // Turns the cross-axis velocity into speed 7 toward the player. The force's length is capped
    // at 8 times the mass. When the player is straight along the axis, the direction is zero and
    // the bullet only brakes its cross motion.
    Vector3 c = (direction * 7.0f - (v - a * dot(v, a))) * (mass_ / dt);
    const float cl = length(c);
    if (cl > limit)
        c = c * (limit / cl);
    force_ += c;
}

namespace {

// Registers the boss, the stone and the bullet with the object factory by type id.
const lumo::FieldObjectRegistrar boss04Registrar(Boss04::typeId(), lumo::makeFieldObject<Boss04>);
const lumo::FieldObjectRegistrar boss04StoneRegistrar(Boss04Stone::typeId(), lumo::makeFieldObject<Boss04Stone>);
const lumo::FieldObjectRegistrar boss04BulletRegistrar(Boss04Bullet::typeId(), lumo::makeFieldObject<Boss04Bullet>);

} // namespace

} // namespace ro2
