/*
 * Builds the drawing units of a field frame and the helpers they share: sort keys from view depth,
 * frame and alpha timing, colour packing, bone posing and box geometry. A DrawingUnitList takes
 * units, orders them by their sort key with a stable sort, then calls each unit's draw on one
 * RenderDevice. Each draw sets the device state it needs and puts back most of what it changed, so
 * units can follow one another in any order. Model units pose their model's bones through
 * poseModel just before drawing, since the bones belong to the model they draw.
 */
#include "field/DrawingUnit.h"

#include "platform/math/ModelDrawing.h"
#include "render3d/RenderDevice.h"
#include "render3d/model/Animation.h"
#include "render3d/model/AnimationComposition.h"
#include "render3d/model/Bone.h"
#include "render3d/model/Model.h"

#include <algorithm>
#include <cmath>

namespace lumo {

using nuvo::d3d::RenderDevice;
using nuvo::math::vecmath::cross;
using nuvo::math::vecmath::dot;
using nuvo::math::vecmath::length;
using nuvo::math::vecmath::normalize;

namespace {

enum : int32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendInvDestColor = 10,
};

// Ordinary alpha blending: source weighted by its alpha, destination by one minus it.
void blendNormal(RenderDevice& device)
{
    device.setAlphaBlendEnable(true);
    device.setBlendFactors(kBlendSrcAlpha, kBlendInvSrcAlpha);
}

// Additive blending: the source, weighted by its alpha, is added to what is already drawn.
void blendAdditive(RenderDevice& device)
{
    device.setAlphaBlendEnable(true);
    device.setBlendFactors(kBlendSrcAlpha, kBlendOne);
}

// Mode 0 is normal and mode 1 additive; any other mode turns blending on but keeps whatever
// factors the device already had.
void blendByMode(RenderDevice& device, int32_t mode)
{
    device.setAlphaBlendEnable(true);
    if (mode == 0)
        device.setBlendFactors(kBlendSrcAlpha, kBlendInvSrcAlpha);
    else if (mode == 1)
        device.setBlendFactors(kBlendSrcAlpha, kBlendOne);
}

// Multiplies two colours channel by channel, alpha included.
Vector4 mulColor(const Vector4& a, const Vector4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

// Clamps to 0..1 and scales to a byte, truncating: 0.5 gives 127, 1.2 gives 255, -0.1 gives 0.
uint32_t channel(float c) { return static_cast<uint32_t>(std::min(std::max(c, 0.0f), 1.0f) * 255.0f); }

} // namespace

uint32_t getSortKeyForDepth(bool translucent, float depth)
{
    // Maps depth linearly onto 0..1 between kSortNear and kSortFar, then clamps; a NaN fails both
    // tests and becomes 1.
    float t = (depth - kSortNear) / (kSortFar - kSortNear);
    if (t < 0.0f)
        t = 0.0f;
    else if (!(t <= 1.0f))
        t = 1.0f;
    // Scales to 0..2147483648, so a depth halfway gives v = 1073741824.
    const uint32_t v = static_cast<uint32_t>(static_cast<double>(t) * 2147483648.0);
    // Opaque keys grow with depth, so near ones sort first; translucent keys are mirrored into the
    // top half (halfway gives 3221225471), so far ones sort first and, but for depths at kSortFar
    // or beyond, after every opaque key.
    return translucent ? 4294967295u - v : v;
}

uint32_t getSortKeyForPoint(bool translucent, const Vector3& point, float bias, const Vector3& eye,
                            const Vector3& direction)
{
    // Depth is the distance of the point along the view direction, plus the bias.
    return getSortKeyForDepth(translucent, dot(point - eye, direction) + bias);
}

uint32_t getSortKeyForBox(bool translucent, const Box& box, float bias, const Vector3& eye, const Vector3& direction)
{
    // Uses the box corner nearest the eye along the direction, so a box sorts by its closest part.
    float nearest = 0.0f;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick max or min on x, y and z, covering all eight corners.
        const Vector3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                             (i & 4) ? box.max.z : box.min.z};
        const float d = dot(corner - eye, direction);
        // The first corner seeds the minimum, so no starting value has to be guessed.
        if (i == 0 || d < nearest)
            nearest = d;
    }
    return getSortKeyForDepth(translucent, nearest + bias);
}

