/*
 * Hides and shows a set of frame components together for the script. FrameHider nests hide and
 * show calls by a count, so only the first hide and the matching last show act. QelFrameHider
 * keeps the frame list and remembers which frames its hide made invisible. FrameHiderCmdExecutor
 * runs the script commands that register frame layers, hide and show; a command stays pending
 * while changing_ is set and ends when the hider calls back. The executor also saves and loads its
 * visibility, the hide command's enabled state and its frame layer ids.
 */
#include "player/FrameHider.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ExecSpeed.h"
#include "text/TextAreaLayer.h"

#include <algorithm>

namespace qel {

using nuvo::imagecompo::Component;

// Nested hides only deepen the count: two hides then one show leave the frames hidden.
bool FrameHider::hide(FrameHiderNotify* notify, bool instant)
{
    if (hideCount_ > 0) {
        ++hideCount_;
        return false;
    }
    hideCount_ = 1;
    doHide(notify, instant);
    return true;
}

bool FrameHider::show(FrameHiderNotify* notify, bool instant)
{
    // Only the show taking the count from 1 to 0 acts; at 0 a show does nothing and returns false.
    if (hideCount_ == 1) {
        hideCount_ = 0;
        doShow(notify, instant);
        return true;
    }
    if (hideCount_ > 1)
        --hideCount_;
    return false;
}

bool QelFrameHider::hasFrame(const Component* component) const
{
    if (!component)
        return false;
    return std::any_of(frames_.begin(), frames_.end(), [&](const auto& f) { return f.get() == component; });
}

bool QelFrameHider::hasShownFrame() const
{
    for (const auto& f : frames_) {
        const Component* c = f.get();
        bool visible = c && c->isVisible();
        // Visible only if the frame and every ancestor are visible and each ancestor shows its
        // children.
        for (const Component* p = c ? c->getParent() : nullptr; visible && p; p = p->getParent())
            visible = p->isVisible() && p->isChildrenVisible();
        if (!visible)
            continue;
        // A text area by what it holds (its size follows its layout).
        const auto* area = dynamic_cast<const textarealayer::TextAreaLayer*>(c);
        // Other components count when their rectangle is not empty.
        if (area ? !area->getInlines().empty() || area->getBackgroundKind() != 0 : !c->getRect().isEmpty())
            return true;
    }
    return false;
}

bool QelFrameHider::addFrame(Component* component)
{
    // Null and duplicates are refused, so each component is listed once.
    if (!component || hasFrame(component))
        return false;
    frames_.emplace_back(component);
    return true;
}

bool QelFrameHider::removeFrame(Component* component)
{
    if (!component)
        return false;
    auto it = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.get() == component; });
    if (it == frames_.end())
        return false;
    frames_.erase(it);
    // Also dropped from what the next show restores, so a former frame is not made visible again.
    hidden_.erase(std::remove_if(hidden_.begin(), hidden_.end(), [&](const auto& h) { return h.get() == component; }),
                  hidden_.end());
    return true;
}

void QelFrameHider::doHide(FrameHiderNotify* notify, bool)
{
    // Only frames visible now are recorded; each is invalidated before it turns invisible, and
    // doShow invalidates after it turns visible.
    hidden_.clear();
    for (const auto& f : frames_) {
        Component* c = f.get();
        if (c && c->isVisible()) {
            c->invalidate();
            c->setVisible(false);
            hidden_.emplace_back(c);
        }
    }
    if (notify)
        notify->onFramesHidden(this);
}

void QelFrameHider::doShow(FrameHiderNotify* notify, bool)
{
    // Only what the hide took away, and only while it is still a frame.
    std::vector<nuvo::imagecompo::ComponentRef<Component>> hidden;
    // The swap leaves hidden_ empty, so a second show without a hide restores nothing.
    hidden.swap(hidden_);
    for (const auto& h : hidden) {
        Component* c = h.get();
        if (c && hasFrame(c) && !c->isVisible()) {
            c->setVisible(true);
            c->invalidate();
        }
    }
    if (notify)
        notify->onFramesShown(this);
}

