// The field's fixed furniture: message boards, the generators with their
// warning sprite, the three switches, the lattice door and moving blocks.
// Models are placed by the object's facing or mounting axes, and animated
// models are posed at a value of the object (openness, lever, timer) rather
// than by time.
#pragma once

#include "game/views/ViewSupport.h"

#include <cstdint>

namespace ro2 {

// Turns the model's z axis away from the facing f and puts it at scale,
// 0.5 behind the position: rows (X, Y, s) with s = -f, X = (s.z, s.y, -s.x),
// Y = s x X, then the scale and translation.
Matrix4 makeFacingMatrix(const Vector3& facing, float scale, const Vector3& position);
// Rows (first axis, normal, second axis): the model's y axis on the normal.
Matrix4 makeOrientationMatrix(const Vector3& firstAxis, const Vector3& normal, const Vector3& secondAxis);

// The generators' warning: fades in and pulses while preparing, swells and
// fades out once the object has come out; invisible in the other states.
struct GeneratorWarning {
    bool shown = false;
    int sprite = 0;
    // Drawn at factor / 48 world units per pixel.
    float factor = 0.0f;
    float alpha = 0.0f;
};
GeneratorWarning getGeneratorWarning(int32_t state, float timeInState);
// The warning of a generator at its position facing f.
void drawGeneratorWarning(lumo::FieldView& view, int32_t state, float timeInState, const Vector3& position,
                          const Vector3& facing);

// The lever of a toggle switch from 0 (off) to 1 (on), moving in 0.25 s.
float getToggleLever(bool on, float timeSinceChange);
// The timer switch's pose from 0 to 1 over the time limit while on; 1 while off.
float getTimerPose(bool on, float timeSinceChange, float timeLimit);

class MessageBoardView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class GeneratorDoorView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
    // Loads the view of the emitted type; false when it has none.
    bool prepareObject(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                       lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
    lumo::AnimationSetPtr doorOpen_;
};

class GeneratorHoleView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
    bool prepareObject(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                       lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class SwitchOnceView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class SwitchToggleView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
    lumo::AnimationSetPtr switchOn_;
};

class SwitchTimerView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
    lumo::AnimationSetPtr redToGreen_;
};

class SwitchDoorLatticeView : public lumo::FieldObjectView {
public:
    // The lattice hangs this far along its extension from the mount.
    static constexpr float kLatticeLength = 3.0f;

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
    lumo::AnimationSetPtr doorOpen_;
};

class MovingBlockView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // The model, or a white box of the block's size without it.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

} // namespace ro2
