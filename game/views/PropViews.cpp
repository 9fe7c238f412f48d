/*
 * Draws the hazard and carryable props. Each view loads a mesh or sprite range in loadResources.
 * Each frame it casts the object to its model type and returns on a mismatch; a mesh that did not
 * load is skipped. Bombs and rockets show their countdown through getCountdownSprite, missiles and
 * flying rockets leave puffs through drawSmokeTrail, and bombs, rockets and missiles end in the
 * shared drawExplosionSprites. The fixed battery's mesh is posed every frame through two named
 * bones.
 */
#include "game/views/PropViews.h"

#include "game/objects/Bomb.h"
#include "game/objects/CarryableProps.h"
#include "game/objects/FixedBattery.h"
#include "game/objects/MovingBlocks.h"

#include <cmath>

namespace ro2 {

// For example, 2.3 s left gives ceil 3 and sprite 692. A value of 0 or less, over 10, or NaN fails
// the negated test and gives 0, which callers treat as no number.
int getCountdownSprite(float fuseLeft)
{
    const float n = std::ceil(fuseLeft);
    if (!(n >= 1.0f && n <= 10.0f))
        return 0;
    return 689 + static_cast<int>(n);
}

void drawSmokeTrail(lumo::FieldView& view, float time, const Vector3& position, const Vector3& d)
{
    // A puff is added only when time lies in the first 1/30 s of a 0.25 s window, so the puffs per
    // window depend on how many rendered frames land there. A negative time gives a negative
    // remainder and so a puff on every call.
    if (!(std::fmod(time, 0.25f) < 0.033333335f))
        return;
    // The puff starts a quarter unit behind the position along d and drifts backwards at half of
    // d's length per second over its 0.5 s life.
    auto puff = std::make_shared<lumo::EffectAnimationImage>(0.5f, position - d * 0.25f, d * -0.5f, 36, 36, 0.0f, 0);
    puff->setAlphaEnvelope(1.0f, 0.1f, 0.0f, 0.3f, 0.0f);
    puff->setSizeEnvelope(0.020833334f, 0.5f, 0.0f, 0.0f, 0.020833334f);
    view.addEffect(puff);
}

bool BombView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    // The range 687..699 covers the idle sprite, the two burning sprites and the countdown numbers
    // 690..699.
    view.loadSpriteImages(687, 699);
    return true;
}

void BombView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    const auto* bomb = dynamic_cast<const Bomb*>(object.get());
    if (!bomb)
        return;
    const Vector3 centre = getWorldCentre(*bomb);
    const Vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    switch (bomb->getState()) {
    case Bomb::kExploded:
        // The blast radius is the explosion's scale, and the explosion runs over 1.5 s of time in
        // that state.
        drawExplosionSprites(view, centre, bomb->getBlastRadius(), bomb->getTimeInState(), 1.5f);
        break;
    case Bomb::kBurning:
        // The burning sprite alternates between 688 and 689 every 0.1 s, and the number is drawn
        // at the same point over it.
        view.drawSprite(lumo::getLoopFrame(bomb->getTime(), 0.1f, 688, 689), centre, kBombSpriteScale, 0, white, 0.0f);
        if (const int number = getCountdownSprite(bomb->getFuseLeft()))
            view.drawSprite(number, centre, kBombSpriteScale, 0, white, 0.0f);
        break;
    default:
        // Every other state shows the idle sprite 687.
        view.drawSprite(687, centre, kBombSpriteScale, 0, white, 0.0f);
        break;
    }
}

bool ThornBallView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/thorn_ball");
    return true;
}

void ThornBallView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                      lumo::FieldView& view)
{
    const auto* ball = dynamic_cast<const ThornBall*>(object.get());
    if (!ball || !model_)
        return;
    // The mesh is scaled to 0.3, lifted 0.25 units, and turned by 2π per second of object time.
    const Matrix4 world =
        nuvo::math::vecmath::mul(Matrix4::makeRotationY(ball->getTime() * 6.2831855f),
                                 Matrix4::makeScaleTranslation(0.3f, ball->getPosition() + Vector3(0.0f, 0.25f, 0.0f)));
    view.drawModel(model_, ball->getWorldBounds(), world, 1.0f, false, false);
}

bool FixedBatteryView::loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/battery");
    // The missile's view is loaded here too.
    view.loadObjectView(device, Missile::typeId());
    return true;
}