int interpolateFrameIndex(float t, float t0, float t1, int first, int last)
{
    // Maps t from [t0, t1] onto [first, last] and rounds to the nearest frame: t 0.25 over [0,
    // 0.5] with frames 33..36 gives floor(33 + 1.5 + 0.5) = 35.
    const float f = std::floor(static_cast<float>(first) +
                               static_cast<float>(last - first) * (t - t0) / (t1 - t0) + 0.5f);
    // The negated test also sends a NaN, as from t1 equal to t0, back to the first frame.
    if (!(f >= static_cast<float>(first)))
        return first;
    if (f > static_cast<float>(last))
        return last;
    return static_cast<int>(f);
}

// Plays last - first + 1 frames evenly over each period; this truncates, where
// interpolateFrameIndex rounds.
int getLoopFrame(float t, float period, int first, int last)
{
    // Period 1, t 2.3, frames 0..3: fmod gives 0.3, so floor(0 + 4 * 0.3) = 1.
    const float f = std::floor(static_cast<float>(first) +
                               static_cast<float>(last - first + 1) * std::fmod(t, period) / period);
    // A negative t makes fmod negative; such a frame is clamped up to the first.
    if (!(f >= static_cast<float>(first)))
        return first;
    if (f > static_cast<float>(last))
        return last;
    return static_cast<int>(f);
}

float getPulseSize(float time)
{
    // A triangle wave: x climbs from 0 to 1 over the first half of each 3.375 period and falls
    // back over the second.
    float x = 2.0f * std::fmod(time, 3.375f) / 3.375f;
    if (x >= 1.0f)
        x = 2.0f - x;
    // A slow linear growth plus the wave: time 0 gives 0.003125, time 1.6875 (wave at its top)
    // gives 0.0015625 + 0.003125 + 0.003125 = 0.0078125.
    return time / 13.5f * 0.0125f + 0.003125f + x * 0.003125f;
}

int getFadingSpriteFrame(float t, float duration)
{
    // The ramp time is half the duration, but no more than 0.5.
    const float r = std::min(0.5f, duration / 2.0f);
    // Runs frames 33 to 36 across the ramp and holds 36 after it: duration 0.6 gives r 0.3, and t
    // 0.15 gives frame 35.
    return interpolateFrameIndex(t, 0.0f, r, 33, 36);
}

float getFadingSpriteAlpha(float t, float duration)
{
    const float r = std::min(0.5f, duration / 2.0f);
    // Opaque until the last r seconds, then linear down to 0 at the duration: duration 2, t 1.75
    // gives 0.25 / 0.5 = 0.5.
    if (t <= duration - r)
        return 1.0f;
    return (duration - t) / r;
}

uint32_t toColorWord(const Vector4& color)
{
    // Packs alpha, red, green, blue from the high byte down, each clamped by channel.
    return channel(color.w) << 24 | channel(color.x) << 16 | channel(color.y) << 8 | channel(color.z);
}

// List.

void DrawingUnitList::add(const DrawingUnitPtr& unit)
{
    // Null units are dropped here, so sort and drawAll can dereference every entry.
    if (unit)
        units_.push_back(unit);
}

void DrawingUnitList::sort()
{
    // Stable, so units with equal keys keep the order they were added in.
    std::stable_sort(units_.begin(), units_.end(), [](const DrawingUnitPtr& a, const DrawingUnitPtr& b) {
        return a->getSortKey() < b->getSortKey();
    });
}

void DrawingUnitList::drawAll(RenderDevice& device)
{
    // Draws in list order; call sort first for depth order.
    for (const DrawingUnitPtr& unit : units_)
        unit->draw(device);
}

// Posing.

