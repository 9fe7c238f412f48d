// The player's input: nine actions, each held, just pressed or just released,
// packed into one 32-bit word per simulation frame; the live device that
// reads them from a component's key and focus events, and the replay device.
#pragma once

#include "platform/keys/KeyEvent.h"
#include "ui/compo/Component.h"
#include "ui/compo/InputableComponent.h"

#include <cstdint>
#include <vector>

namespace ro2 {

enum PlayerAction : int32_t {
    kActionLeft = 0,
    kActionRight = 1,
    kActionUp = 2,
    kActionDown = 3,
    kActionJump = 4,
    kActionAttack = 5,
    kActionUse = 6,
    kActionGiveup = 7,
    kActionHelp = 8,
    kPlayerActionCount = 9,
};

enum PlayerInputKind : int32_t {
    kInputDown = 0,
    kInputPressed = 1,
    kInputReleased = 2,
};

// Bit 3 x action + kind; bits 27-31 are never set.
using PlayerInputFrame = uint32_t;
constexpr PlayerInputFrame kPlayerInputUnusedBits = 0xF8000000u;

constexpr PlayerInputFrame playerInputBit(int action, int kind)
{
    return PlayerInputFrame(1) << (3 * action + kind);
}

// The key-command name of an action, null outside 0..8.
const char* getPlayerActionCommandName(int action);

class PlayerInputDevice {
public:
    virtual ~PlayerInputDevice() = default;
    // Each frame while the field waits for its start.
    virtual void update() = 0;
    // Each frame of play.
    virtual void latchFrame() = 0;
    virtual PlayerInputFrame getFrameInput() = 0;
    // Forgets every held action.
    virtual void reset() = 0;
};

class PlayerInputDeviceBasic : public PlayerInputDevice {
public:
    struct ActionState {
        bool down = false;
        bool pressed = false;
        bool released = false;
        int32_t key = -1;

        void setState(bool isDown, bool repeat, int32_t keyCode);
    };

    void update() override { latchFrame(); }
    void latchFrame() override;
    PlayerInputFrame getFrameInput() override { return frame_; }
    void reset() override { clearActions(); }

    // False, with no effect, for an action outside 0..8.
    bool setActionState(int action, bool down, bool repeat, int32_t key);
    void clearActions();
    // Giveup goes down (and is pressed once) until a key-up, a focus loss or a reset.
    void pressGiveup();
    // Help pressed and released before the next latch.
    void pressHelp();

    const ActionState& getActionState(int action) const { return actions_[action]; }

private:
    ActionState actions_[kPlayerActionCount];
    PlayerInputFrame frame_ = 0;
};

// Follows the key and focus events of one input component through the
// current key map's bindings of the action names.
class PlayerInputDeviceByComponent : public PlayerInputDeviceBasic,
                                     public nuvo::imagecompo::KeyListener,
                                     public nuvo::imagecompo::FocusListener {
public:
    explicit PlayerInputDeviceByComponent(nuvo::imagecompo::InputableComponent* component);
    ~PlayerInputDeviceByComponent() override;
    PlayerInputDeviceByComponent(const PlayerInputDeviceByComponent&) = delete;
    PlayerInputDeviceByComponent& operator=(const PlayerInputDeviceByComponent&) = delete;

    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    void onKeyUp(const nuvo::imagecompo::KeyEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
    void onFocusGained(const nuvo::imagecompo::FocusEvent&) override {}
    void onFocusLost(const nuvo::imagecompo::FocusEvent&) override { clearActions(); }

    // The first action whose bindings match the event (a key-up with the
    // release flag); -1 when none does.
    static int findAction(const nuvo::imagecompo::KeyEvent& event, bool release);

private:
    nuvo::imagecompo::ComponentRef<nuvo::imagecompo::InputableComponent> component_;
};

// Hands back recorded words, one per latch; 0 before the first latch, and
// Giveup pressed after the last word (a replay ends when its words end). While the field waits for its start it gives 0, except
// Jump pressed at the countdown step in which the recorded play started early.
class PlayerInputDeviceReplay : public PlayerInputDevice {
public:
    // Counts the countdown steps.
    void update() override;
    void latchFrame() override;
    PlayerInputFrame getFrameInput() override;
    void reset() override {}

    void setFrames(const std::vector<PlayerInputFrame>& frames);
    // 1 for the first countdown step; 0 when the play did not start early.
    void setEarlyStartStep(uint32_t step) { earlyStartStep_ = step; }

private:
    std::vector<PlayerInputFrame> frames_;
    int32_t index_ = -1;
    uint32_t earlyStartStep_ = 0;
    uint32_t countdownSteps_ = 0;
};

// Creates the key commands of the five "Action." names, once, before the
// program entry.
void registerPlayerActionCommands();

} // namespace ro2
