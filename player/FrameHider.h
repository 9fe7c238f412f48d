// Hiding the message frames (the layers of the text windows, their
// decorations and buttons) so that the player sees the picture behind them.
// Requests nest: the frames come back when the last party that hid them shows
// them again. The scenario hides and shows them through commands 80-82, the
// player through the "HideFrames" command. Main thread only.
#pragma once

#include "player/UserCmd.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"
#include "ui/compo/Component.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace qel {

class ExecSpeed;
class FrameHider;

// Told when a change that hide or show started has come about.
class FrameHiderNotify {
public:
    virtual ~FrameHiderNotify() = default;
    virtual void onFramesHidden(FrameHider* hider) = 0;
    virtual void onFramesShown(FrameHider* hider) = 0;
};

class FrameHider {
public:
    virtual ~FrameHider() = default;

    bool isHidden() const { return hideCount_ > 0; }
    // True when the frames actually change (the notify then follows); false
    // when they were hidden already and only the count went up.
    virtual bool hide(FrameHiderNotify* notify, bool instant);
    // True when this was the last hide request and the frames come back;
    // false when others still hold them hidden. At count 0 nothing happens.
    virtual bool show(FrameHiderNotify* notify, bool instant);
    virtual bool addFrame(nuvo::imagecompo::Component* component) = 0;
    virtual bool removeFrame(nuvo::imagecompo::Component* component) = 0;
    // Finishes a change in progress at once.
    virtual void skip() = 0;
    // Whether a frame shows on the screen, so that hiding would change what
    // the player sees. A hider that cannot tell says yes.
    virtual bool hasShownFrame() const { return true; }

    int32_t getHideCount() const { return hideCount_; }

protected:
    virtual void doHide(FrameHiderNotify* notify, bool instant) = 0;
    virtual void doShow(FrameHiderNotify* notify, bool instant) = 0;

private:
    int32_t hideCount_ = 0;
};

using FrameHiderPtr = boost::shared_ptr<FrameHider>;

// Switches the visibility of its list of components at once (no transition,
// so the notify is told inside hide and show). Showing brings back only the
// components that hiding took away: a frame the scenario had hidden by other
// means before stays hidden.
class QelFrameHider : public FrameHider {
public:
    // False for a null component or one listed already.
    bool addFrame(nuvo::imagecompo::Component* component) override;
    // False for a null component or one not listed. A removed component is
    // no longer brought back by show.
    bool removeFrame(nuvo::imagecompo::Component* component) override;
    void skip() override {}
    // A listed component shows when it and every component above it are
    // visible and it has a size; a text area, whatever its size, while it
    // holds text or a background (an empty one draws nothing).
    bool hasShownFrame() const override;

    bool hasFrame(const nuvo::imagecompo::Component* component) const;
    size_t getFrameCount() const { return frames_.size(); }

protected:
    void doHide(FrameHiderNotify* notify, bool instant) override;
    void doShow(FrameHiderNotify* notify, bool instant) override;

private:
    // Destroyed components read as null and are passed over.
    std::vector<nuvo::imagecompo::ComponentRef<nuvo::imagecompo::Component>> frames_;
    // The listed components the last hide made invisible.
    std::vector<nuvo::imagecompo::ComponentRef<nuvo::imagecompo::Component>> hidden_;
};

// Commands 80 (set up: visibility, "HideFrames" enabled, frame layers added
// and removed), 81 (show) and 82 (hide). Knows which layers are frames, keeps
// the scenario's own hide request and holds one disable of "HideFrames" while
// the scenario forbids it. Saved as a record without a tag.
class FrameHiderCmdExecutor : public CodeCmdExecutorImpl<FrameHiderCmdExecutor>,
                              public FrameHiderNotify,
                              public ContextHolder,
                              public ManagedLayerDeleteListener {
public:
    // Joins the layer manager's delete listeners; the destructor leaves them.
    FrameHiderCmdExecutor(FrameHiderPtr hider, boost::shared_ptr<UserCmd> hideFramesCmd, ExecSpeed* execSpeed,
                          boost::shared_ptr<LayerManager> layers);
    ~FrameHiderCmdExecutor() override;
    FrameHiderCmdExecutor(const FrameHiderCmdExecutor&) = delete;
    FrameHiderCmdExecutor& operator=(const FrameHiderCmdExecutor&) = delete;

    static const CommandTableEntry<FrameHiderCmdExecutor>* commandTable();

    void setupFrames();
    void showFrames();
    void hideFrames();

    void pauseCommand() override {}
    void resumeCommand() override {}
    void feedCommand() override;
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    // A change saved while running is not waited for: the loaded record applied it.
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    void onFramesHidden(FrameHider* hider) override;
    void onFramesShown(FrameHider* hider) override;
    void onLayerDeleted(int32_t id, ManagedLayer* layer) override;

    bool resetContext() override;
    // bool visible, bool "HideFrames" enabled, uint32 count, int32 layer ids.
    void saveContext(nuvo::io::OutputStream& out) override;
    // Adds the saved frame layers (ids without a layer, or whose component the
    // hider has already, are dropped), then applies the saved flag and
    // visibility without a transition. A short record throws IOFormatException
    // and changes nothing.
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

    // The frames as the scenario wants them; a change waits for the notify.
    void setVisible(bool visible);
    void setHideFramesEnabled(bool enabled);
    // Nothing for an id without a layer or a component the hider has already.
    void addFrameLayer(int32_t id);
    // Nothing for an id without a layer or not registered here.
    void removeFrameLayer(int32_t id, ManagedLayer* layer = nullptr);

    bool isVisible() const { return visible_; }
    bool isHideFramesEnabled() const { return hideFramesEnabled_; }
    bool isChanging() const { return changing_; }
    const std::vector<int32_t>& getFrameLayers() const { return frameLayers_; }

private:
    // Applies a visibility from a reset or a load, without a transition.
    void applyVisibleInstantly(bool visible);

    FrameHiderPtr hider_;
    boost::shared_ptr<UserCmd> hideFramesCmd_;
    ExecSpeed* execSpeed_;
    boost::shared_ptr<LayerManager> layers_;
    bool visible_ = true;
    bool hideFramesEnabled_ = true;
    bool changing_ = false;
    UserCmd* holdSlot_ = nullptr;
    std::vector<int32_t> frameLayers_;
};

} // namespace qel
