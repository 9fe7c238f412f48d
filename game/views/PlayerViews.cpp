/*
 * Draws the player as one camera-facing sprite and the magical bullet as short-lived glow and
 * sparkle effects. PlayerPose::of copies everything the frame depends on into a plain value.
 * selectFrame then checks special actions in a fixed priority and hands the rest to
 * selectMotionFrame, which decides from exit, ground and vertical-speed state. buildDrawingUnits
 * adds the facing's block of 45 frames to the chosen frame. Both views register with the factory
 * from static initialisers at the end of this file.
 */
#include "game/views/PlayerViews.h"

#include "field/DrawingUnit.h"
#include "game/objects/PlayerMagicalBullet.h"
#include "game/objects/PlayerToken.h"

#include <boost/random/uniform_real_distribution.hpp>

namespace ro2 {

// Reads every input at once so the frame choice works on a value; of the velocity only y is kept.
PlayerPose PlayerPose::of(const PlayerToken& player)
{
    PlayerPose pose;
    pose.status = player.getStatus();
    pose.statusTime = player.getStatusTime();
    pose.grabbing = player.isGrabbing();
    pose.throwing = player.isThrowing();
    pose.holding = player.isHolding();
    pose.holdStateTime = player.getHoldStateTime();
    pose.grabDuration = player.getGrabDuration();
    pose.throwDuration = player.getThrowDuration();
    pose.timeSinceKickOff = player.getTimeSinceKickOff();
    pose.timeSinceShot = player.getTimeSinceShot();
    pose.reachedExit = player.hasReachedExit();
    pose.onGround = player.isOnGround();
    pose.timeOnGround = player.getTimeOnGround();
    pose.running = player.isRunning();
    pose.runStepCount = player.getRunStepCount();
    pose.verticalSpeed = player.getVelocity().y;
    pose.time = player.getTime();
    return pose;
}

// The first matching case wins. A kick-off younger than 1/6 s therefore overrides carrying, but a
// shot does not: a holding player who shot 0.05 s ago gets a carrying frame, not 88..90.
int PlayerTokenView::selectFrame(const PlayerPose& pose)
{
    constexpr float kSixth = 1.0f / 6.0f;
    // Dying maps a status time of 0..1 s onto frames 91..94.
    if (pose.status == PlayerToken::kStatusDying)
        return lumo::interpolateFrameIndex(pose.statusTime, 0.0f, 1.0f, 91, 94);
    if (pose.grabbing)
        return lumo::interpolateFrameIndex(pose.holdStateTime, 0.0f, pose.grabDuration, 65, 68);
    if (pose.throwing)
        return lumo::interpolateFrameIndex(pose.holdStateTime, 0.0f, pose.throwDuration, 84, 87);
    if (pose.timeSinceKickOff < kSixth)
        return lumo::interpolateFrameIndex(pose.timeSinceKickOff, 0.0f, kSixth, 88, 90);
    if (pose.holding)
        return selectMotionFrame(pose, kCarryingFrames);
    if (pose.timeSinceShot < kSixth)
        return lumo::interpolateFrameIndex(pose.timeSinceShot, 0.0f, kSixth, 88, 90);
    return selectMotionFrame(pose, kFreeFrames);
}

// At the exit the run frames loop every 25/60 s, whether or not the player is on the ground.
int PlayerTokenView::selectMotionFrame(const PlayerPose& pose, const MotionFrames& f)
{
    if (pose.reachedExit)
        return lumo::getLoopFrame(pose.time, 25.0f / 60.0f, f.runFirst, f.runLast);
    if (pose.onGround) {
        // Landing frames win over running only for 0.1 s, but a standing player keeps them until
        // 0.2 s. Because the span is always 0..0.2 s, a runner shows only the frames that the
        // first 0.1 s maps to.
        if (pose.timeOnGround < 0.1f)
            return lumo::interpolateFrameIndex(pose.timeOnGround, 0.0f, 0.2f, f.landFirst, f.landLast);
        if (pose.running)
            return getCycleFrame(pose.runStepCount, 25, f.runFirst, f.runLast);
        if (pose.timeOnGround < 0.2f)
            return lumo::interpolateFrameIndex(pose.timeOnGround, 0.0f, 0.2f, f.landFirst, f.landLast);
        return f.stand;
    }
    // In the air the vertical speed picks one of four fixed frames; for example vy = 0 gives air3.
    const float vy = pose.verticalSpeed;
    if (vy > 3.0f)
        return f.air1;
    if (vy > 1.0f)
        return f.air2;
    if (vy > -2.0f)
        return f.air3;
    if (vy > -5.3f)
        return f.air4;
    // Falls faster than 5.3 alternate the two fall frames every 5 ticks. For example, 1.1 s is 66
    // ticks, phase 6, giving 61 + 2·6/10 = 62 in the free set.
    return getCycleFrame(toTicks(pose.time), 10, f.fallFirst, f.fallLast);
}

int PlayerTokenView::selectMotionFrame(const PlayerToken& player, const MotionFrames& frames)
{
    return selectMotionFrame(PlayerPose::of(player), frames);
}

// Uses the same frame range and timing as selectFrame's grabbing case; change both together.
int PlayerTokenView::selectGrabFrame(const PlayerToken& player)
{
    return lumo::interpolateFrameIndex(player.getHoldStateTime(), 0.0f, player.getGrabDuration(), 65, 68);
}

// Uses the same frame range and timing as selectFrame's throwing case; change both together.
int PlayerTokenView::selectThrowFrame(const PlayerToken& player)
{
    return lumo::interpolateFrameIndex(player.getHoldStateTime(), 0.0f, player.getThrowDuration(), 84, 87);
}

Vector4 PlayerTokenView::getTint(const PlayerToken& player)
{
    return player.isShowingDamage() ? Vector4(1.0f, 0.6f, 0.6f, 1.0f) : Vector4(1.0f, 1.0f, 1.0f, 1.0f);
}

bool PlayerTokenView::loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view)
{
    // Sprites 50..229 are exactly four blocks of 45 frames: 50 + 4·45 − 1 = 229. The bullet's view
    // is loaded here as well.
    view.loadSpriteImages(kFirstSprite, kLastSprite);
    view.loadObjectView(device, PlayerMagicalBullet::typeId());
    return true;
}

