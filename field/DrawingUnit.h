// Drawing units: what the object views and effects want drawn in one frame,
// collected with a sort key and drawn after sorting, opaque pieces front to
// back, then translucent pieces back to front.
#pragma once

#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Matrix4.h"
#include "platform/math/Vector.h"
#include "render3d/SubimageBuilder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::d3d {
class AnimationComposition;
class AnimationSet;
class MeshMaterial;
class Model;
class RenderDevice;
class Texture;
} // namespace nuvo::d3d

namespace lumo {

using Vector3 = nuvo::math::vecmath::Vector3;
using Vector4 = nuvo::math::vecmath::Vector4;
using Matrix4 = nuvo::math::vecmath::Matrix4;
using Box = nuvo::math::AxisAlignedBoxMinMax;
using SpriteEntry = nuvo::d3d::SubimageInfo;
using ModelPtr = std::shared_ptr<nuvo::d3d::Model>;
using TexturePtr = std::shared_ptr<nuvo::d3d::Texture>;
using AnimationSetPtr = std::shared_ptr<nuvo::d3d::AnimationSet>;
using AnimationStatePtr = std::shared_ptr<nuvo::d3d::AnimationComposition>;

// Near and far planes of the sort keys.
constexpr float kSortNear = 1.0f;
constexpr float kSortFar = 200.0f;

// Opaque: 0 .. 2^31 from near to far; translucent: 2^32 - 1 .. 2^31 - 1 from
// near to far. A depth that is not a number counts as far.
uint32_t getSortKeyForDepth(bool translucent, float depth);
// Depth = (point - eye) . direction + bias.
uint32_t getSortKeyForPoint(bool translucent, const Vector3& point, float bias, const Vector3& eye,
                            const Vector3& direction);
// Depth = the nearest of the box's eight corners + bias.
uint32_t getSortKeyForBox(bool translucent, const Box& box, float bias, const Vector3& eye,
                          const Vector3& direction);

// floor(first + (last - first) (t - t0) / (t1 - t0) + 0.5) within [first, last].
int interpolateFrameIndex(float t, float t0, float t1, int first, int last);
// floor(first + (last - first + 1) (t mod period) / period) within [first, last].
int getLoopFrame(float t, float period, int first, int last);
// A triangle wave of period 3.375 s over a slow growth.
float getPulseSize(float time);
// Frame 33..36 over the first min(0.5, duration / 2) seconds, and the fade
// factor over the last as many seconds.
int getFadingSpriteFrame(float t, float duration);
float getFadingSpriteAlpha(float t, float duration);

// Colour channels to a device colour word (a r g b, each floor(clamp01 * 255)).
uint32_t toColorWord(const Vector4& color);

class DrawingUnit {
public:
    explicit DrawingUnit(uint32_t key) : key_(key) {}
    virtual ~DrawingUnit() = default;
    virtual void draw(nuvo::d3d::RenderDevice& device) = 0;

    uint32_t getSortKey() const { return key_; }
    void setSortKey(uint32_t key) { key_ = key; }

private:
    uint32_t key_;
};

using DrawingUnitPtr = std::shared_ptr<DrawingUnit>;

class DrawingUnitList {
public:
    DrawingUnitList() { units_.reserve(200); }
    void clear() { units_.clear(); }
    // An empty pointer is ignored.
    void add(const DrawingUnitPtr& unit);
    // Stable: equal keys keep the order in which they were added.
    void sort();
    void drawAll(nuvo::d3d::RenderDevice& device);
    size_t size() const { return units_.size(); }
    const std::vector<DrawingUnitPtr>& getUnits() const { return units_; }

private:
    std::vector<DrawingUnitPtr> units_;
};

class DrawingUnitBillboard : public DrawingUnit {
public:
    DrawingUnitBillboard(uint32_t key, const Matrix4& world, const SpriteEntry& sprite, int32_t blendMode,
                         const Vector4& color);
    void draw(nuvo::d3d::RenderDevice& device) override;

    const Matrix4& getWorld() const { return world_; }
    const SpriteEntry& getSprite() const { return sprite_; }
    int32_t getBlendMode() const { return blendMode_; }
    const Vector4& getColor() const { return color_; }

private:
    Matrix4 world_;
    SpriteEntry sprite_;
    int32_t blendMode_;
    Vector4 color_;
};

class DrawingUnit3DModel : public DrawingUnit {
public:
    DrawingUnit3DModel(uint32_t key, const ModelPtr& model, const Matrix4& world, const Vector4& color,
                       bool translucent, bool specular);
    // absolute: the animation's values replace the bones' base matrices.
    void setAnimation(const AnimationSetPtr& set, float time, bool absolute);
    void setAnimationState(const AnimationStatePtr& state) { state_ = state; }
    void draw(nuvo::d3d::RenderDevice& device) override;

    const ModelPtr& getModel() const { return model_; }
    const Matrix4& getWorld() const { return world_; }
    const Vector4& getColor() const { return color_; }
    bool isTranslucent() const { return translucent_; }
    bool isSpecular() const { return specular_; }
    const AnimationSetPtr& getAnimationSet() const { return set_; }
    float getAnimationTime() const { return time_; }

private:
    ModelPtr model_;
    Matrix4 world_;
    Vector4 color_;
    bool translucent_;
    bool specular_;
    AnimationSetPtr set_;
    float time_ = 0.0f;
    bool absolute_ = false;
    AnimationStatePtr state_;
};

class DrawingUnit3DModelWithMaterial : public DrawingUnit {
public:
    DrawingUnit3DModelWithMaterial(uint32_t key, const ModelPtr& model, const Matrix4& world, bool translucent,
                                   int32_t blendMode, const Vector4& diffuse, const Vector4& ambient,
                                   const Vector4& specular, const Vector4& emissive, float power,
                                   const TexturePtr& texture);
    void setAnimationState(const AnimationStatePtr& state) { state_ = state; }
    void draw(nuvo::d3d::RenderDevice& device) override;

