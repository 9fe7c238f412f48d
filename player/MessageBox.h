// The engine's message boxes, independent of the toolkit that shows them: a
// text with OK, or with Yes and No, answered once and reported closed to its
// listeners through posted messages.
#pragma once

#include "platform/core/Message.h"

#include <cstdint>
#include <string>

namespace nuvo::imagecompo {
class Component;
}

namespace qel {

// Creation flags: bit 0 an OK button; else bit 1 Yes and No; neither, no button.
enum MessageBoxFlags : int32_t {
    kMessageBoxOk = 1,
    kMessageBoxYesNo = 2,
};

// Result codes: 0 no answer (also a box closed without one).
enum MessageBoxResult : int32_t {
    kMessageBoxNoResult = 0,
    kMessageBoxResultOk = 1,
    kMessageBoxResultYes = 2,
    kMessageBoxResultNo = 3,
};

struct MessageBoxEvent {
    enum Kind : int32_t { Closed = 0 };
    int32_t kind = Closed;
    int32_t result = kMessageBoxNoResult;
};

class MessageBoxListener : public nuvo::core::MessageListener {
public:
    virtual void onMessageBoxClosed(const MessageBoxEvent& event) = 0;
};

class MessageBoxBase {
public:
    virtual ~MessageBoxBase() = default;
    virtual void show() = 0;
    // A listener already added is not added again.
    virtual void addListener(MessageBoxListener* listener) = 0;
    virtual int32_t getResult() = 0;
};

class MessageBoxFactory {
public:
    virtual ~MessageBoxFactory() = default;
    // A new box owned by the caller showing text unchanged (callers translate
    // it first), or none when it cannot be made.
    virtual MessageBoxBase* createWithParent(nuvo::imagecompo::Component* parent, const std::string& text,
                                             int32_t flags) = 0;
    // The same under the factory's default parent.
    virtual MessageBoxBase* create(const std::string& text, int32_t flags) = 0;
};

} // namespace qel