void FixedBatteryView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                         lumo::FieldView& view)
{
    const auto* battery = dynamic_cast<const FixedBattery*>(object.get());
    if (!battery || !model_)
        return;
    // Sorting uses the battery's world box. The bone matrices are set on the unit before it is
    // queued.
    auto unit = std::make_shared<lumo::DrawingUnit3DModelWithBoneMatrix>(
        view.getSortKeyForBox(false, battery->getWorldBounds(), 0.0f), model_,
        Matrix4::makeScaleTranslation(0.05f, battery->getPosition()), 1.0f, false);
    unit->addBoneMatrix("DomeRoot", Matrix4::makeRotationY(battery->getAim().yaw));
    // A quarter turn is subtracted, so a pitch of π/2 leaves the barrel bone unrotated.
    unit->addBoneMatrix("BarrelRoot", Matrix4::makeRotationX(battery->getAim().pitch - 1.5707964f));
    view.addDrawingUnit(unit);
}

bool MissileView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/missile");
    return true;
}

void MissileView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    const auto* missile = dynamic_cast<const Missile*>(object.get());
    if (!missile)
        return;
    // Only flying and exploding missiles draw. A flying missile without a mesh still leaves smoke,
    // and any other state draws nothing.
    if (missile->getState() == Missile::kFlying) {
        if (model_)
            view.drawModel(model_, missile->getWorldBounds(),
                           nuvo::math::vecmath::mul(Matrix4::makeRotationQuaternion(missile->getOrientation()),
                                                    Matrix4::makeScaleTranslation(0.5f, missile->getPosition())),
                           1.0f, false, false);
        drawSmokeTrail(view, missile->getTime(), missile->getPosition(), missile->getNose());
    } else if (missile->getState() == Missile::kExploding) {
        // The blast uses Missile::kBlastRadius as its scale and Missile::kExplosionTime as its
        // duration.
        drawExplosionSprites(view, missile->getPosition(), Missile::kBlastRadius,
                             missile->getTime() - missile->getStateTime(), Missile::kExplosionTime);
    }
}

bool RocketHanabiView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/rocket_hanabi");
    view.loadSpriteImages(687, 699);
    return true;
}

void RocketHanabiView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                         lumo::FieldView& view)
{
    const auto* rocket = dynamic_cast<const RocketHanabi*>(object.get());
    if (!rocket)
        return;
    const int32_t state = rocket->getState();
    const Vector3& position = rocket->getPosition();
    // An exploded rocket shows only the explosion, and a hit rocket shows nothing at all.
    if (state == RocketHanabi::kExploded) {
        drawExplosionSprites(view, position, rocket->getBlastRadius(), rocket->getTimeInState(), 1.5f);
        return;
    }
    if (state == RocketHanabi::kHit)
        return;
    if (model_)
        view.drawModel(model_, rocket->getWorldBounds(), Matrix4::makeScaleTranslation(0.5f, position), 1.0f, false,
                       false);
    if (state == RocketHanabi::kBurning) {
        // The number is drawn half a unit above the rocket's origin rather than at its box centre.
        if (const int number = getCountdownSprite(rocket->getFuseLeft()))
            view.drawSprite(number, position + Vector3(0.0f, 0.5f, 0.0f), kBombSpriteScale, 0,
                            {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f);
    } else if (state == RocketHanabi::kFlying) {
        // A flying rocket always smokes as if heading straight up, so puffs appear below it and
        // drift downwards.
        drawSmokeTrail(view, rocket->getTime(), position, {0.0f, 1.0f, 0.0f});
    }
}

bool SteelCanView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/steelcan");
    return true;
}

void SteelCanView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                     lumo::FieldView& view)
{
    const auto* can = dynamic_cast<const SteelCan*>(object.get());
    if (!can || !model_)
        return;
    view.drawModel(model_, can->getWorldBounds(), Matrix4::makeScaleTranslation(0.3f, can->getPosition()), 1.0f, false,
                   false);
}

namespace {

// All six views are registered from static initialisers under their model's type id.
const ObjectViewRegistrar bombViewRegistrar(Bomb::typeId(), createView<BombView>);
const ObjectViewRegistrar thornBallViewRegistrar(ThornBall::typeId(), createView<ThornBallView>);
const ObjectViewRegistrar fixedBatteryViewRegistrar(FixedBattery::typeId(), createView<FixedBatteryView>);
const ObjectViewRegistrar missileViewRegistrar(Missile::typeId(), createView<MissileView>);
const ObjectViewRegistrar rocketHanabiViewRegistrar(RocketHanabi::typeId(), createView<RocketHanabiView>);
const ObjectViewRegistrar steelCanViewRegistrar(SteelCan::typeId(), createView<SteelCanView>);

} // namespace

} // namespace ro2
