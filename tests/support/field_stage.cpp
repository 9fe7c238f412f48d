/*
 * Builds deterministic worlds for the lumo field model and hashes their state. StageBuilder
 * collects plains of cell values and token placements. build turns these into a FieldModel with a
 * seeded random engine and numbered StageTokens, and runSteps advances it. digestModel folds frame
 * data, every object, every event and the engine state into one hash, so equal runs give equal
 * values. StageToken draws its random pushes from the model's engine, so pushes repeat under the
 * same seed. determinismStage and benchStage are fixed layouts built with StageBuilder.
 */
#include "tests/support/field_stage.h"

#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <cstring>
#include <sstream>

namespace testsupport {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

StageToken::StageToken(float mass, const AxisAlignedBoxMinMax& box, const Behaviour& behaviour)
    : lumo::BasicToken(mass), behaviour_(behaviour)
{
    setBounds(box);
}

const nuvo::util::Guid& StageToken::typeId()
{
    // One id is shared by all StageTokens and built on the first call.
    static const nuvo::util::Guid id("{6D1B2E0A-7C44-4F3B-9A51-2E8D0C7B3F19}");
    return id;
}

void StageToken::update(float dt)
{
    // A token that has fallen out is removed and does nothing more this update.
    if (hasFallenOut()) {
        removeFromModel();
        return;
    }
    if (behaviour_.gravity)
        applyGravity();
    // Friction and drag apply on every update, whatever the gravity flag.
    applyGroundFriction(dt, behaviour_.staticFriction, behaviour_.kineticFriction);
    applyAirResistance(behaviour_.drag);
    // A push happens when a draw in [0, pushChance-1] is 0, so 1 in 30 per update for pushChance
    // 30, and only while the token is in a model. The draws come in a fixed order: the chance, the
    // along force, then the up force. Changing that order shifts the engine and every later
    // digest.
    if (behaviour_.pushChance > 0 && getFieldModel()) {
        lumo::FieldModel::Engine& engine = getFieldModel()->getRandomEngine();
        if (boost::random::uniform_int_distribution<int>(0, behaviour_.pushChance - 1)(engine) == 0) {
            const float along = boost::random::uniform_real_distribution<float>(-300.0f, 300.0f)(engine);
            const float up = boost::random::uniform_real_distribution<float>(0.0f, 600.0f)(engine);
            // The event value is the upward force truncated to an integer.
            addForce(behaviour_.pushDirection * along + Vector3(0.0f, up, 0.0f));
            postEvent(16, {}, static_cast<uint32_t>(up));
        }
    }
}

AxisAlignedBoxMinMax stageTokenBox() { return {-0.4f, 0.0f, -0.4f, 0.4f, 0.8f, 0.4f}; }

int StageBuilder::addPlain(int nx, int ny, int nz, const Vector3& origin)
{
    // Cells start at 0, with nx*ny*nz computed in size_t. The returned index is what fill takes.
    plains_.push_back({nx, ny, nz, origin,
                       std::vector<uint32_t>(static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz),
                                             0u)});
    return static_cast<int>(plains_.size()) - 1;
}

void StageBuilder::fill(int plain, int i0, int j0, int k0, int i1, int j1, int k1, uint32_t value)
{
    // at throws on an unknown plain. Ranges are half-open and clipped to the plain, and x runs
    // fastest: with nx 64 and ny 16, cell (10, 2, 0) is index 138.
    PlainSpec& p = plains_.at(static_cast<size_t>(plain));
    for (int k = std::max(k0, 0); k < std::min(k1, p.nz); ++k)
        for (int j = std::max(j0, 0); j < std::min(j1, p.ny); ++j)
            for (int i = std::max(i0, 0); i < std::min(i1, p.nx); ++i)
                p.cells[static_cast<size_t>(i + j * p.nx + k * p.nx * p.ny)] = value;
}

void StageBuilder::addToken(const Vector3& position, const StageToken::Behaviour& behaviour)
{
    tokens_.push_back({position, behaviour});
}

boost::shared_ptr<lumo::FieldModel> StageBuilder::build(uint32_t seed) const
{
    boost::shared_ptr<lumo::MultiPlainGrid> grid(new lumo::MultiPlainGrid);
    for (const PlainSpec& desc : plains_) {
        // Every plain uses unit cells at its origin, and its cells are then replaced by the spec's
        // values.
        boost::shared_ptr<lumo::FieldPlain> plain(new lumo::FieldPlain(
            desc.nx, desc.ny, desc.nz, 1.0f, 1.0f, 1.0f, desc.origin.x, desc.origin.y, desc.origin.z, 0u,
            lumo::FieldPlain::defaultAxis(desc.nx, desc.ny, desc.nz)));
        plain->getCells() = desc.cells;
        grid->add(plain);
    }
    boost::shared_ptr<lumo::FieldModel> model(new lumo::FieldModel(grid));
    // The seed is set before any token exists, so the first update draws from a freshly seeded
    // engine.
    model->setRandomSeed(seed);
    uint32_t number = 0;
    for (const TokenSpec& desc : tokens_) {
        boost::shared_ptr<StageToken> token(new StageToken(1.0f, stageTokenBox(), desc.behaviour));
        // Instance ids come from a running number starting at 1, in addToken order, so digests and
        // events see the same ids on every build.
        ++number;
        const uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 1};
        token->setInstanceId(nuvo::util::Guid(number, 0, 0, tail));
        token->setPosition(desc.position);
        model->addObject(token);
    }
    return model;
}

