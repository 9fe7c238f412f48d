/*
 * Tests the player input devices: key events are mapped through the current key map to per-action
 * down, pressed and released bits, which latchFrame freezes into the word that getFrameInput
 * returns. The fixture swaps in a key map with fixed bindings and restores the saved one
 * afterwards. Sequence cases are scripts of Op values that run plays against a device built with
 * no component, checking the word at each latch. Further tests cover the basic device's range
 * checks and bit use, the component listener lifetime, the replay device and the registered
 * command names.
 */
#include "game/objects/PlayerInput.h"
#include "platform/keys/KeyMap.h"
#include "tests/support/fake_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using nuvo::imagecompo::KeyEvent;
using nuvo::wui::KeyMap;
using nuvo::wui::KeyStroke;
using ro2::PlayerInputFrame;
using ro2::playerInputBit;

constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kKeyC = 67;
constexpr int kKeyQ = 81;
constexpr int kKeyX = 88;
constexpr int kKeyZ = 90;

// Expected word for one action from its three flags; words for several actions are combined with
// the | operator.
PlayerInputFrame bits(int action, bool down, bool pressed, bool released)
{
    return (down ? playerInputBit(action, ro2::kInputDown) : 0) |
           (pressed ? playerInputBit(action, ro2::kInputPressed) : 0) |
           (released ? playerInputBit(action, ro2::kInputReleased) : 0);
}

// The current key map holds the test's bindings while a test runs.
class PlayerInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved here and restored in TearDown so the swapped map does not leak into other tests.
        saved_ = nuvo::wui::getKeyMap();
        KeyMap map;
        map.addStroke("Basic.DirLeft", KeyStroke(kLeft, 0, true));
        map.addStroke("Basic.DirRight", KeyStroke(kRight, 0, true));
        map.addStroke("Basic.DirUp", KeyStroke(kUp, 0, true));
        map.addStroke("Action.Jump", KeyStroke(kKeyZ, 0, true));
        // Z is bound to both jump and attack, which the case on shared keys relies on.
        map.addStroke("Action.Attack", KeyStroke(kKeyZ, 0, true));
        map.addStroke("Action.Attack", KeyStroke(kKeyX, 0, true));
        // Use needs Shift; the scripts press C with modifiers 1 and expect Use.
        map.addStroke("Action.Use", KeyStroke(kKeyC, KeyStroke::Shift, true));
        nuvo::wui::setKeyMap(map);
    }
    void TearDown() override { nuvo::wui::setKeyMap(saved_); }

    KeyMap saved_;
};

// One scripted step; only Latch uses expect, and only Down and Up use code, modifiers and repeat.
struct Op {
    enum Kind { Down, Up, Latch, FocusLost, Giveup, Help, Reset } kind;
    int code = 0;
    int modifiers = 0;
    bool repeat = false;
    PlayerInputFrame expect = 0; // the word of a latch
};

Op down(int code, int modifiers = 0) { return {Op::Down, code, modifiers, false, 0}; }
Op repeatDown(int code) { return {Op::Down, code, 0, true, 0}; }
Op up(int code, int modifiers = 0) { return {Op::Up, code, modifiers, false, 0}; }
Op latch(PlayerInputFrame word) { return {Op::Latch, 0, 0, false, word}; }
Op focusLost() { return {Op::FocusLost}; }
Op giveup() { return {Op::Giveup}; }
Op help() { return {Op::Help}; }
Op reset() { return {Op::Reset}; }

struct SequenceCase {
    const char* name;
    std::vector<Op> ops;
};

void run(ro2::PlayerInputDeviceByComponent& device, const SequenceCase& c)
{
    // Counts latches so a failure message names the latch that went wrong.
    int latchNo = 0;
    for (const Op& op : c.ops) {
        KeyEvent e;
        e.code = op.code;
        e.modifiers = op.modifiers;
        e.repeat = op.repeat ? 1 : 0;
        switch (op.kind) {
        case Op::Down:
            // Kind 0 marks a key-down event and kind 1 a key-up, matching the edges wantsKey
            // accepts.
            e.kind = 0;
            device.onKeyDown(e);
            break;
        case Op::Up:
            e.kind = 1;
            device.onKeyUp(e);
            break;
        case Op::Latch:
            device.latchFrame();
            EXPECT_EQ(device.getFrameInput(), op.expect) << c.name << ", latch " << latchNo;
            ++latchNo;
            break;
        case Op::FocusLost:
            device.onFocusLost(nuvo::imagecompo::FocusEvent());
            break;
        case Op::Giveup:
            device.pressGiveup();
            break;
        case Op::Help:
            device.pressHelp();
            break;
        case Op::Reset:
            device.reset();
            break;
        }
    }
}

