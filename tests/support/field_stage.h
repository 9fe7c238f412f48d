// Fields made in code for the field tests and benchmarks: a stage builder,
// the token it places, and the one digest of a model's state.
#pragma once

#include "field/BasicToken.h"
#include "field/FieldModel.h"
#include "field/FieldPlain.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// A token of the test stages: gravity, ground friction and drag each step;
// a pushed token also draws from the model's engine and now and then gets a
// kick along its push direction and upward (posting event 16); a token that
// falls out of the field removes itself.
class StageToken : public lumo::BasicToken {
public:
    struct Behaviour {
        bool gravity = true;
        float staticFriction = 1.5f;
        float kineticFriction = 1.5f;
        float drag = 1.0f;
        // One chance in pushChance per step; 0 never.
        int pushChance = 0;
        nuvo::math::vecmath::Vector3 pushDirection{1.0f, 0.0f, 0.0f};
    };

    StageToken(float mass, const nuvo::math::AxisAlignedBoxMinMax& box, const Behaviour& behaviour);
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;

private:
    Behaviour behaviour_;
};

// The box of a stage token: 0.8 wide, its position the middle of its base.
nuvo::math::AxisAlignedBoxMinMax stageTokenBox();

class StageBuilder {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;

    // Unit cells, all empty; answers the plain's index.
    int addPlain(int nx, int ny, int nz, const Vector3& origin);
    // Cells [lo, hi) of a plain take the value.
    void fill(int plain, int i0, int j0, int k0, int i1, int j1, int k1, uint32_t value);
    // A token of mass 1 with the stage box; its instance id is its number.
    void addToken(const Vector3& position, const StageToken::Behaviour& behaviour = {});
    int getTokenCount() const { return static_cast<int>(tokens_.size()); }

    // A new grid and model with new tokens, seeded, every token added.
    boost::shared_ptr<lumo::FieldModel> build(uint32_t seed) const;

private:
    struct PlainSpec {
        int nx, ny, nz;
        Vector3 origin;
        std::vector<uint32_t> cells;
    };
    struct TokenSpec {
        Vector3 position;
        StageToken::Behaviour behaviour;
    };
    std::vector<PlainSpec> plains_;
    std::vector<TokenSpec> tokens_;
};

// Three plains with walls, a platform, ice, conveyors and an invisible wall;
// 200 tokens: rows on the floors, a pile of 30, and 20 pushed by draws from
// the model's engine.
StageBuilder determinismStage();

// Four plains of 160 x 24 x 1 and 1 x 24 x 120 cells with walls, platforms,
// ice and conveyors; tokens resting on the floors, falling from above and
// piled on one spot.
StageBuilder benchStage(int resting, int falling, int piled);

// Steps the model n times.
void runSteps(lumo::FieldModel& model, int n);

// One digest of everything a replay must reproduce: the clock and play
// state, each object's identity, position, velocity, displacement and
// contact flags, the step's events, and the random engine's state.
uint64_t digestModel(const lumo::FieldModel& model);

// The running hash of a digest (64-bit FNV-1a over the bytes in order).
class DigestHash {
public:
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h_ ^= p[i];
            h_ *= 1099511628211ull;
        }
    }
    template <class T>
    void value(const T& v)
    {
        bytes(&v, sizeof(v));
    }
    void vec(const nuvo::math::vecmath::Vector3& v)
    {
        value(v.x);
        value(v.y);
        value(v.z);
    }
    uint64_t get() const { return h_; }

private:
    uint64_t h_ = 14695981039346656037ull;
};

// What a library adds of each present object, after the digest's own part
// of that object.
using DigestObjectHook = std::function<void(DigestHash&, const lumo::FieldObject&)>;
// The same digest with the hook's part of every object.
uint64_t digestModel(const lumo::FieldModel& model, const DigestObjectHook& hook);

} // namespace testsupport
