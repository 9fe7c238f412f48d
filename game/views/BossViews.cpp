/*
 * Draws the five bosses and their projectiles in the field view, one view class per object type,
 * tied to its type id by the registrars at the end. loadResources fetches a view's mesh, animation
 * sets, sprite frames or textures once, and buildDrawingUnits is then called per object to cast it
 * to its model class, build its world transform and issue draw calls; an object of another class
 * draws nothing. Bosses 01 and 02 keep per-object animation data in instances_, created on the
 * first draw of an object and advanced by the view's draw time step on each draw. The shared
 * helpers give bosses a facing-based transform, a fade-out after death and a red flash for 0.5 s
 * after damage.
 */
#include "game/views/BossViews.h"

#include "game/objects/Boss01.h"
#include "game/objects/Boss02.h"
#include "game/objects/Boss03.h"
#include "game/objects/Boss04.h"
#include "game/objects/Boss05.h"
#include "game/views/EnemyViews.h"
#include "render3d/ResourceLoading.h"
#include "render3d/model/AnimationComposition.h"

#include <algorithm>

namespace ro2 {

using nuvo::d3d::AnimationComposition;
using nuvo::d3d::AnimationTrack;
using nuvo::math::vecmath::mul;

// Turns the model about the y axis using the x and z of the facing as sine and cosine, ignoring
// its y: facing (0, 0, -1) gives c = 1, s = 0, the identity turn, the same as the no-facing case;
// the turn is then composed with the uniform scale and the translation.
Matrix4 makeBossWorldMatrix(const Vector3& facing, float scale, const Vector3& position)
{
    // A boss with no facing yet (made before any player exists) is drawn
    // looking ahead (0, 0, -1) rather than through a collapsed matrix.
    const bool none = facing.x == 0.0f && facing.z == 0.0f;
    const float c = none ? 1.0f : -facing.z;
    const float s = none ? 0.0f : -facing.x;
    const Matrix4 turn{c, 0.0f, -s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f, c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    return mul(turn, Matrix4::makeScaleTranslation(scale, position));
}

float getBossAlpha(Enemy& boss)
{
    // Fades linearly after death: 0.5 s into a 2 s death gives 0.75; living bosses stay opaque.
    return boss.isDead() ? 1.0f - boss.getTimeSinceDeath() / boss.getDeathDuration() : 1.0f;
}

void drawDamageOverlay(lumo::FieldView& view, const lumo::ModelPtr& model, const lumo::Box& box,
                       const Matrix4& world, float power, const lumo::AnimationStatePtr& state)
{
    const Vector4 red{1.0f, 0.0f, 0.0f, 0.5f};
    // Half-transparent red over the same model, transform and animation state, so the flash lines
    // up with the drawn pose.
    view.drawModelWithMaterial(model, box, world, true, 0, red, red, red, red, power, state);
}

namespace {

template <class Model>
Model* as(const lumo::FieldObjectPtr& object)
{
    // Null when the object is of another class.
    return dynamic_cast<Model*>(object.get());
}

std::shared_ptr<AnimationTrack> makeTrack(const lumo::AnimationSetPtr& set, bool loop, float weight)
{
    auto track = std::make_shared<AnimationTrack>(set);
    track->setLoop(loop);
    track->setWeight(weight);
    return track;
}

lumo::TexturePtr loadViewTexture(lumo::FieldView& view, const std::string& name)
{
    return nuvo::d3d::getTextureFromContext(view.getContentContext().get(), name);
}

} // namespace

Boss01View::InstanceData::InstanceData(const lumo::AnimationSetPtr& flapSet, const lumo::AnimationSetPtr& mouthSet)
    : composition(std::make_shared<AnimationComposition>()), flap(makeTrack(flapSet, true, 1.0f)),
      mouth(makeTrack(mouthSet, false, 1.0f))
{
    // The flap track loops at full weight; the mouth track plays once over its set's full length
    // and starts with speed -1, running backward. A missing mouth set gives a range of 0 to 0.
    composition->setBlendMode(1);
    mouth->setTimeRange(0.0, mouthSet ? mouthSet->getLength() : 0.0);
    mouth->setSpeed(-1.0);
    composition->addTrack(flap);
    composition->addTrack(mouth);
}

void Boss01View::InstanceData::animate(bool open, float dt)
{
    // The mouth runs forward while the boss is open and backward otherwise, continuing from its
    // current time rather than restarting.
    mouth->setSpeed(open ? 1.0 : -1.0);
    composition->advanceTime(dt);
    composition->evaluate();
}

bool Boss01View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/boss01");
    flap_ = findModelAnimationSet(model_, "Flap");
    openMouth_ = findModelAnimationSet(model_, "OpenMouth");
    // Returns true even when the mesh is missing; buildDrawingUnits then draws nothing for this
    // boss.
    return true;
}

void Boss01View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                   lumo::FieldView& view)
{
    instances_.dropDestroyed();
    auto* boss = as<Boss01>(object);
    if (!boss || !model_)
        return;
    // Boss 01 takes its turn from its aim matrix rather than makeBossWorldMatrix, at scale 2.5.
    const Matrix4 world = mul(boss->getAimMatrix(), Matrix4::makeScaleTranslation(2.5f, boss->getPosition()));
    // The factory runs only for an object without data yet, so each boss keeps its own animation
    // time across draws.
    const auto data = instances_.fetch(object, [this] { return std::make_shared<InstanceData>(flap_, openMouth_); });
    data->animate(boss->isOpen(), view.getDrawTimeStep());
    view.drawModelWithState(model_, boss->getWorldBounds(), world, getBossAlpha(*boss), false, data->composition);
    if (boss->isDamagedWithin(0.5f))
        drawDamageOverlay(view, model_, boss->getWorldBounds(), world, 1.0f, data->composition);
}

