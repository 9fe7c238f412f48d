/*
 * Steps the player token. Before start it only watches for Attack or Jump, which starts play.
 * During play each step latches and logs one input word, and then runs the finish check, the
 * status timers, Giveup and Help, the event boxes, movement and physics, in that order. After play
 * ends, a failed player keeps only its physics, and a cleared one walks back out of its exit.
 * Every path that ends play calls endPlay on the model and then updateFinishState, so the finish
 * state follows the model's end reason.
 */
#include "game/objects/PlayerToken.h"

#include "field/FieldObjectFactory.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/Holdable.h"
#include "game/objects/Touchable.h"
#include "game/objects/TypeIds.h"
#include "platform/math/Geometry.h"
#include "platform/math/Scalar.h"

#include <boost/make_shared.hpp>

#include <cmath>

namespace ro2 {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::cross;
using nuvo::math::vecmath::dot;

namespace {

// A Jump pressed in the air is kept for 5 steps at 60 per second, so landing within that time
// still jumps.
constexpr float kJumpBufferWindow = 5.0f / 60.0f;
// After leaving the ground without rising, Jump still works for 4 steps at 60 per second.
constexpr float kGraceWindow = 4.0f / 60.0f;
// Added to or set on a timer to push it far past its window, so the window stays closed until the
// timer is reset to 0.
constexpr float kNeverTimer = 99999.0f;

// Also true for a tap pressed and released between two latches, whose down bit is already clear.
bool heldOrPressed(PlayerInputFrame word, int action)
{
    return (word & (playerInputBit(action, kInputDown) | playerInputBit(action, kInputPressed))) != 0;
}

bool isDown(PlayerInputFrame word, int action) { return (word & playerInputBit(action, kInputDown)) != 0; }

bool wasPressed(PlayerInputFrame word, int action) { return (word & playerInputBit(action, kInputPressed)) != 0; }

} // namespace

PlayerToken::PlayerToken(const Vector3& facing)
{
    // Mass 30, with a box 0.5 wide and 1.4 tall standing on the position.
    setMass(30.0f);
    setBounds(AxisAlignedBoxMinMax(-0.25f, 0.0f, -0.25f, 0.25f, 1.4f, 0.25f));
    facing_ = facing;
    // The log is reserved up front, so one push per step does not reallocate during a
    // normal-length play.
    frameLog_.reserve(kReservedFrameWords);
}

PlayerToken::~PlayerToken() = default;

const nuvo::util::Guid& PlayerToken::typeId() { return playerTokenTypeId(); }

void PlayerToken::initializeInField()
{
    // Starts grounded when the point 0.0625 below the feet is solid.
    if (model_ && model_->getGrid()->isSolidAt(position_ - Vector3(0.0f, 0.0625f, 0.0f)))
        onGround_ = true;
    ensurePlain();
}

void PlayerToken::updateBeforeStart()
{
    if (!input_)
        return;
    // Before start the device is updated, not latched. The replay device counts its countdown
    // steps here, which decide when its recorded early start fires.
    input_->update();
    const PlayerInputFrame word = input_->getFrameInput();
    // Either Attack or Jump pressed starts play early. No word is logged before start.
    if ((wasPressed(word, kActionAttack) || wasPressed(word, kActionJump)) && model_)
        model_->startPlay();
}

void PlayerToken::update(float dt)
{
    // This runs in every finish state; walkIntoExit uses it to stop walking after one second.
    timeInFinishState_ += dt;
    switch (finishState_) {
    case kFinishPlaying:
        playingStep(dt);
        break;
    case kFinishFailed:
        updateStatusTimers(dt);
        updatePhysics(dt);
        break;
    // Cleared: a player that passed an exit walks out of it, and any other cleared player keeps
    // its physics.
    default:
        updateStatusTimers(dt);
        if (reachedExit_)
            walkIntoExit();
        else
            updatePhysics(dt);
        break;
    }
}

void PlayerToken::playingStep(float dt)
{
    // A fall out of the field kills the player before the finish check, so that check can read the
    // death's end reason in this same step.
    if (hasFallenOut())
        die();
    updateFinishState();
    // Without a device the word stays 0: no action is taken and nothing is logged.
    PlayerInputFrame word = 0;
    if (input_) {
        input_->latchFrame();
        word = input_->getFrameInput();
        // One word per playing step, in step order.
        frameLog_.push_back(word);
    }
    ensurePlain();
    updateStatusTimers(dt);
    // Each step zeroes one of the ground and air timers and adds dt to the other.
    if (isOnGround()) {
        timeInAir_ = 0.0f;
        timeOnGround_ += dt;
    } else {
        timeOnGround_ = 0.0f;
        timeInAir_ += dt;
    }
    // If the model reports the end at once, finishState_ leaves playing here, and the steering
    // below, which needs canMove, is skipped.
    if (input_ && wasPressed(word, kActionGiveup))
        giveUp();
    // isPlaying is read after giveUp has run, and Help only posts an event.
    if (input_ && wasPressed(word, kActionHelp) && isPlaying())
        postEvent(kEventPlayerHelp, {}, 0);
    updateEventBox();
    updateMovement(dt, word);
    updatePhysics(dt);
    // The hands come here: grabbing, holding and throwing.
    if (canAct() && isHolding() && input_ && wasPressed(word, kActionUse)) {
        if (const boost::shared_ptr<Holdable> held = held_.lock())
            held->use(this);
    }
    // The object underfoot is only kept for the step whose contacts set it; clearing it here means
    // onTokenContact must set it again.
    underfoot_.reset();
}

void PlayerToken::updateFinishState()
{
    // It changes the state at most once per play: after the first change finishState_ is no longer
    // playing, and later calls return here.
    if (!model_ || !model_->isEnded() || finishState_ != kFinishPlaying)
        return;
    const uint32_t reason = model_->getEndReason();
    // Reaching an exit or an end requested with the flag counts as cleared, and every other
    // reason, such as dying or giving up, counts as failed.
    finishState_ = (reason == lumo::FieldModel::kEndReachedExit || reason == lumo::FieldModel::kEndRequestedWithFlag)
                       ? kFinishCleared
                       : kFinishFailed;
    timeInFinishState_ = 0.0f;
}

void PlayerToken::updateStatusTimers(float dt)
{
    statusTime_ += dt;
    // Knock-back lasts 0.5 s on the ground or 0.75 s in the air, then 0.125 s of recovering, in
    // which canAct is true but isVulnerable is false.
    if (status_ == kStatusKnockedBack) {
        const float limit = isOnGround() ? 0.5f : 0.75f;
        if (statusTime_ >= limit) {
            status_ = kStatusRecovering;
            statusTime_ = 0.0f;
        }
    } else if (status_ == kStatusRecovering) {
        if (statusTime_ >= 0.125f) {
            status_ = kStatusNormal;
            statusTime_ = 0.0f;
        }
    }
}

void PlayerToken::updateMovement(float dt, PlayerInputFrame word)
{
    if (!model_)
        return;
    // Both timers grow every step. Resetting one to 0 opens its window, and pushing it past the
    // window closes it.
    jumpBufferTimer_ += dt;
    graceTimer_ += dt;

    if (canMove() && input_) {
        if (isOnGround()) {
            // On the ground a fresh press, or a press buffered within the last 5/60 s, jumps. The
            // buffer is then closed and grace restarted, so stepping off a ledge opens the grace
            // window.
            if (wasPressed(word, kActionJump) || jumpBufferTimer_ <= kJumpBufferWindow)
                jump();
            jumpBufferTimer_ = kJumpBufferWindow + kNeverTimer;
            graceTimer_ = 0.0f;
        } else {
            // Rising or level motion closes grace, so a jump's own ascent never grants a second
            // jump.
            if (velocity_.y >= 0.0f)
                graceTimer_ = kNeverTimer;
            // In the air a press jumps within grace, otherwise tries the kick-off jump, and
            // otherwise is buffered for the landing.
            if (wasPressed(word, kActionJump)) {
                if (graceTimer_ <= kGraceWindow)
                    jump();
                else if (!kickOffJump())
                    jumpBufferTimer_ = 0.0f;
            }
        }
    }

    // The latch set by a plain switch keeps Up or Down from turning the facing until both are
    // released or one is pressed again.
    if (plainSwitchLatch_) {
        const bool anyDown = isDown(word, kActionUp) || isDown(word, kActionDown);
        const bool pressedAgain = wasPressed(word, kActionUp) || wasPressed(word, kActionDown);
        if (!anyDown || pressedAgain)
            plainSwitchLatch_ = 0;
    }

    // Each axis is -1, 0 or 1; for example, Left and Right both held give 0.
    const int horizontal = (heldOrPressed(word, kActionRight) ? 1 : 0) - (heldOrPressed(word, kActionLeft) ? 1 : 0);
    const int depth = (heldOrPressed(word, kActionDown) ? 1 : 0) - (heldOrPressed(word, kActionUp) ? 1 : 0);
    const bool steering = canMove() && input_;

    if (steering && plain_ && (horizontal != 0 || depth != 0)) {
        const Vector3& axis = plain_->getAxis();
        // Sideways input wins over depth. The facing is the cross product of the plain's axis and
        // up, signed by the input, which gives a horizontal direction within the plain.
        if (horizontal != 0)
            facing_ = cross(axis, Vector3(0.0f, 1.0f, 0.0f)) * horizontal;
        else if (!plainSwitchLatch_)
            facing_ = axis * depth;
    }

    // Only sideways input runs. Up or Down alone only turns, and runStepCount_ restarts at 0.
    if (steering && plain_ && horizontal != 0) {
        running_ = 1;
        drive();
    } else {
        running_ = 0;
        runStepCount_ = 0;
    }

    const bool upPressed = wasPressed(word, kActionUp);
    const bool downPressed = wasPressed(word, kActionDown);
    // Up moves toward -axis and Down toward +axis. Switches are at least 0.4 s apart, and a failed
    // switch leaves the latch and time unchanged.
    if (steering && plain_ && (upPressed || downPressed) && getTime() - lastPlainSwitchTime_ > 0.4f) {
        const Vector3 direction = upPressed ? -plain_->getAxis() : plain_->getAxis();
        const PlainPtr next = model_->getGrid()->findOtherPlainIntersecting(plain_.get(), getWorldBounds(), direction);
        if (next && moveIntoPlain(next)) {
            plainSwitchLatch_ = 1;
            lastPlainSwitchTime_ = getTime();
        }
    }

    // Exits come before boards, so one press may do both.
    if (canMove() && input_ && upPressed) {
        if (lumo::FieldExit* exit = model_->findExit(getWorldBounds()))
            useExit(*exit);
    }
    // touchNearby acts on only the first board or touchable it finds in reach.
    if (canMove() && input_ && upPressed)
        touchNearby();
}

void PlayerToken::drive()
{
    // The force grows with the gap between the squared top speed (7.5 on the ground, 6.0 in the
    // air) and the squared forward speed. For example, on the ground at forward speed 5, room =
    // 56.25 - 25 = 31.25, and times mass 30 that gives 937.5 along the facing. At or above top
    // speed nothing is added, and backward motion counts as 0.
    const float top = isOnGround() ? 7.5f : 6.0f;
    const float v = nuvo::math::max(0.0f, dot(velocity_, facing_));
    const float room = top * top - v * v;
    if (room >= 0.0f)
        force_ += facing_ * (room * mass_);
    if (isOnGround())
        runStepCount_ += 1;
}

void PlayerToken::jump()
{
    // The impulse is per unit mass: 1200 with the rainbow active, else 830. Vertical velocity,
    // acceleration and force are zeroed first, so a jump while falling gets the same upward push.
    const float impulse = (model_ && model_->isRainbowActive()) ? 1200.0f : 830.0f;
    velocity_.y = 0.0f;
    acceleration_.y = 0.0f;
    force_.y = 0.0f;
    force_ += Vector3(0.0f, impulse * mass_, 0.0f);
    if (model_)
        postEvent(kEventPlayerJumped, {}, 0);
}

bool PlayerToken::kickOffJump()
{
    // Only from a carried object: nothing is carried until the hands exist.
    return false;
}

void PlayerToken::updatePhysics(float dt)
{
    applyAirResistance(5.0f);
    // In the air without running, horizontal speed s is damped by a force of 40 times s squared
    // against it; speeds under 1e-6 are skipped to avoid dividing by nearly zero.
    if (canAct() && !isRunning() && !isOnGround()) {
        const Vector3 horizontal(velocity_.x, 0.0f, velocity_.z);
        const float s = nuvo::math::vecmath::length(horizontal);
        if (s >= 1e-6f)
            force_ += (horizontal / s) * -(s * s * 40.0f);
    }
    applyGravity();
    // Ground friction is 1 when the player cannot act, low at 0.2 while running, and high at 5
    // when standing.
    const float c = !canAct() ? 1.0f : (isRunning() ? 0.2f : 5.0f);
    applyGroundFriction(dt, c, c);
}

bool PlayerToken::moveIntoPlain(const PlainPtr& plain)
{
    Vector3 p = position_;
    const AxisAlignedBoxMinMax bounds = plain->getBounds();
    // pushInto gives the shift that brings the box inside the plain's bounds. Each non-zero
    // component is extended 0.1 further in its own direction.
    const Vector3 push = nuvo::math::pushInto(bounds, localBox_.translated(p));
    if (push.x != 0.0f)
        p.x += push.x + nuvo::math::sign(push.x) * 0.1f;
    if (push.y != 0.0f)
        p.y += push.y + nuvo::math::sign(push.y) * 0.1f;
    if (push.z != 0.0f)
        p.z += push.z + nuvo::math::sign(push.z) * 0.1f;
    // The position is then set to the middle of the plain's cell on the axis the plain faces.
    if (plain->isFacingZ())
        p.z = plain->cellToPosition(0.0f, 0.0f, 0.5f).z;
    if (plain->isFacingX())
        p.x = plain->cellToPosition(0.5f, 0.0f, 0.0f).x;
    // A blocked target leaves the position and plain unchanged and returns false.
    if (model_ && model_->isBoxObstructed(localBox_.translated(p), this, false))
        return false;
    position_ = p;
    setPlain(plain);
    return true;
}

void PlayerToken::useExit(lumo::FieldExit& exit)
{
    if (!isPlaying())
        return;
    // A fully open exit ends play as reached, and a closed one only starts opening. An exit in any
    // other state does nothing, so a press during opening is lost.
    if (exit.isFullyOpen()) {
        postEvent(kEventExitPassed, {}, 0);
        // A copy of the exit is kept; walkIntoExit reads its facing after play ends.
        reachedExit_ = exit;
        if (model_)
            model_->endPlay(lumo::FieldModel::kEndReachedExit, &exit);
        updateFinishState();
    } else if (exit.isClosed()) {
        postEvent(kEventExitOpening, {}, 0);
        exit.open();
    }
}

void PlayerToken::touchNearby()
{
    // The reach spans 2 across x and z, and from 0.5 below to 1 above the position.
    const AxisAlignedBoxMinMax reach(position_.x - 1.0f, position_.y - 0.5f, position_.z - 1.0f, position_.x + 1.0f,
                                     position_.y + 1.0f, position_.z + 1.0f);
    const int count = model_->getObjectCount();
    for (int i = model_->findObjectIndexInBox(0, reach); i < count; i = model_->findObjectIndexInBox(i + 1, reach)) {
        const lumo::FieldObjectPtr object = model_->getObject(i);
        if (!object)
            continue;
        // The first matching object ends the search: a message board posts an event, and otherwise
        // the first Touchable is touched.
        if (object->getTypeId() == messageBoardTypeId()) {
            postEvent(kEventMessageBoard, object, 0);
            return;
        }
        if (Touchable* touchable = dynamic_cast<Touchable*>(object.get())) {
            touchable->touch(this);
            return;
        }
    }
}

void PlayerToken::updateEventBox()
{
    if (!model_)
        return;
    // Events fire only on a change, with the old box left before the new one is entered. An
    // unchanged number, including none to none, posts nothing.
    std::optional<int32_t> number;
    if (const lumo::FieldEventBox* box = model_->findEventBox(getWorldBounds()))
        number = box->number;
    if (number == currentEventBox_)
        return;
    if (currentEventBox_)
        postEvent(kEventLeftEventBox, {}, static_cast<uint32_t>(*currentEventBox_));
    currentEventBox_ = number;
    if (currentEventBox_)
        postEvent(kEventEnteredEventBox, {}, static_cast<uint32_t>(*currentEventBox_));
}

void PlayerToken::walkIntoExit()
{
    velocity_.setZero();
    acceleration_.setZero();
    force_.setZero();
    // update calls this only once reachedExit_ is set. The player moves back along the exit's
    // facing at speed 1 for the first second, then stands facing that way.
    const Vector3 back = -reachedExit_->getFacing();
    if (timeInFinishState_ < 1.0f)
        velocity_ = back * 1.0f;
    facing_ = back;
}

void PlayerToken::giveUp()
{
    if (!isPlaying() || !model_)
        return;
    model_->endPlay(lumo::FieldModel::kEndGaveUp);
    updateFinishState();
}

void PlayerToken::hurt(int32_t amount, bool knockBack, const Vector3& impulse, bool forceImpulse)
{
    if (model_ && model_->isInvincibleMode())
        return;
    if (forceImpulse || isVulnerable())
        force_ += impulse;
    if (isVulnerable())
        takeDamage(amount, knockBack);
}

void PlayerToken::takeDamage(int32_t amount, bool knockBack)
{
    if (!isVulnerable())
        return;
    // Damage is capped at the remaining hit points, so 300 at 200 hp takes 200. An amount below 1,
    // or no hit points left, does nothing.
    amount = amount < hitPoints_ ? amount : hitPoints_;
    if (amount < 1)
        return;
    hitPoints_ -= amount;
    lastDamageTime_ = getTime();
    if (knockBack) {
        status_ = kStatusKnockedBack;
        statusTime_ = 0.0f;
    }
    // Reaching 0 hit points dies instead of posting the damage event, so only one of the two is
    // sent.
    if (hitPoints_ < 1)
        die();
    else
        postEvent(kEventPlayerDamaged, {}, 0);
}

void PlayerToken::heal(int32_t amount)
{
    if (amount < 1)
        return;
    // The sum is taken in 64 bits so a large amount cannot overflow before it is capped at
    // maxHitPoints_.
    const int64_t sum = static_cast<int64_t>(hitPoints_) + amount;
    hitPoints_ = static_cast<int32_t>(sum < maxHitPoints_ ? sum : maxHitPoints_);
}

void PlayerToken::die()
{
    // Death happens at most once and only while playing; endPlay comes before updateFinishState so
    // the died reason is read.
    if (!isPlaying() || isDying())
        return;
    status_ = kStatusDying;
    statusTime_ = 0.0f;
    postEvent(kEventPlayerDied, {}, 0);
    if (model_)
        model_->endPlay(lumo::FieldModel::kEndDied);
    updateFinishState();
}

void PlayerToken::postUpdate(float dt)
{
    Actor::postUpdate(dt);
    // The token is held to its plain only while playing, so after the end it can move off it, for
    // example out through an exit.
    if (isPlaying())
        constrainToPlain();
}

void PlayerToken::integrate(float dt)
{
    Actor::integrate(dt);
    // The hands carry the held object here.
}

void PlayerToken::onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal)
{
    Actor::onTokenContact(other, normal);
    if (!other)
        return;
    // A holdable is recorded as underfoot only for a contact whose normal is exactly straight up.
    if (normal.y == 1.0f) {
        if (boost::shared_ptr<Holdable> holdable = boost::dynamic_pointer_cast<Holdable>(other))
            underfoot_ = holdable;
    }
}

namespace {

// Placed from a field file: facing +x.
lumo::FieldObjectPtr createPlayerToken() { return boost::make_shared<ro2::PlayerToken>(Vector3(1.0f, 0.0f, 0.0f)); }

// Field files place the player through this type id, and the factory calls createPlayerToken for
// it.
const lumo::FieldObjectRegistrar playerTokenRegistrar(ro2::PlayerToken::typeId(), createPlayerToken);

} // namespace

} // namespace ro2
