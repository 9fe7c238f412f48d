// Plates that an object presses by touching them: the switch base with its
// mounting on floor, ceiling or wall, and the once, toggle and timer switches.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Switch.h"
#include "game/objects/SwitchCondition.h"

#include <cstdint>
#include <limits>

namespace ro2 {

// The smallest box containing both points.
nuvo::math::AxisAlignedBoxMinMax boxAround(const nuvo::math::vecmath::Vector3& a,
                                          const nuvo::math::vecmath::Vector3& b);

class SwitchBase : public lumo::BasicTokenFixed, public Switch {
public:
    static constexpr float kSwitchMass = 20.0f;
    static constexpr float kMountProbe = 0.0625f;

    SwitchBase();

    // Mounts the plate on the surface it sits on and builds the local box.
    void initializeInField() override;

    bool isOn() override { return on_ != 0; }
    // Stamps the change and posts 48 (on) or 49 (off) when attached; nothing
    // when the state is already the value.
    void setOn(bool value);

    void setSize(float halfWidth, float halfDepth, float height);
    float getHalfWidth() const { return halfWidth_; }
    float getHalfDepth() const { return halfDepth_; }
    float getHeight() const { return height_; }
    const Vector3& getNormal() const { return normal_; }
    const Vector3& getFirstAxis() const { return firstAxis_; }
    const Vector3& getSecondAxis() const { return secondAxis_; }
    float getTimeOfLastChange() const { return timeOfLastChange_; }
    float getTimeSinceChange() const { return getTime() - timeOfLastChange_; }

protected:
    float halfWidth_ = 0.0f;
    float halfDepth_ = 0.0f;
    float height_ = 0.0f;
    Vector3 normal_;
    Vector3 firstAxis_;
    Vector3 secondAxis_;
    uint8_t on_ = 0;
    float timeOfLastChange_ = -std::numeric_limits<float>::infinity();
};

// On for good at the first contact.
class SwitchOnce : public SwitchBase {
public:
    SwitchOnce();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;
};

// Flips when a contact begins: every contact step renews the time of the
// last contact, so a body resting on it flips it once.
class SwitchToggle : public SwitchBase {
public:
    static constexpr float kContactGap = 0.05f;

    SwitchToggle();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;
    float getTimeOfLastContact() const { return timeOfLastContact_; }

private:
    float timeOfLastContact_ = -99999.0f;
};

// On at a contact or while its condition holds; off again once the time
// limit has passed since it turned on, whatever still presses it.
class SwitchTimer : public SwitchBase {
public:
    SwitchTimer();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    void initializeInField() override;
    void update(float dt) override;
    void onTokenContact(const lumo::FieldObjectPtr& other, const Vector3& normal) override;

    float getTimeLimit() const { return timeLimit_; }
    const SwitchConditionPtr& getCondition() const { return condition_; }

private:
    float timeLimit_ = 10.0f;
    SwitchConditionPtr condition_;
};

} // namespace ro2
