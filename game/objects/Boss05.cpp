/*
 * Runs the last boss as a state machine that rests in kChoose and branches to summoning flyers, a
 * thunder cloud or a swept beam, then returns to kChoose. While in kBeam, updateBeam marches a ray
 * each frame to find where the beam stops, and preUpdate sets off a blast at that end point.
 * Blocks are collected once at initializeInField and read only by canCallCloud. updateAwake pins
 * the boss in place every frame and hands control to the machine through the handler tables at the
 * end.
 */
#include "game/objects/Boss05.h"

#include "field/FieldModel.h"
#include "field/FieldObjectFactory.h"
#include "game/objects/BossMotion.h"
#include "game/objects/EnemyFlyers.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/GameRandom.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <numbers>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::lengthSquared;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

} // namespace

// Faces -z at first and is never put to sleep.
Boss05::Boss05()
{
    facing_ = Vector3(0.0f, 0.0f, -1.0f);
    setMass(100.0f);
    setBounds(AxisAlignedBoxMinMax(-2.0f, 0.0f, -2.0f, 2.0f, 2.0f, 2.0f));
    setSleepable(0);
    setMaxHitPoints(1500);
    healFully();
    setThrowDamage(1000);
    setContactDamage(100);
}

const nuvo::util::Guid& Boss05::typeId() { return boss05TypeId(); }

void Boss05::receiveScriptCommand(int command, const int*, int)
{
    if (command == 0)
        giveUp_ = true;
}

// Blocks added to the model after this call are never collected; with no model the list stays
// empty, so canCallCloud always fails.
void Boss05::initializeInField()
{
    if (!model_)
        return;
    for (int i = 0; i < model_->getObjectCount(); ++i)
        if (auto block = boost::dynamic_pointer_cast<Boss05Block>(model_->getObject(i)))
            blocks_.push_back(block);
}

Vector3 Boss05::getBeamOrigin() const { return position_ + facing_ * 3.2f + Vector3(0.0f, 4.8f, 0.0f); }

// Yaw and pitch are interpolated by the clamped fraction s; t=2 with a 4 s sweep gives s=0.5, the
// middle of the sweep. Yaw 0 and pitch 0 give (0,0,-1), and the result always has unit length.
Vector3 Boss05::getBeamDirection(float t) const
{
    const float s = nuvo::math::clamp(t / sweep_.duration, 0.0f, 1.0f);
    const float yaw = nuvo::math::lerp(sweep_.startYaw, sweep_.endYaw, s);
    const float pitch = nuvo::math::lerp(sweep_.startPitch, sweep_.endPitch, s);
    const float cp = std::cos(pitch);
    return {-std::sin(yaw) * cp, std::sin(pitch), -std::cos(yaw) * cp};
}

// Fires every frame of kBeam once updateBeam has set an end, so the blast follows the sweep.
void Boss05::preUpdate(float dt)
{
    Enemy::preUpdate(dt);
    if (isActive() && getState() == kBeam && beamEnd_)
        applyBlast(model_, *beamEnd_, 1.0f, this, 20, 0, 100, 15000.0f);
}

// A facing shorter than about 0.707 is reset to -z. The boss does not turn while the player is
// within 1 unit horizontally. It turns at most 20° per second, so dt=0.5 allows 10°, and the
// facing is renormalised afterwards.
void Boss05::turnTowardPlayer(float dt)
{
    if (length(facing_) < std::sqrt(0.5f))
        facing_ = Vector3(0.0f, 0.0f, -1.0f);
    const Vector3 v = getOffsetToPlayer(Vector3());
    if (horizontalLength(v) < 1.0f)
        return;
    const float step = 20.0f * kDegree * dt;
    const float angle = nuvo::math::clamp(horizontalAngle(facing_, v), -step, step);
    facing_ = turnAboutY(facing_, angle);
    const float len = length(facing_);
    if (len > 0.0f)
        facing_ = facing_ / len;
}

// Each Enemy16 adds 1/d² to the crowding, with d² below 1 counted as 1. Fewer than 8 flyers always
// wants a summon. Ten flyers 10 units away give 0.1, which is too crowded; ten at 25 units give
// 0.016, which passes.
bool Boss05::wantsSummon() const
{
    if (!model_)
        return false;
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return false;
    int n = 0;
    float crowding = 0.0f;
    for (int i = 0; i < model_->getObjectCount(); ++i) {
        const lumo::FieldObjectPtr o = model_->getObject(i);
        if (!dynamic_cast<Enemy16*>(o.get()))
            continue;
        n += 1;
        const float d2 = lengthSquared(o->getPosition() - player->getPosition());
        crowding += d2 < 1.0f ? 1.0f : 1.0f / d2;
    }
    return n < 8 || (n <= 30 && crowding < 0.025f);
}

