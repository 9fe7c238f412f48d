// Whole frames of the game's objects through the OpenGL-backed device with
// the generated models, textures and sprites: a gallery of the mechanisms
// and one of the items and their magic at a fixed model time, and the player
// running, jumping and carrying. Each
// frame is compared with its reference beside this file (see
// tests/support/reference_frames.h); RO2_GAME_PICTURES_REWRITE_REFERENCES=1
// writes them anew.
#include "field/FieldView.h"
#include "game/objects/Bomb.h"
#include "game/objects/CarryableProps.h"
#include "game/objects/Generators.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/MagicItems.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/Switches.h"
#include "game/objects/TypeIds.h"
#include "game/views/PlayerViews.h"
#include "field/PlainHolder.h"
#include "tests/game/game_test_objects.h"
#include "tests/support/picture_rig.h"
#include "tests/support/field_stage.h"
#include "tests/support/game_rig.h"
#include "tests/support/reference_frames.h"

#include <boost/make_shared.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace ro2;
using gametest::objectsOf;
using nuvo::math::vecmath::Vector3;
using testsupport::GameRig;
using testsupport::holdWord;
using testsupport::MgfObject;
using testsupport::pressWord;

namespace fs = std::filesystem;

const fs::path kSysres = fs::path(RO2_TEST_GAME_ASSETS) / "sysres";
const fs::path kReferences = fs::path(RO2_SOURCE_ROOT) / "tests" / "game" / "references";
const char* const kRewrite = "RO2_GAME_PICTURES_REWRITE_REFERENCES";

// On a plain facing +z Left runs toward +x.
constexpr int kTowardPlusX = kActionLeft;

// The instance id GameRig gives its nth placed object (from 1).
nuvo::util::Guid placedId(uint32_t n)
{
    const uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 2};
    return nuvo::util::Guid(n, 0, 0, tail);
}

MgfObject condition(const nuvo::util::Guid& sw)
{
    MgfObject c;
    c.typeName = "SwitchCondition";
    c.flag("Not", false).flag("Or", false).flag("Xor", false);
    testsupport::MgfMember ids;
    ids.name = "Switches";
    ids.typeCode = 128;
    ids.guids = {sw};
    c.add(ids);
    MgfObject o;
    o.objects("*DoorCondition", {c});
    return o;
}

MgfObject generator(const nuvo::util::Guid& type, int count, bool door)
{
    MgfObject param;
    param.typeName = "GeneratorParam";
    param.guid("ObjType", type).number("ObjCount", static_cast<float>(count));
    MgfObject o;
    if (door)
        o.flag("*DoorOpen", true);
    o.objects("*GeneratorParam", {param});
    o.number("*WaitAfterEmpty", 5);
    return o;
}

MgfObject speed(float x, float y, float z, float s)
{
    MgfObject o;
    o.point("Direction", x, y, z);
    o.number("*Speed", s);
    return o;
}

// A room of the given width: a floor, walls at both ends, 11 rows of air.
std::vector<std::string> room(int width)
{
    std::vector<std::string> rows(11, "#" + std::string(static_cast<size_t>(width - 2), '.') + "#");
    rows.push_back(std::string(static_cast<size_t>(width), '#'));
    return rows;
}

// Where the camera looks: a point on a plain, seen from the side the
// player would see it from, outside the model.
class CameraMark : public testsupport::StageToken, public lumo::PlainHolder {
public:
    CameraMark(const boost::shared_ptr<lumo::FieldPlain>& plain, const Vector3& position)
        : StageToken(1.0f, testsupport::stageTokenBox(), {}), plain_(plain)
    {
        setPosition(position);
    }
    boost::shared_ptr<lumo::FieldPlain> getCurrentPlain() const override { return plain_; }

private:
    boost::shared_ptr<lumo::FieldPlain> plain_;
};

