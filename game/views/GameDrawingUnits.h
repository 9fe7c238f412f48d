// The game's own drawing units: a box of the water stream with its texture
// scrolling along the flow, and one spiral ribbon of a tornado. Each builds
// its vertices every frame and draws them in one call without buffers.
#pragma once

#include "field/DrawingUnit.h"

#include <cstdint>
#include <vector>

namespace ro2 {

class DrawingUnitWaterStreamBox : public lumo::DrawingUnit {
public:
    // The texture repeats every this many units of stream length.
    static constexpr float kTextureLength = 32.0f;

    DrawingUnitWaterStreamBox(uint32_t key, const lumo::Box& box, const lumo::Vector3& direction,
                              const lumo::Vector3& previousDirection, float scroll, const lumo::TexturePtr& texture);

    // The box's size along the flow.
    float getFlowLength() const;
    // The unit cube about the origin, 12 triangles, the texture running
    // along the cube's z axis.
    std::vector<lumo::VertexPositionNormalTex> buildVertices() const;
    // Turns the cube's z axis onto the flow and fits it to the box.
    lumo::Matrix4 makeWorldMatrix() const;
    void draw(nuvo::d3d::RenderDevice& device) override;

    const lumo::Box& getBox() const { return box_; }
    const lumo::Vector3& getDirection() const { return direction_; }
    const lumo::Vector3& getPreviousDirection() const { return previous_; }
    float getScroll() const { return scroll_; }
    const lumo::TexturePtr& getTexture() const { return texture_; }

private:
    lumo::Box box_;
    lumo::Vector3 direction_;
    lumo::Vector3 previous_;
    float scroll_;
    lumo::TexturePtr texture_;
};

// A ribbon 0.25 high winding up a widening funnel, one unit of height per
// turn, in segments of 0.5 units of arc.
class DrawingUnitTornado : public lumo::DrawingUnit {
public:
    DrawingUnitTornado(uint32_t key, const lumo::TexturePtr& texture, const lumo::Vector3& base);

    void setShape(float height, float baseRadius, float radiusGrowth)
    {
        height_ = height;
        baseRadius_ = baseRadius;
        radiusGrowth_ = radiusGrowth;
    }
    // The start angle in turns.
    void setPhase(float turns) { phase_ = turns; }
    void setAlpha(float alpha) { alpha_ = alpha; }

    // Twelve vertices a segment, front and back faces; none for a height of
    // 0 or less.
    std::vector<lumo::VertexPositionNormalTex> buildVertices() const;
    void draw(nuvo::d3d::RenderDevice& device) override;

    const lumo::Vector3& getBase() const { return base_; }
    float getHeight() const { return height_; }
    float getBaseRadius() const { return baseRadius_; }
    float getRadiusGrowth() const { return radiusGrowth_; }
    float getPhase() const { return phase_; }
    float getAlpha() const { return alpha_; }
    const lumo::TexturePtr& getTexture() const { return texture_; }

private:
    lumo::TexturePtr texture_;
    lumo::Vector3 base_;
    float height_ = 10.0f;
    float baseRadius_ = 1.0f;
    float radiusGrowth_ = 0.25f;
    float phase_ = 0.0f;
    float alpha_ = 1.0f;
};

} // namespace ro2
