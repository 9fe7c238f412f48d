/*
 * Draws the effects of the magic items and of the objects they create. The water item adds a
 * DrawingUnitWaterStreamBox for each non-empty stream segment. The flower item sprays sparks and
 * blooms flower sprites on nearby floor cells. The rainbow item adds a growing DrawingUnitRainbow
 * arc while it vanishes. The thunder cloud draws an animated sprite and, just after a strike, adds
 * lightning, sparks and a flash; the tornado stacks four spiral ribbons; and the magic block is a
 * textured box that fades in. Every random value comes from the view's engine, and each view is
 * tied to its object type by the registrars at the end.
 */
#include "game/views/MagicViews.h"

#include "field/BlockCell.h"
#include "field/FieldModel.h"
#include "field/FieldPlain.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/MagicItems.h"
#include "game/views/GameDrawingUnits.h"
#include "platform/math/Scalar.h"
#include "render3d/ResourceLoading.h"

#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ro2 {

using nuvo::math::vecmath::lengthSquared;

namespace {

// Looks the texture up by name in the view's content context.
lumo::TexturePtr loadViewTexture(lumo::FieldView& view, const std::string& name)
{
    return nuvo::d3d::getTextureFromContext(view.getContentContext().get(), name);
}

// Builds a new distribution on each call, drawing from the view's shared engine within [lo, hi].
float uniform(lumo::FieldView& view, float lo, float hi)
{
    return boost::random::uniform_real_distribution<float>(lo, hi)(view.getRandomEngine());
}

// Sparks and petals: sprites 26 to 28 flying off, additive, fading in over
// 0.01 s and out over the rest of their life, falling by gravity.
void addSpark(lumo::FieldView& view, float duration, const Vector3& position, const Vector3& velocity, float size,
              float gravity)
{
    auto spark = std::make_shared<lumo::EffectAnimationImage>(duration, position, velocity, 26, 28, 0.2f, 1);
    spark->setAlphaEnvelope(1.0f, 0.01f, 0.0f, duration - 0.01f, 0.0f);
    spark->setSizeEnvelope(size, 0.0f, size, 0.0f, size);
    // Gravity is subtracted on y, so a positive value pulls the spark down.
    spark->setAcceleration({0.0f, -gravity, 0.0f});
    view.addEffect(spark);
}

} // namespace

// Water.

bool ItemMagicWaterView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    texture_ = loadViewTexture(view, "texture/water");
    // The texture is set first, and the result is whatever the part's load returns.
    return part_.loadResources(view);
}

void ItemMagicWaterView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                           lumo::FieldView& view)
{
    const auto* item = dynamic_cast<const ItemMagicWater*>(object.get());
    if (!item)
        return;
    // The door faces the direction the water was used in, not the camera.
    part_.drawFacing(view, *item, "Blue", item->getUseDirection());
    if (item->isInUse())
        drawWaterStreams(*item, view);
}

void ItemMagicWaterView::drawWaterStreams(const ItemMagicWater& item, lumo::FieldView& view) const
{
    // Only the fractional part of the time is kept, so the texture offset repeats every second; a
    // time of 2.3 gives 0.3.
    const float scroll = std::fmod(item.getTime(), 1.0f) / 1.0f;
    // The first segment is given +z as its previous direction.
    Vector3 previous{0.0f, 0.0f, 1.0f};
    for (const ItemMagicWater::StreamSegment& segment : item.getSegments()) {
        if (!segment.box.isEmpty())
            addWaterStreamBox(view, segment.box, segment.direction, previous, scroll);
        // Only a direction with a horizontal part replaces previous, so a purely vertical segment
        // leaves it unchanged. With segments east, down, east, the box after the drop still gets
        // east as its previous direction.
        if (segment.direction.x != 0.0f || segment.direction.z != 0.0f)
            previous = segment.direction;
    }
}

void ItemMagicWaterView::addWaterStreamBox(lumo::FieldView& view, const lumo::Box& box, const Vector3& direction,
                                           const Vector3& previousDirection, float scroll) const
{
    // The sort key comes from the box, so each segment is ordered on its own.
    view.addDrawingUnit(std::make_shared<DrawingUnitWaterStreamBox>(view.getSortKeyForBox(true, box, 0.0f), box,
                                                                    direction, previousDirection, scroll, texture_));
}

// Flower.

bool ItemMagicFlowerView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    // Loads sprites 700 to 702 for the blooms.
    view.loadSpriteImages(700, 702);
    return part_.loadResources(view);
}