Boss02View::InstanceData::InstanceData(const std::array<lumo::AnimationSetPtr, 5>& sets)
    : composition_(std::make_shared<AnimationComposition>())
{
    composition_->setBlendMode(1);
    // Walk starts at full weight and every other motion at zero; dance alone plays once and is
    // clamped.
    tracks_[kWalk] = makeTrack(sets[kWalk], true, 1.0f);
    tracks_[kJump] = makeTrack(sets[kJump], true, 0.0f);
    tracks_[kSleep] = makeTrack(sets[kSleep], true, 0.0f);
    tracks_[kStand] = makeTrack(sets[kStand], true, 0.0f);
    tracks_[kDance] = makeTrack(sets[kDance], false, 0.0f);
    tracks_[kDance]->setClamp(true);
    for (const int32_t motion : {kStand, kWalk, kJump, kSleep, kDance})
        composition_->addTrack(tracks_[motion]);
}

void Boss02View::InstanceData::setMotion(int32_t motion)
{
    // Choosing the current motion again changes nothing, so a dance is not rewound on each frame
    // it stays chosen.
    if (motion == motion_ || motion < kWalk || motion > kDance)
        return;
    if (motion_ == kSleep)
        tracks_[kSleep]->setWeight(0.0f);
    // Sleep snaps in and out: entering zeroes every weight and sets sleep to 1, leaving drops
    // sleep to 0 at once, while other changes fade through advance().
    if (motion == kSleep) {
        for (const auto& track : tracks_)
            track->setWeight(0.0f);
        tracks_[kSleep]->setWeight(1.0f);
    }
    // Each leap starts the dance from its beginning.
    if (motion == kDance)
        tracks_[kDance]->setTime(0.0);
    motion_ = motion;
}

void Boss02View::InstanceData::advance(float dt)
{
    struct Rates {
        float current, other;
    };
    // By motion: walk, jump, sleep, stand, dance.
    static constexpr Rates kRates[5] = {{2.0f, -2.0f}, {8.0f, -8.0f}, {2.0f, -8.0f}, {8.0f, -2.0f}, {8.0f, -2.0f}};
    // Each second the chosen motion's weight rises and the others fall at their rates, clamped to
    // 0..1: switching walk to jump brings jump to 1 in 0.125 s while walk takes 0.5 s to reach 0.
    // kRates and tracks_ are indexed by the motion value, so the motions must run 0 to 4 in the
    // order of the rates comment.
    for (int32_t motion = kWalk; motion <= kDance; ++motion) {
        const float rate = motion == motion_ ? kRates[motion].current : kRates[motion].other;
        tracks_[motion]->addWeight(rate * dt, 0.0f, 1.0f);
    }
    composition_->advanceTime(dt);
    composition_->evaluate();
}

int32_t Boss02View::chooseMotion(const Boss02& boss)
{
    // Waking from sleep shows the stand motion; a leap shows dance whether on the ground or not.
    if (boss.isSleeping())
        return boss.isWakingUp() ? InstanceData::kStand : InstanceData::kSleep;
    if (boss.getState() == Boss02::kLeap)
        return InstanceData::kDance;
    return boss.isOnGround() ? InstanceData::kWalk : InstanceData::kJump;
}