    const ModelPtr& getModel() const { return model_; }
    const Matrix4& getWorld() const { return world_; }
    bool isTranslucent() const { return translucent_ != 0; }
    int32_t getBlendMode() const { return blendMode_; }
    const Vector4& getDiffuse() const { return diffuse_; }
    const TexturePtr& getTexture() const { return texture_; }

private:
    ModelPtr model_;
    Matrix4 world_;
    int32_t translucent_;
    int32_t blendMode_;
    Vector4 diffuse_, ambient_, specular_, emissive_;
    float power_;
    TexturePtr texture_;
    AnimationStatePtr state_;
};

class DrawingUnit3DModelWithBoneMatrix : public DrawingUnit {
public:
    DrawingUnit3DModelWithBoneMatrix(uint32_t key, const ModelPtr& model, const Matrix4& world, float alpha,
                                     bool translucent);
    void addBoneMatrix(const std::string& bone, const Matrix4& matrix);
    void draw(nuvo::d3d::RenderDevice& device) override;

    struct BoneMatrix {
        std::string name;
        Matrix4 matrix;
    };
    const ModelPtr& getModel() const { return model_; }
    const Matrix4& getWorld() const { return world_; }
    const std::vector<BoneMatrix>& getBoneMatrices() const { return bones_; }

private:
    ModelPtr model_;
    Matrix4 world_;
    float alpha_;
    int32_t translucent_;
    std::vector<BoneMatrix> bones_;
};

class DrawingUnitQuadrilateralColored : public DrawingUnit {
public:
    DrawingUnitQuadrilateralColored(uint32_t key, const Vector3& c1, const Vector3& c2, const Vector3& c3,
                                    const Vector3& c4, const Vector4& color);
    void draw(nuvo::d3d::RenderDevice& device) override;

    const Vector3& getCorner(int i) const { return corners_[i]; }
    const Vector4& getColor() const { return color_; }

private:
    Vector3 corners_[4];
    Vector4 color_;
};

// Position, colour and one texture coordinate pair: 24 bytes.
struct VertexPositionColorTex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

class DrawingUnitRainbow : public DrawingUnit {
public:
    DrawingUnitRainbow(uint32_t key, const Matrix4& world, const Vector3& centre, const TexturePtr& texture);
    // The step is held within [-pi/2, pi/2].
    void setArc(float startAngle, float bandWidth, float segmentLength, float angleStep);
    void setSegments(int32_t count, int32_t first);
    void setBrightness(int32_t brightness) { brightness_ = brightness; }
    // The band's triangles (six vertices a segment from the first on).
    std::vector<VertexPositionColorTex> buildVertices() const;
    void draw(nuvo::d3d::RenderDevice& device) override;

private:
    Matrix4 world_;
    Vector3 centre_;
    TexturePtr texture_;
    float startAngle_ = 0.78539819f;
    float bandWidth_ = 1.0f;
    float segmentLength_ = 0.5f;
    float angleStep_ = -0.034906585f;
    int32_t count_ = 0;
    int32_t first_ = 0;
    int32_t brightness_ = 128;
};

class DrawingUnitLineStrip : public DrawingUnit {
public:
    DrawingUnitLineStrip(uint32_t key, const Matrix4& world, const Vector3& eye, float halfWidth,
                         const TexturePtr& texture);
    void addPoint(const Vector3& position, float alpha);
    void setEye(const Vector3& eye) { eye_ = eye; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    size_t getPointCount() const { return points_.size(); }
    const Vector3& getPoint(size_t i) const { return points_[i].position; }
    float getPointAlpha(size_t i) const { return points_[i].alpha; }
    float getAlpha() const { return alpha_; }
    // The ribbon's triangles facing the eye.
    std::vector<VertexPositionColorTex> buildVertices() const;
    void draw(nuvo::d3d::RenderDevice& device) override;

private:
    struct Point {
        Vector3 position;
        float alpha;
    };
    Matrix4 world_;
    Vector3 eye_;
    float halfWidth_;
    float alpha_ = 1.0f;
    TexturePtr texture_;
    std::vector<Point> points_;
};

// Position, normal and one texture coordinate pair: 32 bytes.
struct VertexPositionNormalTex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// The box's 36 vertices, face by face.
std::vector<VertexPositionNormalTex> makeBoxVertices(const Box& box);
// The scale by the box's size moved to its minimum corner.
Matrix4 makeBoxMatrix(const Box& box);
// With the cube model: the model, without its own materials, scaled onto the
// box; without it the box's triangles with the identity world transform.
void drawBox(nuvo::d3d::RenderDevice& device, const ModelPtr& cube, const Box& box);

// Poses a model: an animation set at a time (clamped, not looped), then an
// animation state.
void poseModel(nuvo::d3d::Model& model, const AnimationSetPtr& set, float time, bool absolute,
               const AnimationStatePtr& state);

} // namespace lumo