void poseModel(nuvo::d3d::Model& model, const AnimationSetPtr& set, float time, bool absolute,
               const AnimationStatePtr& state)
{
    // Applies only the animations whose target is a Bone of this model; other targets are skipped.
    if (set) {
        for (size_t i = 0; i < set->getAnimationCount(); ++i) {
            auto bone = std::dynamic_pointer_cast<nuvo::d3d::Bone>(set->getTarget(i));
            if (!bone || model.findBoneIndex(bone.get()) < 0)
                continue;
            const auto value = set->evaluateAnimation(i, time, false, true);
            // A value is either a matrix or a scale-rotation-translation; any other kind leaves
            // the bone as it was.
            if (const auto* m = dynamic_cast<const nuvo::d3d::AnimationValueMatrix*>(value.get()))
                bone->setCurrentMatrix(m->getMatrix(), absolute);
            else if (const auto* srt = dynamic_cast<const nuvo::d3d::AnimationValueSRT*>(value.get()))
                bone->setCurrentMatrix(srt->toMatrix(), absolute);
        }
    }
    // Runs after the set, so for every non-null bone the state's value wins over the set's.
    if (state) {
        for (size_t i = 0; i < model.getBoneCount(); ++i) {
            const auto bone = model.getBone(i);
            if (!bone)
                continue;
            // A bone the state gives no matrix or SRT value is reset to its bind matrix, set as
            // absolute.
            const auto& value = state->getTargetValue(bone);
            if (const auto* m = dynamic_cast<const nuvo::d3d::AnimationValueMatrix*>(value.get()))
                bone->setCurrentMatrix(m->getMatrix(), false);
            else if (const auto* srt = dynamic_cast<const nuvo::d3d::AnimationValueSRT*>(value.get()))
                bone->setCurrentMatrix(srt->toMatrix(), false);
            else
                bone->setCurrentMatrix(bone->getBindMatrix(), true);
        }
    }
}

namespace {

// Each subset's own material with its colours scaled, its texture when it
// changed.
struct TintedMaterials {
    RenderDevice* device;
    Vector4 tint;
    bool alphaOnly;
    std::shared_ptr<nuvo::d3d::Texture> lastTexture;
    // Makes the first subset set its texture even when that texture is null.
    bool textureSet = false;

    // Either scales only alpha, or every channel, by the tint.
    Vector4 apply(const Vector4& c) const
    {
        if (alphaOnly)
            return {c.x, c.y, c.z, c.w * tint.w};
        return mulColor(c, tint);
    }
    bool operator()(const nuvo::d3d::MeshSubset& subset)
    {
        // A subset without a material draws with the material the device already holds.
        if (!subset.material)
            return true;
        const auto& m = *subset.material;
        // The texture is set only when it differs from the previous subset's, saving redundant
        // device calls.
        if (!textureSet || m.texture != lastTexture) {
            lastTexture = m.texture;
            textureSet = true;
            device->setTexture(lastTexture, 0);
        }
        device->setMaterial(apply(m.diffuse), apply(m.ambient), apply(m.specular), apply(m.emissive), m.power);
        return true;
    }
};

// Leaves the device's material and texture as the caller set them, for every subset.
struct KeepMaterial {
    bool operator()(const nuvo::d3d::MeshSubset&) const { return true; }
};

} // namespace

// Billboard.

DrawingUnitBillboard::DrawingUnitBillboard(uint32_t key, const Matrix4& world, const SpriteEntry& sprite,
                                           int32_t blendMode, const Vector4& color)
    : DrawingUnit(key), world_(world), sprite_(sprite), blendMode_(blendMode), color_(color)
{
}

void DrawingUnitBillboard::draw(RenderDevice& device)
{
    // Mode 0 is normal and mode 1 additive; other modes keep the device's factors.
    device.setAlphaBlendEnable(true);
    if (blendMode_ == 0)
        device.setBlendFactors(kBlendSrcAlpha, kBlendInvSrcAlpha);
    else if (blendMode_ == 1)
        device.setBlendFactors(kBlendSrcAlpha, kBlendOne);
    device.setAlphaTestEnable(true);
    const bool additive = blendMode_ == 1;
    bool fogWasOn = false;
    // Additive sprites neither write depth nor take fog; the fog state is saved so it can be
    // restored only if it was on.
    if (additive) {
        device.setZWriteEnable(false);
        fogWasOn = device.getFogEnable();
        if (fogWasOn)
            device.setFogEnable(false);
    }
    device.setLightingEnable(true);
    // Black diffuse carrying the unit's alpha, with the unit's colour as ambient.
    device.setMaterial({0.0f, 0.0f, 0.0f, color_.w}, color_, {}, {}, 1.0f);
    device.setDiffuseMaterialSource(0);

    const auto& s = sprite_;
    // The quad is in sprite pixels around the origin, y up: width 32 with originX 16 gives left
    // -16 and right 16.
    const float left = static_cast<float>(-s.originX);
    const float right = static_cast<float>(s.width - s.originX);
    const float top = static_cast<float>(s.originY);
    const float bottom = static_cast<float>(-(s.height - s.originY));
    const VertexPositionNormalTex quad[4] = {
        {left, top, 0.0f, 0.0f, 0.0f, -1.0f, s.u, s.v},
        {right, top, 0.0f, 0.0f, 0.0f, -1.0f, s.u + s.uWidth, s.v},
        {right, bottom, 0.0f, 0.0f, 0.0f, -1.0f, s.u + s.uWidth, s.v + s.vHeight},
        {left, bottom, 0.0f, 0.0f, 0.0f, -1.0f, s.u, s.v + s.vHeight},
    };
    device.setWorldTransform(world_, 0);
    device.setTexture(s.texture, 0);
    device.setTextureStageOps(true, true, true, true);
    // Four vertices as a fan make two triangles.
    device.drawTriangleFanPositionNormalTex(quad, 2);

    // Undoes only what the additive branch changed.
    if (additive) {
        device.setZWriteEnable(true);
        if (fogWasOn)
            device.setFogEnable(true);
    }
    device.setTextureStageModulate();
    device.setAlphaTestEnable(false);
}

