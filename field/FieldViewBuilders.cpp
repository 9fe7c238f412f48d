// The field view's camera queries, builders, sprite table and effects.
#include "field/FieldView.h"

#include "render3d/model/Model.h"

#include <boost/random/uniform_real_distribution.hpp>

#include <cmath>

namespace lumo {


// The key uses the camera's eye and direction at the moment of the call, so units built before a
// camera move keep their sort by the old position.
uint32_t FieldView::getSortKeyForPoint(bool translucent, const Vector3& point, float bias) const
{
    return lumo::getSortKeyForPoint(translucent, point, bias, camera_.getEye(), camera_.getDirection());
}

uint32_t FieldView::getSortKeyForBox(bool translucent, const Box& box, float bias) const
{
    return lumo::getSortKeyForBox(translucent, box, bias, camera_.getEye(), camera_.getDirection());
}

void FieldView::setSprite(int id, const SpriteEntry& entry)
{
    // Ids outside the table sized by setSpriteCount are ignored.
    if (id >= 0 && id < static_cast<int>(sprites_.size()))
        sprites_[id] = entry;
}

const SpriteEntry* FieldView::getSprite(int id) const
{
    // An in-range slot without a texture counts as absent, so setting an entry with no texture
    // makes the id undrawable.
    if (id < 0 || id >= static_cast<int>(sprites_.size()) || !sprites_[id].texture)
        return nullptr;
    return &sprites_[id];
}

void FieldView::drawModel(const ModelPtr& model, const Box& box, const Matrix4& world, float alpha,
                          bool translucent, bool specular)
{
    // A white tint carrying the given alpha, so every alpha rule of drawModelColored applies.
    drawModelColored(model, box, world, {1.0f, 1.0f, 1.0f, alpha}, translucent, specular);
}

void FieldView::drawModelColored(const ModelPtr& model, const Box& box, const Matrix4& world, const Vector4& color,
                                 bool translucent, bool specular)
{
    // A fully transparent color adds nothing. Any alpha below 1 forces the translucent path, so
    // alpha 0.5 with translucent false still sorts and draws as translucent.
    if (color.w <= 0.0f)
        return;
    const bool t = translucent || color.w < 1.0f;
    units_.add(std::make_shared<DrawingUnit3DModel>(getSortKeyForBox(t, box, 0.0f), model, world, color, t, specular));
}

void FieldView::drawModelWithState(const ModelPtr& model, const Box& box, const Matrix4& world, float alpha,
                                   bool translucent, const AnimationStatePtr& state)
{
    if (alpha <= 0.0f)
        return;
    const bool t = translucent || alpha < 1.0f;
    auto unit = std::make_shared<DrawingUnit3DModel>(getSortKeyForBox(t, box, 0.0f), model, world,
                                                     Vector4{1.0f, 1.0f, 1.0f, alpha}, t, false);
    unit->setAnimationState(state);
    units_.add(unit);
}

void FieldView::drawAnimatedModel(const ModelPtr& model, const Box& box, const Matrix4& world, float alpha,
                                  bool translucent, const AnimationSetPtr& set, float time, bool absolute)
{
    if (alpha <= 0.0f)
        return;
    const bool t = translucent || alpha < 1.0f;
    // The key is computed with the derived flag, and the caller's flag is passed on;
    // drawAnimatedModelWithKey derives the same flag again from it and alpha.
    drawAnimatedModelWithKey(model, getSortKeyForBox(t, box, 0.0f), world, alpha, translucent, set, time, absolute);
}

void FieldView::drawAnimatedModelAtPoint(const ModelPtr& model, const Vector3& point, const Matrix4& world,
                                         float alpha, bool translucent, const AnimationSetPtr& set, float time,
                                         bool absolute)
{
    if (alpha <= 0.0f)
        return;
    const bool t = translucent || alpha < 1.0f;
    drawAnimatedModelWithKey(model, getSortKeyForPoint(t, point, 0.0f), world, alpha, translucent, set, time,
                             absolute);
}

void FieldView::drawAnimatedModelWithKey(const ModelPtr& model, uint32_t key, const Matrix4& world, float alpha,
                                         bool translucent, const AnimationSetPtr& set, float time, bool absolute)
{
    // Checked again because callers may enter here directly with a precomputed key.
    if (alpha <= 0.0f)
        return;
    const bool t = translucent || alpha < 1.0f;
    auto unit = std::make_shared<DrawingUnit3DModel>(key, model, world, Vector4{1.0f, 1.0f, 1.0f, alpha}, t, false);
    unit->setAnimation(set, time, absolute);
    units_.add(unit);
}

void FieldView::drawModelWithMaterial(const ModelPtr& model, const Box& box, const Matrix4& world, bool translucent,
                                      int32_t blendMode, const Vector4& diffuse, const Vector4& ambient,
                                      const Vector4& specular, const Vector4& emissive, float power,
                                      const AnimationStatePtr& state)
{
    // No alpha test here: translucency comes only from the flag, and the material colors are used
    // as given.
    if (!model)
        return;
    auto unit = std::make_shared<DrawingUnit3DModelWithMaterial>(getSortKeyForBox(translucent, box, 0.0f), model,
                                                                 world, translucent, blendMode, diffuse, ambient,
                                                                 specular, emissive, power, nullptr);
    unit->setAnimationState(state);
    units_.add(unit);
}

void FieldView::drawModelWithMaterialAlpha(const ModelPtr& model, const Box& box, const Matrix4& world,
                                           bool translucent, int32_t blendMode, float alpha,
                                           const std::shared_ptr<nuvo::d3d::MeshMaterial>& material)
{
    if (!model || !material || alpha <= 0.0f)
        return;
    // Scales only the alpha channel of each color. For example, a diffuse alpha of 0.8 at alpha
    // 0.5 becomes 0.4, while power and texture pass through unchanged.
    auto faded = [alpha](Vector4 c) {
        c.w *= alpha;
        return c;
    };
    units_.add(std::make_shared<DrawingUnit3DModelWithMaterial>(
        getSortKeyForBox(translucent, box, 0.0f), model, world, translucent, blendMode, faded(material->diffuse),
        faded(material->ambient), faded(material->specular), faded(material->emissive), material->power,
        material->texture));
}

void FieldView::drawBoxWithMaterial(const Box& box, bool translucent, int32_t blendMode, const Vector4& diffuse,
                                    const Vector4& ambient, const Vector4& specular, const Vector4& emissive,
                                    float power, const TexturePtr& texture)
{
    // Without the shared cube model nothing is added. With it, the unit draws the cube model under
    // makeBoxMatrix(box).
    if (!cube_)
        return;
    units_.add(std::make_shared<DrawingUnit3DModelWithMaterial>(getSortKeyForBox(translucent, box, 0.0f), cube_,
                                                                makeBoxMatrix(box), translucent, blendMode, diffuse,
                                                                ambient, specular, emissive, power, texture));
}

void FieldView::drawSphereWithMaterial(const Vector3& centre, float radius, bool translucent, int32_t blendMode,
                                       const Vector4& diffuse, const Vector4& ambient, const Vector4& specular,
                                       const Vector4& emissive, float power)
{
    if (!sphere_)
        return;
    // Sorted by its centre with a bias of -radius. Drawn as the shared sphere model, scaled by the
    // radius and moved to the centre.
    units_.add(std::make_shared<DrawingUnit3DModelWithMaterial>(
        getSortKeyForPoint(translucent, centre, -radius), sphere_, Matrix4::makeScaleTranslation(radius, centre),
        translucent, blendMode, diffuse, ambient, specular, emissive, power, nullptr));
}

void FieldView::drawSprite(int id, const Vector3& position, float size, int32_t blendMode, const Vector4& color,
                           float depthBias)
{
    const SpriteEntry* sprite = getSprite(id);
    // Sprites always sort as translucent. An unknown id, an id without a texture or a zero alpha
    // adds nothing.
    if (!sprite || color.w <= 0.0f)
        return;
    units_.add(std::make_shared<DrawingUnitBillboard>(getSortKeyForPoint(true, position, depthBias),
                                                      makeBillboardMatrix(position, size), *sprite, blendMode, color));
}

void FieldView::drawSpriteTransformed(int id, const Vector3& position, float size, int32_t blendMode,
                                      const Vector4& color, float depthBias, const Matrix4& matrix)
{
    const SpriteEntry* sprite = getSprite(id);
    if (!sprite || color.w <= 0.0f)
        return;
    // The sort key still uses the untransformed position, whatever the extra matrix does to where
    // the sprite is drawn.
    units_.add(std::make_shared<DrawingUnitBillboard>(getSortKeyForPoint(true, position, depthBias),
                                                      nuvo::math::vecmath::mul(matrix,
                                                                               makeBillboardMatrix(position, size)),
                                                      *sprite, blendMode, color));
}

void FieldView::drawPulsingSprite(float time, const Vector3& position, float depthBias, bool alternative, float scale)
{
    // The flag picks sprite 44 or 43. The size is getPulseSize(time) times scale, drawn with a
    // half-alpha white tint.
    drawSprite(alternative ? 44 : 43, position, getPulseSize(time) * scale, 0, {1.0f, 1.0f, 1.0f, 0.5f}, depthBias);
}

void FieldView::drawFadingSpriteAnimation(float elapsed, float duration, const Vector3& position)
{
    // Frame and alpha both come from the elapsed and duration helpers, and the size is fixed at
    // 1/48. Once the alpha helper gives 0 or less, drawSprite adds nothing.
    drawSprite(getFadingSpriteFrame(elapsed, duration), position, 1.0f / 48.0f, 0,
               {1.0f, 1.0f, 1.0f, getFadingSpriteAlpha(elapsed, duration)}, 0.0f);
}

void FieldView::drawBox(nuvo::d3d::RenderDevice& device, const Box& box) const { lumo::drawBox(device, cube_, box); }

void FieldView::addEffect(const EffectPtr& effect)
{
    // Null effects are dropped here, so the loops below call through each entry without a check.
    if (effect)
        effects_.push_back(effect);
}

void FieldView::updateEffects(float dt)
{
    // An effect may add others while it updates: walk by index.
    for (size_t i = 0; i < effects_.size(); ++i) {
        // The pointer is copied because a push_back during update may reallocate effects_ and
        // invalidate a reference to the element. Effects appended this way are updated in the same
        // pass.
        const EffectPtr effect = effects_[i];
        effect->update(dt);
    }
    // Removal waits until every effect has updated, so no index shifts under the loop above. An
    // effect that is added and finishes in the same pass is removed as well.
    std::erase_if(effects_, [](const EffectPtr& e) { return e->isFinished(); });
}

void FieldView::buildEffectDrawingUnits()
{
    // Also walks by index with a copied pointer, so effects added while units are built still get
    // their units this frame.
    for (size_t i = 0; i < effects_.size(); ++i) {
        const EffectPtr effect = effects_[i];
        effect->buildDrawingUnits(*this);
    }
}

Vector3 FieldView::randomDirection()
{
    // Each call draws two numbers from the view's engine. The engine starts from a fixed seed, so
    // the directions repeat from run to run.
    boost::random::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float u = unit(engine_);
    const float v = unit(engine_);
    // cos theta = 2(1 - u) - 1 = 1 - 2u, which is uniform on [-1, 1] and so spreads the points
    // evenly over the sphere. For example, u 0.5 gives theta pi/2, the equator.
    const float theta = 2.0f * std::acos(std::sqrt(1.0f - u));
    // 6.2831855 is 2 pi as a float, so phi is uniform around the z axis.
    const float phi = 6.2831855f * v;
    return {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
}

} // namespace lumo
