// The pieces the themes build their backgrounds from, all centred on the
// camera at the sky distance: the background model, the sky dome, the star
// field, the moon and the cloud layer, with the sprite state they share.
#pragma once

#include "field/DrawingUnit.h"
#include "field/FieldView.h"

#include <cstdint>
#include <vector>

namespace lumo {

// The view's far distance minus 10.
float getSkyDistance(const FieldView& view);

// The model scaled by the sky distance around the camera, with its own
// materials; nothing without a model. Blended: drawn with alpha blending
// and without depth test or writes, both on again afterwards.
void drawBackgroundModel(nuvo::d3d::RenderDevice& device, FieldView& view, const ModelPtr& model, bool blended);

struct SkyDome {
    ModelPtr model;
    TexturePtr texture;

    // "mesh/sky_sphere" and the sky texture.
    void load(FieldView& view, const char* textureName);
    // Unlit, covered by the sky texture; nothing without the model.
    void draw(nuvo::d3d::RenderDevice& device, FieldView& view) const;
};

// Sprite drawing: a colour (white means unlit), a texture (may be none) and
// normal or additive blending; depth test and writes off.
void beginSpriteState(nuvo::d3d::RenderDevice& device, const Vector4& color, const TexturePtr& texture,
                      bool additive);
void endSpriteState(nuvo::d3d::RenderDevice& device);

// A quad from (x0, y0) to (x1, y1) in the billboard plane (y up on screen),
// texture corners (s0, t0) top-left and (s1, t1) bottom-right, as a fan.
void drawBillboardQuad(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1, float s0, float t0,
                       float s1, float t1);

struct Star {
    Vector3 direction;
    int32_t kind = 0;
};

// Stars of the kinds floor((i / count)^4 x 16).
int32_t getStarKind(int index, int count);
// In a band along the horizon: yaw uniform, pitch normal (0.2) clamped to
// +-pi/8.
std::vector<Star> generateBandStars(FieldView::Engine& engine, int count);
// Uniform over the sphere through the view's random direction.
std::vector<Star> generateSphereStars(FieldView& view, int count);
// 8 x 8 screen pixels per star from its cell of the 4 x 4 texture, additive;
// nothing without the texture.
void drawStars(nuvo::d3d::RenderDevice& device, FieldView& view, const std::vector<Star>& stars,
               const TexturePtr& texture, float distance);

// The moon quad of size 76 in the direction (8, 1, 16).
Vector3 getMoonCentre(const FieldView& view);
void drawMoon(nuvo::d3d::RenderDevice& device, FieldView& view, const TexturePtr& texture);

struct Cloud {
    Vector3 position;
    int32_t kind = 0;
    float scale = 0.0f;
};

class CloudLayer {
public:
    // The texture, alpha and size; then five draws of the engine thrown away.
    void load(FieldView& view, const char* textureName, float alpha, float size);
    // count more clouds with heights in [h0, h1) and scales in [s0, s1).
    void generate(FieldView::Engine& engine, int count, float h0, float h1, float s0, float s1);
    // Drifted by (ox, oz) and wrapped in the square; nothing without the
    // texture.
    void draw(nuvo::d3d::RenderDevice& device, FieldView& view, float ox, float oz) const;

    // The clouds' world-space position after the drift (before the camera).
    Vector3 getDriftedPosition(const Cloud& cloud, float ox, float oz) const;
    // 1 inside the square, down to 0 over the last 500 units to its edge.
    float getEdgeFade(const Vector3& drifted) const;
    // The cloud's world matrix as seen from the camera; false when skipped.
    static bool makeCloudMatrix(const FieldView& view, const Vector3& drifted, float scale, Matrix4& out);

    const TexturePtr& getTexture() const { return texture_; }
    void setTexture(const TexturePtr& texture) { texture_ = texture; }
    float getAlpha() const { return alpha_; }
    float getSize() const { return size_; }
    const std::vector<Cloud>& getClouds() const { return clouds_; }
    std::vector<Cloud>& getClouds() { return clouds_; }

private:
    TexturePtr texture_;
    float alpha_ = 0.8f;
    float size_ = 10000.0f;
    std::vector<Cloud> clouds_;
};

} // namespace lumo
