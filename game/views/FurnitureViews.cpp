/*
 * Draws the field's fixed objects. Each view looks up its model, and any animation set, by name in
 * loadResources. In buildDrawingUnits it casts the object to its own type, returns without drawing
 * on a mismatch, and places the model with a world matrix built from the object's facing or
 * mounting axes. Animated models are posed by a value the object reports (openness, lever
 * position, timer progress) rather than by elapsed time. Generator views also draw a warning
 * sprite from their state and time in state, and their prepareObject loads the view of the type
 * they emit. The registrars at the end bind each object type id to its view factory during static
 * initialization.
 */
#include "game/views/FurnitureViews.h"

#include "game/objects/Generators.h"
#include "game/objects/MovingBlocks.h"
#include "game/objects/SwitchDoors.h"
#include "game/objects/Switches.h"

#include <algorithm>
#include <cmath>

namespace ro2 {

using nuvo::math::vecmath::mul;

// Worked example for f = (0, 0, 1): s = (0, 0, -1), x = (-1, 0, 0) and y = s × x = (0, 1, 0). The
// model keeps its y axis up, and the translation passed on is position - (0, 0, 0.5).
Matrix4 makeFacingMatrix(const Vector3& facing, float scale, const Vector3& position)
{
    const Vector3 s = -facing;
    const Vector3 x{s.z, s.y, -s.x};
    const Vector3 y = cross(s, x);
    const Matrix4 rotation{x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, s.x, s.y, s.z, 0, 0, 0, 0, 1};
    // The half-unit pull against the facing is folded into the translation, so callers pass the
    // object's own position.
    return mul(rotation, Matrix4::makeScaleTranslation(scale, position - facing * 0.5f));
}

Matrix4 makeOrientationMatrix(const Vector3& a, const Vector3& n, const Vector3& b)
{
    // Carries no translation; callers multiply in scale and position afterwards, as switchWorld
    // does.
    return {a.x, a.y, a.z, 0, n.x, n.y, n.z, 0, b.x, b.y, b.z, 0, 0, 0, 0, 1};
}

// While preparing, factor and alpha ramp over the first 0.5 s, and a pulse is added on top. At t =
// 0.25 the pulse is 0.2·|0.5 - 1| = 0.1, so factor = 0.6 and alpha = 0.5. At t = 1.0 the pulse is
// 0.2, factor = 1.2, and alpha is held at its 0.8 cap. In any other state the default leaves shown
// false.
GeneratorWarning getGeneratorWarning(int32_t state, float t)
{
    GeneratorWarning w;
    if (state == GeneratorBase::kPreparing) {
        // Triangle wave with a 1 s period, running between 0 at mid-second and 0.2 at each whole
        // second.
        const float pulse = 0.2f * std::fabs(2.0f * std::fmod(t, 1.0f) - 1.0f);
        w.shown = true;
        w.factor = std::min(1.0f, t / 0.5f) + pulse;
        w.alpha = std::min(0.8f, t / 0.5f);
        // Preparing takes its frame from lumo::getLoopFrame over t; the emitted branch holds a
        // single sprite instead.
        w.sprite = lumo::getLoopFrame(t, 1.0f, 37, 42);
    } else if (state == GeneratorBase::kEmitted) {
        w.shown = true;
        // Once emitted, the sprite grows and fades linearly: at t = 0.5, factor = 1.5 and alpha =
        // 0.5.
        w.factor = 1.0f + t / 1.0f;
        w.alpha = 1.0f - t / 1.0f;
        w.sprite = 42;
    }
    return w;
}

void drawGeneratorWarning(lumo::FieldView& view, int32_t state, float timeInState, const Vector3& position,
                          const Vector3& facing)
{
    // Returns early for states that show no warning, so no sprite unit is queued for them.
    const GeneratorWarning w = getGeneratorWarning(state, timeInState);
    if (!w.shown)
        return;
    // The sprite sits 0.8 above the object and 0.3 back against its facing. Its scale is factor /
    // 48 per pixel.
    view.drawSprite(w.sprite, position + Vector3(0.0f, 0.8f, 0.0f) - facing * 0.3f, w.factor / 48.0f, 0,
                    {1.0f, 1.0f, 1.0f, w.alpha}, 0.0f);
}

float getToggleLever(bool on, float t)
{
    // The lever covers its full travel in 0.25 s and then stays clamped. At t = 0.1, moved = 0.4,
    // giving 0.4 when on and 0.6 when off.
    const float moved = std::min(4.0f * t, 1.0f);
    return on ? moved : 1.0f - moved;
}

float getTimerPose(bool on, float t, float timeLimit)
{
    // Example: 3 s into a 10 s limit gives 0.3.
    return on ? std::min(1.0f, t / timeLimit) : 1.0f;
}

bool MessageBoardView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    // Returns true even when the model is absent; buildDrawingUnits then draws nothing for the
    // board.
    model_ = loadViewModel(view, "mesh/msgboard");
    return true;
}