// Needs 10 s since the last call and at least one lit block. It also needs every step from the
// player's centre up to the ceiling (rounded up) to be free. When the player is above the ceiling
// level, k is negative and the step check is skipped.
bool Boss05::canCallCloud() const
{
    if (getTime() - lastCloudTime_ < 10.0f)
        return false;
    bool lit = false;
    for (const auto& block : blocks_)
        lit = lit || block->isLit();
    if (!lit || !model_)
        return false;
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player)
        return false;
    const Vector3 c = player->getWorldBounds().getCenter();
    const float k = std::ceil(model_->getCeilingLevel() - c.y);
    if (k >= 0.0f) {
        const int steps = static_cast<int>(k);
        if (model_->getGrid()->countFreeSteps(c, Vector3(0.0f, 1.0f, 0.0f), steps) < steps)
            return false;
    }
    return true;
}

// One Enemy16 is made up front and reused over up to 10 random tries. A try is skipped if it lands
// inside the box around the player, below the fall-out level, or in an obstructed spot.
// Subtracting the bounds centre puts the flyer's centre on the chosen point.
bool Boss05::summonEnemy16()
{
    if (!model_)
        return false;
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player || !player->getPlain())
        return false;
    const Vector3 c = player->getWorldBounds().getCenter();
    const Vector3 run = getPlainRunningDirection(*player->getPlain());
    const boost::shared_ptr<Enemy16> enemy = boost::make_shared<Enemy16>();
    const Vector3 centreOffset = enemy->getLocalBounds().getCenter();
    for (int i = 0; i < 10; ++i) {
        const float u = randomFloat(model_->getRandomEngine(), -16.0f, 16.0f);
        const float h = randomFloat(model_->getRandomEngine(), -6.0f, 8.0f);
        // Never into the box around the player.
        if (std::fabs(u) < 6.5f && h >= -2.5f && h <= 3.0f)
            continue;
        const Vector3 position = c + run * u + Vector3(0.0f, h, 0.0f) - centreOffset;
        if (position.y < model_->getFallOutLevel())
            continue;
        if (model_->isBoxObstructed(enemy->getLocalBounds().translated(position), nullptr, false))
            continue;
        enemy->setPosition(position);
        model_->addObject(enemy);
        return true;
    }
    return false;
}

// The sweep is reset first, so a failed choice leaves the defaults. With no player the beam aims
// 10 units along -z. Yaw uses the same convention as getBeamDirection, so yaw alone points at the
// player. The sweep runs 30° either side of that yaw over 4 s, and the sign of the cross product
// of offset and player facing sets which side it starts on.
bool Boss05::chooseBeam()
{
    sweep_ = BeamSweep();
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    const Vector3 v = player ? player->getWorldBounds().getCenter() - getBeamOrigin() : Vector3(0.0f, 0.0f, -10.0f);
    const float hl = horizontalLength(v);
    if (hl < 1.0f)
        return false;
    if (std::fabs(horizontalAngle(facing_, v)) > 60.0f * kDegree)
        return false;
    const float pitch = std::atan2(v.y, hl);
    if (std::fabs(pitch) > 90.0f * kDegree)
        return false;
    const float yaw = std::atan2(-v.x, -v.z);
    const Vector3 f = player ? player->getFacing() : Vector3();
    const float cross = (-v.x) * (-f.z) - (-v.z) * (-f.x);
    const float sign = cross > 0.0f ? 1.0f : -1.0f;
    sweep_.startYaw = yaw - 30.0f * kDegree * sign;
    sweep_.endYaw = yaw + 30.0f * kDegree * sign;
    sweep_.startPitch = pitch;
    sweep_.endPitch = pitch;
    sweep_.duration = 4.0f;
    return true;
}

// The time is stamped before the checks, so even a failed call restarts the 10 s cooldown.
void Boss05::callCloud()
{
    lastCloudTime_ = getTime();
    const boost::shared_ptr<PlayerToken> player = getPlayer();
    if (!player || !model_)
        return;
    const boost::shared_ptr<CloudThunder> cloud = boost::make_shared<CloudThunder>();
    cloud->setPosition(player->getPosition() + Vector3(0.0f, 4.0f, 0.0f));
    cloud->setStrikeCount(1);
    cloud->setKeepInPlain(1);
    cloud->setQuickStart(1);
    model_->addObject(cloud);
}

void Boss05::onDefeated()
{
    setState(kDefeated);
    defeatAllEnemies(model_);
    if (!model_)
        return;
    for (int i = 0; i < model_->getObjectCount(); ++i)
        if (CloudThunder* cloud = dynamic_cast<CloudThunder*>(model_->getObject(i).get()))
            cloud->dismiss();
}

bool Boss05::updateDead(float dt)
{
    applyGravity();
    applyAirResistance(20.0f);
    return Enemy::updateDead(dt);
}

// Motion is zeroed every frame so the boss never drifts. Turning stops in kBeam, which keeps the
// beam origin fixed during the sweep.
bool Boss05::updateAwake(float dt)
{
    velocity_.setZero();
    acceleration_.setZero();
    force_.setZero();
    if (giveUp_) {
        kill();
        return true;
    }
    const int32_t state = getState();
    if (state != kBeam && state != kDefeated)
        turnTowardPlayer(dt);
    machine_.callUpdate(*this, dt);
    return true;
}

