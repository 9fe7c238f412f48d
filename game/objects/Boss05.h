// The last boss: hovers turning toward the player and chooses among a pack
// of flyers summoned around the player, a beam swept across the player, and,
// once a block of the field is lit, a thunder cloud over the player. The
// scenario may make it give up with an object command.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Enemy.h"
#include "game/objects/ObjectStateMachine.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace ro2 {

class Boss05Block;

struct BeamSweep {
    float startYaw = 0.0f;
    float startPitch = 0.0f;
    float endYaw = 0.0f;
    float endPitch = 0.0f;
    float duration = 2.0f;
};

class Boss05 : public Enemy {
public:
    using Machine = ObjectStateMachine<Boss05>;
    enum : int32_t {
        kChoose = 0,
        kSummon = 1,
        kAfterSummon = 2,
        kBeforeBeam = 3,
        kBeam = 4,
        kCloud = 5,
        kAfterCloud = 6,
        kDefeated = 7
    };
    enum : uint32_t { kEventSummon = 0, kEventBeamStarts = 1, kEventBeamEnds = 2 };
    static constexpr float kBeamReach = 50.0f;
    static constexpr float kBeamStep = 0.5f;
    static constexpr int kSummonCount = 10;

    Boss05();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>&) override {}
    // Value 0 makes it give up at its next update; nothing else is read.
    void receiveScriptCommand(int command, const int* arguments, int count) override;
    void initializeInField() override;
    void preUpdate(float dt) override;
    void onDefeated() override;
    bool updateDead(float dt) override;
    float getDeathDuration() override { return 10.0f; }
    bool updateAwake(float dt) override;
    void updatePhysics(float) override {}

    int32_t getState() const { return machine_.getState(); }
    float getTimeInState() const { return machine_.timeInState(*this); }
    void setState(int32_t state) { machine_.setState(*this, state); }
    bool isGivingUp() const { return giveUp_; }
    const BeamSweep& getBeamSweep() const { return sweep_; }
    Vector3 getBeamOrigin() const;
    Vector3 getBeamDirection(float t) const;
    const std::optional<Vector3>& getBeamEnd() const { return beamEnd_; }
    bool isBeamHitting() const { return beamHit_; }
    float getLastCloudTime() const { return lastCloudTime_; }
    const std::vector<boost::shared_ptr<Boss05Block>>& getBlocks() const { return blocks_; }

    void turnTowardPlayer(float dt);
    bool wantsSummon() const;
    bool canCallCloud() const;
    bool summonEnemy16();
    bool chooseBeam();
    void callCloud();

    static Machine::UpdateHandler updateHandlerOf(int32_t state);
    static Machine::Handler enterHandlerOf(int32_t state);
    static Machine::Handler exitHandlerOf(int32_t state);

private:
    void clearBeam();
    void updateChoose(float dt);
    void enterSummon();
    void updateSummon(float dt);
    void updateAfterSummon(float dt);
    void updateBeforeBeam(float dt);
    void enterBeam();
    void updateBeam(float dt);
    void exitBeam();
    void updateCloud(float dt);
    void updateAfterCloud(float dt);

    Machine machine_;
    bool giveUp_ = false;
    BeamSweep sweep_;
    std::optional<Vector3> beamEnd_;
    bool beamHit_ = false;
    float lastCloudTime_ = -999999.0f;
    std::vector<boost::shared_ptr<Boss05Block>> blocks_;
};

// A fixed block that lights for good when the player touches it.
class Boss05Block : public lumo::BasicTokenFixed {
public:
    Boss05Block();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    float getRestitutionFactor() const override { return 0.0f; }
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;

    bool isLit() const { return lit_; }
    float getLitTime() const { return litTime_; }

private:
    bool lit_ = false;
    float litTime_ = 0.0f;
};

} // namespace ro2