// 3DModel.

DrawingUnit3DModel::DrawingUnit3DModel(uint32_t key, const ModelPtr& model, const Matrix4& world,
                                       const Vector4& color, bool translucent, bool specular)
    : DrawingUnit(key), model_(model), world_(world), color_(color), translucent_(translucent), specular_(specular)
{
}

void DrawingUnit3DModel::setAnimation(const AnimationSetPtr& set, float time, bool absolute)
{
    set_ = set;
    time_ = time;
    absolute_ = absolute;
}

void DrawingUnit3DModel::draw(RenderDevice& device)
{
    // A missing model or a fully transparent colour draws nothing and leaves the bones unposed.
    if (!model_ || color_.w <= 0.0f)
        return;
    poseModel(*model_, set_, time_, absolute_, state_);
    device.setLightingEnable(true);
    // Blends when the colour is partly transparent or the unit is marked translucent; otherwise it
    // draws opaque.
    if (color_.w < 1.0f || translucent_) {
        blendNormal(device);
        device.setTextureStageOps(true, true, true, true);
    } else {
        device.setAlphaBlendEnable(false);
        device.setTextureStageOps(true, false, true, true);
    }
    if (specular_)
        device.setSpecularEnable(true);
    // Each subset's material is scaled by the unit's colour; the texture is reset for the first
    // subset.
    nuvo::math::drawModelMeshes(&device, *model_, world_, TintedMaterials{&device, color_, false, nullptr});
    if (specular_)
        device.setSpecularEnable(false);
    device.setAlphaBlendEnable(false);
    device.setTextureStageModulate();
}

// 3DModelWithMaterial.

DrawingUnit3DModelWithMaterial::DrawingUnit3DModelWithMaterial(uint32_t key, const ModelPtr& model,
                                                               const Matrix4& world, bool translucent,
                                                               int32_t blendMode, const Vector4& diffuse,
                                                               const Vector4& ambient, const Vector4& specular,
                                                               const Vector4& emissive, float power,
                                                               const TexturePtr& texture)
    : DrawingUnit(key), model_(model), world_(world), translucent_(translucent ? 1 : 0), blendMode_(blendMode),
      diffuse_(diffuse), ambient_(ambient), specular_(specular), emissive_(emissive), power_(power),
      texture_(texture)
{
}

void DrawingUnit3DModelWithMaterial::draw(RenderDevice& device)
{
    if (!model_)
        return;
    // No animation set here: only the state, if any, poses the bones.
    poseModel(*model_, nullptr, 0.0f, false, state_);
    device.setLightingEnable(true);
    // Set once for the whole model: KeepMaterial below stops subsets from replacing it.
    device.setMaterial(diffuse_, ambient_, specular_, emissive_, power_);
    device.setTexture(texture_, 0);
    // Specular lighting is turned on only when the specular colour has some red, green or blue.
    const bool specular = specular_.x != 0.0f || specular_.y != 0.0f || specular_.z != 0.0f;
    if (specular)
        device.setSpecularEnable(true);
    if (translucent_) {
        blendByMode(device, blendMode_);
        // Texture alpha is used only when there is a texture that has an alpha channel.
        const bool textureAlpha = texture_ && texture_->hasAlpha();
        device.setTextureStageOps(textureAlpha, true, true, true);
    } else {
        device.setAlphaBlendEnable(false);
        device.setTextureStageOps(false, true, true, true);
    }
    nuvo::math::drawModelMeshes(&device, *model_, world_, KeepMaterial{});
    device.setAlphaBlendEnable(false);
    device.setTextureStageModulate();
    device.setSpecularEnable(false);
}