void ItemMagicFlowerView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                            lumo::FieldView& view)
{
    const auto* item = dynamic_cast<const ItemMagicFlower*>(object.get());
    if (!item)
        return;
    part_.draw(view, *item, "Red");
    if (!item->isInUse())
        return;
    const float tu = item->getTimeSinceUse();
    // One spark is added for each frame drawn between 0.2 s and 0.8 s after use. It starts half a
    // unit above the item at 5 to 10 units per second, in a random direction.
    if (0.2f < tu && tu < 0.8f) {
        const Vector3 direction = view.randomDirection();
        const float size = uniform(view, 0.001953125f, 0.00390625f);
        const float speed = uniform(view, 5.0f, 10.0f);
        addSpark(view, 0.6f, item->getPosition() + Vector3(0.0f, 0.5f, 0.0f), direction * speed, size, 5.0f);
    }
    // One flower is added for each frame in the first second. Its life is kBloomTime - tu, so
    // every flower ends kBloomTime after the use; a flower made at tu = 0.4 lives kBloomTime -
    // 0.4.
    if (tu < 1.0f) {
        const Vector3 spot = findFlowerSpot(item->getPosition(), kBloomRadius, item->getFieldModel(), view);
        auto flower = std::make_shared<lumo::EffectAnimationImage>(ItemMagicFlower::kBloomTime - tu, spot,
                                                                   Vector3(), 700, 702, 0.0f, 0);
        flower->setAlphaEnvelope(1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
        flower->setSizeEnvelope(kEnemySpriteScale, 0.5f, 0.0f, 0.0f, kEnemySpriteScale);
        view.addEffect(flower);
    }
}

Vector3 ItemMagicFlowerView::findFlowerSpot(const Vector3& c, float r, const lumo::FieldModel* model,
                                            lumo::FieldView& view)
{
    // The negated test also catches a NaN radius, returning the centre itself.
    if (!(r > 0.0f))
        return c;
    const float r2 = r * r;
    // A point of the ball is at most r away; one rounded onto the sphere is
    // drawn again so that every spot lies strictly within r.
    const auto inBall = [&] {
        for (;;) {
            const Vector3 p = c + randomPointInBall(view, r);
            if (lengthSquared(p - c) < r2)
                return p;
        }
    };
    // Without a model or a grid, the spot is any point in the ball.
    if (!model || !model->getGrid())
        return inBall();

    // The cube around the ball limits each plain to the cells that can lie within r.
    const lumo::Box search(c - Vector3(r, r, r), c + Vector3(r, r, r));
    std::vector<FlowerSpot> spots;
    for (const auto& plain : model->getGrid()->getPlains()) {
        const lumo::Box b = lumo::Box::intersection(plain->getBounds(), search);
        if (b.isEmpty())
            continue;
        const nuvo::math::CellCoord lo = plain->worldToCell(b.min);
        // The end cell is exclusive, matching the < bounds of the loops below.
        const nuvo::math::CellCoord hi = plain->worldToCellEnd(b.max);
        for (int z = lo.z; z < hi.z; ++z)
            for (int y = lo.y; y < hi.y; ++y)
                for (int x = lo.x; x < hi.x; ++x) {
                    // A spot is an empty cell standing on a solid one, so flowers grow on top of
                    // blocks.
                    if (plain->getCell(x, y, z) != 0u || !lumo::BlockCell::isSolid(plain->getCell(x, y - 1, z)))
                        continue;
                    // The point is the middle of the cell's floor: half a cell in on x and z, at
                    // the bottom of y.
                    const Vector3 p = plain->cellToPosition(static_cast<float>(x) + 0.5f, static_cast<float>(y),
                                                            static_cast<float>(z) + 0.5f);
                    // This drops cells in the cube's corners that lie beyond the sphere.
                    if (lengthSquared(p - c) < r2)
                        spots.push_back({plain, p});
                }
    }
    if (spots.empty())
        return inBall();

    // The list is not empty here, so the upper bound is at least 0.
    const int k = boost::random::uniform_int_distribution<int>(0, static_cast<int>(spots.size()) - 1)(
        view.getRandomEngine());
    const float a = uniform(view, -0.5f, 0.5f);
    const float b = uniform(view, -0.5f, 0.5f);
    const FlowerSpot& spot = spots[static_cast<size_t>(k)];
    // Jitters the spot by up to half a cell in x and z, scaled by the plain's cell size.
    const Vector3 moved = spot.point + Vector3(b * spot.plain->getSizeX(), 0.0f, a * spot.plain->getSizeZ());
    // Moving within the cell may cross the radius; the cell's middle is
    // always inside it.
    return lengthSquared(moved - c) < r2 ? moved : spot.point;
}

// Rainbow.

namespace {

constexpr float kRainbowStart = 0.7853982f;   // 45 degrees
constexpr float kRainbowStep = -0.017453292f; // one degree a segment, clockwise
constexpr float kRainbowRadius = 1.0f;
constexpr float kRainbowBand = 0.5f;
const Vector3 kRainbowOffset{0.0f, 0.0f, -0.2f};

} // namespace

bool ItemMagicRainbowView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    texture_ = loadViewTexture(view, "texture/rainbow");
    return part_.loadResources(view);
}

