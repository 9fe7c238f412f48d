// The items: the two foods, and the look every magic item shares, a coloured
// gem that fades after use with shine rays, and a small exit door that fades
// in, opens and fades out while the magic works. The water, flower and
// rainbow items add their own effects in MagicViews.h.
#pragma once

#include "game/views/ViewSupport.h"

#include <memory>
#include <string>

namespace ro2 {

class ItemBase;

// 1 up to 0, 0 from T on, falling linearly in between.
float fadeOutRatio(float t, float T);
// 0 outside (0, T); rising over the first fadeIn seconds, falling over the
// last fadeOut seconds, 1 in between.
float fadeInOutEnvelope(float t, float T, float fadeIn, float fadeOut);

// The gem and the door of a magic item, owned by its view.
class MagicItemViewPart {
public:
    // World units of the door model.
    static constexpr float kDoorScale = 0.4f;

    // The gem, the door and the door's "DoorOpen" set; always true.
    bool loadResources(lumo::FieldView& view);

    // The gem in the named material, fading over 1 s from the use on, with
    // shine rays while the item is in use or vanishing.
    void drawGem(lumo::FieldView& view, const ItemBase& item, const std::string& material) const;
    // The door's 1 s show after the use; nothing without the door or its set.
    void drawDoor(lumo::FieldView& view, const Matrix4& world, const ItemBase& item) const;
    // The door posed at time (0 closed, 1 open) at that alpha; nothing at an
    // alpha of 0 or without the door model.
    void drawDoorWith(lumo::FieldView& view, const Matrix4& world, float alpha, float time) const;
    void drawDoorFacingCamera(lumo::FieldView& view, const ItemBase& item) const;
    void drawDoorFacing(lumo::FieldView& view, const ItemBase& item, const Vector3& direction) const;

    // The gem, then the door facing the camera.
    void draw(lumo::FieldView& view, const ItemBase& item, const std::string& material) const;
    // The gem, then the door facing the direction.
    void drawFacing(lumo::FieldView& view, const ItemBase& item, const std::string& material,
                    const Vector3& direction) const;

    // The door a little towards the camera from the item, turned to face it.
    static Matrix4 makeDoorMatrixFacingCamera(const lumo::FieldView& view, const Vector3& position);
    // The door a quarter unit along d from the item, its back turned to d.
    static Matrix4 makeDoorMatrixFacing(const Vector3& position, const Vector3& direction);

    const lumo::ModelPtr& getGem() const { return gem_; }
    const lumo::ModelPtr& getDoor() const { return door_; }
    const lumo::AnimationSetPtr& getDoorOpen() const { return doorOpen_; }

private:
    lumo::ModelPtr gem_;
    lumo::ModelPtr door_;
    lumo::AnimationSetPtr doorOpen_;
};

class ItemAppleView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // Fades while vanishing, with shine rays.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class ItemPotatoChipsView : public lumo::FieldObjectView {
public:
    static constexpr int kSprite = 703;

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class ItemMagicThunderView : public lumo::FieldObjectView {
public:
    // Also loads the pictures of the cloud it makes.
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    MagicItemViewPart part_;
};

class ItemMagicTornadoView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    MagicItemViewPart part_;
};

class ItemMagicBlockView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // The door faces the placement direction and stays open while the item
    // is in use, fading in and out over 0.2 s.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    MagicItemViewPart part_;
};

} // namespace ro2
