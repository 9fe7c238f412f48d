// The objects the player carries or meets as hazards: bombs and rockets with
// their countdown numbers, thorn balls, steel cans, fixed batteries whose dome
// and barrel follow their aim, and missiles; missiles and rockets trail smoke
// and end in the shared explosion.
#pragma once

#include "game/views/ViewSupport.h"

namespace ro2 {

// World units per pixel of the bomb and countdown sprites.
constexpr float kBombSpriteScale = 0.0234375f;

// The countdown number sprite for a fuse with that much left (689 + n for
// n = ceil(fuse left) in 1..10); 0 when no number shows.
int getCountdownSprite(float fuseLeft);

// One smoke puff behind an object flying along d, on rendered frames where
// fmod(time, 0.25) < 1/30.
void drawSmokeTrail(lumo::FieldView& view, float time, const Vector3& position, const Vector3& direction);

class BombView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class ThornBallView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // Turns once a second about its vertical axis.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class FixedBatteryView : public lumo::FieldObjectView {
public:
    // Also loads the missile's view, so that the first shot finds it ready.
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // The dome turned by the yaw, the barrel by the pitch.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class MissileView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class RocketHanabiView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class SteelCanView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

} // namespace ro2