std::pair<int32_t, int32_t> ItemMagicRainbowView::getSegmentRange(float tv)
{
    // 180 segments of one degree make a half circle. The count starts growing half a second into
    // the vanish, and the first drawn segment follows 0.3 s later, so the arc is drawn from its
    // start and then erased from its start.
    const auto segments = [](float t) { return static_cast<int32_t>(180.0f * nuvo::math::ratio01(t, 1.0f)); };
    return {segments(tv - 0.5f), segments(tv - 0.8f)};
}

void ItemMagicRainbowView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                             lumo::FieldView& view)
{
    const auto* item = dynamic_cast<const ItemMagicRainbow*>(object.get());
    if (!item)
        return;
    part_.draw(view, *item, "Rainbow");
    if (!item->isVanishing())
        return;
    const Vector3& position = item->getPosition();
    // The band's inner edge is the circle about the offset point, its outer
    // edge half a unit out; the unit walks the circle clockwise from its first
    // point along chords of one step each, each chord turned a quarter turn
    // and half a step from the radius to its start.
    const Vector3 first = kRainbowOffset + Vector3(std::cos(kRainbowStart), std::sin(kRainbowStart), 0.0f) *
                                               kRainbowRadius;
    // For one degree on a unit radius, the chord is about 0.01745 units.
    const float chord = 2.0f * kRainbowRadius * std::sin(std::fabs(kRainbowStep) / 2.0f);
    // Starting from 45 degrees, the heading is 45 - 90 - 0.5 = -45.5 degrees.
    const float heading = kRainbowStart - 1.5707964f + kRainbowStep / 2.0f;
    auto unit = std::make_shared<lumo::DrawingUnitRainbow>(view.getSortKeyForPoint(true, position, -0.2f),
                                                           view.makeBillboardMatrix(position, 1.0f), first,
                                                           texture_);
    unit->setArc(heading, kRainbowBand, chord, kRainbowStep);
    // The first value is the segment count and the second is the first segment drawn, in the order
    // getSegmentRange returns them.
    const auto [count, firstSegment] = getSegmentRange(item->getTimeSinceVanishStart());
    unit->setSegments(count, firstSegment);
    view.addDrawingUnit(unit);
}

// Thunder cloud.

bool CloudThunderView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    view.loadSpriteImages(704, 712);
    texture_ = loadViewTexture(view, "texture/lightning");
    return true;
}

void CloudThunderView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                         lumo::FieldView& view)
{
    const auto* cloud = dynamic_cast<const CloudThunder*>(object.get());
    if (!cloud)
        return;
    const float t = cloud->getTimeInState();
    // While waiting, the size grows linearly with time in the state. It reaches kScale after 1 s
    // on a quick start and after 4 s otherwise, e.g. half kScale at 2 s on a normal start.
    const float scale = cloud->isWaiting() ? t * kScale / (cloud->isQuickStart() ? 1.0f : 4.0f) : kScale;
    // Charging loops frames 708 to 711; every other state loops 704 to 707.
    const int frame = cloud->isCharging() ? lumo::getLoopFrame(cloud->getTime(), 0.4f, 708, 711)
                                          : lumo::getLoopFrame(cloud->getTime(), 0.4f, 704, 707);
    // Leaving fades out over 2 s, e.g. 0.5 one second in.
    const float alpha = cloud->getState() == CloudThunder::kLeaving ? 1.0f - t / 2.0f : 1.0f;
    // The sprite is pulled half a unit back along the camera direction from the cloud.
    view.drawSprite(frame, cloud->getPosition() - view.getCameraDirection() * 0.5f, scale, 0,
                    {1.0f, 1.0f, 1.0f, alpha}, 0.0f);
}

