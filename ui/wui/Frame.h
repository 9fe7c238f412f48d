// The top-level window of the toolkit: hidden until opened, brings the focus
// into itself when a navigation key reaches it, draws an optional client
// shape, and on its first close hides itself, leaves its parent and tells its
// listeners. A closed frame is not reused. Main thread only.
#pragma once

#include "platform/core/Message.h"
#include "ui/wui/Labels.h"
#include "ui/wui/Views.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace nuvo::wui {

class Frame;

struct FrameEvent {
    enum Kind : int32_t { Closed = 0 };

    Frame* source = nullptr;
    int32_t kind = Closed;
};

class FrameListener : public nuvo::core::MessageListener {
public:
    virtual void onFrameEvent(const FrameEvent& event) = 0;
};

using FrameEventMessage = nuvo::core::TemplateEventMessage<FrameListener, FrameEvent>;

class Frame : public UIComponentWithBG {
public:
    // Keys reach it when they reach the frame after its children. While the
    // key's target is still being sought the event names no component yet:
    // then the frame the listener belongs to is the one asked.
    class FrameKeyListener : public nuvo::imagecompo::KeyListener {
    public:
        bool wantsKey(const nuvo::imagecompo::KeyEvent& event) override;
        void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;

        UIComponent* owner = nullptr;

    private:
        UIComponent* deliveredTo(const nuvo::imagecompo::KeyEvent& event) const;
    };

    Frame(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    ~Frame() override;

    void drawSelf(nuvo::image::Image& image) override;
    Size getPreferredSize() override;
    // Shows the frame, taking the focus when asked.
    virtual void open(bool focus);
    // The first call hides the frame, detaches it and posts one closed event.
    // When its parent held the last reference the frame is deleted on return.
    virtual void close();

    void setView(const boost::shared_ptr<FrameView>& view);
    const boost::shared_ptr<FrameView>& getView() const { return view_; }
    bool isOpen() const { return open_; }

    void addFrameListener(FrameListener* l);
    void removeFrameListener(FrameListener* l);
    void postFrameEvent(const FrameEvent& event);

private:
    Size measureClient();
    void paintClient(nuvo::image::Image& image);

    boost::shared_ptr<FrameView> view_;
    bool open_ = true;
    std::vector<FrameListener*> frameListeners_;
    FrameKeyListener keyListener_;
};

} // namespace nuvo::wui