// 3DModelWithBoneMatrix.

DrawingUnit3DModelWithBoneMatrix::DrawingUnit3DModelWithBoneMatrix(uint32_t key, const ModelPtr& model,
                                                                   const Matrix4& world, float alpha,
                                                                   bool translucent)
    : DrawingUnit(key), model_(model), world_(world), alpha_(alpha), translucent_(translucent ? 1 : 0)
{
}

void DrawingUnit3DModelWithBoneMatrix::addBoneMatrix(const std::string& bone, const Matrix4& matrix)
{
    // Entries are applied in order when drawing, so a later entry for the same bone overrides an
    // earlier one.
    bones_.push_back({bone, matrix});
}

void DrawingUnit3DModelWithBoneMatrix::draw(RenderDevice& device)
{
    // Only a negative alpha skips the draw; an alpha of 0 still draws.
    if (!model_ || alpha_ < 0.0f)
        return;
    // Each entry goes to the first bone whose name matches; a name that matches no bone is
    // ignored.
    for (const BoneMatrix& entry : bones_) {
        for (size_t i = 0; i < model_->getBoneCount(); ++i) {
            const auto bone = model_->getBone(i);
            if (bone && bone->getName() == entry.name) {
                bone->setCurrentMatrix(entry.matrix, false);
                break;
            }
        }
    }
    device.setLightingEnable(true);
    if (alpha_ < 1.0f || translucent_)
        blendNormal(device);
    else
        device.setAlphaBlendEnable(false);
    // Only alpha is scaled, so subset colours stay as the model has them.
    nuvo::math::drawModelMeshes(&device, *model_, world_, TintedMaterials{&device, {1, 1, 1, alpha_}, true, nullptr});
    device.setAlphaBlendEnable(false);
    device.setTextureStageModulate();
}

// QuadrilateralColored.

DrawingUnitQuadrilateralColored::DrawingUnitQuadrilateralColored(uint32_t key, const Vector3& c1,
                                                                 const Vector3& c2, const Vector3& c3,
                                                                 const Vector3& c4, const Vector4& color)
    : DrawingUnit(key), corners_{c1, c2, c3, c4}, color_(color)
{
}

void DrawingUnitQuadrilateralColored::draw(RenderDevice& device)
{
    // Fully transparent quads are skipped; the corner colour carries the alpha.
    if (color_.w <= 0.0f)
        return;
    const uint32_t argb = toColorWord(color_);
    const bool translucent = color_.w < 1.0f;
    // Corners are already in world space, hence the identity transform.
    device.setWorldTransform(Matrix4::identity(), 0);
    device.setLightingEnable(false);
    device.setDiffuseMaterialSource(1);
    device.setTexture(nullptr, 0);
    // Colour and alpha from the corners: with no texture the modulating
    // stage would take an opaque alpha from the empty texture argument, and
    // a fading quad would add its full colour.
    device.setTextureStageOps(false, true, false, true);
    // The quad never writes depth, so it does not hide what is drawn after it.
    device.setZWriteEnable(false);
    // Partly transparent quads are added onto the scene; opaque ones replace it.
    if (translucent)
        blendAdditive(device);
    else
        device.setAlphaBlendEnable(false);
    struct {
        float x, y, z;
        uint32_t color;
    } v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners_[i].x, corners_[i].y, corners_[i].z, argb};
    // The four corners as a fan make two triangles, so they are meant to be given in order around
    // the quad.
    device.drawTriangleFanPositionColor(v, 2);
    device.setTextureStageModulate();
    // Restores the state changed above, ending in the states this unit assumes other units expect:
    // depth write and lighting on.
    if (translucent)
        device.setAlphaBlendEnable(false);
    device.setZWriteEnable(true);
    device.setDiffuseMaterialSource(0);
    device.setLightingEnable(true);
}

