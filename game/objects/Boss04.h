// The floating sorcerer: keeps to the room of the plain it starts in and
// alternates a rain of stones under the ceiling, a homing bullet, a chase
// that ends in a blast, and series of teleports about its room. It takes
// half of every hit.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Enemy.h"
#include "game/objects/EnemyBullets.h"
#include "game/objects/ObjectStateMachine.h"
#include "platform/math/Grid3.h"

#include <cstdint>

namespace ro2 {

class Boss04 : public Enemy {
public:
    using Machine = ObjectStateMachine<Boss04>;
    enum : int32_t {
        kDecide = 0,
        kBeforeStones = 1,
        kStoneRain = 2,
        kPause = 3,
        kChase = 4,
        kWait = 5,
        kVanish = 6,
        kReappear = 7,
        kBeforeBullet = 8,
        kAfterBullet = 9
    };

    Boss04();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void initializeInField() override;
    void preUpdate(float dt) override;
    void onPlainChanged() override;
    bool canBePutToSleep() override;
    void onDefeated() override;
    void damage(lumo::FieldObject* source, int32_t amount, uint8_t knockBack, const Vector3& impulse) override;
    bool updateDead(float dt) override;
    float getDeathDuration() override { return 2.0f; }
    bool updateAwake(float dt) override;
    void updatePhysics(float) override { applyAirResistance(1.0f); }

    int32_t getLevel() const { return level_; }
    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    // 1 once 5 s passed since the last blast.
    float getBlastReadiness() const;
    bool isBlastPending() const { return blastPending_; }
    float getTimeSinceBlast() const { return getTime() - lastBlastTime_; }
    bool hasStoneLine() const { return hasStoneLine_; }
    const Vector3& getStoneLineStart() const { return stoneLineStart_; }
    const Vector3& getStoneLineEnd() const { return stoneLineEnd_; }
    bool hasRoom() const { return hasRoom_; }
    const Vector3& getRoomOrigin() const { return roomOrigin_; }
    const Vector3& getRoomWidth() const { return roomWidth_; }
    const Vector3& getRoomHeight() const { return roomHeight_; }
    int32_t getTeleportsLeft() const { return teleportsLeft_; }
    void setTeleportsLeft(int32_t n) { teleportsLeft_ = n; }
    int32_t getHitCount() const { return hitCount_; }
    int32_t getHitsWhileWaiting() const { return hitsWhileWaiting_; }
    // The length of a stone rain at the present hit points.
    float getStoneRainSeconds() const;

    // Both answer whether they measured; a failed one keeps the old fields.
    bool measureStoneLine();
    bool measureRoom();
    void dropStone();
    void throwBullet();
    // Answers whether it moved.
    bool teleport();
    void keepInsidePlain(float dt);

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t) { return nullptr; }

private:
    void updateDecide(float dt);
    void updateBeforeStones(float dt);
    void enterStoneRain();
    void updateStoneRain(float dt);
    void updatePause(float dt);
    void updateChase(float dt);
    void enterWait();
    void updateWait(float dt);
    void updateVanish(float dt);
    void enterReappear();
    void updateReappear(float dt);
    void updateBeforeBullet(float dt);
    void updateAfterBullet(float dt);

    int32_t level_ = 1;
    Machine machine_;
    Vector3 stoneLineStart_;
    Vector3 stoneLineEnd_;
    Vector3 roomOrigin_;
    Vector3 roomWidth_;
    Vector3 roomHeight_;
    float lastStoneTime_ = -99999.0f;
    float lastBlastTime_ = -99999.0f;
    bool blastPending_ = false;
    int32_t teleportsLeft_ = 0;
    int32_t hitCount_ = 0;
    int32_t hitsWhileWaiting_ = 0;
    bool hasStoneLine_ = false;
    bool hasRoom_ = false;
};

// Falls slowly from under the ceiling; hurts the first enemy or the player
// it touches and is gone once it lands.
class Boss04Stone : public lumo::BasicToken {
public:
    Boss04Stone();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;
    float getRestitution() const override { return 0.9f; }
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;

    bool isSpent() const { return spent_; }
    void spend() { spent_ = true; }

private:
    bool spent_ = false;
};

// Homes in on the player at speed 7 and hurts whatever it meets.
class Boss04Bullet : public CommonBulletBase {
public:
    Boss04Bullet();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;
    void steer(float dt);
};

} // namespace ro2