bool Boss02View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/boss02");
    sets_[InstanceData::kWalk] = findModelAnimationSet(model_, "Walk");
    sets_[InstanceData::kJump] = findModelAnimationSet(model_, "Jump");
    sets_[InstanceData::kSleep] = findModelAnimationSet(model_, "Sleep");
    sets_[InstanceData::kStand] = findModelAnimationSet(model_, "Stand");
    sets_[InstanceData::kDance] = findModelAnimationSet(model_, "Dance");
    return true;
}

void Boss02View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                   lumo::FieldView& view)
{
    instances_.dropDestroyed();
    auto* boss = as<Boss02>(object);
    if (!boss || !model_)
        return;
    const float size = 3.8f * boss->getBodyScale();
    const Matrix4 world = makeBossWorldMatrix(boss->getFacing(), size, boss->getPosition());
    const auto data = instances_.fetch(object, [this] { return std::make_shared<InstanceData>(sets_); });
    data->setMotion(chooseMotion(*boss));
    data->advance(view.getDrawTimeStep());
    view.drawModelWithState(model_, boss->getWorldBounds(), world, getBossAlpha(*boss), true,
                            data->getComposition());
    if (boss->isDamagedWithin(0.5f))
        drawDamageOverlay(view, model_, boss->getWorldBounds(), world, 1.0f, data->getComposition());
    if (boss->isSleeping()) {
        const Vector3& facing = boss->getFacing();
        // The mark sits at (0, 0.9, 0) plus 0.6 of the facing, times size; with body scale 1 and
        // facing (0, 0, -1) that is 3.42 up and 2.28 along -z.
        drawSleepingMark(view, *boss, boss->getPosition() + (Vector3(0.0f, 0.9f, 0.0f) + facing * 0.6f) * size,
                         -1.5f * boss->getBodyScale(), isMarkTurned(view, facing), 2.0f);
    }
}

bool Boss03View::loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/boss03");
    // Also loads the view of the bomb type, so bombs can be drawn.
    view.loadObjectView(device, Boss03Bomb::typeId());
    return true;
}

void Boss03View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                   lumo::FieldView& view)
{
    auto* boss = as<Boss03>(object);
    if (!boss)
        return;
    if (model_) {
        const Matrix4 world = makeBossWorldMatrix(boss->getFacing(), 2.0f, boss->getPosition());
        view.drawModel(model_, boss->getWorldBounds(), world, getBossAlpha(*boss), false, false);
        if (boss->isDamagedWithin(0.5f))
            drawDamageOverlay(view, model_, boss->getWorldBounds(), world, 1.0f, nullptr);
    }
    // The sleeping mark is drawn even without a mesh.
    if (boss->isSleeping())
        drawSleepingMark(view, *boss,
                         boss->getPosition() + (Vector3(0.0f, 1.25f, 0.0f) + boss->getFacing() * 0.5f) * 2.0f,
                         -0.1f, false, 1.0f);
}

bool Boss03BombView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/boss03bomb");
    return true;
}

void Boss03BombView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                       lumo::FieldView& view)
{
    const auto* bomb = as<Boss03Bomb>(object);
    if (!bomb)
        return;
    switch (bomb->getState()) {
    case Boss03Bomb::kNew:
    case Boss03Bomb::kFalling:
        // New and falling bombs spin about y one full turn (2π radians) per unit of bomb time at
        // scale 0.5; exploded ones show explosion sprites for their time in state, and other
        // states draw nothing.
        if (model_)
            view.drawModel(model_, bomb->getWorldBounds(),
                           mul(Matrix4::makeRotationY(bomb->getTime() * 6.2831854f),
                               Matrix4::makeScaleTranslation(0.5f, bomb->getPosition())),
                           1.0f, false, false);
        break;
    case Boss03Bomb::kExploded:
        drawExplosionSprites(view, bomb->getPosition(), 3.0f, bomb->getTimeInState(), 1.5f);
        break;
    default:
        break;
    }
}

bool Boss04View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    // Frames 713 to 773 cover every boss frame picked below, along with the stone and bullet
    // frames.
    view.loadSpriteImages(713, 773);
    lightning_ = loadViewTexture(view, "texture/lightning_blue");
    return true;
}

