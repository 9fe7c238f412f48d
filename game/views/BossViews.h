// The bosses and their parts. Bosses 1, 2, 3 and 5 are models that fade out
// over their death and take a half-transparent red coat while hurt; bosses 1
// and 2 blend skeletal animations kept per boss. Boss 4 is a large animated
// sprite with lightning around its blasts; flames, stones and bullets are
// sprites, the bomb and the blocks models.
#pragma once

#include "game/objects/AimAngles.h"
#include "game/views/ViewSupport.h"

#include <boost/smart_ptr/owner_less.hpp>
#include <boost/weak_ptr.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

namespace nuvo::d3d {
class AnimationTrack;
}

namespace ro2 {

class Boss02;
class Enemy;

// Sprite scale of Boss04, world units per pixel.
constexpr float kBoss04SpriteScale = 0.026041666f;

// The turn about y that takes the model's -z axis to the facing, then the
// scale and the position.
Matrix4 makeBossWorldMatrix(const Vector3& facing, float scale, const Vector3& position);

// 1 - time since death / death duration once dead, else 1.
float getBossAlpha(Enemy& boss);

// The model once more in half-transparent red, over the first draw.
void drawDamageOverlay(lumo::FieldView& view, const lumo::ModelPtr& model, const lumo::Box& box,
                       const Matrix4& world, float power, const lumo::AnimationStatePtr& state);

// Per-boss data of an animated boss view, keyed by the boss itself: a boss
// made later at the address of a destroyed one gets data of its own, and
// the data of destroyed bosses is dropped.
template <class Data>
class BossInstanceMap {
public:
    // The object's data, made by make() on first need.
    template <class Make>
    std::shared_ptr<Data> fetch(const lumo::FieldObjectPtr& object, Make make)
    {
        auto& data = map_[Key(object)];
        if (!data)
            data = make();
        return data;
    }
    std::shared_ptr<Data> find(const lumo::FieldObjectPtr& object) const
    {
        const auto at = map_.find(Key(object));
        return at == map_.end() ? nullptr : at->second;
    }
    void dropDestroyed()
    {
        std::erase_if(map_, [](const auto& entry) { return entry.first.expired(); });
    }
    size_t size() const { return map_.size(); }

private:
    using Key = boost::weak_ptr<lumo::FieldObject>;
    std::map<Key, std::shared_ptr<Data>, boost::owner_less<Key>> map_;
};

class Boss01View : public lumo::FieldObjectView {
public:
    // The boss's flapping and its mouth, which opens and closes by playing
    // "OpenMouth" forwards to its end or backwards to 0.
    struct InstanceData {
        InstanceData(const lumo::AnimationSetPtr& flap, const lumo::AnimationSetPtr& openMouth);
        // The mouth's direction, then the composition advanced and evaluated.
        void animate(bool open, float dt);

        lumo::AnimationStatePtr composition;
        std::shared_ptr<nuvo::d3d::AnimationTrack> flap;
        std::shared_ptr<nuvo::d3d::AnimationTrack> mouth;
    };

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // Advances the boss's animation by the view's draw step.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    std::shared_ptr<InstanceData> findInstanceData(const lumo::FieldObjectPtr& object) const
    {
        return instances_.find(object);
    }
    size_t getInstanceCount() const { return instances_.size(); }

private:
    lumo::ModelPtr model_;
    lumo::AnimationSetPtr flap_;
    lumo::AnimationSetPtr openMouth_;
    BossInstanceMap<InstanceData> instances_;
};

class Boss02View : public lumo::FieldObjectView {
public:
    // Five poses blended by weights that follow the current motion.
    class InstanceData {
    public:
        enum : int32_t { kWalk = 0, kJump = 1, kSleep = 2, kStand = 3, kDance = 4 };

        // The sets in motion order: walk, jump, sleep, stand, dance.
        explicit InstanceData(const std::array<lumo::AnimationSetPtr, 5>& sets);

        // Falling asleep cuts to the sleeping pose, waking drops it at once,
        // and entering the dance starts it over.
        void setMotion(int32_t motion);
        // Every weight moves towards its motion's share, then the
        // composition advances and is evaluated.
        void advance(float dt);

        int32_t getMotion() const { return motion_; }
        const lumo::AnimationStatePtr& getComposition() const { return composition_; }
        const std::shared_ptr<nuvo::d3d::AnimationTrack>& getTrack(int32_t motion) const { return tracks_[motion]; }

    private:
        lumo::AnimationStatePtr composition_;
        std::array<std::shared_ptr<nuvo::d3d::AnimationTrack>, 5> tracks_;
        int32_t motion_ = kWalk;
    };

    // Stand while waking, sleep, dance in the leap, walk on the ground,
    // else jump.
    static int32_t chooseMotion(const Boss02& boss);

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // Advances the boss's animation by the view's draw step.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    std::shared_ptr<InstanceData> findInstanceData(const lumo::FieldObjectPtr& object) const
    {
        return instances_.find(object);
    }
    size_t getInstanceCount() const { return instances_.size(); }

private:
    lumo::ModelPtr model_;
    std::array<lumo::AnimationSetPtr, 5> sets_;
    BossInstanceMap<InstanceData> instances_;
};

// Also loads the bomb's view.
class Boss03View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

// Turns once a second while it falls, nothing once triggered, then the
// explosion.
class Boss03BombView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

class Boss04View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
    // Five bolts per step around the boss for half a second after a blast
    // in its chase.
    void updateEffects(float dt, const lumo::FieldObjectPtr& object, lumo::FieldView& view) override;

private:
    lumo::TexturePtr lightning_;
};

class Boss04StoneView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Boss04BulletView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Boss01FlameView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
};

class Boss05View : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    // A camera-facing textured ribbon from start to end.
    void drawBeam(const Vector3& start, const Vector3& end, lumo::FieldView& view) const;
    // The flickering spark where the beam hits.
    static void drawBeamSpark(float beamTime, const Vector3& end, lumo::FieldView& view);

private:
    lumo::ModelPtr model_;
    lumo::TexturePtr beam_;
};

// Magenta until lit; a plain white box without its model.
class Boss05BlockView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::ModelPtr model_;
};

} // namespace ro2
