// The character the user steers: reads one input word per step and turns it
// into running, jumping, changes of plain, exits, touches and the end of play.
#pragma once

#include "field/FieldModel.h"
#include "field/PlainHolder.h"
#include "game/objects/Actor.h"
#include "game/objects/PlayerInput.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace ro2 {

// This class only holds it through shared and weak pointers, so a declaration is enough.
class Holdable;

class PlayerToken : public Actor, public lumo::PlainHolder {
public:
    // Only the playing state takes input. updateFinishState moves it once to failed or cleared,
    // and nothing here moves it back.
    enum FinishState : int32_t { kFinishPlaying = 0, kFinishFailed = 1, kFinishCleared = 2 };
    // A hit with knock-back leads from normal to knocked back, then recovering, then normal
    // through the timers. Dying is entered only by die and is never left by the timers.
    enum Status : int32_t { kStatusNormal = 0, kStatusKnockedBack = 1, kStatusRecovering = 2, kStatusDying = 3 };
    // Grabbing blocks movement, and only the holding state lets Use reach the held object.
    enum HoldState : int32_t { kHoldFree = 0, kHoldUnused = 1, kHoldGrabbing = 2, kHoldHolding = 3, kHoldThrowing = 4 };

    // Durations in seconds, reported by getGrabDuration and getThrowDuration.
    static constexpr float kGrabDuration = 0.2f;
    static constexpr float kThrowDuration = 0.125f;

    // Room for 20 minutes of words at 60 steps per second.
    static constexpr size_t kReservedFrameWords = 72000;

    // The facing is taken as given and later replaced by steering from the plain's axis.
    explicit PlayerToken(const Vector3& facing);
    ~PlayerToken() override;

    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void initializeInField() override;
    void updateBeforeStart() override;
    void update(float dt) override;
    void postUpdate(float dt) override;
    void integrate(float dt) override;
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;

    boost::shared_ptr<lumo::FieldPlain> getCurrentPlain() const override { return plain_; }

    // The live side keeps the same device to press Help and Giveup. Without a device the token
    // reads 0 each step and logs nothing.
    void setInputDevice(const boost::shared_ptr<PlayerInputDevice>& device) { input_ = device; }
    const boost::shared_ptr<PlayerInputDevice>& getInputDevice() const { return input_; }

    // Damage from enemies, bullets and blasts.
    void hurt(int32_t amount, bool knockBack, const Vector3& impulse, bool forceImpulse);
    // Amounts below 1 are ignored, and the result never exceeds maxHitPoints_.
    void heal(int32_t amount);
    void die();

    bool isPlaying() const { return finishState_ == kFinishPlaying; }
    bool isDying() const { return status_ == kStatusDying; }
    bool isStatusNormal() const { return status_ == kStatusNormal; }
    bool isKnockedBack() const { return status_ == kStatusKnockedBack; }
    bool isRecovering() const { return status_ == kStatusRecovering; }
    // Only a normal, playing player takes damage: recovering may act but is immune, and knocked
    // back can do neither.
    bool isVulnerable() const { return isPlaying() && status_ == kStatusNormal; }
    bool canAct() const
    {
        return isPlaying() && (status_ == kStatusNormal || status_ == kStatusRecovering);
    }
    bool canMove() const { return canAct() && holdState_ != kHoldGrabbing; }
    // Set by updateMovement only in a step with sideways input while steering on a plain.
    bool isRunning() const { return running_ == 1; }
    bool isHolding() const { return holdState_ == kHoldHolding; }
    bool hasReachedExit() const { return reachedExit_.has_value(); }
    bool isGrabbing() const { return holdState_ == kHoldGrabbing; }
    bool isThrowing() const { return holdState_ == kHoldThrowing; }
    // Knocked back, or hurt less than 0.15 s ago.
    bool isShowingDamage() const { return status_ == kStatusKnockedBack || getTime() - lastDamageTime_ < 0.15f; }

