// The small enemies and their bullet. Most are one camera-facing sprite picked
// by the enemy's phase (dead, asleep, waking up, awake), its state and the side
// the camera sees it from; the floater and the ghost are a 3D model. A dead
// enemy leaves the death cloud, a sleeping one the pulsing mark over its head.
#pragma once

#include "game/views/ViewSupport.h"

namespace ro2 {

class Enemy;

// World units per sprite pixel of the large jumper and of the swooper.
constexpr float kEnemy06SpriteScale = 0.03125f;
constexpr float kEnemy16SpriteScale = 0.015625f;

// The fade of a shot over its life: up from 0 over the first fadeIn
// seconds, down to 0 over the last fadeOut seconds, 1 in between.
float getBulletAlpha(float time, float lifeTime, float fadeIn, float fadeOut);

// (1, 0.5, 0.5, alpha) while the enemy was hurt within the last 0.5 s, else
// (1, 1, 1, alpha).
Vector4 getDamageTint(const Enemy& enemy, float alpha = 1.0f);

// The pulsing sleeping mark at that point, timed by the enemy's sleep left.
void drawSleepingMark(lumo::FieldView& view, const Enemy& enemy, const Vector3& position, float depthBias,
                      bool alternative, float scale);

// Whether a mark over an object heading along d takes its second picture:
// dot((cz, cy, -cx), d) > 0 for the camera direction c.
bool isMarkTurned(const lumo::FieldView& view, const Vector3& d);

// The view's share of the enemy's life: the cloud when it is dead (true),
// else nothing (false).
bool drawDeathCloudIfDead(lumo::FieldView& view, Enemy& enemy);

// The floater: the ghost model turned to the side it flies to.
class Enemy00View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

// The ghost: the model turned along its chase, the cloud once dead.
class Enemy11View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

// The sprite enemies: each loads its own sprite range and draws one sprite.
class Enemy01View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy02View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

// Also loads the bullet's view; draws the shield while it is up.
class Enemy03View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy04View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy05View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy06View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy07View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

// Also loads the bullet's view.
class Enemy08View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy09View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

// A mine that went off leaves its explosion instead of the cloud.
class Enemy10View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy13View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy14View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Enemy15View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

// Thin, tall and transparent while it appears and leaves.
class Enemy16View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

// Also loads the bullet's view.
class Enemy17View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

// The glowing shot of the small shooters.
class Enemy03BulletView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

} // namespace ro2