void MessageBoardView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                         lumo::FieldView& view)
{
    const auto* board = dynamic_cast<const MessageBoard*>(object.get());
    if (!board || !model_)
        return;
    // Placed at scale 1, with the model turned away from the board's facing axis.
    view.drawModel(model_, board->getWorldBounds(),
                   makeFacingMatrix(board->getFacingAxis(), 1.0f, board->getPosition()), 1.0f, false, false);
}

bool MovingBlockView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/moving_block");
    return true;
}

void MovingBlockView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                        lumo::FieldView& view)
{
    const auto* block = dynamic_cast<const MovingBlock*>(object.get());
    if (!block)
        return;
    if (model_) {
        // The model is drawn at half scale around the block's position.
        view.drawModel(model_, block->getWorldBounds(), Matrix4::makeScaleTranslation(0.5f, block->getPosition()),
                       1.0f, false, false);
        return;
    }
    // Without a model, the block is still shown as a box filling its world bounds in plain white.
    const Vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    view.drawBoxWithMaterial(block->getWorldBounds(), false, 0, white, white, white, white, 1.0f, nullptr);
}

namespace {

// Generators: the view of the emitted type is made before the first object
// comes out.
bool prepareGenerator(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device, lumo::FieldView& view)
{
    // False when the object is not a generator, or when the type it emits has no view. The emitted
    // type's view is then ready before the first object comes out.
    const auto* generator = dynamic_cast<const GeneratorBase*>(object.get());
    return generator && view.loadObjectView(device, generator->getObjectType()) != nullptr;
}

} // namespace

bool GeneratorDoorView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/generator_door");
    doorOpen_ = findModelAnimationSet(model_, "DoorOpen");
    return true;
}

bool GeneratorDoorView::prepareObject(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                                      lumo::FieldView& view)
{
    // Both the door's own type and the generator base must match for preparation to succeed.
    return dynamic_cast<const GeneratorDoor*>(object.get()) && prepareGenerator(object, device, view);
}

void GeneratorDoorView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                          lumo::FieldView& view)
{
    const auto* door = dynamic_cast<const GeneratorDoor*>(object.get());
    if (!door)
        return;
    // The door mesh is drawn at 1/8 scale, posed on DoorOpen by the door's openness.
    if (model_)
        view.drawAnimatedModel(model_, door->getWorldBounds(),
                               makeFacingMatrix(door->getFacingAxis(), 0.125f, door->getPosition()), 1.0f, false,
                               doorOpen_, door->getOpenness(), false);
    // Drawn even when the model failed to load, so the warning still shows.
    drawGeneratorWarning(view, door->getState(), door->getTimeInState(), door->getPosition(), door->getFacingAxis());
}

bool GeneratorHoleView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/generator_hole");
    return true;
}

bool GeneratorHoleView::prepareObject(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                                      lumo::FieldView& view)
{
    return dynamic_cast<const GeneratorHole*>(object.get()) && prepareGenerator(object, device, view);
}

void GeneratorHoleView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                          lumo::FieldView& view)
{
    const auto* hole = dynamic_cast<const GeneratorHole*>(object.get());
    if (!hole)
        return;
    if (model_)
        view.drawModel(model_, hole->getWorldBounds(),
                       makeFacingMatrix(hole->getFacingAxis(), 1.25f, hole->getPosition()), 1.0f, false, false);
    // Like the door, the hole draws its warning regardless of whether the model loaded.
    drawGeneratorWarning(view, hole->getState(), hole->getTimeInState(), hole->getPosition(), hole->getFacingAxis());
}

namespace {

Matrix4 switchWorld(const SwitchBase& plate, float scale)
{
    // The orientation rows put the model's y axis on the plate normal, followed by a uniform scale
    // and the plate's position.
    return mul(makeOrientationMatrix(plate.getFirstAxis(), plate.getNormal(), plate.getSecondAxis()),
               Matrix4::makeScaleTranslation(scale, plate.getPosition()));
}

} // namespace

bool SwitchOnceView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/switch_once");
    return true;
}