struct MechanismPictures : testsupport::PictureRig {
    void SetUp() override
    {
        PictureRig::SetUp();
        if (HasFatalFailure())
            return;
        // As the field manager finds the resources.
        openContext({kSysres, kSysres / "texture"});
    }
    void TearDown() override
    {
        if (view)
            view->setFieldModel(nullptr, -1, "");
        view.reset();
        PictureRig::TearDown();
    }

    // The view of the rig's built model in the theme, following the player.
    void attachView(GameRig& rig, const std::string& theme)
    {
        rig.model().setVisualThemeName(theme);
        view = std::make_unique<lumo::FieldView>(nullptr, context);
        view->setFieldModel(rig.modelPtr(), 6, "");
        ASSERT_TRUE(view->loadResources(*device));
        view->loadObjectViews(*device, true);
        view->updateCameraTarget();
        view->getCamera().snap();
    }

    nuvo::image::ImagePtr frame() { return PictureRig::frame(*view); }

    // The whole frame, and the 200 x 150 pixels about the camera's focus
    // pixel for pixel, where no more than 60 may differ: a sprite of another
    // pose or a model in another place shows there.
    void expectReference(const std::string& name)
    {
        const auto shot = frame();
        ASSERT_TRUE(shot) << name;
        EXPECT_TRUE(testsupport::matchesReference(*shot, kReferences / (name + ".ppm"), kRewrite)) << name;
        const testsupport::PictureRegion focus{300, 170, 200, 150};
        EXPECT_TRUE(
            testsupport::matchesReference(*shot, focus, kReferences / (name + "_focus.ppm"), kRewrite, 0.998))
            << name;
    }

    std::unique_ptr<lumo::FieldView> view;
};

// Furniture and props along one room, one second into play while the player
// waits at the entrance: a message board, the switches (the once switch on
// since 0.8 s and the timer it started running down, the toggle switched on
// 0.133 s ago with its lever half-way over), the lattice door the toggle
// opens, both generators showing their warning, the moving block on its way
// up, the battery, the thorn ball, and the props with the bomb and rocket
// burning.
TEST_F(MechanismPictures, TheGalleryAtOneModelTimeMatchesItsReferences)
{
    GameRig rig;
    rig.addPlain(room(48), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(2.5f, 1, 0.5f), Vector3(1, 0, 0));
    rig.addPlaced(messageBoardTypeId(), Vector3(4.5f, 1, 0.5f));
    rig.addPlaced(switchOnceTypeId(), Vector3(7.5f, 1, 0.5f));
    rig.addPlaced(switchToggleTypeId(), Vector3(10.5f, 1, 0.5f));
    // The timer runs once the once switch (placed second) is on; the door
    // opens while the toggle (placed third) is on.
    MgfObject timer = condition(placedId(2));
    timer.number("*TimeLimit", 10);
    rig.addPlaced(switchTimerTypeId(), Vector3(13.5f, 1, 0.5f), timer);
    rig.addPlaced(switchDoorLatticeTypeId(), Vector3(16.5f, 8, 0.5f), condition(placedId(3)));
    rig.addPlaced(generatorDoorTypeId(), Vector3(22.5f, 1, 0.5f), generator(enemy01TypeId(), 1, true));
    rig.addPlaced(generatorHoleTypeId(), Vector3(27.5f, 5, 0.5f), generator(enemy05TypeId(), 1, false));
    rig.addPlaced(movingBlockTypeId(), Vector3(31.5f, 2, 0.5f), speed(0, 1, 0, 1));
    rig.addPlaced(fixedBatteryTypeId(), Vector3(35.5f, 1, 0.5f));
    rig.addPlaced(thornBallTypeId(), Vector3(38.5f, 1, 0.5f), speed(1, 0, 0, 0));
    rig.addPlaced(bombTypeId(), Vector3(41.5f, 1, 0.5f));
    rig.addPlaced(steelCanTypeId(), Vector3(43.5f, 1, 0.5f));
    rig.addPlaced(rocketHanabiTypeId(), Vector3(45.5f, 1, 0.5f));
    rig.build();
    attachView(rig, "Cyber");

    rig.steps(12);
    const auto once = objectsOf<SwitchOnce>(rig.model());
    const auto toggle = objectsOf<SwitchToggle>(rig.model());
    ASSERT_EQ(once.size(), 1u);
    ASSERT_EQ(toggle.size(), 1u);
    once.front()->setOn(true);
    for (const auto& bomb : objectsOf<Bomb>(rig.model()))
        bomb->lightFuse();
    for (const auto& rocket : objectsOf<RocketHanabi>(rig.model()))
        rocket->lightFuse();
    rig.steps(40);
    toggle.front()->setOn(true);
    rig.steps(8);
    // Nothing emitted yet: every object in the pictures has its view here.
    for (int i = 0; i < rig.model().getObjectCount(); ++i) {
        const auto& type = rig.model().getObject(i)->getTypeId();
        ASSERT_NE(type, enemy01TypeId());
        ASSERT_NE(type, enemy05TypeId());
    }

    // Three views of the one moment, as the player would see them.
    const auto plain = rig.model().getGrid()->getPlains().front();
    const std::pair<const char*, Vector3> spots[] = {
        {"gallery_switches", {10.5f, 1, 0.5f}},
        {"gallery_generators", {22.5f, 1, 0.5f}},
        {"gallery_props", {41.5f, 1, 0.5f}},
    };
    for (const auto& [name, at] : spots) {
        const auto mark = boost::make_shared<CameraMark>(plain, at);
        view->getCamera().setTarget(mark);
        view->getCamera().snap();
        expectReference(name);
    }
}

