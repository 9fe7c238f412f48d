// Events that engine objects produce for the script, the handlers that bind
// them to script code, and the event types that save and load both.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace nuvo::io {
class InputStream;
class OutputStream;
} // namespace nuvo::io

namespace qel {

class ManagedEvent {
public:
    virtual ~ManagedEvent() = default;
    virtual std::string getTypeName() const = 0;
    // Parameters 0..5 for the bound variables.
    virtual int32_t getParam(int index) const = 0;
};

using ManagedEventPtr = boost::shared_ptr<ManagedEvent>;

class ManagedEventHandler {
public:
    virtual ~ManagedEventHandler() = default;
    virtual std::string getTypeName() const = 0;
    virtual bool accepts(const ManagedEvent& event) const = 0;
    // -1: none.
    virtual int32_t getCodePosition() const = 0;
    // True when the handler is used up.
    virtual bool consumeActivation() = 0;
    // Called with the event just before the handler's code runs.
    virtual void bindEvent(const ManagedEventPtr& event) = 0;
};

using ManagedEventHandlerPtr = boost::shared_ptr<ManagedEventHandler>;

// A code position and an activation count (below 1: unlimited).
class ManagedEventHandlerBase : public ManagedEventHandler {
public:
    ManagedEventHandlerBase(int32_t codePosition, int32_t activationCount)
        : codePosition_(codePosition), activationCount_(activationCount)
    {
    }
    int32_t getCodePosition() const override { return codePosition_; }
    bool consumeActivation() override
    {
        if (activationCount_ < 1)
            return false;
        return --activationCount_ == 0;
    }
    void bindEvent(const ManagedEventPtr&) override {}
    int32_t getActivationCount() const { return activationCount_; }

protected:
    int32_t codePosition_;
    int32_t activationCount_;
};

class ManagedEventType {
public:
    virtual ~ManagedEventType() = default;
    // The registration name.
    virtual std::string getTypeName() const = 0;
    virtual void saveEvent(nuvo::io::OutputStream& out, const ManagedEvent& event) = 0;
    virtual ManagedEventPtr loadEvent(nuvo::io::InputStream& in) = 0;
    virtual void saveHandler(nuvo::io::OutputStream& out, const ManagedEventHandler& handler) = 0;
    virtual ManagedEventHandlerPtr loadHandler(nuvo::io::InputStream& in) = 0;
    virtual void onDispatchStateChanged() {}
};

using ManagedEventTypePtr = boost::shared_ptr<ManagedEventType>;

} // namespace qel
