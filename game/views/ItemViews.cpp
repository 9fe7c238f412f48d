/*
 * Draws the two food items and the shared look of the magic items, whose views are made through
 * the registrars at the end, one for each item type. Each view loads its models or sprites in
 * loadResources and, every frame, casts the field object to its item type in buildDrawingUnits,
 * drawing nothing if the cast fails. The magic views own a MagicItemViewPart that times the gem
 * fade and the door show from the item's time since use. fadeOutRatio and fadeInOutEnvelope are
 * the timing curves they share.
 */
#include "game/views/ItemViews.h"

#include "game/objects/ItemBase.h"
#include "game/objects/MagicEffects.h"
#include "platform/math/Scalar.h"

#include <algorithm>

namespace ro2 {

// The guards run before the division, so a T of 0 is never divided by. For example, t = 0.25 and T
// = 1 gives 0.75.
float fadeOutRatio(float t, float T)
{
    if (t <= 0.0f)
        return 1.0f;
    if (t >= T)
        return 0.0f;
    return 1.0f - t / T;
}

// Taking the smaller of the two ramps means that when fadeIn + fadeOut exceeds T, the lower ramp
// wins. A zero fade length is never divided by, because t is strictly inside (0, T) here. For
// example, t = 0.9, T = 1 and both fades 0.2 gives in 1 and out 0.5, so the result is 0.5.
float fadeInOutEnvelope(float t, float T, float fadeIn, float fadeOut)
{
    if (t <= 0.0f || t >= T)
        return 0.0f;
    const float in = t < fadeIn ? t / fadeIn : 1.0f;
    const float out = t > T - fadeOut ? (T - t) / fadeOut : 1.0f;
    return std::min(in, out);
}

bool MagicItemViewPart::loadResources(lumo::FieldView& view)
{
    gem_ = loadViewModel(view, "mesh/gem");
    door_ = loadViewModel(view, "mesh/exit_door");
    doorOpen_ = findModelAnimationSet(door_, "DoorOpen");
    // Returns true even when a model failed to load; the draw methods check each pointer before
    // using it.
    return true;
}

void MagicItemViewPart::drawGem(lumo::FieldView& view, const ItemBase& item, const std::string& material) const
{
    const bool used = item.isInUseOrVanishing();
    const float tu = item.getTimeSinceUse();
    if (gem_) {
        // Before the use the gem is fully opaque. After it, the alpha falls from 1 at the use to 0
        // one second later, e.g. 0.5 at tu = 0.5.
        const float alpha = used ? fadeOutRatio(tu, 1.0f) : 1.0f;
        view.drawModelWithMaterialAlpha(gem_, item.getWorldBounds(),
                                        Matrix4::makeScaleTranslation(1.0f, item.getPosition()), true, 0, alpha,
                                        findMeshMaterial(gem_, material));
    }
    // The rays are timed from the moment of use, so they start with the gem's fade.
    if (used)
        drawShineRays(view, getWorldCentre(item), tu);
}

void MagicItemViewPart::drawDoor(lumo::FieldView& view, const Matrix4& world, const ItemBase& item) const
{
    if (!item.isInUseOrVanishing() || !door_ || !doorOpen_)
        return;
    const float tu = item.getTimeSinceUse();
    // Fades in over the first 0.2 s and out over the last 0.2 s of one second. The opening time is
    // tu - 0.2 over a span of 0.6 s, the stretch between the two fades.
    drawDoorWith(view, world, fadeInOutEnvelope(tu, 1.0f, 0.2f, 0.2f), nuvo::math::ratio01(tu - 0.2f, 0.6f));
}

void MagicItemViewPart::drawDoorWith(lumo::FieldView& view, const Matrix4& world, float alpha, float time) const
{
    if (!door_)
        return;
    // The draw point is the translation row of the world matrix, so the door is placed where the
    // matrix puts its origin.
    const Vector3 origin{world.m[3][0], world.m[3][1], world.m[3][2]};
    view.drawAnimatedModelAtPoint(door_, origin, world, alpha, false, doorOpen_, time, false);
}

void MagicItemViewPart::drawDoorFacingCamera(lumo::FieldView& view, const ItemBase& item) const
{
    drawDoor(view, makeDoorMatrixFacingCamera(view, item.getPosition()), item);
}

void MagicItemViewPart::drawDoorFacing(lumo::FieldView& view, const ItemBase& item, const Vector3& direction) const
{
    drawDoor(view, makeDoorMatrixFacing(item.getPosition(), direction), item);
}

void MagicItemViewPart::draw(lumo::FieldView& view, const ItemBase& item, const std::string& material) const
{
    drawGem(view, item, material);
    drawDoorFacingCamera(view, item);
}

void MagicItemViewPart::drawFacing(lumo::FieldView& view, const ItemBase& item, const std::string& material,
                                   const Vector3& direction) const
{
    drawGem(view, item, material);
    drawDoorFacing(view, item, direction);
}

Matrix4 MagicItemViewPart::makeDoorMatrixFacingCamera(const lumo::FieldView& view, const Vector3& position)
{
    // The door sits an eighth of a unit along the camera direction from the item, scaled to
    // kDoorScale.
    return view.makeBillboardMatrix(position + view.getCameraDirection() * 0.125f, kDoorScale);
}

Matrix4 MagicItemViewPart::makeDoorMatrixFacing(const Vector3& position, const Vector3& d)
{
    const Vector3 z = d * -kDoorScale;
    const Vector3 p = position + d * 0.25f;
    // The rows are the door's x, y and z axes, then its position. For d = (1, 0, 0), z is (-0.4,
    // 0, 0), x is (0, 0, 0.4) and p is 0.25 along +x. For a horizontal unit d the three axes are
    // perpendicular and each kDoorScale long.
    return {z.z, z.y, -z.x, 0.0f, 0.0f, kDoorScale, 0.0f, 0.0f, z.x, z.y, z.z, 0.0f, p.x, p.y, p.z, 1.0f};
}

namespace {

// 1 - tv / duration within [0, 1] while vanishing, else 1.
float foodAlpha(const ItemBase& item)
{
    if (!item.isVanishing())
        return 1.0f;
    // For example, 0.3 s into a 0.6 s vanish gives 0.5. The clamp holds the alpha at 0 once the
    // vanish has run longer than its duration.
    return std::clamp(1.0f - item.getTimeSinceVanishStart() / item.getVanishDuration(), 0.0f, 1.0f);
}

} // namespace

bool ItemAppleView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/apple");
    return true;
}