namespace {

// Values of the stage cells.
constexpr uint32_t kSolid = 1;
constexpr uint32_t kInvisible = 3;
constexpr uint32_t kIce = 5;
constexpr uint32_t kConveyorPlusX = 9;
constexpr uint32_t kConveyorPlusZ = 25;
constexpr uint32_t kConveyorMinusX = 41;
constexpr uint32_t kConveyorMinusZ = 57;

} // namespace

// Three plains, each with a solid floor row and solid end walls, then ice, conveyors, a ledge and
// an invisible block on top. The stage holds 200 tokens: 120 on A, of which 12 are pushed, 30
// stacked on B, and 50 on C, of which 9 are pushed.
StageBuilder determinismStage()
{
    StageBuilder b;
    // A: a long strip along x.
    const int a = b.addPlain(64, 16, 1, {0.0f, 0.0f, -0.5f});
    b.fill(a, 0, 0, 0, 64, 1, 1, kSolid);
    b.fill(a, 0, 0, 0, 1, 16, 1, kSolid);
    b.fill(a, 63, 0, 0, 64, 16, 1, kSolid);
    b.fill(a, 10, 0, 0, 20, 1, 1, kIce);
    b.fill(a, 25, 0, 0, 31, 1, 1, kConveyorPlusX);
    b.fill(a, 35, 0, 0, 41, 1, 1, kConveyorMinusX);
    b.fill(a, 45, 5, 0, 56, 6, 1, kSolid);
    b.fill(a, 58, 6, 0, 59, 9, 1, kInvisible);
    // B: a strip along z.
    const int bz = b.addPlain(1, 16, 48, {79.5f, 0.0f, 0.0f});
    b.fill(bz, 0, 0, 0, 1, 1, 48, kSolid);
    b.fill(bz, 0, 0, 0, 1, 16, 1, kSolid);
    b.fill(bz, 0, 0, 47, 1, 16, 48, kSolid);
    b.fill(bz, 0, 0, 10, 1, 1, 16, kConveyorPlusZ);
    b.fill(bz, 0, 0, 20, 1, 1, 26, kIce);
    b.fill(bz, 0, 0, 30, 1, 1, 36, kConveyorMinusZ);
    // C: a higher strip along x.
    const int c = b.addPlain(56, 12, 1, {0.0f, 20.0f, 9.5f});
    b.fill(c, 0, 0, 0, 56, 1, 1, kSolid);
    b.fill(c, 0, 0, 0, 1, 12, 1, kSolid);
    b.fill(c, 55, 0, 0, 56, 12, 1, kSolid);
    b.fill(c, 20, 0, 0, 30, 1, 1, kIce);
    b.fill(c, 40, 0, 0, 46, 1, 1, kConveyorMinusX);

    StageToken::Behaviour pushedX;
    pushedX.pushChance = 30;
    for (int i = 0; i < 120; ++i) {
        // Tokens take 60 columns in two rows 2.5 apart: i = 75 sits at x 16.5, y 3.5.
        const Vector3 p(1.5f + static_cast<float>(i % 60), 1.0f + static_cast<float>(i / 60) * 2.5f, 0.0f);
        b.addToken(p, i % 10 == 0 ? pushedX : StageToken::Behaviour());
    }
    for (int i = 0; i < 30; ++i)
        b.addToken({80.0f, 1.0f + static_cast<float>(i) * 0.85f, 40.0f});
    for (int i = 0; i < 50; ++i) {
        const Vector3 p(1.5f + static_cast<float>(i), 21.0f + static_cast<float>(i % 3), 10.0f);
        b.addToken(p, i % 6 == 0 ? pushedX : StageToken::Behaviour());
    }
    return b;
}