    int32_t getFinishState() const { return finishState_; }
    float getTimeInFinishState() const { return timeInFinishState_; }
    // Null until an exit has been passed; the pointer refers to the token's own copy.
    const lumo::FieldExit* getReachedExit() const { return reachedExit_ ? &*reachedExit_ : nullptr; }
    // The number of the event box the player was in at the last playing step, or empty outside any
    // box.
    std::optional<int32_t> getCurrentEventBox() const { return currentEventBox_; }
    int32_t getStatus() const { return status_; }
    float getStatusTime() const { return statusTime_; }
    int32_t getHitPoints() const { return hitPoints_; }
    int32_t getMaxHitPoints() const { return maxHitPoints_; }
    float getLastDamageTime() const { return lastDamageTime_; }
    int32_t getRunningFlag() const { return running_; }
    int32_t getHoldState() const { return holdState_; }
    float getHoldStateTime() const { return holdStateTime_; }
    int32_t getRunStepCount() const { return runStepCount_; }
    float getTimeOnGround() const { return timeOnGround_; }
    float getTimeInAir() const { return timeInAir_; }
    // These are measured on the token's clock from starting times of -999999, so they are very
    // large before the first shot or kick-off.
    float getTimeSinceShot() const { return getTime() - lastShotTime_; }
    float getTimeSinceKickOff() const { return getTime() - lastKickOffTime_; }
    float getJumpBufferTimer() const { return jumpBufferTimer_; }
    float getGraceTimer() const { return graceTimer_; }
    // True from a successful plain switch until Up and Down are both released or one is pressed
    // again.
    bool isPlainSwitchLatched() const { return plainSwitchLatch_ != 0; }
    // One word per playing step that had a device, in step order.
    const std::vector<PlayerInputFrame>& getFrameLog() const { return frameLog_; }
    // Empty once the object is gone; every playing step clears it at its end.
    boost::shared_ptr<Holdable> getObjectUnderfoot() const { return underfoot_.lock(); }
    boost::shared_ptr<Holdable> getHeldObject() const { return held_.lock(); }
    float getGrabDuration() const { return kGrabDuration; }
    float getThrowDuration() const { return kThrowDuration; }

    // Every change of hold state: leaving the holding state ends the hold.
    void setHoldState(int32_t state);

private:
    void playingStep(float dt);
    void updateFinishState();
    void updateStatusTimers(float dt);
    void updateMovement(float dt, PlayerInputFrame word);
    void updatePhysics(float dt);
    void updateEventBox();
    void walkIntoExit();
    void drive();
    void jump();
    // The kick-off jump from a carried object; false when none happened.
    bool kickOffJump(float dt);
    // Grabbing, holding and throwing, after the physics of a playing step.
    void updateHold(float dt, PlayerInputFrame word);
    // The point 0.1 above the top of the player's box.
    Vector3 getHeadPoint() const;
    // The held object's bottom point - the head point.
    Vector3 getHoldOffset(Holdable& held) const;
    // Puts the object's bottom on the head point, or near it.
    bool lift(Holdable& object);
    // The first of 16 spots near the target where the box is free.
    std::optional<Vector3> findFreeSpot(const Box& localBox, const Vector3& target,
                                        const lumo::FieldObject* excluded) const;
    void leash(Holdable& held, float dt);
    void fireMagicalBullet();
    bool moveIntoPlain(const PlainPtr& plain);
    void useExit(lumo::FieldExit& exit);
    void touchNearby();
    void giveUp();
    void takeDamage(int32_t amount, bool knockBack);

    boost::shared_ptr<PlayerInputDevice> input_;
    // Reserved for kReservedFrameWords words in the constructor.
    std::vector<PlayerInputFrame> frameLog_;
    int32_t finishState_ = kFinishPlaying;
    float timeInFinishState_ = 0.0f;
    // Set by useExit when a fully open exit is passed; while it is set, a cleared update walks out
    // instead of running physics.
    std::optional<lumo::FieldExit> reachedExit_;
    std::optional<int32_t> currentEventBox_;
    int32_t status_ = kStatusNormal;
    float statusTime_ = 0.0f;
    // hitPoints_ stays within 0..maxHitPoints_, because takeDamage caps the loss and heal caps the
    // gain.
    int32_t maxHitPoints_ = 1000;
    int32_t hitPoints_ = 1000;
    // Far in the past, so isShowingDamage starts false.
    float lastDamageTime_ = -999999.0f;
    // 0 or 1, rewritten every movement step.
    int32_t running_ = 0;
    int32_t holdState_ = 0;
    float holdStateTime_ = 0.0f;
    float lastShotTime_ = -999999.0f;
    float lastKickOffTime_ = -999999.0f;
    int32_t runStepCount_ = 0;
    // Both timers start past their windows, so neither a buffered jump nor grace is open at the
    // start.
    float jumpBufferTimer_ = 99999.0f;
    float graceTimer_ = 99999.0f;
    // Both start large, so the first steps do not read as a fresh landing or take-off.
    float timeOnGround_ = 1000.0f;
    float timeInAir_ = 1000.0f;
    boost::weak_ptr<Holdable> underfoot_;
    boost::weak_ptr<Holdable> held_;
    // 1 after a successful plain switch; while it is set, depth input does not turn the facing.
    uint8_t plainSwitchLatch_ = 0;
    // Far in the past, so the first switch is not blocked by the 0.4 s spacing.
    float lastPlainSwitchTime_ = -999999.0f;
};

} // namespace ro2