// Rainbow.

DrawingUnitRainbow::DrawingUnitRainbow(uint32_t key, const Matrix4& world, const Vector3& centre,
                                       const TexturePtr& texture)
    : DrawingUnit(key), world_(world), centre_(centre), texture_(texture)
{
}

void DrawingUnitRainbow::setArc(float startAngle, float bandWidth, float segmentLength, float angleStep)
{
    startAngle_ = startAngle;
    bandWidth_ = bandWidth;
    segmentLength_ = segmentLength;
    // Clamped so the half step used in buildVertices stays within ±0.786 radians, where its
    // tangent is finite.
    angleStep_ = std::min(std::max(angleStep, -1.5707964f), 1.5707964f);
}

void DrawingUnitRainbow::setSegments(int32_t count, int32_t first)
{
    // Segments before first are still walked to place the later ones, but none of their vertices
    // are emitted.
    count_ = count;
    first_ = first;
}

std::vector<VertexPositionColorTex> DrawingUnitRainbow::buildVertices() const
{
    std::vector<VertexPositionColorTex> out;
    // Half the turn of one segment, the angle at each joint between the centre line and the two
    // edges.
    const float a = angleStep_ / 2.0f;
    // Edge B runs outside the arc either way round (on the right of a
    // counter-clockwise walk, on the left of a clockwise one), so its chords
    // are the longer ones whichever the sign of the step: both edges stay
    // concentric.
    const float c = std::tan(std::fabs(a)) * bandWidth_;
    const float qx = std::cos(startAngle_);
    const float qy = std::sin(startAngle_);
    // The side direction is perpendicular to the start direction, on the side the step turns away
    // from.
    const float sx = angleStep_ < 0.0f ? -qy : qy;
    const float sy = angleStep_ < 0.0f ? qx : -qx;
    float ax = centre_.x, ay = centre_.y;
    // B starts one band width to the side of A, pulled back along the start direction by c.
    float bx = ax + sx * bandWidth_ - qx * c;
    float by = ay + sy * bandWidth_ - qy * c;
    const float z = centre_.z;
    float phi = startAngle_;
    for (int32_t i = 0; i < count_; ++i) {
        const float lx = std::cos(phi);
        const float ly = std::sin(phi);
        // A advances by segmentLength along the current direction; B by segmentLength + 2c, so
        // with c 0.1003 its chord is about 0.2007 longer.
        const float nax = ax + lx * segmentLength_, nay = ay + ly * segmentLength_;
        const float nbx = bx + lx * (segmentLength_ + 2.0f * c), nby = by + ly * (segmentLength_ + 2.0f * c);
        // Turns for the next segment after both ends of this one are placed.
        phi += angleStep_;
        if (i >= first_) {
            // The first emitted segment starts, and the last segment ends, at brightness 0, so the
            // band fades in and out at its ends.
            const uint32_t oldB = i == first_ ? 0u : static_cast<uint32_t>(brightness_);
            const uint32_t newB = i == count_ - 1 ? 0u : static_cast<uint32_t>(brightness_);
            const uint32_t oldColor = 0xff000000u | (oldB & 0xff) << 16 | (oldB & 0xff) << 8 | (oldB & 0xff);
            const uint32_t newColor = 0xff000000u | (newB & 0xff) << 16 | (newB & 0xff) << 8 | (newB & 0xff);
            // Texture v is 1 on the outer edge and 0 on the inner, and u runs 0 to 1 along each
            // segment, whichever way the arc turns.
            const bool outerIsB = angleStep_ >= 0.0f;
            const VertexPositionColorTex outerOld = outerIsB ? VertexPositionColorTex{bx, by, z, oldColor, 0, 1}
                                                             : VertexPositionColorTex{ax, ay, z, oldColor, 0, 1};
            const VertexPositionColorTex innerOld = outerIsB ? VertexPositionColorTex{ax, ay, z, oldColor, 0, 0}
                                                             : VertexPositionColorTex{bx, by, z, oldColor, 0, 0};
            const VertexPositionColorTex innerNew = outerIsB ? VertexPositionColorTex{nax, nay, z, newColor, 1, 0}
                                                             : VertexPositionColorTex{nbx, nby, z, newColor, 1, 0};
            const VertexPositionColorTex outerNew = outerIsB ? VertexPositionColorTex{nbx, nby, z, newColor, 1, 1}
                                                             : VertexPositionColorTex{nax, nay, z, newColor, 1, 1};
            // Two triangles per segment, six vertices.
            out.insert(out.end(), {outerOld, innerOld, innerNew, outerOld, innerNew, outerNew});
        }
        ax = nax;
        ay = nay;
        bx = nbx;
        by = nby;
    }
    return out;
}

