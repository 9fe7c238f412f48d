// Nested pause requests of the engine. Listeners hear of the first pause and of
// the resume that ends the last one, through posted messages.
#pragma once

#include "platform/core/Message.h"

#include <cstdint>
#include <vector>

namespace qel {

class PauseState;

struct PauseEvent {
    PauseState* source = nullptr;
    int32_t kind = 0; // 0 pause, 1 resume
};

class PauseListener : public nuvo::core::MessageListener {
public:
    virtual void pause(const PauseEvent& event) = 0;
    virtual void resume(const PauseEvent& event) = 0;
};

class PauseState {
public:
    virtual ~PauseState() = default;

    void pause();
    // Not clamped: a resume without a pause takes the count below 0.
    void resume();
    void addListener(PauseListener* listener);

    int32_t getPauseCount() const { return pauseCount_; }
    bool isPaused() const { return pauseCount_ > 0; }

private:
    void post(int32_t kind);

    int32_t pauseCount_ = 0;
    std::vector<PauseListener*> listeners_;
};

} // namespace qel
