// Holes and doors that keep a field supplied with objects of one type: while
// fewer of the objects they made are alive than their count, they make
// another one at their own position.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Switch.h"
#include "game/objects/Touchable.h"

#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <vector>

namespace ro2 {

// The part both generators share: properties, the emitted objects and the
// five-state machine.
class GeneratorBase : public lumo::BasicTokenFixed {
public:
    enum : int32_t { kIdle = 0, kPreparing = 1, kEmitted = 2, kFull = 3, kRefillWait = 4 };
    static constexpr float kIdleTime = 5.0f;
    static constexpr float kPreparationTime = 2.0f;
    static constexpr float kPauseTime = 1.0f;
    static constexpr float kEmissionHeight = 0.015625f;

    // "*GeneratorParam" with "ObjType" and "ObjCount" (truncated toward
    // zero), and "*WaitAfterEmpty".
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void initializeInField() override;

    const nuvo::util::Guid& getObjectType() const { return objectType_; }
    int32_t getObjectCount() const { return objectCount_; }
    float getWaitAfterEmpty() const { return waitAfterEmpty_; }
    const Vector3& getFacingAxis() const { return facingAxis_; }
    int32_t getState() const { return state_; }
    float getStateEntryTime() const { return stateEntryTime_; }
    float getTimeInState() const { return getTime() - stateEntryTime_; }
    // Forgets the objects that are gone, then counts the rest.
    int getLiveCount();

protected:
    // One step of the state machine; ready: may leave idle; door: the door
    // side's own rule in state 1 (false sends it back to idle).
    void runStateMachine(bool ready, bool stayPreparing);
    void setState(int32_t state);
    // Answers whether the emission counts as done; false when the spot is taken.
    bool emit();

    nuvo::util::Guid objectType_;
    int32_t objectCount_ = 0;
    float waitAfterEmpty_ = 0.0f;
    Vector3 facingAxis_;
    std::vector<boost::weak_ptr<lumo::FieldObject>> emitted_;
    int32_t state_ = kIdle;
    float stateEntryTime_ = -9999.0f;
};

// A hole in the ground that emits without further ado.
class GeneratorHole : public GeneratorBase {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;
};

// A door that emits only while fully open; the player opens and shuts it by
// touching it, and it counts as on while not fully shut.
class GeneratorDoor : public GeneratorBase, public Touchable, public Switch {
public:
    static constexpr float kDoorSpeed = 3.0f;

    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    // "*DoorOpen" (default true), then the generator's properties.
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void update(float dt) override;

    // Flips the door; opening posts 50, and 51 follows when it has shut.
    void touch(PlayerToken* player) override;
    bool isOn() override { return openness_ > 0.0f; }

    bool isDoorOpen() const { return doorOpen_ != 0; }
    float getOpenness() const { return openness_; }

private:
    uint8_t doorOpen_ = 1;
    float openness_ = 1.0f;
};

} // namespace ro2
