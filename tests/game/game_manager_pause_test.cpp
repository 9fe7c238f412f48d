// The game manager as the engine's pause listener, released while the engine's
// pause state lives on: neither a pause message queued before its end nor a
// pause after it reaches the freed manager.
#include "game/stage/GameManager.h"
#include "platform/core/Message.h"
#include "script/PauseState.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

void pump() { nuvo::core::MessagePump::getInstance()->onLoop(); }

} // namespace

TEST(GameManagerPause, AReleasedManagerHearsNoPauseQueuedBeforeOrMadeAfter)
{
    pump();
    qel::PauseState state;
    auto manager = std::make_unique<ro2::Ro2GameManager>(ro2::Ro2GameEnvironment{});
    state.addListener(manager.get());
    state.pause();
    manager.reset();
    pump();
    state.resume();
    state.pause();
    pump();
    state.resume();
    pump();
    EXPECT_EQ(state.getPauseCount(), 0);
}

TEST(GameManagerPause, ARemovedManagerStaysAndHearsNothing)
{
    pump();
    qel::PauseState state;
    ro2::Ro2GameManager manager{ro2::Ro2GameEnvironment{}};
    state.addListener(&manager);
    state.pause();
    state.removeListener(&manager);
    EXPECT_FALSE(state.hasListener(&manager));
    pump();
    state.resume();
    pump();
}