FrameHiderCmdExecutor::FrameHiderCmdExecutor(FrameHiderPtr hider, boost::shared_ptr<UserCmd> hideFramesCmd,
                                             ExecSpeed* execSpeed, boost::shared_ptr<LayerManager> layers)
    : hider_(std::move(hider)), hideFramesCmd_(std::move(hideFramesCmd)), execSpeed_(execSpeed),
      layers_(std::move(layers))
{
    if (layers_)
        layers_->addDeleteListener(this);
}

FrameHiderCmdExecutor::~FrameHiderCmdExecutor()
{
    if (layers_)
        layers_->removeDeleteListener(this);
    UserCmd::holdDisabled(hideFramesCmd_.get(), holdSlot_, true);
}

const CommandTableEntry<FrameHiderCmdExecutor>* FrameHiderCmdExecutor::commandTable()
{
    // Each entry pairs a command number with a flag and a member; the null entry ends the table.
    static const CommandTableEntry<FrameHiderCmdExecutor> table[] = {
        {80, 0, &FrameHiderCmdExecutor::setupFrames},
        {81, 1, &FrameHiderCmdExecutor::showFrames},
        {82, 1, &FrameHiderCmdExecutor::hideFrames},
        {0, 1, nullptr},
    };
    return table;
}

void FrameHiderCmdExecutor::setupFrames()
{
    bool hasVisible = false, wantVisible = true;
    bool hasEnabled = false, wantEnabled = true;
    // Reads tagged fields until 0xFF: 0 visibility, 1 hide-command enabled state, 2 add and 3
    // remove a frame layer by id; an unknown tag skips one expression. Layer changes act as read;
    // the enabled state, then the visibility, apply after the loop.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0:
            wantVisible = reader_->readBool();
            hasVisible = true;
            break;
        case 1:
            wantEnabled = reader_->readBool();
            hasEnabled = true;
            break;
        case 2: addFrameLayer(reader_->readInt()); break;
        case 3: removeFrameLayer(reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (hasEnabled)
        setHideFramesEnabled(wantEnabled);
    if (hasVisible)
        setVisible(wantVisible);
    // While a hide or show is pending, the hider's callback finishes the command.
    if (!changing_)
        finishCommand(true);
}

void FrameHiderCmdExecutor::showFrames()
{
    setVisible(true);
    if (!changing_)
        finishCommand(true);
}

void FrameHiderCmdExecutor::hideFrames()
{
    setVisible(false);
    if (!changing_)
        finishCommand(true);
}

void FrameHiderCmdExecutor::setVisible(bool visible)
{
    // Any fast-forward mode other than Off makes the change instant.
    const bool instant = execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off;
    if (visible == visible_ || !hider_)
        return;
    visible_ = visible;
    changing_ = true;
    const bool changed = visible ? hider_->show(this, instant) : hider_->hide(this, instant);
    // A nested hide, or a show leaving frames hidden, returns false; clearing changing_ lets the
    // caller finish the command.
    if (!changed)
        changing_ = false;
}

void FrameHiderCmdExecutor::applyVisibleInstantly(bool visible)
{
    if (visible == visible_ || !hider_)
        return;
    visible_ = visible;
    changing_ = true;
    const bool changed = visible ? hider_->show(this, true) : hider_->hide(this, true);
    if (!changed)
        changing_ = false;
}

void FrameHiderCmdExecutor::setHideFramesEnabled(bool enabled)
{
    hideFramesEnabled_ = enabled;
    if (hideFramesCmd_)
        UserCmd::holdDisabled(hideFramesCmd_.get(), holdSlot_, enabled);
}

void FrameHiderCmdExecutor::addFrameLayer(int32_t id)
{
    if (!layers_ || !hider_)
        return;
    ManagedLayerPtr layer = layers_->getLayer(id);
    Component* component = layer ? layer->getComponent() : nullptr;
    // A layer without a component, or whose component is already a frame, is not recorded; the
    // find keeps each id once.
    if (!component || !hider_->addFrame(component))
        return;
    if (std::find(frameLayers_.begin(), frameLayers_.end(), id) == frameLayers_.end())
        frameLayers_.push_back(id);
}

void FrameHiderCmdExecutor::removeFrameLayer(int32_t id, ManagedLayer* layer)
{
    ManagedLayerPtr found;
    // With no layer given, it is looked up by id through the manager.
    if (!layer) {
        if (!layers_)
            return;
        found = layers_->getLayer(id);
        layer = found.get();
    }
    Component* component = layer ? layer->getComponent() : nullptr;
    if (!component)
        return;
    auto it = std::find(frameLayers_.begin(), frameLayers_.end(), id);
    if (it == frameLayers_.end())
        return;
    frameLayers_.erase(it);
    if (hider_)
        hider_->removeFrame(component);
}

void FrameHiderCmdExecutor::feedCommand()
{
    // Only a pending change is passed to the hider's skip.
    if (changing_ && hider_)
        hider_->skip();
}

void FrameHiderCmdExecutor::abortCommand()
{
    if (changing_ && hider_)
        hider_->skip();
}

void FrameHiderCmdExecutor::saveRunningCommand(nuvo::io::OutputStream&) {}

void FrameHiderCmdExecutor::restoreRunningCommand(nuvo::io::InputStream&, int32_t, CodeReader& reader,
                                                  Decoder& decoder, bool)
{
    reader_ = &reader;
    decoder_ = &decoder;
    // Nothing is saved for a running command, so a restored one finishes at once.
    finishCommand(true);
}

void FrameHiderCmdExecutor::onFramesHidden(FrameHider*)
{
    // Callbacks for a change this executor did not start are ignored.
    if (!changing_)
        return;
    changing_ = false;
    finishCommand(true);
}

void FrameHiderCmdExecutor::onFramesShown(FrameHider*)
{
    if (!changing_)
        return;
    changing_ = false;
    finishCommand(true);
}

void FrameHiderCmdExecutor::onLayerDeleted(int32_t id, ManagedLayer* layer)
{
    // The deleted layer itself is passed on, so removeFrameLayer takes its component from it
    // instead of looking the id up.
    if (layer)
        removeFrameLayer(id, layer);
}

bool FrameHiderCmdExecutor::resetContext()
{
    // Frames come back at once, whatever the speed.
    applyVisibleInstantly(true);
    hideFramesEnabled_ = true;
    // Gives up only a disable this executor holds.
    UserCmd::holdDisabled(hideFramesCmd_.get(), holdSlot_, true);
    frameLayers_.clear();
    return true;
}

void FrameHiderCmdExecutor::saveContext(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBool(out, visible_);
    nuvo::io::writeBool(out, hideFramesEnabled_);
    nuvo::io::writeInt32(out, static_cast<int32_t>(frameLayers_.size()));
    for (int32_t id : frameLayers_)
        nuvo::io::writeInt32(out, id);
}

bool FrameHiderCmdExecutor::loadContext(nuvo::io::InputStream& in)
{
    // The whole record first: a short one changes nothing here.
    const bool visible = nuvo::io::readBool(in);
    const bool enabled = nuvo::io::readBool(in);
    const uint32_t count = nuvo::io::readUInt32(in);
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(nuvo::io::readInt32(in));
    // The layers before the visibility, so that a hide reaches the loaded frames.
    for (int32_t id : ids)
        addFrameLayer(id);
    setHideFramesEnabled(enabled);
    // A game saved with the frames hidden saved its frame layers invisible:
    // they are what its hide had taken away. The loaded hide takes them as
    // its own, so that showing the frames again brings them back as it would
    // have in the saved game.
    if (!visible && visible_ && hider_ && !hider_->isHidden())
        for (int32_t id : frameLayers_)
            if (ManagedLayerPtr layer = layers_->getLayer(id))
                if (Component* component = layer->getComponent())
                    component->setVisible(true);
    // The loaded visibility applies instantly, not as a timed change.
    applyVisibleInstantly(visible);
    return true;
}

} // namespace qel
