#include "script/PauseState.h"

#include <algorithm>

namespace qel {

void PauseState::pause()
{
    if (pauseCount_++ == 0)
        post(0);
}

void PauseState::resume()
{
    if (--pauseCount_ == 0)
        post(1);
}

void PauseState::addListener(PauseListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void PauseState::post(int32_t kind)
{
    nuvo::core::MessagePump* pump = nuvo::core::MessagePump::getInstance();
    if (!pump)
        return;
    const PauseEvent event{this, kind};
    for (PauseListener* listener : listeners_) {
        if (!listener)
            continue;
        pump->post(new nuvo::core::TemplateEventMessage<PauseListener, PauseEvent>(
            listener, event, kind == 0 ? &PauseListener::pause : &PauseListener::resume));
    }
}

} // namespace qel