void SwitchOnceView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                       lumo::FieldView& view)
{
    auto* plate = dynamic_cast<SwitchOnce*>(object.get());
    if (!plate || !model_)
        return;
    const Matrix4 world = switchWorld(*plate, 1.0f);
    // When on, the model is drawn with the GreenMaterial found in the mesh passed in. When off, it
    // is drawn with its own materials.
    if (plate->isOn())
        view.drawModelWithMaterialAlpha(model_, plate->getWorldBounds(), world, true, 0, 1.0f,
                                        findMeshMaterial(model_, "GreenMaterial"));
    else
        view.drawModel(model_, plate->getWorldBounds(), world, 1.0f, true, true);
}

bool SwitchToggleView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/switch_toggle");
    switchOn_ = findModelAnimationSet(model_, "SwitchOn");
    return true;
}

void SwitchToggleView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                         lumo::FieldView& view)
{
    auto* plate = dynamic_cast<SwitchToggle*>(object.get());
    if (!plate || !model_)
        return;
    // The lever pose comes from getToggleLever, so the animation follows the switch's time since
    // change, not frame time.
    view.drawAnimatedModel(model_, plate->getWorldBounds(), switchWorld(*plate, 0.11f), 1.0f, false, switchOn_,
                           getToggleLever(plate->isOn(), plate->getTimeSinceChange()), false);
}

bool SwitchTimerView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/switch_timer");
    redToGreen_ = findModelAnimationSet(model_, "RedToGreen");
    return true;
}

void SwitchTimerView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                        lumo::FieldView& view)
{
    auto* plate = dynamic_cast<SwitchTimer*>(object.get());
    if (!plate || !model_)
        return;
    // While on, the RedToGreen pose runs from 0 to 1 over the time limit; while off, it is held at
    // 1.
    view.drawAnimatedModel(model_, plate->getWorldBounds(), switchWorld(*plate, 1.0f), 1.0f, false, redToGreen_,
                           getTimerPose(plate->isOn(), plate->getTimeSinceChange(), plate->getTimeLimit()), false);
}

bool SwitchDoorLatticeView::loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView& view)
{
    model_ = loadViewModel(view, "mesh/door_lattice");
    doorOpen_ = findModelAnimationSet(model_, "DoorOpen");
    return true;
}

void SwitchDoorLatticeView::buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice&,
                                              lumo::FieldView& view)
{
    const auto* door = dynamic_cast<const SwitchDoorLattice*>(object.get());
    if (!door || !model_)
        return;
    const Vector3 w = door->getWidthAxis();
    const Vector3 e = -door->getExtensionDirection();
    const Vector3 t = door->getThicknessAxis();
    // The model's y row is the reverse of the extension direction, so the model's +y points back
    // toward the mount.
    const Matrix4 rotation{w.x, w.y, w.z, 0, e.x, e.y, e.z, 0, t.x, t.y, t.z, 0, 0, 0, 0, 1};
    // Shifting by -kLatticeLength along the model's y before rotating moves the model origin 3
    // units along the extension. It ends up at position + 3·extension.
    const Matrix4 world = mul(mul(Matrix4::makeTranslation(0.0f, -kLatticeLength, 0.0f), rotation),
                              Matrix4::makeTranslation(door->getPosition()));
    view.drawAnimatedModel(model_, door->getWorldBounds(), world, 1.0f, false, doorOpen_, door->getOpenness(), false);
}

namespace {

// Each registrar is a namespace-scope object, so the type-to-view binding exists before any view
// is requested.
const ObjectViewRegistrar messageBoardViewRegistrar(MessageBoard::typeId(), createView<MessageBoardView>);
const ObjectViewRegistrar movingBlockViewRegistrar(MovingBlock::typeId(), createView<MovingBlockView>);
const ObjectViewRegistrar generatorDoorViewRegistrar(GeneratorDoor::typeId(), createView<GeneratorDoorView>);
const ObjectViewRegistrar generatorHoleViewRegistrar(GeneratorHole::typeId(), createView<GeneratorHoleView>);
const ObjectViewRegistrar switchOnceViewRegistrar(SwitchOnce::typeId(), createView<SwitchOnceView>);
const ObjectViewRegistrar switchToggleViewRegistrar(SwitchToggle::typeId(), createView<SwitchToggleView>);
const ObjectViewRegistrar switchTimerViewRegistrar(SwitchTimer::typeId(), createView<SwitchTimerView>);
const ObjectViewRegistrar switchDoorLatticeViewRegistrar(SwitchDoorLattice::typeId(),
                                                         createView<SwitchDoorLatticeView>);

} // namespace

} // namespace ro2
