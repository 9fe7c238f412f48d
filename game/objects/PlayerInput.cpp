/*
 * Turns key events into per-frame action words and plays recorded words back. The basic device
 * keeps each action's held state plus pressed and released edges, which stay set until latchFrame
 * folds them into one word and clears them. The component device feeds it from key events matched
 * through the key map by action name. The replay device steps through recorded words, with a
 * countdown before the first.
 */
#include "game/objects/PlayerInput.h"

#include "platform/keys/KeyMap.h"

#include <limits>

namespace ro2 {

namespace {

// Index i names action i for getPlayerActionCommandName, findAction and
// registerPlayerActionCommands.
const char* const kActionNames[kPlayerActionCount] = {
    "Basic.DirLeft", "Basic.DirRight", "Basic.DirUp",   "Basic.DirDown", "Action.Jump",
    "Action.Attack", "Action.Use",     "Action.Giveup", "Action.Help",
};

} // namespace

const char* getPlayerActionCommandName(int action)
{
    if (action < 0 || action >= kPlayerActionCount)
        return nullptr;
    return kActionNames[action];
}

void PlayerInputDeviceBasic::ActionState::setState(bool isDown, bool repeat, int32_t keyCode)
{
    // Edges stick until the next latch, so a key pressed and released within one frame yields
    // pressed and released without down. Auto-repeat downs never count as presses, and key holds
    // the code while down and -1 once up.
    if (isDown && !down && !repeat)
        pressed = true;
    if (!isDown && down)
        released = true;
    down = isDown;
    key = isDown ? keyCode : -1;
}

void PlayerInputDeviceBasic::latchFrame()
{
    PlayerInputFrame word = 0;
    for (int a = 0; a < kPlayerActionCount; ++a) {
        ActionState& s = actions_[a];
        if (s.down)
            word |= playerInputBit(a, kInputDown);
        if (s.pressed)
            word |= playerInputBit(a, kInputPressed);
        if (s.released)
            word |= playerInputBit(a, kInputReleased);
        // Clearing the edges here means each press or release shows in exactly one latched word.
        s.pressed = false;
        s.released = false;
    }
    frame_ = word;
}

bool PlayerInputDeviceBasic::setActionState(int action, bool down, bool repeat, int32_t key)
{
    // findAction's -1 for an unbound key lands here and is dropped.
    if (action < 0 || action >= kPlayerActionCount)
        return false;
    actions_[action].setState(down, repeat, key);
    return true;
}

void PlayerInputDeviceBasic::clearActions()
{
    for (ActionState& s : actions_)
        s = ActionState();
}

// Give-up is held with no release, so it stays down in every word until it is released or cleared.
void PlayerInputDeviceBasic::pressGiveup() { setActionState(kActionGiveup, true, false, -1); }

void PlayerInputDeviceBasic::pressHelp()
{
    // Down then up at once, so the next word carries Help pressed and released but not down.
    setActionState(kActionHelp, true, false, -1);
    setActionState(kActionHelp, false, false, -1);
}

PlayerInputDeviceByComponent::PlayerInputDeviceByComponent(nuvo::imagecompo::InputableComponent* component)
    : component_(component)
{
    if (nuvo::imagecompo::InputableComponent* c = component_.get()) {
        c->addKeyListener(this);
        c->addFocusListener(this);
    }
}

PlayerInputDeviceByComponent::~PlayerInputDeviceByComponent()
{
    if (nuvo::imagecompo::InputableComponent* c = component_.get()) {
        c->removeKeyListener(this);
        c->removeFocusListener(this);
    }
}

int PlayerInputDeviceByComponent::findAction(const nuvo::imagecompo::KeyEvent& event, bool release)
{
    const nuvo::wui::KeyMap& map = nuvo::wui::getKeyMap();
    for (int a = 0; a < kPlayerActionCount; ++a) {
        if (nuvo::wui::KeyMap::matchKeyEvent(event, map, kActionNames[a], release))
            return a;
    }
    return -1;
}

void PlayerInputDeviceByComponent::onKeyDown(const nuvo::imagecompo::KeyEvent& event)
{
    const int action = findAction(event, false);
    setActionState(action, true, event.repeat != 0, event.code);
}

void PlayerInputDeviceByComponent::onKeyUp(const nuvo::imagecompo::KeyEvent& event)
{
    const int action = findAction(event, true);
    setActionState(action, false, event.repeat != 0, event.code);
}

bool PlayerInputDeviceByComponent::wantsKey(const nuvo::imagecompo::KeyEvent& event)
{
    // Kind 0 is matched as a key-down and kind 1 as a key-up; any other kind is refused.
    if (event.kind == 0)
        return findAction(event, false) != -1;
    if (event.kind == 1)
        return findAction(event, true) != -1;
    return false;
}

void PlayerInputDeviceReplay::latchFrame()
{
    // index_ starts at -1, so the first latch selects word 0; both counters saturate instead of
    // wrapping.
    if (index_ < std::numeric_limits<int32_t>::max())
        index_ += 1;
}

void PlayerInputDeviceReplay::update()
{
    if (index_ < 0 && countdownSteps_ < std::numeric_limits<uint32_t>::max())
        countdownSteps_ += 1;
}

PlayerInputFrame PlayerInputDeviceReplay::getFrameInput()
{
    if (index_ < 0) {
        // Before the first word, only the countdown step equal to earlyStartStep_ reports a jump
        // press, and a zero earlyStartStep_ turns that off.
        if (earlyStartStep_ != 0 && countdownSteps_ == earlyStartStep_)
            return playerInputBit(kActionJump, kInputDown) | playerInputBit(kActionJump, kInputPressed);
        return 0;
    }
    // Past the last word the recorded play is over: a file whose words were
    // cut ends as a give-up instead of running to the field's time limit.
    if (static_cast<size_t>(index_) >= frames_.size())
        return playerInputBit(kActionGiveup, kInputDown) | playerInputBit(kActionGiveup, kInputPressed);
    return frames_[static_cast<size_t>(index_)];
}

void PlayerInputDeviceReplay::setFrames(const std::vector<PlayerInputFrame>& frames)
{
    frames_ = frames;
    index_ = -1;
    countdownSteps_ = 0;
}

void registerPlayerActionCommands()
{
    // Only actions from kActionJump on get command text here; earlier names are skipped.
    for (int a = kActionJump; a < kPlayerActionCount; ++a)
        nuvo::wui::setKeyCommandText(kActionNames[a], "");
}

namespace {
// Before the program entry, so that the names exist before any key binding
// is loaded.
const bool registeredActions = (registerPlayerActionCommands(), true);
} // namespace

} // namespace ro2