void CloudThunderView::updateEffects(float dt, const lumo::FieldObjectPtr& object, lumo::FieldView& view)
{
    const auto* cloud = dynamic_cast<const CloudThunder*>(object.get());
    if (!cloud || !cloud->hasJustStruck())
        return;
    const float t = cloud->getTimeInState();
    // Only a time in state within half a frame of dt passes, so the strike effects are added on
    // one update per strike. At dt = 1/60 the window is about 0.0083 to 0.025 s.
    if (!(dt - dt / 2.0f <= t && t < dt + dt / 2.0f))
        return;
    const Vector3& strike = cloud->getLastStrikePoint();
    // The bolt runs from a quarter unit above the cloud down to the strike point.
    view.addEffect(std::make_shared<lumo::EffectLightning>(0.5f, cloud->getPosition() + Vector3(0.0f, 0.25f, 0.0f),
                                                           strike, 0.125f, view, texture_, 3));
    struct Sparks {
        float duration;
        float slowest;
        float fastest;
        float gravity;
    };
    // Two bursts of 20 sparks each, 40 in all: short fast ones with little gravity, then slower
    // one-second ones that fall faster.
    for (const Sparks& kind : {Sparks{0.2f, 7.0f, 10.0f, 1.0f}, Sparks{1.0f, 3.0f, 5.0f, 5.0f}})
        for (int i = 0; i < 20; ++i) {
            const Vector3 direction = view.randomDirection();
            const float size = uniform(view, 0.00390625f, 0.0078125f);
            const float speed = uniform(view, kind.slowest, kind.fastest);
            addSpark(view, kind.duration, strike, direction * speed, size, kind.gravity);
        }
    // Sprite 712 is a single-frame flash at the strike, lasting half a second.
    auto flash = std::make_shared<lumo::EffectAnimationImage>(0.5f, strike, Vector3(), 712, 712, 1.0f, 1);
    flash->setAlphaEnvelope(1.0f, 0.0f, 1.0f, 0.5f, 0.0f);
    flash->setSizeEnvelope(0.03125f, 0.0f, 0.03125f, 0.0f, 0.03125f);
    flash->setCameraOffset(1.5f);
    view.addEffect(flash);
}

// Tornado.

bool TornadoView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    texture_ = loadViewTexture(view, "texture/tornado");
    return true;
}

void TornadoView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                    lumo::FieldView& view)
{
    const auto* tornado = dynamic_cast<const Tornado*>(object.get());
    if (!tornado)
        return;
    // Two ribbons start at the ground half a turn apart, and two more start one unit up at the
    // quarter phases between them.
    addTornadoUnit(*tornado, view, 0.0f, 0.0f);
    addTornadoUnit(*tornado, view, 0.5f, 0.0f);
    addTornadoUnit(*tornado, view, 0.25f, 1.0f);
    addTornadoUnit(*tornado, view, 0.75f, 1.0f);
}

void TornadoView::addTornadoUnit(const Tornado& tornado, lumo::FieldView& view, float phaseOffset, float lift) const
{
    const Vector3 base = tornado.getPosition() + Vector3(0.0f, lift, 0.0f);
    const float age = tornado.getTime();
    auto unit = std::make_shared<DrawingUnitTornado>(view.getSortKeyForPoint(true, base, -3.0f), texture_, base);
    // The phase is counted in turns, so each ribbon spins one turn per second.
    unit->setPhase(age + phaseOffset);
    // The funnel rises 5 units per second and stops at 10 units after 2 s.
    unit->setShape(std::min(10.0f, age * 5.0f), 1.0f, 0.25f);
    // The alpha is the life left, clamped to [0, 1], so the tornado fades over its last second;
    // 0.5 s left gives 0.5.
    unit->setAlpha(std::min(1.0f, std::max(0.0f, Tornado::kLife - age)));
    view.addDrawingUnit(unit);
}

// Magic block.

bool MagicBlockView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    texture_ = loadViewTexture(view, "texture/magic_block");
    return true;
}

void MagicBlockView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                       lumo::FieldView& view)
{
    const auto* block = dynamic_cast<const MagicBlock*>(object.get());
    if (!block)
        return;
    // Fades in over 0.2 s; at 0.1 s the alpha is 0.5.
    const float a = std::clamp(block->getTime() / 0.2f, 0.0f, 1.0f);
    const Vector4 shade{1.0f, 1.0f, 1.0f, a};
    const Vector4 none{0.0f, 0.0f, 0.0f, 1.0f};
    view.drawBoxWithMaterial(block->getWorldBounds(), true, 0, shade, shade, none, none, 0.0f, texture_);
}

namespace {

// These run at static initialisation and tie each effect type id to the factory for its view.
const ObjectViewRegistrar itemMagicWaterViewRegistrar(ItemMagicWater::typeId(), createView<ItemMagicWaterView>);
const ObjectViewRegistrar itemMagicFlowerViewRegistrar(ItemMagicFlower::typeId(), createView<ItemMagicFlowerView>);
const ObjectViewRegistrar itemMagicRainbowViewRegistrar(ItemMagicRainbow::typeId(), createView<ItemMagicRainbowView>);
const ObjectViewRegistrar cloudThunderViewRegistrar(CloudThunder::typeId(), createView<CloudThunderView>);
const ObjectViewRegistrar tornadoViewRegistrar(Tornado::typeId(), createView<TornadoView>);
const ObjectViewRegistrar magicBlockViewRegistrar(MagicBlock::typeId(), createView<MagicBlockView>);

} // namespace

} // namespace ro2