StageBuilder benchStage(int resting, int falling, int piled)
{
    StageBuilder b;
    struct Strip {
        int plain;
        bool alongX;
        int length;
        Vector3 origin;
    };
    // The plain field here is a placeholder. fillAlong captures st by reference, so it uses the
    // index that addPlain stores below.
    const Strip strips[4] = {
        {0, true, 160, {0.0f, 0.0f, -0.5f}},
        {0, true, 160, {0.0f, 0.0f, 29.5f}},
        {0, false, 120, {199.5f, 0.0f, 0.0f}},
        {0, false, 120, {239.5f, 0.0f, 0.0f}},
    };
    Strip built[4];
    for (int s = 0; s < 4; ++s) {
        Strip st = strips[s];
        const int n = st.length;
        // Cells along the strip's length at [u0, u1), rows [j0, j1).
        auto fillAlong = [&](int u0, int u1, int j0, int j1, uint32_t value) {
            if (st.alongX)
                b.fill(st.plain, u0, j0, 0, u1, j1, 1, value);
            else
                b.fill(st.plain, 0, j0, u0, 1, j1, u1, value);
        };
        st.plain = st.alongX ? b.addPlain(n, 24, 1, st.origin) : b.addPlain(1, 24, n, st.origin);
        fillAlong(0, n, 0, 1, kSolid);
        fillAlong(0, 1, 0, 24, kSolid);
        fillAlong(n - 1, n, 0, 24, kSolid);
        fillAlong(20, 40, 6, 7, kSolid);
        fillAlong(60, 80, 12, 13, kSolid);
        fillAlong(90, 100, 6, 7, kSolid);
        fillAlong(30, 45, 0, 1, kIce);
        fillAlong(50, 58, 0, 1, st.alongX ? kConveyorPlusX : kConveyorPlusZ);
        fillAlong(100, 108, 0, 1, st.alongX ? kConveyorMinusX : kConveyorMinusZ);
        built[s] = st;
    }
    // Maps a coordinate along the strip to x or z on the strip's centre line, origin plus 0.5.
    auto at = [&](const Strip& st, float u, float y) {
        return st.alongX ? Vector3(u, y, st.origin.z + 0.5f) : Vector3(st.origin.x + 0.5f, y, u);
    };
    // Resting: one slot per cell of floor, strips in turn, layer on layer.
    for (int t = 0; t < resting; ++t) {
        const Strip& st = built[t % 4];
        // Tokens take the strips in turn. For a 160-long strip there are 156 slots: t = 9 lands on
        // strip 1 at slot 2, layer 0, u 4.5, and the first token on strip 0 to reach layer 1 is t
        // = 624.
        const int slots = st.length - 4;
        const int slot = (t / 4) % slots;
        const int layer = (t / 4) / slots;
        b.addToken(at(st, 2.5f + static_cast<float>(slot), 1.0f + 0.8f * static_cast<float>(layer)));
    }
    // Falling: from above the platforms' height, spread out.
    for (int t = 0; t < falling; ++t) {
        const Strip& st = built[t % 4];
        // t/4 % 30 spreads the tokens over 30 spots 3.7 apart, at heights 20, 21 and 22 by t % 3.
        b.addToken(at(st, 3.5f + 3.7f * static_cast<float>(t / 4 % 30), 20.0f + static_cast<float>(t % 3)));
    }
    // Piled: one column on the first strip.
    for (int t = 0; t < piled; ++t)
        b.addToken(at(built[0], 130.5f, 1.0f + 0.8f * static_cast<float>(t)));
    return b;
}

void runSteps(lumo::FieldModel& model, int n)
{
    // An n of zero or below takes no step.
    for (int i = 0; i < n; ++i)
        model.step();
}

namespace {

using Fnv = DigestHash;

void objectId(Fnv& h, const lumo::FieldObjectPtr& o)
{
    // The presence byte comes first, so a null object differs from any id; a null adds only that
    // byte.
    const uint8_t present = o ? 1 : 0;
    h.value(present);
    if (o)
        h.bytes(o->getInstanceId().bytes, 16);
}

} // namespace

uint64_t digestModel(const lumo::FieldModel& model) { return digestModel(model, DigestObjectHook()); }

uint64_t digestModel(const lumo::FieldModel& model, const DigestObjectHook& hook)
{
    Fnv h;
    // The order of the values is part of the digest, so reordering changes every expected value.
    h.value(model.getFrameCount());
    h.value(model.getClockSeconds());
    h.value(model.getState());
    h.value(model.getEndReason());
    h.value(model.getEndTime());
    const int count = model.getObjectCount();
    h.value(count);
    for (int i = 0; i < count; ++i) {
        const lumo::FieldObjectPtr o = model.getObject(i);
        objectId(h, o);
        if (!o)
            continue;
        h.vec(o->getPosition());
        h.vec(o->getVelocity());
        h.vec(o->getDisplacement());
        // The contact and support state is hashed only for BasicToken objects.
        if (const auto* t = dynamic_cast<const lumo::BasicToken*>(o.get())) {
            h.value(t->getTime());
            h.value(t->getBlockedAxes());
            h.value(t->isOnGround());
            h.value(t->isGroundCell());
            h.value(t->isOnSlipperyCell());
            h.value(t->getSupportCount());
            h.vec(t->getCarriedVelocity());
        }
        // The hook adds the caller's own state after the built-in fields of each object.
        if (hook)
            hook(h, *o);
    }
    const int events = model.getEventCount();
    h.value(events);
    for (int i = 0; i < events; ++i) {
        const lumo::FieldEvent& e = model.getEvent(i);
        h.value(e.kind);
        h.value(e.value);
        objectId(h, e.subject);
        objectId(h, e.other);
    }
    std::ostringstream engine;
    // The engine's streamed text state is hashed too, so runs whose objects match but whose
    // engines differ still give different digests.
    engine << model.getRandomEngine();
    const std::string state = engine.str();
    h.bytes(state.data(), state.size());
    return h.get();
}

} // namespace testsupport