// The items along one room at one model time: the two foods and the six
// magic items lying, then the magic at work, each used by the player at its
// own moment before the pictures are taken: the thunder and flower items
// near the end of their door's show, the rainbow's arc a quarter drawn, the
// block item's block placed a moment ago, the tornado growing and the water
// running along the floor into the wall.
TEST_F(MechanismPictures, TheItemsGalleryAtOneModelTimeMatchesItsReferences)
{
    GameRig rig;
    rig.addPlain(room(48), Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(2.5f, 1, 0.5f), Vector3(1, 0, 0));
    const std::pair<const nuvo::util::Guid*, float> lying[] = {
        {&itemAppleTypeId(), 5.5f},         {&itemPotatoChipsTypeId(), 7.0f}, {&itemMagicWaterTypeId(), 8.5f},
        {&itemMagicFlowerTypeId(), 10.0f},  {&itemMagicRainbowTypeId(), 11.5f},
        {&itemMagicThunderTypeId(), 13.0f}, {&itemMagicTornadoTypeId(), 14.5f},
        {&itemMagicBlockTypeId(), 16.0f}};
    for (const auto& [type, x] : lying)
        rig.addPlaced(*type, Vector3(x, 1, 0.5f));
    // Used later, each at its place.
    const auto thunder = boost::make_shared<ItemMagicThunder>();
    const auto flower = boost::make_shared<ItemMagicFlower>();
    const auto rainbow = boost::make_shared<ItemMagicRainbow>();
    const auto block = boost::make_shared<ItemMagicBlock>();
    const auto tornado = boost::make_shared<ItemMagicTornado>();
    const auto water = boost::make_shared<ItemMagicWater>();
    const std::pair<boost::shared_ptr<ItemBase>, float> used[] = {{thunder, 22.0f}, {flower, 25.0f}, {rainbow, 28.5f},
                                                                  {block, 31.0f},   {tornado, 37.5f}, {water, 41.0f}};
    for (const auto& [item, x] : used) {
        item->setPosition(Vector3(x, 1, 0.5f));
        rig.addObject(item);
    }
    rig.build();
    attachView(rig, "Cyber");
    rig.steps(12);

    // Two seconds of play; frames drawn along the way let the flower's
    // petals and blooms come out. The pictures are taken once the shine
    // rays have faded, with the doors open.
    const auto use = [&](const boost::shared_ptr<ItemBase>& item) {
        item->setVelocity(Vector3());
        ASSERT_TRUE(item->use(&rig.player()));
    };
    for (int i = 0; i < 120; ++i) {
        if (i == 30)
            use(tornado);
        if (i == 54)
            use(block);
        if (i == 60) {
            // Held overhead, as the player uses it.
            water->setPosition(Vector3(40.0f, 2.5f, 0.5f));
            use(water);
        }
        if (i == 74) {
            use(thunder);
            use(flower);
            use(rainbow);
        }
        if (i >= 74 && i % 5 == 0)
            frame();
        rig.step();
    }
    ASSERT_EQ(objectsOf<Tornado>(rig.model()).size(), 1u);
    ASSERT_EQ(objectsOf<MagicBlock>(rig.model()).size(), 1u);
    ASSERT_EQ(objectsOf<CloudThunder>(rig.model()).size(), 1u);
    ASSERT_TRUE(water->isInUse());
    ASSERT_TRUE(rainbow->isVanishing());
    ASSERT_GE(water->getSegments().size(), 2u);
    ASSERT_EQ(water->getSegments()[1].direction, Vector3(1, 0, 0));

    const auto plain = rig.model().getGrid()->getPlains().front();
    const std::pair<const char*, Vector3> spots[] = {
        {"gallery_items", {10.5f, 1, 0.5f}},
        {"gallery_magic_doors", {26.5f, 1, 0.5f}},
        {"gallery_magic_effects", {39.5f, 1, 0.5f}},
    };
    for (const auto& [name, at] : spots) {
        const auto mark = boost::make_shared<CameraMark>(plain, at);
        view->getCamera().setTarget(mark);
        view->getCamera().snap();
        expectReference(name);
    }
}

