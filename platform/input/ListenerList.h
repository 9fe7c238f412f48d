// Listeners of an input object, called in ascending priority (ties in
// registration order) until one marks the event handled. Listeners may add or
// remove listeners while being called; a removed one is not called later in
// the same pass.
#pragma once

#include <algorithm>
#include <vector>

namespace nuvo::core {

template <class L>
class ListenerList {
public:
    void addListener(L* listener, int priority = 0)
    {
        if (!listener || contains(listener))
            return;
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.priority > priority; });
        entries_.insert(it, Entry{listener, priority});
    }

    void removeListener(L* listener)
    {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.listener == listener; }),
                       entries_.end());
        for (L*& l : stack_) {
            if (l == listener)
                l = nullptr;
        }
    }

    bool contains(L* listener) const
    {
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.listener == listener; });
    }

    size_t size() const { return entries_.size(); }

    // Calls f with every listener in list order, without the handled protocol
    // (event sources that post one message per listener use it).
    template <class F>
    void forEach(F&& f) const
    {
        for (const Entry& e : entries_) {
            if (e.listener)
                f(e.listener);
        }
    }

    template <class E>
    void notify(void (L::*slot)(E&), E& event)
    {
        stack_.clear();
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            stack_.push_back(it->listener);
        while (!stack_.empty() && !event.handled) {
            L* top = stack_.back();
            if (top)
                (top->*slot)(event);
            if (!stack_.empty())
                stack_.pop_back();
        }
        stack_.clear();
    }

private:
    struct Entry {
        L* listener;
        int priority;
    };
    std::vector<Entry> entries_;
    std::vector<L*> stack_;
};

} // namespace nuvo::core