void Boss04View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                   lumo::FieldView& view)
{
    auto* boss = as<Boss04>(object);
    if (!boss)
        return;
    const float t = boss->getTimeInState();
    const float time = boss->getTime();
    const int32_t state = boss->getState();
    int frame = 0;
    // Branches are tried in order and the first match picks the frames; waking comes before
    // sleeping because both are sleeping states, and chase uses its own frames only until blast
    // readiness reaches 1, then falls to the default loop.
    if (boss->isSleeping() && boss->isWakingUp())
        frame = lumo::interpolateFrameIndex(1.5f - boss->getSleepTime(), 0.0f, 1.5f, 727, 735);
    else if (boss->isSleeping())
        frame = lumo::getLoopFrame(time, 0.9f, 719, 726);
    else if (state == Boss04::kBeforeStones)
        frame = lumo::interpolateFrameIndex(t, 0.0f, 0.6f, 736, 741);
    else if (state == Boss04::kStoneRain)
        frame = lumo::interpolateFrameIndex(t, 0.0f, 1.0f, 742, 751);
    else if (state == Boss04::kChase && boss->getBlastReadiness() < 1.0f)
        frame = lumo::getLoopFrame(time, 0.9f, 752, 760);
    else if (state == Boss04::kBeforeBullet)
        frame = lumo::getLoopFrame(time, 0.4f, 766, 769);
    else
        frame = lumo::getLoopFrame(time, 0.6f, 713, 718);

    // Vanishing it turns thin, tall and clear within 0.25 s; reappearing
    // the other way.
    const bool squashing = boss->isActive() && (state == Boss04::kVanish || state == Boss04::kReappear);
    // c runs 0 to 1 over the first 0.25 s of vanishing and 1 to 0 over reappearing; at t = 0.125
    // in vanish c = 0.5, giving width 0.5, height 1 + 2 × 0.25 = 1.5 and alpha 0.5.
    float c = 0.0f;
    if (squashing)
        c = state == Boss04::kVanish ? t / 0.25f : 1.0f - t / 0.25f;
    float alpha = 1.0f;
    // A dead boss fades with getBossAlpha; vanish and reappear fade with c, which stays 0 when the
    // boss is not active.
    if (boss->isDead())
        alpha = getBossAlpha(*boss);
    else if (state == Boss04::kVanish || state == Boss04::kReappear)
        alpha = 1.0f - c;
    const float width = squashing ? 1.0f - c : 1.0f;
    const float height = squashing ? 1.0f + 2.0f * c * c : 1.0f;
    view.drawSpriteTransformed(frame, boss->getPosition(), kBoss04SpriteScale, 0, getDamageTint(*boss, alpha), 0.0f,
                               Matrix4::makeScale(width, height, 1.0f, 1.0f));
    // The mark shows only while sleeping and not waking.
    if (boss->isSleeping() && !boss->isWakingUp())
        drawSleepingMark(view, *boss, boss->getPosition() + Vector3(0.0f, 1.0f, 0.0f), -0.05f, false, 1.0f);
}

void Boss04View::updateEffects(float, const lumo::FieldObjectPtr& object, lumo::FieldView& view)
{
    const auto* boss = as<Boss04>(object);
    // Only in chase and within 0.5 s of a blast; every call in that window adds five new lightning
    // effects at the boss's centre.
    if (!boss || boss->getState() != Boss04::kChase || !(boss->getTimeSinceBlast() < 0.5f))
        return;
    const Vector3 centre = getWorldCentre(*boss);
    for (int i = 0; i < 5; ++i)
        view.addEffect(std::make_shared<lumo::EffectSphericalLightning>(0.1f, centre, 0.5f, 5.0f, view, lightning_));
}

bool Boss04StoneView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(773, 773);
    return true;
}

void Boss04StoneView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                        lumo::FieldView& view)
{
    if (const auto* stone = as<Boss04Stone>(object))
        view.drawSprite(773, stone->getPosition(), kEnemySpriteScale, 0, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
}

bool Boss04BulletView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(770, 772);
    return true;
}

void Boss04BulletView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                         lumo::FieldView& view)
{
    const auto* bullet = as<Boss04Bullet>(object);
    if (!bullet)
        return;
    const float alpha = getBulletAlpha(bullet->getTime(), bullet->getLifeTime(), 0.25f, 1.0f);
    // Frames cycle 770 to 772 every 0.15 of bullet time; the sprite scale follows the radius at
    // 0.0390625 per unit.
    view.drawSprite(lumo::getLoopFrame(bullet->getTime(), 0.15f, 770, 772), bullet->getPosition(),
                    bullet->getRadius() * 0.0390625f, 1, {1.0f, 1.0f, 1.0f, alpha}, 0.0f);
}

bool Boss01FlameView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView&) { return true; }

void Boss01FlameView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                        lumo::FieldView& view)
{
    const auto* flame = as<Boss01Flame>(object);
    if (!flame)
        return;
    const float alpha = getBulletAlpha(flame->getTime(), flame->getLifeTime(), 1.0f, 1.0f);
    // Scale is 0.0625 per unit of radius, faded by getBulletAlpha over the flame's lifetime.
    view.drawSprite(28, flame->getPosition(), flame->getRadius() * 0.0625f, 1, {1.0f, 1.0f, 1.0f, alpha}, 0.0f);
}

