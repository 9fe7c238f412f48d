/*
 * Counts nested pauses and tells listeners through posted messages when the count leaves zero or
 * returns to it. PauseState and each PauseListener share one Link per pairing, held in both sides'
 * vectors. Whichever side is destroyed first unlinks its links, marking each dead so already
 * queued messages are skipped. PauseMessage holds its Link by shared_ptr, so the Link outlives
 * both sides while a message waits.
 */
#include "script/PauseState.h"

#include <algorithm>

namespace qel {

namespace {

// A pause or resume for one listener, delivered only while its link lives.
class PauseMessage : public nuvo::core::Message {
public:
    PauseMessage(std::shared_ptr<pausestate::Link> link, const PauseEvent& event)
        : link_(std::move(link)), event_(event)
    {
    }
    void dispatch() override
    {
        // A dead link means one side is gone, so the message does nothing.
        if (!link_->live)
            return;
        if (event_.kind == 0)
            link_->listener->pause(event_);
        else
            link_->listener->resume(event_);
    }
    nuvo::core::MessageListener* getListener() override { return link_->listener; }

private:
    std::shared_ptr<pausestate::Link> link_;
    PauseEvent event_;
};

void dropLink(std::vector<std::shared_ptr<pausestate::Link>>& links, const pausestate::Link* link)
{
    links.erase(std::remove_if(links.begin(), links.end(),
                               [link](const std::shared_ptr<pausestate::Link>& l) { return l.get() == link; }),
                links.end());
}

} // namespace

PauseListener::~PauseListener()
{
    // Iterates a copy, because unlink erases from links_.
    const std::vector<std::shared_ptr<pausestate::Link>> links = links_;
    for (const std::shared_ptr<pausestate::Link>& link : links)
        if (link->live && link->state)
            link->state->unlink(link);
}

PauseState::~PauseState()
{
    // A copy again, because unlink removes each entry from links_.
    const std::vector<std::shared_ptr<pausestate::Link>> links = links_;
    for (const std::shared_ptr<pausestate::Link>& link : links)
        unlink(link);
}

void PauseState::pause()
{
    // Only the first of nested pauses posts. Example: pause, pause, resume posts one pause event;
    // the second resume posts the resume.
    if (pauseCount_++ == 0)
        post(0);
}

void PauseState::resume()
{
    // A resume without a matching pause takes the count below zero and posts nothing.
    if (--pauseCount_ == 0)
        post(1);
}

void PauseState::addListener(PauseListener* listener)
{
    if (!listener || hasListener(listener))
        return;
    // hasListener keeps this to one link per pair.
    auto link = std::make_shared<pausestate::Link>();
    link->state = this;
    link->listener = listener;
    links_.push_back(link);
    listener->links_.push_back(link);
}

void PauseState::removeListener(PauseListener* listener)
{
    for (const std::shared_ptr<pausestate::Link>& link : links_)
        if (link->listener == listener) {
            // Passes a copy, since unlink erases the vector element the loop refers to; returning
            // right away avoids the invalidated iterator.
            unlink(std::shared_ptr<pausestate::Link>(link));
            return;
        }
}

bool PauseState::hasListener(const PauseListener* listener) const
{
    return std::any_of(links_.begin(), links_.end(),
                       [listener](const std::shared_ptr<pausestate::Link>& l) { return l->listener == listener; });
}

void PauseState::unlink(const std::shared_ptr<pausestate::Link>& link)
{
    // Marked dead first, so messages queued for this link are skipped from now on.
    link->live = false;
    dropLink(link->listener->links_, link.get());
    dropLink(links_, link.get());
    link->state = nullptr;
}

void PauseState::post(int32_t kind)
{
    nuvo::core::MessagePump* pump = nuvo::core::MessagePump::getInstance();
    if (!pump)
        return;
    const PauseEvent event{this, kind};
    // Each link gets its own message, carrying its Link so later unlinking can cancel it.
    for (const std::shared_ptr<pausestate::Link>& link : links_)
        pump->post(new PauseMessage(link, event));
}

} // namespace qel
