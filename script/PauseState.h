// Nested pause requests of the engine. Listeners hear of the first pause and of
// the resume that ends the last one, through posted messages.
//
// A listener and a state are tied by a shared link: a listener removed from the
// state, or destroyed, or a state destroyed, marks the link dead, and a pause
// message still queued on a dead link is dropped when it comes up instead of
// reaching the listener.
#pragma once

#include "platform/core/Message.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

class PauseState;
class PauseListener;

struct PauseEvent {
    PauseState* source = nullptr;
    int32_t kind = 0; // 0 pause, 1 resume
};

namespace pausestate {
// One listener on one state; dead once either side lets go.
struct Link {
    PauseState* state = nullptr;
    PauseListener* listener = nullptr;
    bool live = true;
};
} // namespace pausestate

class PauseListener : public nuvo::core::MessageListener {
public:
    PauseListener() = default;
    // A copy listens to nothing.
    PauseListener(const PauseListener& other) : nuvo::core::MessageListener(other) {}
    PauseListener& operator=(const PauseListener&) { return *this; }
    // Leaves every state it still listens to.
    ~PauseListener() override;

    virtual void pause(const PauseEvent& event) = 0;
    virtual void resume(const PauseEvent& event) = 0;

private:
    friend class PauseState;
    std::vector<std::shared_ptr<pausestate::Link>> links_;
};

class PauseState {
public:
    PauseState() = default;
    PauseState(const PauseState&) = delete;
    PauseState& operator=(const PauseState&) = delete;
    // Its listeners hear nothing more of it, queued messages included.
    virtual ~PauseState();

    void pause();
    // Not clamped: a resume without a pause takes the count below 0.
    void resume();
    // Null and a listener already added are ignored.
    void addListener(PauseListener* listener);
    // The listener hears nothing more, not even a message already queued;
    // a listener not added is ignored.
    void removeListener(PauseListener* listener);
    bool hasListener(const PauseListener* listener) const;

    int32_t getPauseCount() const { return pauseCount_; }
    bool isPaused() const { return pauseCount_ > 0; }

private:
    friend class PauseListener;
    void post(int32_t kind);
    // Marks the link dead and drops it from both sides.
    void unlink(const std::shared_ptr<pausestate::Link>& link);

    int32_t pauseCount_ = 0;
    std::vector<std::shared_ptr<pausestate::Link>> links_;
};

} // namespace qel