bool Boss05View::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(774, 775);
    model_ = loadViewModel(view, "mesh/boss05");
    beam_ = loadViewTexture(view, "texture/boss05_beam");
    return true;
}

void Boss05View::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                   lumo::FieldView& view)
{
    auto* boss = as<Boss05>(object);
    if (!boss || !model_)
        return;
    const Matrix4 world = makeBossWorldMatrix(boss->getFacing(), 16.0f, boss->getPosition());
    // The damage overlay here passes power 0 where the other bosses pass 1.
    view.drawModel(model_, boss->getWorldBounds(), world, getBossAlpha(*boss), true, false);
    if (boss->isDamagedWithin(0.5f))
        drawDamageOverlay(view, model_, boss->getWorldBounds(), world, 0.0f, nullptr);
    // The beam is drawn only in the beam state and when an end point exists; the spark only while
    // the beam hits.
    if (boss->getState() != Boss05::kBeam || !boss->getBeamEnd())
        return;
    const Vector3 end = *boss->getBeamEnd();
    drawBeam(boss->getBeamOrigin(), end, view);
    if (boss->isBeamHitting())
        drawBeamSpark(boss->getTimeInState(), end, view);
}

void Boss05View::drawBeam(const Vector3& start, const Vector3& end, lumo::FieldView& view) const
{
    // The sort key comes from the box spanning both ends, so the beam sorts by its full extent;
    // the strip is one segment from start to end with the beam texture.
    auto beam = std::make_shared<lumo::DrawingUnitLineStrip>(
        view.getSortKeyForBox(true, lumo::Box::fromPoints(start, end), 0.0f), Matrix4::identity(),
        view.getCameraPosition(), 0.5f, beam_);
    beam->addPoint(start, 1.0f);
    beam->addPoint(end, 1.0f);
    view.addDrawingUnit(beam);
}

void Boss05View::drawBeamSpark(float beamTime, const Vector3& end, lumo::FieldView& view)
{
    // Alternates frames 774 and 775 every 0.08 of beam time at the end point.
    view.drawSprite(lumo::getLoopFrame(beamTime, 0.08f, 774, 775), end, kEnemySpriteScale, 1,
                    {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
}

bool Boss05BlockView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/boss05block");
    return true;
}

void Boss05BlockView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                        lumo::FieldView& view)
{
    const auto* block = as<Boss05Block>(object);
    if (!block)
        return;
    if (model_) {
        // Lit blocks draw white, unlit ones magenta, with the green channel at 0.
        const float g = block->isLit() ? 1.0f : 0.0f;
        view.drawModelColored(model_, block->getWorldBounds(), Matrix4::makeScaleTranslation(1.0f, block->getPosition()),
                              {1.0f, g, 1.0f, 1.0f}, true, false);
        return;
    }
    // Without a mesh the block falls back to a white box over its world bounds.
    const Vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    view.drawBoxWithMaterial(block->getWorldBounds(), false, 0, white, white, white, white, 1.0f, nullptr);
}

namespace {

// Static registrars map each type id to the factory of its view when the program starts.
const ObjectViewRegistrar boss01ViewRegistrar(Boss01::typeId(), createView<Boss01View>);
const ObjectViewRegistrar boss01FlameViewRegistrar(Boss01Flame::typeId(), createView<Boss01FlameView>);
const ObjectViewRegistrar boss02ViewRegistrar(Boss02::typeId(), createView<Boss02View>);
const ObjectViewRegistrar boss03ViewRegistrar(Boss03::typeId(), createView<Boss03View>);
const ObjectViewRegistrar boss03BombViewRegistrar(Boss03Bomb::typeId(), createView<Boss03BombView>);
const ObjectViewRegistrar boss04ViewRegistrar(Boss04::typeId(), createView<Boss04View>);
const ObjectViewRegistrar boss04StoneViewRegistrar(Boss04Stone::typeId(), createView<Boss04StoneView>);
const ObjectViewRegistrar boss04BulletViewRegistrar(Boss04Bullet::typeId(), createView<Boss04BulletView>);
const ObjectViewRegistrar boss05ViewRegistrar(Boss05::typeId(), createView<Boss05View>);
const ObjectViewRegistrar boss05BlockViewRegistrar(Boss05Block::typeId(), createView<Boss05BlockView>);

} // namespace

} // namespace ro2
