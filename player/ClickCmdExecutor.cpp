/*
 * Runs the click wait as a script command that stays unfinished until endWait. beginWait sets the
 * waiting state, listens on the screen area, tells each hook, and shows the executor's own mark
 * unless a hook already showed one. endWait is reached by a click, the key bound to "Basic.Enter",
 * a feed, an abort or a hook; it finishes the command, stops listening, tells the hooks and hides
 * the mark. Commands 97 to 99 only edit the own mark parameters, which also form the game-context
 * record. Life tokens let the executor and the screen area be destroyed before the objects that
 * point at them.
 */
#include "player/ClickCmdExecutor.h"

#include "platform/io/IOException.h"
#include "platform/keys/KeyMap.h"
#include "player/WaitMarkTags.h"
#include "script/ExecSpeed.h"

#include <algorithm>

namespace qel {

using nuvo::imagecompo::InputableComponent;
using nuvo::imagecompo::kListMouseLButtonDown;

const CommandTableEntry<ClickCmdExecutor>* ClickCmdExecutor::commandTable()
{
    static const CommandTableEntry<ClickCmdExecutor> table[] = {
        {96, 1, &ClickCmdExecutor::waitClick},
        {97, 0, &ClickCmdExecutor::setMarkFrames},
        {98, 0, &ClickCmdExecutor::setMarkPlacement},
        {99, 0, &ClickCmdExecutor::setMarkLayers},
        {0, 0, nullptr},
    };
    return table;
}

ClickCmdExecutor::ClickCmdExecutor(InputableComponent* screenArea, ExecSpeed* execSpeed,
                                   TextWaitMarkManager* waitMarks)
    : screenArea_(screenArea), execSpeed_(execSpeed), waitMarks_(waitMarks)
{
    // The token is taken once here, and liveScreenArea() checks it before every use of the
    // pointer.
    if (screenArea_)
        screenAreaAlive_ = screenArea_->getLifeToken();
}

ClickCmdExecutor::~ClickCmdExecutor()
{
    *alive_ = false;
    // Hooks holding the token, cleared just above, stop calling in; listening is removed only if
    // the screen area still exists.
    stopListening();
    state_ = kIdle;
    reader_ = nullptr;
    decoder_ = nullptr;
}

InputableComponent* ClickCmdExecutor::liveScreenArea() const
{
    return screenArea_ && screenAreaAlive_ && *screenAreaAlive_ ? screenArea_ : nullptr;
}

void ClickCmdExecutor::listen()
{
    if (InputableComponent* area = liveScreenArea()) {
        area->addMouseLButtonDownListener(this);
        area->addKeyListener(this);
    }
}

void ClickCmdExecutor::stopListening()
{
    if (InputableComponent* area = liveScreenArea()) {
        area->removeKeyListener(this);
        area->removeRoutedMouseListener(kListMouseLButtonDown, this);
    }
}

// ---- commands ----

void ClickCmdExecutor::waitClick()
{
    // When no wait can begin, because one already runs or fast-forward is on, the command finishes
    // at once so the script goes on; otherwise it finishes in endWait.
    if (!beginWait())
        finishCommand(true);
}

void ClickCmdExecutor::setMarkFrames()
{
    // Frames are cleared first, so only the frames given by this command, under tags 0 and 1,
    // remain.
    params_.frames.clear();
    WaitMarkFrameTags frames;
    readTaggedParams(*reader_, [&](uint8_t tag) { return frames.take(tag, 0, 1, *reader_, params_); });
    finishCommand(true);
}

void ClickCmdExecutor::setMarkPlacement()
{
    WaitMarkPlacementTags placement;
    readTaggedParams(*reader_, [&](uint8_t tag) { return placement.take(tag, 0, *reader_); });
    // Only the placement fields change; frames and layers stay as they were.
    placement.applyTo(params_);
    finishCommand(true);
}

void ClickCmdExecutor::setMarkLayers()
{
    // Each call starts from these defaults, so a tag left out resets its field; ids past
    // kMaxLayerIds are dropped.
    bool all = false;
    bool selected = true;
    std::vector<int32_t> ids;
    readTaggedParams(*reader_, [&](uint8_t tag) {
        switch (tag) {
        case 0: all = reader_->readBool(); return true;
        case 1: selected = reader_->readBool(); return true;
        case 2: {
            const int32_t id = reader_->readInt();
            if (ids.size() < kMaxLayerIds)
                ids.push_back(id);
            return true;
        }
        default: return false;
        }
    });
    params_.allTextAreas = all;
    params_.selectedTextArea = selected;
    params_.layerIds = std::move(ids);
    finishCommand(true);
}

// ---- the executor slots ----

void ClickCmdExecutor::pauseCommand()
{
    // A paused wait ignores clicks and keys, which require kWaiting, but feed, abort and hooks
    // still end it.
    if (state_ == kWaiting)
        state_ = kPaused;
}

void ClickCmdExecutor::resumeCommand()
{
    if (state_ == kPaused)
        state_ = kWaiting;
}

void ClickCmdExecutor::restoreRunningCommand(nuvo::io::InputStream&, int32_t, CodeReader& reader, Decoder& decoder,
                                             bool paused)
{
    reader_ = &reader;
    decoder_ = &decoder;
    // No running-command data is saved, so a loaded wait simply begins again and notifies the
    // hooks.
    if (!beginWait()) {
        finishCommand(true);
        return;
    }
    // A game loaded while the engine is paused (from a window) waits paused
    // until the engine resumes.
    if (paused)
        pauseCommand();
}

// ---- the wait ----

void ClickCmdExecutor::addHook(ClickCmdHook* hook)
{
    if (hook && std::find(hooks_.begin(), hooks_.end(), hook) == hooks_.end())
        hooks_.push_back(hook);
}

void ClickCmdExecutor::removeHook(ClickCmdHook* hook)
{
    auto it = std::find(hooks_.begin(), hooks_.end(), hook);
    if (it != hooks_.end())
        hooks_.erase(it);
}

bool ClickCmdExecutor::beginWait()
{
    if (state_ != kIdle || (execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off))
        return false;
    state_ = kWaiting;
    listen();
    // Hooks may remove themselves while told.
    const std::vector<ClickCmdHook*> hooks = hooks_;
    for (ClickCmdHook* hook : hooks)
        hook->onClickWaitBegin();
    // Auto-click's hook may already have shown its timer mark, and a hook may have ended the wait.
    // So the own mark is shown only when no mark is up and the wait still runs.
    if (waitMarks_ && !waitMarks_->isShown() && (state_ == kWaiting || state_ == kPaused))
        waitMarks_->show(params_);
    return true;
}

void ClickCmdExecutor::endWait()
{
    if (state_ != kWaiting && state_ != kPaused)
        return;
    // Set to idle before anything else, so a second endWait from a hook or from input returns at
    // once.
    state_ = kIdle;
    finishCommand(true);
    stopListening();
    const std::vector<ClickCmdHook*> hooks = hooks_;
    for (ClickCmdHook* hook : hooks)
        hook->onClickWaitEnd();
    if (waitMarks_)
        waitMarks_->hide();
}

void ClickCmdExecutor::showOwnMark()
{
    if ((state_ == kWaiting || state_ == kPaused) && waitMarks_)
        waitMarks_->show(params_);
}

void ClickCmdExecutor::onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args)
{
    // Clicks already handled elsewhere do not end the wait, and the click that does end it is
    // marked handled.
    if (state_ != kWaiting || args.handled)
        return;
    endWait();
    args.handled = true;
}

void ClickCmdExecutor::onKeyDown(const nuvo::imagecompo::KeyEvent& event)
{
    if (state_ != kWaiting)
        return;
    if (nuvo::wui::KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Enter"))
        endWait();
}

// ---- the game context ----

bool ClickCmdExecutor::resetContext()
{
    params_ = TextWaitMarkParams();
    return true;
}

void ClickCmdExecutor::saveContext(nuvo::io::OutputStream& out)
{
    ZetReader* zet = waitMarks_ ? waitMarks_->getZetReader() : nullptr;
    // Without a scenario reader the images cannot be named, so saving throws while loading returns
    // false.
    if (!zet)
        throw nuvo::io::IOException();
    TextWaitMark::writeParams(out, params_, *zet);
}

bool ClickCmdExecutor::loadContext(nuvo::io::InputStream& in)
{
    ZetReader* zet = waitMarks_ ? waitMarks_->getZetReader() : nullptr;
    if (!zet)
        return false;
    params_ = TextWaitMark::readParams(in, *zet);
    return true;
}

} // namespace qel