TEST_F(PlayerInputTest, KeySequencesGiveTheLatchedWords)
{
    using namespace ro2;
    const PlayerInputFrame jumpDown = bits(kActionJump, true, false, false);
    const SequenceCase cases[] = {
        {"auto-repeat",
         {down(kKeyZ), latch(bits(kActionJump, true, true, false)), repeatDown(kKeyZ), latch(jumpDown),
          repeatDown(kKeyZ), repeatDown(kKeyZ), latch(jumpDown), up(kKeyZ), latch(bits(kActionJump, false, false, true)),
          latch(0)}},
        {"tap between latches", {down(kKeyZ), up(kKeyZ), latch(bits(kActionJump, false, true, true)), latch(0)}},
        {"focus lost with two held",
         {down(kKeyZ), down(kLeft), latch(bits(kActionJump, true, true, false) | bits(kActionLeft, true, true, false)),
          focusLost(), latch(0)}},
        {"key of jump and attack drives jump only",
         {down(kKeyZ), latch(bits(kActionJump, true, true, false)), down(kKeyX),
          latch(jumpDown | bits(kActionAttack, true, true, false))}},
        {"key-up that does not match leaves the action down",
         {down(kKeyC, 1), latch(bits(kActionUse, true, true, false)), up(kKeyC, 0), latch(bits(kActionUse, true, false, false)),
          up(kKeyC, 1), latch(bits(kActionUse, false, false, true))}},
        {"giveup stays down until a reset",
         {giveup(), latch(bits(kActionGiveup, true, true, false)), latch(bits(kActionGiveup, true, false, false)), reset(),
          latch(0)}},
        {"help is pressed and released", {help(), latch(bits(kActionHelp, false, true, true)), latch(0)}},
        {"unbound key", {down(kKeyQ), up(kKeyQ), latch(0)}},
        {"left and right together",
         {down(kLeft), down(kRight), latch(bits(kActionLeft, true, true, false) | bits(kActionRight, true, true, false))}},
    };
    for (const SequenceCase& c : cases) {
        // With no component the device is driven only through the direct calls in run.
        ro2::PlayerInputDeviceByComponent device(nullptr);
        run(device, c);
    }
}

TEST_F(PlayerInputTest, WantsOnlyBoundKeysOfTheirEdge)
{
    ro2::PlayerInputDeviceByComponent device(nullptr);
    KeyEvent e;
    e.code = kKeyZ;
    e.kind = 0;
    EXPECT_TRUE(device.wantsKey(e));
    e.kind = 1;
    EXPECT_TRUE(device.wantsKey(e));
    // Kind 2 is refused even for a bound key.
    e.kind = 2;
    EXPECT_FALSE(device.wantsKey(e));
    e.code = kKeyQ;
    e.kind = 0;
    EXPECT_FALSE(device.wantsKey(e));
    // -1 is the answer for a key with no binding.
    EXPECT_EQ(ro2::PlayerInputDeviceByComponent::findAction(e, false), -1);
}

TEST_F(PlayerInputTest, ActionsOutsideTheNineAreRefused)
{
    ro2::PlayerInputDeviceBasic device;
    // Only actions 0 to 8 are accepted; a refused call changes nothing, so the next latch reads 0.
    EXPECT_FALSE(device.setActionState(9, true, false, 1));
    EXPECT_FALSE(device.setActionState(-1, true, false, 1));
    device.latchFrame();
    EXPECT_EQ(device.getFrameInput(), 0u);
    EXPECT_TRUE(device.setActionState(8, true, false, 1));
    // The last argument is stored as the action's key.
    EXPECT_EQ(device.getActionState(8).key, 1);
}

TEST_F(PlayerInputTest, TheTopBitsStayClearOverRandomSequences)
{
    // A fixed seed keeps the 5000-step sequence the same on every run.
    std::mt19937 rng(5);
    ro2::PlayerInputDeviceBasic device;
    PlayerInputFrame seen = 0;
    for (int i = 0; i < 5000; ++i) {
        // Actions range from -1 to 9, so both out-of-range values are tried among the valid ones.
        const int action = static_cast<int>(rng() % 11) - 1;
        device.setActionState(action, rng() % 2 == 0, rng() % 3 == 0, static_cast<int32_t>(rng() % 300));
        if (rng() % 4 == 0)
            device.pressHelp();
        if (rng() % 7 == 0)
            device.clearActions();
        if (rng() % 2 == 0) {
            device.latchFrame();
            // The top five bits of every latched word stay clear.
            EXPECT_EQ(device.getFrameInput() & 0xF8000000u, 0u);
            seen |= device.getFrameInput();
        }
    }
    // Every one of the low 27 bits was set at some latch.
    EXPECT_EQ(seen, 0x07FFFFFFu);
}