void ItemAppleView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                      lumo::FieldView& view)
{
    const auto* apple = dynamic_cast<const ItemApple*>(object.get());
    if (!apple)
        return;
    // The apple model is drawn at 0.3 scale at the item's position.
    if (model_)
        view.drawModel(model_, apple->getWorldBounds(), Matrix4::makeScaleTranslation(0.3f, apple->getPosition()),
                       foodAlpha(*apple), false, false);
    // While vanishing, the rays are timed from the vanish start rather than from a use.
    if (apple->isVanishing())
        drawShineRays(view, getWorldCentre(*apple), apple->getTimeSinceVanishStart());
}

bool ItemPotatoChipsView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    // Loads a range that holds only the one chips sprite.
    view.loadSpriteImages(kSprite, kSprite);
    return true;
}

void ItemPotatoChipsView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                            lumo::FieldView& view)
{
    const auto* chips = dynamic_cast<const ItemPotatoChips*>(object.get());
    if (!chips)
        return;
    // Only the alpha changes as the chips vanish; the colour stays white.
    view.drawSprite(kSprite, chips->getPosition(), kEnemySpriteScale, 0, {1.0f, 1.0f, 1.0f, foodAlpha(*chips)},
                    0.0f);
}

bool ItemMagicThunderView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    // Loads sprites 704 to 712, the same range CloudThunderView loads.
    view.loadSpriteImages(704, 712);
    return part_.loadResources(view);
}

void ItemMagicThunderView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                             lumo::FieldView& view)
{
    if (const auto* item = dynamic_cast<const ItemMagicThunder*>(object.get()))
        part_.draw(view, *item, "Yellow");
}

bool ItemMagicTornadoView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    return part_.loadResources(view);
}

void ItemMagicTornadoView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                             lumo::FieldView& view)
{
    if (const auto* item = dynamic_cast<const ItemMagicTornado*>(object.get()))
        part_.draw(view, *item, "Silver");
}

bool ItemMagicBlockView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    return part_.loadResources(view);
}

void ItemMagicBlockView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                           lumo::FieldView& view)
{
    const auto* item = dynamic_cast<const ItemMagicBlock*>(object.get());
    if (!item)
        return;
    // The gem fades as on every magic item; only the door is timed differently here.
    part_.drawGem(view, *item, "Brown");
    const float tu = item->getTimeSinceUse();
    float alpha = 0.0f;
    // Use is checked before vanishing. In use, the alpha rises over 0.2 s. While vanishing, it
    // falls over 0.2 s from the vanish start. In any other state no door is drawn.
    if (item->isInUse())
        alpha = nuvo::math::ratio01(tu, 0.2f);
    else if (item->isVanishing())
        alpha = fadeOutRatio(item->getTimeSinceVanishStart(), 0.2f);
    else
        return;
    // The door's opening time is the time since use clamped to [0, 1], so it finishes opening one
    // second after the use and then stays open.
    part_.drawDoorWith(view, MagicItemViewPart::makeDoorMatrixFacing(item->getPosition(), item->getUseDirection()),
                       alpha, std::clamp(tu, 0.0f, 1.0f));
}

namespace {

// These run at static initialisation and tie each item type id to the factory for its view.
const ObjectViewRegistrar itemAppleViewRegistrar(ItemApple::typeId(), createView<ItemAppleView>);
const ObjectViewRegistrar itemPotatoChipsViewRegistrar(ItemPotatoChips::typeId(), createView<ItemPotatoChipsView>);
const ObjectViewRegistrar itemMagicThunderViewRegistrar(ItemMagicThunder::typeId(), createView<ItemMagicThunderView>);
const ObjectViewRegistrar itemMagicTornadoViewRegistrar(ItemMagicTornado::typeId(), createView<ItemMagicTornadoView>);
const ObjectViewRegistrar itemMagicBlockViewRegistrar(ItemMagicBlock::typeId(), createView<ItemMagicBlockView>);

} // namespace

} // namespace ro2
