// What the game's object views share: the registration of a view under its
// model's type id, the frame and key-curve helpers, the explosion, shine-ray
// and walking-enemy drawings, and small resource and geometry helpers.
#pragma once

#include "field/FieldObjectView.h"
#include "field/FieldView.h"
#include "platform/math/Matrix4.h"
#include "platform/math/Vector.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>

namespace nuvo::d3d {
class MeshMaterial;
}

namespace ro2 {

using Vector3 = nuvo::math::vecmath::Vector3;
using Vector4 = nuvo::math::vecmath::Vector4;
using Matrix4 = nuvo::math::vecmath::Matrix4;

// The factory's creator of a view class: a new view of its own.
template <class View>
lumo::FieldObjectViewPtr createView()
{
    return std::make_shared<View>();
}

// Registers a view creator under a model's type id from a static initialiser:
//   const ObjectViewRegistrar registrar(Bomb::typeId(), createView<BombView>);
class ObjectViewRegistrar {
public:
    ObjectViewRegistrar(const nuvo::util::Guid& typeId, lumo::FieldObjectViewFactory::Creator creator)
    {
        lumo::FieldObjectViewFactory::registerCreator(typeId, creator);
    }
};

// World units per sprite pixel of the enemies and of the player.
constexpr float kEnemySpriteScale = 0.020833334f;
constexpr float kPlayerSpriteScale = 0.022222223f;

// first + ((last - first + 1) (count mod period)) / period in integers: the
// frames first..last in equal shares of a period of count ticks. A period
// below 1 gives first.
int getCycleFrame(int count, int period, int first, int last);

// Whole 1/60 s ticks of a token time.
int toTicks(float seconds);

// A piecewise-linear curve of up to four (time, value) keys with ascending
// times; a key after the first whose time is exactly 0 ends the table.
class LinearKeyCurve {
public:
    struct Key {
        float time;
        float value;
    };
    static constexpr size_t kMaxKeys = 4;

    LinearKeyCurve(std::initializer_list<Key> keys);

    // The first value up to the first key, the last one past the last key,
    // linear in between.
    float valueAt(float x) const;
    float valueAtFraction(float time, float duration) const { return valueAt(time / duration); }

private:
    std::array<Key, kMaxKeys> keys_{};
    size_t count_ = 0;
};

// Sprites 45 to 48 at one point, additive, grey by their curves over
// u = time / duration; scale is the blast's size.
void drawExplosionSprites(lumo::FieldView& view, const Vector3& position, float scale, float time, float duration);

// Up to five white rays fanning out from the centre in the plane facing the
// camera, one every 0.05 s, widening and fading; none for a camera looking
// straight up or down.
void drawShineRays(lumo::FieldView& view, const Vector3& centre, float time);

// An enemy of two sleeping frames and four direction blocks of four walking
// frames from base: the death cloud when dead, else its frame with the damage
// tint and, while asleep and not yet waking, the sleeping mark. Nothing for
// an object that is no enemy.
void drawWalkingEnemySprite(const lumo::FieldObjectPtr& object, lumo::FieldView& view, int base);

// A point drawn uniformly from the ball of that radius about the origin, by
// the view's engine.
Vector3 randomPointInBall(lumo::FieldView& view, float radius);

// The first non-empty material of the model of exactly that name.
std::shared_ptr<nuvo::d3d::MeshMaterial> findMeshMaterial(const lumo::ModelPtr& model, const std::string& name);

// A model of the view's resource context by name ("mesh/..."); empty when it
// cannot be loaded.
lumo::ModelPtr loadViewModel(lumo::FieldView& view, const std::string& name);
// The named set of an animated model; empty for a model without animations.
lumo::AnimationSetPtr findModelAnimationSet(const lumo::ModelPtr& model, const std::string& name);

// The centre of an object's world box.
Vector3 getWorldCentre(const lumo::FieldObject& object);

} // namespace ro2