void Boss05::clearBeam()
{
    beamEnd_.reset();
    beamHit_ = false;
}

// After 0.25 s, summoning takes priority over the cloud, and the beam is the fallback.
void Boss05::updateChoose(float)
{
    if (getTimeInState() < 0.25f)
        return;
    if (wantsSummon())
        setState(kSummon);
    else if (canCallCloud())
        setState(kCloud);
    else
        setState(kBeforeBeam);
}

void Boss05::enterSummon() { postEvent(kEventSpecialMove, {}, kEventSummon); }

// Makes kSummonCount independent tries, and any of them may fail to place a flyer.
void Boss05::updateSummon(float)
{
    if (getTimeInState() <= 0.5f)
        return;
    for (int i = 0; i < kSummonCount; ++i)
        summonEnemy16();
    setState(kAfterSummon);
}

void Boss05::updateAfterSummon(float)
{
    if (getTimeInState() > 2.0f)
        setState(kChoose);
}

void Boss05::updateBeforeBeam(float)
{
    if (getTimeInState() > 2.0f)
        setState(kBeam);
}

void Boss05::enterBeam()
{
    if (!chooseBeam()) {
        setState(kChoose);
        return;
    }
    clearBeam();
    postEvent(kEventSpecialMove, {}, kEventBeamStarts);
}

// Samples from the origin outward every 0.5 units, up to 100 samples. A block at sample 7 gives
// reach 3.5 and a hit; no block gives reach 50 and no hit.
void Boss05::updateBeam(float)
{
    if (!model_)
        return;
    const float t = getTimeInState();
    const Vector3 origin = getBeamOrigin();
    const Vector3 direction = getBeamDirection(t);
    const int steps = static_cast<int>(kBeamReach / kBeamStep);
    int i = 0;
    for (; i < steps; ++i)
        if (model_->isPointBlocked(origin + direction * (static_cast<float>(i) * kBeamStep), this))
            break;
    const float reach = static_cast<float>(i) * kBeamStep;
    beamEnd_ = origin + direction * reach;
    beamHit_ = reach < kBeamReach;
    if (t >= sweep_.duration)
        setState(kChoose);
}

// Clearing the end here stops preUpdate's blasts once the beam state is left.
void Boss05::exitBeam()
{
    clearBeam();
    postEvent(kEventSpecialMove, {}, kEventBeamEnds);
}

void Boss05::updateCloud(float)
{
    if (getTimeInState() > 1.0f) {
        callCloud();
        setState(kAfterCloud);
    }
}

void Boss05::updateAfterCloud(float)
{
    if (getTimeInState() > 1.0f)
        setState(kChoose);
}

// kDefeated has no handler, so the machine does nothing after defeat.
Boss05::Machine::UpdateHandler Boss05::updateHandlerOf(int32_t state)
{
    switch (state) {
    case kChoose:
        return &Boss05::updateChoose;
    case kSummon:
        return &Boss05::updateSummon;
    case kAfterSummon:
        return &Boss05::updateAfterSummon;
    case kBeforeBeam:
        return &Boss05::updateBeforeBeam;
    case kBeam:
        return &Boss05::updateBeam;
    case kCloud:
        return &Boss05::updateCloud;
    case kAfterCloud:
        return &Boss05::updateAfterCloud;
    default:
        return nullptr;
    }
}

Boss05::Machine::Handler Boss05::enterHandlerOf(int32_t state)
{
    switch (state) {
    case kSummon:
        return &Boss05::enterSummon;
    case kBeam:
        return &Boss05::enterBeam;
    default:
        return nullptr;
    }
}

Boss05::Machine::Handler Boss05::exitHandlerOf(int32_t state)
{
    return state == kBeam ? &Boss05::exitBeam : nullptr;
}

// ---- the block ----

Boss05Block::Boss05Block()
{
    setMass(1000.0f);
    setBounds(AxisAlignedBoxMinMax(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
}

const nuvo::util::Guid& Boss05Block::typeId() { return boss05BlockTypeId(); }

// Only the first touch by the player lights the block, which records the time and clanks; later
// contacts change nothing.
void Boss05Block::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    lumo::BasicTokenFixed::onTokenContact(other, normal);
    if (lit_ || !other || other->getTypeId() != PlayerToken::typeId())
        return;
    lit_ = true;
    litTime_ = getTime();
    postEvent(kEventClank, {}, 0);
}

namespace {

// Lets the factory build each type from its type id.
const lumo::FieldObjectRegistrar boss05Registrar(Boss05::typeId(), lumo::makeFieldObject<Boss05>);
const lumo::FieldObjectRegistrar boss05BlockRegistrar(Boss05Block::typeId(), lumo::makeFieldObject<Boss05Block>);

} // namespace

} // namespace ro2