void DrawingUnitRainbow::draw(RenderDevice& device)
{
    const std::vector<VertexPositionColorTex> v = buildVertices();
    // A count of 0, or a first at or past the count, gives no vertices and nothing is drawn.
    if (v.empty())
        return;
    device.setWorldTransform(world_, 0);
    const bool fogWasOn = device.getFogEnable();
    if (fogWasOn)
        device.setFogEnable(false);
    device.setLightingEnable(false);
    device.setDiffuseMaterialSource(1);
    device.setTexture(texture_, 0);
    device.setTextureStageOps(true, true, true, true);
    device.setZWriteEnable(false);
    device.setAlphaBlendEnable(true);
    // The blend factors weight the source by the inverse of the colour already drawn and add it.
    device.setBlendFactors(kBlendInvDestColor, kBlendOne);
    // Six vertices per segment, three per triangle.
    device.drawTriangleListPositionColorTex(v.data(), static_cast<uint32_t>(v.size() / 3));
    device.setAlphaBlendEnable(false);
    device.setZWriteEnable(true);
    device.setTextureStageModulate();
    device.setDiffuseMaterialSource(0);
    device.setLightingEnable(true);
    if (fogWasOn)
        device.setFogEnable(true);
}

// LineStrip.

DrawingUnitLineStrip::DrawingUnitLineStrip(uint32_t key, const Matrix4& world, const Vector3& eye, float halfWidth,
                                           const TexturePtr& texture)
    : DrawingUnit(key), world_(world), eye_(eye), halfWidth_(halfWidth), texture_(texture)
{
}

void DrawingUnitLineStrip::addPoint(const Vector3& position, float alpha) { points_.push_back({position, alpha}); }

std::vector<VertexPositionColorTex> DrawingUnitLineStrip::buildVertices() const
{
    std::vector<VertexPositionColorTex> out;
    const size_t n = points_.size();
    // A strip needs two points for a tangent.
    if (n < 2)
        return out;
    Vector3 prevLeft, prevRight;
    uint32_t prevColor = 0;
    bool havePrev = false;
    for (size_t i = 0; i < n; ++i) {
        const Vector3& p = points_[i].position;
        const Vector3 w = eye_ - p;
        // A point at the eye has no view direction and is skipped.
        if (length(w) < 0.000001f)
            continue;
        Vector3 tangent;
        // Ends use a one-sided difference, inner points a central one across their neighbours.
        if (i == 0)
            tangent = points_[1].position - points_[0].position;
        else if (i == n - 1)
            tangent = p - points_[i - 1].position;
        else
            tangent = points_[i + 1].position - points_[i - 1].position;
        // Repeated points give no tangent and are skipped too.
        if (length(tangent) < 0.000001f)
            continue;
        // Perpendicular to both tangent and view, so the ribbon faces the eye; it is 2 * halfWidth
        // wide.
        const Vector3 side = cross(normalize(tangent), normalize(w)) * halfWidth_;
        const Vector3 left = p - side;
        const Vector3 right = p + side;
        // Point alpha times the strip's alpha, as a byte: 0.5 and 1 give 127.5, stored as 127, so
        // the colour is 0x7fffffff.
        const float a = std::min(std::max(points_[i].alpha * alpha_ * 255.0f, 0.0f), 255.0f);
        const uint32_t color = static_cast<uint32_t>(a) << 24 | 0x00ffffffu;
        // Quads join only points that were kept.
        if (havePrev) {
            // u is 1 on the left edge and 0 on the right; v is 0 at the earlier point and 1 at the
            // later.
            out.push_back({prevLeft.x, prevLeft.y, prevLeft.z, prevColor, 1, 0});
            out.push_back({prevRight.x, prevRight.y, prevRight.z, prevColor, 0, 0});
            out.push_back({left.x, left.y, left.z, color, 1, 1});
            out.push_back({prevRight.x, prevRight.y, prevRight.z, prevColor, 0, 0});
            out.push_back({right.x, right.y, right.z, color, 0, 1});
            out.push_back({left.x, left.y, left.z, color, 1, 1});
        }
        prevLeft = left;
        prevRight = right;
        prevColor = color;
        havePrev = true;
    }
    return out;
}