TEST_F(PlayerInputTest, UpdateLatchesLikeTheFrame)
{
    ro2::PlayerInputDeviceBasic device;
    device.setActionState(ro2::kActionJump, true, false, kKeyZ);
    // update latches just as latchFrame does, so the jump shows as down and pressed.
    device.update();
    EXPECT_EQ(device.getFrameInput(), bits(ro2::kActionJump, true, true, false));
}

TEST_F(PlayerInputTest, EventsOfTheComponentReachTheDeviceUntilItEnds)
{
    // Drains messages already posted so that only this test's events are dispatched.
    testsupport::dispatchPostedMessages();
    nuvo::imagecompo::InputableComponent component;
    {
        ro2::PlayerInputDeviceByComponent device(&component);
        // The constructor registers exactly one key listener and one focus listener on the
        // component.
        ASSERT_EQ(component.keyListeners.size(), 1u);
        ASSERT_EQ(component.focusListeners.size(), 1u);
        KeyEvent e;
        e.source = &component;
        e.code = kKeyZ;
        component.postKeyEvent(e);
        testsupport::dispatchPostedMessages();
        device.latchFrame();
        EXPECT_EQ(device.getFrameInput(), bits(ro2::kActionJump, true, true, false));
        // A focus event reaching the device clears the held jump.
        component.postFocusEvent(1);
        testsupport::dispatchPostedMessages();
        device.latchFrame();
        EXPECT_EQ(device.getFrameInput(), 0u);
    }
    // Leaving the scope destroys the device, which takes both listeners off the component.
    EXPECT_TRUE(component.keyListeners.empty());
    EXPECT_TRUE(component.focusListeners.empty());
}

TEST_F(PlayerInputTest, ADeviceOutlivingItsComponentRemovesNothing)
{
    auto component = std::make_unique<nuvo::imagecompo::InputableComponent>();
    ro2::PlayerInputDeviceByComponent device(component.get());
    // The component is destroyed first; latching still gives 0, and the device's own destruction
    // at the end of the test comes after the component is gone.
    component.reset();
    device.latchFrame();
    EXPECT_EQ(device.getFrameInput(), 0u);
}

TEST(PlayerInputReplay, GivesZeroThenTheWordsThenGiveup)
{
    ro2::PlayerInputDeviceReplay device;
    device.setFrames({0x10u, 0x2000u, 0x7u});
    EXPECT_EQ(device.getFrameInput(), 0u);
    device.update();
    // update does not advance the replay; only latchFrame moves on to the next recorded word.
    EXPECT_EQ(device.getFrameInput(), 0u);
    std::vector<PlayerInputFrame> got;
    for (int i = 0; i < 5; ++i) {
        device.latchFrame();
        got.push_back(device.getFrameInput());
    }
    // The recorded play is over after its last word.
    const PlayerInputFrame giveup =
        ro2::playerInputBit(ro2::kActionGiveup, ro2::kInputDown) | ro2::playerInputBit(ro2::kActionGiveup, ro2::kInputPressed);
    // After the three recorded words, every latch gives giveup down and pressed.
    EXPECT_EQ(got, (std::vector<PlayerInputFrame>{0x10u, 0x2000u, 0x7u, giveup, giveup}));
    device.setFrames({5u});
    // New frames restart the replay: the word reads 0 until the next latch, which gives the first
    // new word.
    EXPECT_EQ(device.getFrameInput(), 0u);
    device.latchFrame();
    EXPECT_EQ(device.getFrameInput(), 5u);
}

TEST(PlayerActionCommands, TheFiveActionNamesExistAfterStartUp)
{
    for (const char* name : {"Action.Jump", "Action.Attack", "Action.Use", "Action.Giveup", "Action.Help"})
        EXPECT_TRUE(nuvo::wui::findKeyCommand(nuvo::wui::getKeyCommandRegistry(), name)) << name;
    EXPECT_STREQ(ro2::getPlayerActionCommandName(0), "Basic.DirLeft");
    // Index 9 is past the nine actions and has no name.
    EXPECT_EQ(ro2::getPlayerActionCommandName(9), nullptr);
}

} // namespace
