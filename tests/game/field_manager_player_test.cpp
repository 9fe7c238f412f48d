// The player through the field manager: placed at an entrance by the game's
// player side, driven by the keys of a component or by replay words. The
// manager runs without a render device here, so it keeps the model and
// makes no view, and the test steps the model itself.
#include "field/FieldManager.h"
#include "game/objects/FieldEventKinds.h"
#include "game/objects/PlayerSide.h"
#include "game/objects/PlayerToken.h"
#include "platform/keys/KeyMap.h"
#include "tests/support/fake_screen.h"
#include "tests/support/game_rig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace ro2;
using nuvo::math::vecmath::Vector3;

// Key code bound to "Basic.DirLeft" in SetUp and posted as a key event in the live-input test; the
// two must agree or the posted key maps to no action.
constexpr int kLeftKey = 37;

class FieldManagerPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key map is process-wide, so it is saved here and restored in TearDown; otherwise
        // this test's single-stroke map would stay in place for every later test.
        savedKeys_ = nuvo::wui::getKeyMap();
        nuvo::wui::KeyMap keys;
        // This is the only stroke in the map, so any key other than kLeftKey sent to the component
        // reaches no player action.
        keys.addStroke("Basic.DirLeft", nuvo::wui::KeyStroke(kLeftKey, 0, true));
        nuvo::wui::setKeyMap(keys);
        // Put back in case another test replaced it.
        registerPlayerSide();

        testsupport::GameRig rig;
        // Three rows of 30 cells each, placed at the origin, which is room for the player to move
        // along x from either entrance.
        rig.addPlain({"..............................", "..............................",
                      "##############################"},
                     Vector3(0, 0, 0));
        // Entrance 0 sits at x 3 and faces +x; the replay test starts the player here and expects
        // it past x 5.
        rig.addEntrance(0, Vector3(3, 1, 0.5f), Vector3(1, 0, 0));
        // Entrance 2 is the one the first test checks: placePlayer(2) must copy this exact
        // position and facing onto the token.
        rig.addEntrance(2, Vector3(12, 1, 0.5f), Vector3(0, 0, -1));
        // The file is named after field 5 under the temp folder; open() asks for field 5 with this
        // folder plus a trailing slash as resourceBase, so both sides must agree.
        testsupport::writeFile(dir_.path() / "fields/005.mgf", rig.makeFile().encode());
        // Handles the messages posted during setup, so the later dispatch in a test handles only
        // that test's own key event.
        testsupport::dispatchPostedMessages();
    }
    void TearDown() override { nuvo::wui::setKeyMap(savedKeys_); }

    // Opened without a render device: no view, the model stays.
    std::unique_ptr<lumo::FieldManager> open()
    {
        auto manager = std::make_unique<lumo::FieldManager>();
        lumo::FieldManager::OpenParams params;
        params.fieldNumber = 5;
        // A fixed seed keeps the model's steps repeatable from run to run.
        params.randomSeed = 77u;
        params.resourceBase = dir_.path().string() + "/";
        manager->open(params);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; callers still get the manager back.
        EXPECT_TRUE(manager->getModel());
        return manager;
    }

    static boost::shared_ptr<PlayerToken> playerOf(const lumo::FieldManager& m)
    {
        // The cast yields null when the model's player is not a PlayerToken, which is why the
        // tests assert on the result before using it.
        return boost::dynamic_pointer_cast<PlayerToken>(m.getModel()->getPlayer());
    }

    // Runs exactly one step, then scans only that step's event list; calling it twice in a row
    // tells whether an event shows up in one step and not in the next.
    static bool stepHas(lumo::FieldModel& model, uint32_t kind)
    {
        model.step();
        for (int i = 0; i < model.getEventCount(); ++i)
            if (model.getEvent(i).kind == kind)
                return true;
        return false;
    }

    testsupport::TempDir dir_;
    nuvo::wui::KeyMap savedKeys_;
};

TEST_F(FieldManagerPlayerTest, PlacePlayerPutsAPlayerTokenAtTheEntrance)
{
    auto manager = open();
    manager->placePlayer(2);
    const boost::shared_ptr<PlayerToken> player = playerOf(*manager);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->getPosition(), Vector3(12, 1, 0.5f));
    EXPECT_EQ(player->getFacing(), Vector3(0, 0, -1));
}