// The player on a floor with a steel can: running, in the air, and running
// with the can overhead.
struct PlayerCase {
    const char* name;
    // Where the player starts: on the floor, or on the can.
    Vector3 entrance;
    std::function<void(GameRig&)> play;
};

TEST_F(MechanismPictures, ThePlayerRunningJumpingAndCarryingMatchesItsReferences)
{
    const PlayerCase cases[] = {
        {"player_running", {6.5f, 1, 0.5f},
         [](GameRig& rig) {
             rig.steps(20, holdWord({kTowardPlusX}));
             ASSERT_TRUE(rig.player().isRunning());
             ASSERT_TRUE(rig.player().isOnGround());
         }},
        {"player_jumping", {6.5f, 1, 0.5f},
         [](GameRig& rig) {
             rig.steps(6, holdWord({kTowardPlusX}));
             rig.step(pressWord({kActionJump, kTowardPlusX}));
             rig.steps(14, holdWord({kActionJump, kTowardPlusX}));
             ASSERT_FALSE(rig.player().isOnGround());
         }},
        {"player_carrying", {10.5f, 2, 0.5f},
         [](GameRig& rig) {
             rig.step(pressWord({kActionAttack}));
             rig.steps(30);
             ASSERT_TRUE(rig.player().isHolding());
             const float x = rig.player().getPosition().x;
             rig.steps(20, holdWord({kTowardPlusX}));
             ASSERT_TRUE(rig.player().isHolding());
             ASSERT_GT(rig.player().getPosition().x, x + 1.0f);
         }},
    };
    for (const PlayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameRig rig;
        rig.addPlain(room(40), Vector3(0, 0, 0));
        rig.addEntrance(0, c.entrance, Vector3(1, 0, 0));
        rig.addPlaced(steelCanTypeId(), Vector3(10.5f, 1, 0.5f));
        rig.build();
        attachView(rig, "Black");
        rig.steps(10);
        c.play(rig);
        expectReference(c.name);
        view->setFieldModel(nullptr, -1, "");
        view.reset();
    }
}

} // namespace
