// Letting go of a pause listener: removed, destroyed after a later pause, or
// its state destroyed, with pause messages still queued for it.
#include "platform/core/Message.h"
#include "script/PauseState.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

void pump() { nuvo::core::MessagePump::getInstance()->onLoop(); }

class Recorder : public qel::PauseListener {
public:
    void pause(const qel::PauseEvent& e) override { kinds.push_back(e.kind); }
    void resume(const qel::PauseEvent& e) override { kinds.push_back(e.kind + 10); }
    std::vector<int> kinds; // 0 pause, 11 resume
};

// A listener whose memory stays readable after its end, so that a message
// delivered to it afterwards shows as a changed word instead of a crash.
struct Tomb {
    alignas(Recorder) unsigned char bytes[sizeof(Recorder)];
    Recorder* make() { return new (bytes) Recorder; }
};

} // namespace

TEST(PauseListenerRemoval, ARemovedListenerGetsNeitherQueuedNorLaterMessages)
{
    pump();
    qel::PauseState state;
    Recorder removed, kept;
    state.addListener(&removed);
    state.addListener(&kept);
    state.pause();
    state.removeListener(&removed);
    EXPECT_FALSE(state.hasListener(&removed));
    EXPECT_TRUE(state.hasListener(&kept));
    pump();
    state.resume();
    pump();
    EXPECT_TRUE(removed.kinds.empty());
    EXPECT_EQ(kept.kinds, (std::vector<int>{0, 11}));
    // Removing again, or one never added, changes nothing; adding back works.
    state.removeListener(&removed);
    state.removeListener(nullptr);
    state.addListener(&removed);
    state.pause();
    pump();
    EXPECT_EQ(removed.kinds, std::vector<int>{0});
    state.resume();
    pump();
}

TEST(PauseListenerRemoval, ADestroyedListenerLeavesItsStateBeforeTheNextPause)
{
    pump();
    qel::PauseState state;
    Recorder kept;
    state.addListener(&kept);
    {
        Recorder gone;
        state.addListener(&gone);
        ASSERT_TRUE(state.hasListener(&gone));
    }
    // A pause after the listener's end posts nothing to it (under the address
    // sanitizer a post to the freed listener would read its memory).
    state.pause();
    pump();
    EXPECT_EQ(kept.kinds, std::vector<int>{0});
    state.resume();
    pump();
    EXPECT_EQ(kept.kinds, (std::vector<int>{0, 11}));
}

TEST(PauseListenerRemoval, AMessageQueuedForAListenerRemovedAndReusedIsDropped)
{
    pump();
    qel::PauseState state;
    Tomb tomb;
    Recorder* listener = tomb.make();
    state.addListener(listener);
    state.pause();
    state.removeListener(listener);
    // The same address listens again, as a new object would after the old one's
    // end: only the new pause reaches it, not the one queued for the old.
    state.resume();
    state.addListener(listener);
    state.pause();
    pump();
    EXPECT_EQ(listener->kinds, std::vector<int>{0});
    state.removeListener(listener);
    listener->~Recorder();
}

TEST(PauseListenerRemoval, ADestroyedStateDeliversNothingAndItsListenersOutliveIt)
{
    pump();
    Recorder listener;
    {
        auto state = std::make_unique<qel::PauseState>();
        state->addListener(&listener);
        state->pause();
    }
    pump();
    EXPECT_TRUE(listener.kinds.empty()) << "the pause of a state already gone";
    // The listener now listens elsewhere and ends without touching the old state.
    qel::PauseState other;
    other.addListener(&listener);
    other.pause();
    pump();
    EXPECT_EQ(listener.kinds, std::vector<int>{0});
}

TEST(PauseListenerRemoval, ACopiedListenerListensToNothing)
{
    pump();
    qel::PauseState state;
    Recorder original;
    state.addListener(&original);
    Recorder copy(original);
    EXPECT_FALSE(state.hasListener(&copy));
    state.pause();
    pump();
    EXPECT_TRUE(copy.kinds.empty());
    EXPECT_EQ(original.kinds, std::vector<int>{0});
}