TEST_F(FieldManagerPlayerTest, KeysOfTheComponentMoveThePlayerAndHelpArrivesNextStep)
{
    auto manager = open();
    manager->placePlayer(2);
    nuvo::imagecompo::InputableComponent component;
    manager->attachLiveInput(&component);
    ASSERT_TRUE(manager->getLiveInput());
    lumo::FieldModel& model = *manager->getModel();
    const boost::shared_ptr<PlayerToken> player = playerOf(*manager);
    // Play is started and stepped once before the key goes in, so the press lands in a later step
    // than the start.
    model.startPlay();
    model.step();

    nuvo::imagecompo::KeyEvent down;
    down.source = &component;
    down.code = kLeftKey;
    component.postKeyEvent(down);
    // The key event only reaches the live input once the posted message is dispatched; without
    // this the player would not move.
    testsupport::dispatchPostedMessages();
    // Twenty steps of holding the key must take the player from entrance 2 at x 12 to beyond x 13.
    for (int i = 0; i < 20; ++i)
        model.step();
    EXPECT_GT(player->getPosition().x, 13.0f);
    EXPECT_TRUE(player->isRunning());

    // A single help press shows up in the events of the next step only; the second stepHas call
    // proves it is not repeated.
    manager->pressHelp();
    EXPECT_TRUE(stepHas(model, kEventPlayerHelp));
    EXPECT_FALSE(stepHas(model, kEventPlayerHelp));

    manager->pressGiveUp();
    // The give-up is applied on the following step, which then records kEndGaveUp as the end
    // reason.
    model.step();
    EXPECT_EQ(model.getEndReason(), lumo::FieldModel::kEndGaveUp);
}

TEST_F(FieldManagerPlayerTest, ReplayWordsDriveThePlayerAndTheLiveInputIsDropped)
{
    auto manager = open();
    manager->placePlayer(0);
    nuvo::imagecompo::InputableComponent component;
    manager->attachLiveInput(&component);
    // Thirty words with Left held, and the first word also marked as the press, so the replay
    // begins with a press followed by a hold.
    std::vector<uint32_t> words(30, playerInputBit(kActionLeft, kInputDown));
    words[0] |= playerInputBit(kActionLeft, kInputPressed);
    // Attaching a replay drops the live input, which the next line checks; the 40-step loop below
    // then confirms that the help press was never delivered.
    ASSERT_TRUE(manager->attachReplayInput(words));
    EXPECT_FALSE(manager->getLiveInput());
    manager->pressHelp(); // reaches nothing now
    lumo::FieldModel& model = *manager->getModel();
    const boost::shared_ptr<PlayerToken> player = playerOf(*manager);
    model.startPlay();
    // Forty steps run past the end of the 30 words, so the model gets the chance to end the play.
    for (int i = 0; i < 40; ++i) {
        model.step();
        for (int e = 0; e < model.getEventCount(); ++e)
            EXPECT_NE(model.getEvent(e).kind, kEventPlayerHelp);
    }
    EXPECT_GT(player->getPosition().x, 5.0f);
    EXPECT_FALSE(player->isRunning());
    // The play ends where its words end, as a give-up.
    ASSERT_EQ(player->getFrameLog().size(), 31u);
    EXPECT_EQ(std::vector<uint32_t>(player->getFrameLog().begin(), player->getFrameLog().begin() + 30), words);
    EXPECT_TRUE(model.isEnded());
    EXPECT_EQ(model.getEndReason(), lumo::FieldModel::kEndGaveUp);
}

TEST_F(FieldManagerPlayerTest, ThePlayerSideRefusesObjectsThatAreNoPlayer)
{
    // The player side is used on its own here, with no field manager around it.
    PlayerSide side;
    const lumo::FieldObjectPtr apple = boost::make_shared<lumo::Apple>();
    // An Apple is not a PlayerToken, so both attach calls return an empty result.
    EXPECT_FALSE(side.attachLiveInput(apple, nullptr));
    EXPECT_FALSE(side.attachReplayInput(apple, {1, 2}));
    // createPlayer takes the facing vector and gives back a PlayerToken that carries it.
    const lumo::FieldObjectPtr made = side.createPlayer(Vector3(0, 0, 1));
    ASSERT_TRUE(boost::dynamic_pointer_cast<PlayerToken>(made));
    EXPECT_EQ(boost::dynamic_pointer_cast<PlayerToken>(made)->getFacing(), Vector3(0, 0, 1));
    // A component that takes no input gives a device that hears nothing.
    nuvo::imagecompo::Component plain;
    // A plain Component accepts no input, yet the side still returns a live input and sets an
    // input device on the token.
    const lumo::FieldLiveInputPtr live = side.attachLiveInput(made, &plain);
    ASSERT_TRUE(live);
    EXPECT_TRUE(boost::dynamic_pointer_cast<PlayerToken>(made)->getInputDevice());
}

} // namespace