void DrawingUnitLineStrip::draw(RenderDevice& device)
{
    const std::vector<VertexPositionColorTex> v = buildVertices();
    if (v.empty())
        return;
    device.setWorldTransform(world_, 0);
    device.setLightingEnable(false);
    device.setDiffuseMaterialSource(1);
    device.setTexture(texture_, 0);
    device.setTextureStageOps(true, true, true, true);
    device.setZWriteEnable(false);
    // Additive and without depth writes, so overlapping parts of the strip brighten rather than
    // hide each other.
    blendAdditive(device);
    device.drawTriangleListPositionColorTex(v.data(), static_cast<uint32_t>(v.size() / 3));
    device.setAlphaBlendEnable(false);
    device.setZWriteEnable(true);
    device.setTextureStageModulate();
    device.setDiffuseMaterialSource(0);
    device.setLightingEnable(true);
}

// Boxes.

Matrix4 makeBoxMatrix(const Box& box)
{
    // Scales by the box size and moves to min, so a cube spanning 0 to 1 on each axis maps onto
    // the box.
    return Matrix4::makeScaleTranslation(box.getSize(), box.min);
}

std::vector<VertexPositionNormalTex> makeBoxVertices(const Box& box)
{
    struct Corner {
        // Each character picks min ('0') or max ('1') on x, y and z in turn.
        const char* xyz;
        float u, v;
    };
    struct Face {
        float nx, ny, nz;
        Corner c[6];
    };
    // Six faces of two triangles each, with the face normal shared by its six corners.
    static const Face kFaces[6] = {
        {0, 0, -1, {{"000", 0, 0}, {"010", 0, 1}, {"110", 1, 1}, {"000", 0, 0}, {"110", 1, 1}, {"100", 1, 0}}},
        {0, 0, 1, {{"001", 0, 0}, {"111", 1, 1}, {"011", 0, 1}, {"001", 0, 0}, {"101", 1, 0}, {"111", 1, 1}}},
        {0, -1, 0, {{"000", 0, 0}, {"101", 1, 1}, {"001", 0, 1}, {"000", 0, 0}, {"100", 1, 0}, {"101", 1, 1}}},
        {-1, 0, 0, {{"000", 0, 0}, {"011", 1, 1}, {"010", 1, 0}, {"000", 0, 0}, {"001", 0, 1}, {"011", 1, 1}}},
        {1, 0, 0, {{"100", 0, 0}, {"110", 1, 0}, {"111", 1, 1}, {"100", 0, 0}, {"111", 1, 1}, {"101", 0, 1}}},
        {0, 1, 0, {{"010", 0, 0}, {"011", 0, 1}, {"111", 1, 1}, {"010", 0, 0}, {"111", 1, 1}, {"110", 1, 0}}},
    };
    std::vector<VertexPositionNormalTex> out;
    // 6 faces times 6 corners.
    out.reserve(36);
    for (const Face& f : kFaces) {
        for (const Corner& c : f.c) {
            out.push_back({c.xyz[0] == '1' ? box.max.x : box.min.x, c.xyz[1] == '1' ? box.max.y : box.min.y,
                           c.xyz[2] == '1' ? box.max.z : box.min.z, f.nx, f.ny, f.nz, c.u, c.v});
        }
    }
    return out;
}

void drawBox(RenderDevice& device, const ModelPtr& cube, const Box& box)
{
    // With a cube model the box is drawn by transforming it; without one, by explicit world-space
    // triangles.
    if (cube) {
        nuvo::math::drawModelMeshes(&device, *cube, makeBoxMatrix(box), KeepMaterial{});
        return;
    }
    device.setWorldTransform(Matrix4::identity(), 0);
    const std::vector<VertexPositionNormalTex> v = makeBoxVertices(box);
    // 36 vertices make 12 triangles.
    device.drawTriangleListPositionNormalTex(v.data(), 12);
}

} // namespace lumo
