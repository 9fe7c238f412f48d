// What every theme shares: the common textures (frozen block, conveyor side
// and belt), the steep white light, the block material, no fog, and the walk
// over a plain's cells that draws each visible solid cell as a box, a frozen
// block or a conveyor block.
#pragma once

#include "field/DrawingUnit.h"
#include "field/FieldVisualTheme.h"

namespace nuvo::util {
class ContentContext;
}

namespace lumo {

// The light direction: (0, 0, 1) turned by 70 degrees about x, then by yaw
// degrees about y.
Vector3 makeThemeLightDirection(float yawDegrees);

// Textures and models by name from the view's content context; empty when
// they cannot be found.
TexturePtr loadThemeTexture(FieldView& view, const char* name);
ModelPtr loadThemeModel(FieldView& view, const char* name);

class FieldVisualThemeCommon : public FieldVisualTheme {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) override = 0;
    Vector3 getLightDirection() const override;
    void setUpLights(nuvo::d3d::RenderDevice& device, const Vector3& direction) override;
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) override = 0;
    void drawPlain(nuvo::d3d::RenderDevice& device, FieldView& view,
                   const boost::shared_ptr<FieldPlain>& plain) override;
    void beginFog(nuvo::d3d::RenderDevice& device, FieldView& view) override {}
    void endFog(nuvo::d3d::RenderDevice& device, FieldView& view) override {}

    // One solid cell that is neither a conveyor nor ice.
    virtual void drawBlock(nuvo::d3d::RenderDevice& device, FieldView& view, const Box& box, int x, int y, int z,
                           const FieldPlain& plain);
    // Not owned; none in the common look.
    virtual TexturePtr getBlockTexture(int x, int y, int z, const FieldPlain& plain) const { return nullptr; }
    // The material of the blocks.
    virtual void setMaterial(nuvo::d3d::RenderDevice& device);

    const TexturePtr& getFrozenTexture() const { return frozen_; }
    const TexturePtr& getConveyorSideTexture() const { return conveyorSide_; }
    const TexturePtr& getConveyorBeltTexture() const { return conveyorBelt_; }
    void setCommonTextures(const TexturePtr& frozen, const TexturePtr& side, const TexturePtr& belt)
    {
        frozen_ = frozen;
        conveyorSide_ = side;
        conveyorBelt_ = belt;
    }

protected:
    void loadCommonResources(FieldView& view);
    // Ice: lit by the ambient light alone, then the theme's material again.
    void drawFrozenBlock(nuvo::d3d::RenderDevice& device, FieldView& view, const Box& box);
    // A cube in the conveyor's frame whose belt runs along its direction.
    void drawConveyorBlock(nuvo::d3d::RenderDevice& device, FieldView& view, const Box& box, uint32_t value);

private:
    TexturePtr frozen_;
    TexturePtr conveyorSide_;
    TexturePtr conveyorBelt_;
};

// Linear pixel fog from start to factor x the sky distance (the view's far
// distance minus 10).
struct ThemeFog {
    uint8_t red = 0, green = 0, blue = 0;
    float start = 0.0f;
    float endFactor = 0.0f;

    void begin(nuvo::d3d::RenderDevice& device, const FieldView& view) const;
    static void end(nuvo::d3d::RenderDevice& device);
};

// The conveyor's belt triangles (8, bottom, rear, front, top) and side
// triangles (4, -z then +z) in the local unit cube centred on the origin,
// the belt's v starting at beltStart.
std::vector<VertexPositionNormalTex> makeConveyorBeltVertices(float beltStart);
std::vector<VertexPositionNormalTex> makeConveyorSideVertices();
// The local cube turned to the direction, moved to fill the box.
Matrix4 makeConveyorMatrix(const Vector3& direction, const Box& box);

} // namespace lumo
