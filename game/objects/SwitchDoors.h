// Doors that stand open while a condition over switches holds: the door base
// and the lattice that extends from its mount to close.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Switch.h"
#include "game/objects/SwitchCondition.h"

#include <cstdint>

namespace ro2 {

class SwitchDoorBase : public lumo::BasicTokenFixed, public Switch {
public:
    static constexpr float kDoorMass = 20.0f;

    SwitchDoorBase();

    void loadProperties(const boost::shared_ptr<lumo::DTCompositionObject>& properties) override;
    // Binds the condition and takes the open state without events.
    void initializeInField() override;

    bool isOn() override { return open_ != 0; }
    bool isOpen() const { return open_ != 0; }
    const SwitchConditionPtr& getCondition() const { return condition_; }

protected:
    // Open without a condition, else the condition's value; a change posts
    // 50 (opened) or 51 (closed) when asked to and attached.
    void updateOpenState(bool postEvents);

    SwitchConditionPtr condition_;
    uint8_t open_ = 0;
};

class SwitchDoorLattice : public SwitchDoorBase {
public:
    static constexpr float kLength = 3.0f;
    static constexpr float kWidth = 1.0f;
    static constexpr float kThickness = 0.125f;
    static constexpr float kMountProbe = 0.125f;
    static constexpr float kBisectResolution = 1.0f / 32.0f;

    SwitchDoorLattice();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void initializeInField() override;
    void update(float dt) override;

    // Clamped to 0..1 with the box that goes with it. Unless forced, an
    // attached lattice refuses (answers false, unchanged) an extent that would
    // meet a solid cell or another object with a box.
    bool setOpenness(float x, bool forced);

    float getOpenness() const { return openness_; }
    const Vector3& getExtensionDirection() const { return extension_; }
    const Vector3& getWidthAxis() const { return widthAxis_; }
    const Vector3& getThicknessAxis() const { return thicknessAxis_; }

private:
    float openness_ = 1.0f;
    Vector3 extension_{0.0f, -1.0f, 0.0f};
    Vector3 widthAxis_{0.0f, 0.0f, -1.0f};
    Vector3 thicknessAxis_{-1.0f, 0.0f, 0.0f};
};

} // namespace ro2
