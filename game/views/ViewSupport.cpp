/*
 * Implements the helpers the object views share. The frame helpers turn counts and times into
 * sprite ids. LinearKeyCurve evaluates the small key tables that drawExplosionSprites uses to grey
 * its four sprites over time. drawShineRays builds camera-facing quads, and drawWalkingEnemySprite
 * picks an enemy's frame from its sleep, facing and time. The rest draw random points with the
 * view's engine and look up models, materials and animation sets.
 */
#include "game/views/ViewSupport.h"

#include "game/objects/Enemy.h"
#include "platform/math/Geometry.h"
#include "render3d/ResourceLoading.h"
#include "render3d/model/Model.h"

#include <boost/random/uniform_real_distribution.hpp>

#include <algorithm>
#include <cmath>

namespace ro2 {

int getCycleFrame(int count, int period, int first, int last)
{
    if (period < 1)
        return first;
    // The phase is brought into 0..period−1 even for negative counts; for example, −3 mod 10
    // becomes 7. The product is taken in 64 bits so it cannot overflow before the division. With
    // frames 0..3 and period 40, count 25 gives 4·25/40 = 2.
    int phase = count % period;
    if (phase < 0)
        phase += period;
    return first + static_cast<int>((static_cast<int64_t>(last - first + 1) * phase) / period);
}

int toTicks(float seconds)
{
    const float ticks = seconds * 60.0f;
    // Values outside the int range, and NaN, give 0. Otherwise the value truncates towards zero:
    // 0.99 s is 59.4, giving 59, and −0.01 s gives 0.
    if (!(ticks > -2147483648.0f && ticks < 2147483647.0f))
        return 0;
    return static_cast<int>(ticks);
}

LinearKeyCurve::LinearKeyCurve(std::initializer_list<Key> keys)
{
    for (const Key& key : keys) {
        // Keys beyond the fourth are dropped without notice.
        if (count_ == kMaxKeys)
            break;
        keys_[count_++] = key;
    }
}

float LinearKeyCurve::valueAt(float x) const
{
    if (count_ == 0)
        return 0.0f;
    if (x <= keys_[0].time)
        return keys_[0].value;
    for (size_t i = 1; i < count_; ++i) {
        const Key& a = keys_[i - 1];
        const Key& b = keys_[i];
        // This only triggers when reading unused keys, whose time is zero from the
        // value-initialised array.
        if (b.time == 0.0f)
            return a.value;
        // For example, x = 0.07 between keys (0.02, 1) and (0.12, 0.5) gives 1 − 0.5·0.05/0.1 =
        // 0.75.
        if (x <= b.time)
            return a.value + (b.value - a.value) * (x - a.time) / (b.time - a.time);
    }
    return keys_[count_ - 1].value;
}

void drawExplosionSprites(lumo::FieldView& view, const Vector3& position, float scale, float time, float duration)
{
    static const LinearKeyCurve flashGrey{{0.0f, 0.0f}, {0.02f, 1.0f}, {0.15f, 0.0f}};
    static const LinearKeyCurve cloudGrey{{0.0f, 0.0f}, {0.02f, 1.0f}, {0.12f, 0.5f}, {0.2f, 0.0f}};
    static const LinearKeyCurve smokeGrey{{0.0f, 0.0f}, {0.02f, 0.0f}, {0.12f, 0.5f}, {1.0f, 0.0f}};
    // The ring stays black until u = 0.12. Its size curve has a single key, so it is a constant
    // 1.2.
    static const LinearKeyCurve ringGrey{{0.12f, 0.0f}, {0.3f, 1.0f}, {1.0f, 0.0f}};
    static const LinearKeyCurve cloudSize{{0.0f, 0.3f}, {0.12f, 1.0f}, {1.0f, 1.5f}};
    static const LinearKeyCurve ringSize{{0.0f, 1.2f}};

    // This is the same factor as kBombSpriteScale, applied to the blast's size.
    const float s = scale * 0.0234375f;
    // A zero duration with positive time makes u infinite, and each curve then returns its last
    // value.
    const float u = time / duration;
    const auto sprite = [&](int id, float size, const LinearKeyCurve& grey) {
        const float g = grey.valueAt(u);
        view.drawSprite(id, position, size, 1, {g, g, g, 1.0f}, 0.0f);
    };
    sprite(45, s, flashGrey);
    sprite(46, s * cloudSize.valueAt(u), cloudGrey);
    sprite(47, s * cloudSize.valueAt(u), smokeGrey);
    sprite(48, s * ringSize.valueAt(u), ringGrey);
}

void drawShineRays(lumo::FieldView& view, const Vector3& centre, float time)
{
    static constexpr float kRayDegrees[5] = {299.0f, 215.0f, 43.0f, 341.0f, 120.0f};
    const Vector3 d = view.getCameraDirection();
    // A zero or almost vertical view direction would make the cross product below degenerate, so
    // no rays are drawn.
    if (d == Vector3() || std::fabs(dot(d, Vector3(0.0f, 1.0f, 0.0f))) >= 0.999f)
        return;
    const Vector3 side = cross(Vector3(0.0f, 1.0f, 0.0f), d);
    const float rays = std::ceil(time / 0.05f);
    // For example, time 0.12 gives ceil 2.4, so 3 rays; a time of 0 or less gives none. Ray i
    // always uses angle i of the table.
    const int n = rays >= 5.0f ? 5 : rays > 0.0f ? static_cast<int>(rays) : 0;
    // All rays share the centre's sort key.
    const uint32_t key = view.getSortKeyForPoint(true, centre, 0.0f);
    for (int i = 0; i < n; ++i) {
        const float angle = kRayDegrees[i] * 0.017453292f;
        const float age = time - static_cast<float>(i) * 0.05f;
        const Vector3 r = nuvo::math::quaternionRotate(nuvo::math::quaternionFromAxisAngle(d, angle), side);
        const Vector3 p = cross(d, r);
        // The half-angle widens by 10° per 0.3 s of the ray's age, capped at 22.5°. Its tangent
        // sets the half-width per unit of distance, so the quad runs from 0.5 to 30 units along r.
        const float w = std::min(0.3926991f, age / 0.3f * 0.17453292f);
        const float k = std::tan(w);
        // The ray stays opaque until 0.15 s and reaches zero at 0.55 s; at age 0.35 the alpha is
        // 0.5.
        float alpha = age <= 0.15f ? 1.0f : 1.0f - (age - 0.15f) / 0.4f;
        alpha = std::clamp(alpha, 0.0f, 1.0f);
        view.addDrawingUnit(std::make_shared<lumo::DrawingUnitQuadrilateralColored>(
            key, centre + r * 0.5f - p * (0.5f * k), centre + r * 0.5f + p * (0.5f * k),
            centre + r * 30.0f + p * (30.0f * k), centre + r * 30.0f - p * (30.0f * k),
            Vector4(1.0f, 1.0f, 1.0f, alpha)));
    }
}

void drawWalkingEnemySprite(const lumo::FieldObjectPtr& object, lumo::FieldView& view, int base)
{
    auto* enemy = dynamic_cast<Enemy*>(object.get());
    if (!enemy)
        return;
    if (enemy->isDead()) {
        view.drawFadingSpriteAnimation(enemy->getTimeSinceDeath(), enemy->getDeathDuration(),
                                       getWorldCentre(*enemy));
        return;
    }
    const Vector4 color = enemy->isDamagedWithin(0.5f) ? Vector4(1.0f, 0.5f, 0.5f, 1.0f)
                                                       : Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    const bool asleep = enemy->isSleeping();
    const bool waking = asleep && enemy->getSleepTime() < enemy->getWakeUpWarningTime();
    // Base is the sleeping frame and base+1 the waking frame. Awake frames cycle four frames of 10
    // ticks each in the facing's block; for example, direction 1 at 0.5 s is 30 ticks, so base + 2
    // + 4 + 3.
    int sprite = base;
    if (waking)
        sprite = base + 1;
    else if (!asleep)
        sprite = base + 2 + 4 * view.getViewDirectionIndex(enemy->getFacing()) +
                 getCycleFrame(toTicks(enemy->getTime()), 40, 0, 3);
    view.drawSprite(sprite, enemy->getPosition(), kEnemySpriteScale, 0, color, 0.0f);
    // The mark is given the sleep time minus 1.5 s, and drawn 0.76 units above the enemy.
    if (asleep && !waking)
        view.drawPulsingSprite(enemy->getSleepTime() - 1.5f, enemy->getPosition() + Vector3(0.0f, 0.76f, 0.0f),
                               -0.1f, false, 1.0f);
}

Vector3 randomPointInBall(lumo::FieldView& view, float radius)
{
    // A radius of zero, below zero or NaN gives the origin.
    if (!(radius > 0.0f))
        return Vector3();
    boost::random::uniform_real_distribution<float> coordinate(-radius, radius);
    auto& engine = view.getRandomEngine();
    // Rejection sampling: points of the cube outside the ball are redrawn. About π/6 of the tries
    // are accepted, so the loop ends quickly in practice.
    for (;;) {
        const float x = coordinate(engine);
        const float y = coordinate(engine);
        const float z = coordinate(engine);
        if (x * x + y * y + z * z <= radius * radius)
            return {x, y, z};
    }
}

std::shared_ptr<nuvo::d3d::MeshMaterial> findMeshMaterial(const lumo::ModelPtr& model, const std::string& name)
{
    // A null model gives null. Null materials are skipped, and the first one with that exact name
    // is returned.
    if (!model)
        return nullptr;
    for (const auto& material : model->getMaterials())
        if (material && material->name == name)
            return material;
    return nullptr;
}

lumo::ModelPtr loadViewModel(lumo::FieldView& view, const std::string& name)
{
    return nuvo::d3d::getModelFromContext(view.getContentContext().get(), name);
}

lumo::AnimationSetPtr findModelAnimationSet(const lumo::ModelPtr& model, const std::string& name)
{
    // A model that is not a ModelWithAnimation, including a null one, gives null.
    const auto* animated = dynamic_cast<const nuvo::d3d::ModelWithAnimation*>(model.get());
    return animated ? animated->findAnimationSet(name) : nullptr;
}

Vector3 getWorldCentre(const lumo::FieldObject& object)
{
    const lumo::Box box = object.getWorldBounds();
    return (box.min + box.max) * 0.5f;
}

} // namespace ro2