void PlayerTokenView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                        lumo::FieldView& view)
{
    const auto* player = dynamic_cast<const PlayerToken*>(object.get());
    if (!player)
        return;
    const int frame = selectFrame(PlayerPose::of(*player));
    // For example, frame 57 with direction index 2 gives sprite 57 + 90 = 147.
    const int sprite = frame + kFramesPerDirection * view.getViewDirectionIndex(player->getFacing());
    view.drawSprite(sprite, player->getPosition(), kPlayerSpriteScale, 0, getTint(*player), 0.0f);
}

bool PlayerMagicalBulletView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(230, 231);
    return true;
}

void PlayerMagicalBulletView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                                lumo::FieldView& view)
{
    const auto* bullet = dynamic_cast<const PlayerMagicalBullet*>(object.get());
    if (!bullet)
        return;
    // The vertical part of the random direction is halved, so sparkles spread more sideways than
    // up or down.
    Vector3 d = view.randomDirection();
    d.y *= 0.5f;
    auto& engine = view.getRandomEngine();
    // The size is drawn once and given as start, middle and end of the size envelope, so it holds
    // for the whole 0.2 s life.
    const float scale = boost::random::uniform_real_distribution<float>(0.00390625f, 0.0078125f)(engine);
    const float speed = boost::random::uniform_real_distribution<float>(7.0f, 10.0f)(engine);
    // Sparkles move at 7..10 units per second from the bullet's current position.
    auto sparkle = std::make_shared<lumo::EffectAnimationImage>(0.2f, bullet->getPosition(), d * speed, kGlowSprite,
                                                                kGlowSprite, 0.0f, 1);
    sparkle->setAlphaEnvelope(1.0f, 0.01f, 0.0f, 0.19f, 0.0f);
    sparkle->setSizeEnvelope(scale, 0.0f, scale, 0.0f, scale);
    view.addEffect(sparkle);
}

void PlayerMagicalBulletView::updateEffects(float, const lumo::FieldObjectPtr& object, lumo::FieldView& view)
{
    const auto* bullet = dynamic_cast<const PlayerMagicalBullet*>(object.get());
    if (!bullet)
        return;
    // Glows have no velocity and a fixed size, so the trail of glows marks where the bullet was at
    // each step.
    auto glow = std::make_shared<lumo::EffectAnimationImage>(0.2f, bullet->getPosition(), Vector3(), kGlowSprite,
                                                             kGlowSprite, 0.0f, 1);
    glow->setAlphaEnvelope(1.0f, 0.02f, 0.0f, 0.18f, 0.0f);
    glow->setSizeEnvelope(0.023f, 0.0f, 0.023f, 0.0f, 0.023f);
    view.addEffect(glow);
}

namespace {

// Registration happens during static initialisation, so both views exist before any factory
// lookup.
const ObjectViewRegistrar playerTokenViewRegistrar(PlayerToken::typeId(), createView<PlayerTokenView>);
const ObjectViewRegistrar playerMagicalBulletViewRegistrar(PlayerMagicalBullet::typeId(),
                                                           createView<PlayerMagicalBulletView>);

} // namespace

} // namespace ro2
