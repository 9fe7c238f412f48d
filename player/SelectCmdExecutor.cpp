/*
 * Runs the scenario's choice commands. addChoice appends each offered choice's text to the current
 * text-area layer and records its inline range, expression position and jump target. select then
 * starts a selection in jump, call or push mode: the executor listens for mouse events on every
 * layer holding choices and for keys on the screen area, highlights the hovered choice, and on a
 * decision runs the choice's expression, moves the code reader and finishes the command. The state
 * goes from idle to selecting, may switch to paused and back, and returns to idle.
 * saveRunningCommand stores only the mode, so restoreRunningCommand needs the choices already
 * present, as loadContext restores them with the rest of the context.
 */
#include "player/SelectCmdExecutor.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "platform/keys/KeyMap.h"
#include "player/WaitMarkTags.h"
#include "scene/LayerManager.h"
#include "script/ExecSpeed.h"
#include "script/ZetReader.h"
#include "text/TextAreaLayerSelector.h"

#include <algorithm>

namespace qel {

using nuvo::imagecompo::InputableComponent;
using textarealayer::TextAreaLayer;

namespace {

// The three routed mouse lists the executor joins on each choice layer; leaveLayers removes it
// from all of them.
constexpr int kLayerLists[] = {nuvo::imagecompo::kListMouseLeave, nuvo::imagecompo::kListMouseMove,
                               nuvo::imagecompo::kListMouseLButtonDown};

// True when the key event matches the named action in the global key map.
bool matches(const nuvo::imagecompo::KeyEvent& event, const char* action)
{
    return nuvo::wui::KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), action);
}

} // namespace

// Maps command codes 112 to 115 to their handlers; the entry with a null handler ends the table.
const CommandTableEntry<SelectCmdExecutor>* SelectCmdExecutor::commandTable()
{
    static const CommandTableEntry<SelectCmdExecutor> table[] = {
        {112, 0, &SelectCmdExecutor::select},
        {113, 0, &SelectCmdExecutor::addChoice},
        {114, 0, &SelectCmdExecutor::setMarkFrames},
        {115, 0, &SelectCmdExecutor::setMarkPlacement},
        {0, 0, nullptr},
    };
    return table;
}

SelectCmdExecutor::SelectCmdExecutor(TextAreaLayerSelector* selector, LayerManager* layerManager,
                                     InputableComponent* screenArea, ExecSpeed* execSpeed,
                                     TextWaitMarkManager* waitMarks, ZetReader* zetReader)
    : selector_(selector), layerManager_(layerManager), screenArea_(screenArea), execSpeed_(execSpeed),
      waitMarks_(waitMarks), zetReader_(zetReader)
{
    // The life token lets later calls notice that the screen area has been destroyed;
    // liveScreenArea checks it before each listener change.
    if (screenArea_)
        screenAreaAlive_ = screenArea_->getLifeToken();
}

SelectCmdExecutor::~SelectCmdExecutor()
{
    // Detaches from the screen area's keys and every layer's mouse lists so no event reaches a
    // destroyed executor.
    if (InputableComponent* area = liveScreenArea())
        area->removeKeyListener(this);
    leaveLayers();
    choices_.clear();
    choiceLayers_.clear();
    state_ = kIdle;
    reader_ = nullptr;
    decoder_ = nullptr;
}

InputableComponent* SelectCmdExecutor::liveScreenArea() const
{
    // Null when there is no area, no token, or the token reports the area gone.
    return screenArea_ && screenAreaAlive_ && *screenAreaAlive_ ? screenArea_ : nullptr;
}

// ---- commands ----

void SelectCmdExecutor::select()
{
    bool push = false;
    bool call = false;
    // Tag 0 is read and discarded to keep the reader in step; an unknown tag returns false to
    // readTaggedParams.
    readTaggedParams(*reader_, [&](uint8_t tag) {
        switch (tag) {
        case 0: reader_->readBool(); return true;
        case 1: push = reader_->readBool(); return true;
        case 2: call = reader_->readBool(); return true;
        default: return false;
        }
    });
    // With no choices, or a selection already running, the command finishes at once without
    // waiting.
    if (choices_.empty() || state_ != kIdle) {
        finishCommand(true);
        return;
    }
    // Call wins over push, and neither gives a jump: push and call both true give kCall.
    beginSelection(call ? kCall : push ? kPush : kJump);
}

void SelectCmdExecutor::addChoice()
{
    bool offered = true;
    std::string text;
    int32_t target = -1;
    int32_t expression = -1;
    readTaggedParams(*reader_, [&](uint8_t tag) {
        switch (tag) {
        case 0: offered = reader_->readBool(); return true;
        case 1: text = reader_->readString(); return true;
        case 2: target = reader_->readInt(); return true;
        case 3: {
            // Kept for the decision, not evaluated now.
            expression = reader_->getPosition();
            ExpressionEvaluator& evaluator = reader_->getEvaluator();
            evaluator.setCode(reader_->getCodeBytes(), reader_->getCodeSize(), expression);
            evaluator.measure();
            // The evaluator only measures the expression; the reader skips past it by at least one
            // byte, so it always advances.
            reader_->setPosition(expression + std::max(1, evaluator.getConsumed()));
            return true;
        }
        case 4: {
            const int32_t value = reader_->readInt();
            // Only 0 to 0xFFFFFF set a colour; any other value, such as -1 (0xFFFFFFFF unsigned),
            // clears it so the layer's own colour is kept.
            if (uint32_t(value) <= 0xFFFFFFu) {
                colour_ = value;
                colourSet_ = true;
            } else {
                colourSet_ = false;
            }
            return true;
        }
        default: return false;
        }
    });
    // An empty text reuses the previous choice's text; a non-empty one becomes the new previous
    // text even when the choice is not offered.
    if (text.empty())
        text = previousText_;
    else
        previousText_ = text;
    const boost::shared_ptr<TextAreaLayer> layer = selector_ ? selector_->getCurrent() : nullptr;
    // A choice needs a target or an expression, must be offered, have text and have a current
    // layer; otherwise nothing is added.
    if ((target != -1 || expression != -1) && offered && !text.empty() && layer)
        appendChoice(layer, text, expression, target);
    // addChoice never waits for input.
    finishCommand(true);
}

void SelectCmdExecutor::appendChoice(const boost::shared_ptr<TextAreaLayer>& layer, const std::string& text,
                                     int32_t expression, int32_t target)
{
    uint32_t oldColour = 0;
    // The layer's body colour is replaced by the choice colour with full alpha only while the text
    // is appended, and restored afterwards.
    if (colourSet_) {
        textarealayer::CharAtr atr = *layer->getCharAtr();
        oldColour = atr.bodyColor;
        atr.bodyColor = 0xFF000000u | uint32_t(colour_);
        layer->setCharAtr(atr);
    }
    // The choice covers exactly the inlines appendString adds: with 5 inlines before and 9 after,
    // its range is 5 to 9.
    const uint32_t first = uint32_t(layer->getInlines().size());
    layer->appendString(text);
    const uint32_t end = uint32_t(layer->getInlines().size());
    if (layer->autoShow) {
        // Choices stand at once unless a reveal in progress will reach them.
        if (!layer->isRevealing())
            layer->setShownCount(end);
        layer->update();
    }
    if (colourSet_) {
        textarealayer::CharAtr atr = *layer->getCharAtr();
        atr.bodyColor = oldColour;
        layer->setCharAtr(atr);
    }
    Choice choice;
    choice.layer = layer;
    choice.range = layer->createInlineRange(first, end);
    choice.expression = expression;
    choice.target = target;
    choices_.push_back(choice);
    addChoiceLayer(layer);
}

void SelectCmdExecutor::addChoiceLayer(const boost::shared_ptr<TextAreaLayer>& layer)
{
    // Each layer is listed once, so it joins the mouse lists at most once.
    if (std::find(choiceLayers_.begin(), choiceLayers_.end(), layer) != choiceLayers_.end())
        return;
    choiceLayers_.push_back(layer);
    // A layer gaining a choice while a selection runs joins at once; otherwise beginSelection adds
    // all layers when it starts.
    if (state_ != kIdle) {
        layer->addMouseLeaveListener(this);
        layer->addMouseMoveListener(this);
        layer->addMouseLButtonDownListener(this);
    }
}

void SelectCmdExecutor::setMarkFrames()
{
    // Cleared first so only the frames given by this command remain.
    mark_.frames.clear();
    WaitMarkFrameTags frames;
    readTaggedParams(*reader_, [&](uint8_t tag) { return frames.take(tag, 0, 1, *reader_, mark_); });
    finishCommand(true);
}

void SelectCmdExecutor::setMarkPlacement()
{
    WaitMarkPlacementTags placement;
    readTaggedParams(*reader_, [&](uint8_t tag) { return placement.take(tag, 0, *reader_); });
    placement.applyTo(mark_);
    finishCommand(true);
}

// ---- the executor slots ----

void SelectCmdExecutor::pauseCommand()
{
    // Pausing only changes the state; the listeners stay attached, but every input handler ignores
    // events unless the state is selecting.
    if (state_ == kSelecting)
        state_ = kPaused;
}

void SelectCmdExecutor::resumeCommand()
{
    if (state_ == kPaused)
        state_ = kSelecting;
}

void SelectCmdExecutor::saveRunningCommand(nuvo::io::OutputStream& out)
{
    // Only the mode is saved; an idle executor has no running command, so saving one fails.
    if (state_ == kIdle)
        throw nuvo::io::IOException();
    nuvo::io::writeInt32(out, mode_);
}

void SelectCmdExecutor::restoreRunningCommand(nuvo::io::InputStream& in, int32_t, CodeReader& reader,
                                              Decoder& decoder, bool paused)
{
    // Restoring needs an idle executor whose choices are already loaded, and a mode from kJump to
    // kPush; anything else fails as an IO error.
    if (state_ != kIdle || choices_.empty())
        throw nuvo::io::IOException();
    const int32_t mode = nuvo::io::readInt32(in);
    if (mode < kJump || mode > kPush)
        throw nuvo::io::IOException();
    // The restored reader and decoder replace the old ones before the selection starts, since
    // decide moves this reader.
    reader_ = &reader;
    decoder_ = &decoder;
    beginSelection(mode);
    // Paused is applied after starting, because pauseCommand only acts on a selecting state.
    if (paused)
        pauseCommand();
}

// ---- the selection ----

void SelectCmdExecutor::beginSelection(int32_t mode)
{
    // A second start is ignored.
    if (state_ != kIdle)
        return;
    // Any fast-forward mode is stopped so the selection waits for the player.
    if (execSpeed_ && execSpeed_->getMode() != ExecSpeedMode::Off)
        execSpeed_->stop();
    if (InputableComponent* area = liveScreenArea())
        area->addKeyListener(this);
    for (const auto& layer : choiceLayers_) {
        layer->addMouseLeaveListener(this);
        layer->addMouseMoveListener(this);
        layer->addMouseLButtonDownListener(this);
    }
    mode_ = mode;
    // No choice is highlighted at first; the arrow keys then go from -1 to the first or last
    // choice.
    current_ = -1;
    state_ = kSelecting;
    if (waitMarks_)
        waitMarks_->show(mark_);
}

void SelectCmdExecutor::leaveLayers()
{
    for (const auto& layer : choiceLayers_)
        for (int list : kLayerLists)
            layer->removeRoutedMouseListener(list, this);
}

void SelectCmdExecutor::dropChoices()
{
    // Leaves the state as it is; callers end or reset the selection themselves.
    leaveLayers();
    choices_.clear();
    choiceLayers_.clear();
    current_ = -1;
}

void SelectCmdExecutor::endSelection()
{
    // Idle means nothing to end, so finishCommand is not called twice.
    if (state_ == kIdle)
        return;
    // The highlight is removed while the choices still exist.
    setHover(-1);
    if (waitMarks_)
        waitMarks_->hide();
    if (InputableComponent* area = liveScreenArea())
        area->removeKeyListener(this);
    dropChoices();
    state_ = kIdle;
    finishCommand(true);
}

void SelectCmdExecutor::setHover(int32_t index)
{
    // Any out-of-range index, -1 included, only clears the highlight, yet current_ still takes
    // that index.
    const auto valid = [this](int32_t i) { return i >= 0 && size_t(i) < choices_.size(); };
    if (valid(current_)) {
        const Choice& old = choices_[size_t(current_)];
        old.layer->removeHighlight(old.range);
        old.layer->update();
    }
    current_ = index;
    if (valid(index)) {
        const Choice& choice = choices_[size_t(index)];
        // The highlight is drawn only when the range exists and still belongs to this choice's
        // layer.
        if (choice.range && choice.range->layer == choice.layer.get()) {
            choice.layer->addHighlight(choice.range);
            choice.layer->update();
        }
    }
}

int32_t SelectCmdExecutor::choiceAt(const nuvo::imagecompo::RoutedEventArgs& args) const
{
    if (state_ != kSelecting)
        return -1;
    TextAreaLayer* layer = nullptr;
    // Finds the choice layer that sent the event, then hit-tests its choices in order; the first
    // hit wins.
    for (const auto& l : choiceLayers_)
        if (static_cast<nuvo::imagecompo::Component*>(l.get()) == args.sender)
            layer = l.get();
    if (!layer)
        return -1;
    const nuvo::imagecompo::Point p = args.event.getPositionIn(layer);
    for (size_t i = 0; i < choices_.size(); ++i)
        if (choices_[i].layer.get() == layer && layer->hitTestInlineRange(choices_[i].range, p.x, p.y))
            return int32_t(i);
    return -1;
}

void SelectCmdExecutor::decide(int32_t index)
{
    // An index off every choice, such as -1 from a click between choices, or no reader leaves the
    // selection running.
    if (index < 0 || size_t(index) >= choices_.size() || !reader_)
        return;
    // Copied because endSelection clears choices_.
    const Choice choice = choices_[size_t(index)];
    // The expression runs before the reader moves to the target.
    if (choice.expression != -1)
        reader_->runAtInFrame(std::nullopt, choice.expression);
    if (choice.target != -1) {
        // Jump sets the position; call stacks the current position and then jumps; push stacks the
        // target and keeps reading where it is.
        switch (mode_) {
        case kJump: reader_->setPosition(choice.target); break;
        case kCall:
            reader_->pushPosition(reader_->getPosition());
            reader_->setPosition(choice.target);
            break;
        case kPush: reader_->pushPosition(choice.target); break;
        }
    }
    endSelection();
}

// ---- input ----

void SelectCmdExecutor::onMouseLeave(nuvo::imagecompo::RoutedEventArgs&)
{
    if (state_ == kSelecting && current_ != -1)
        setHover(-1);
}

void SelectCmdExecutor::onMouseMove(nuvo::imagecompo::RoutedEventArgs& args)
{
    if (state_ != kSelecting)
        return;
    const int32_t index = choiceAt(args);
    if (index != current_)
        setHover(index);
    // Marked handled while selecting, even off any choice.
    args.handled = true;
}

void SelectCmdExecutor::onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args)
{
    if (state_ != kSelecting)
        return;
    const int32_t index = choiceAt(args);
    // Every click on a choice layer is consumed; one off every choice reaches decide as -1 and
    // does nothing.
    args.handled = true;
    if (index != current_)
        setHover(index);
    decide(index);
}

void SelectCmdExecutor::onKeyDown(const nuvo::imagecompo::KeyEvent& event)
{
    if (state_ != kSelecting || choices_.empty())
        return;
    const int32_t last = int32_t(choices_.size()) - 1;
    if (matches(event, "Basic.DirLeft") || matches(event, "Basic.DirUp")) {
        // Both directions wrap: with 3 choices, up from 0 or -1 gives 2, and down from 2 or -1
        // gives 0.
        setHover(current_ <= 0 ? last : current_ - 1);
    } else if (matches(event, "Basic.DirRight") || matches(event, "Basic.DirDown")) {
        setHover(current_ < 0 || current_ >= last ? 0 : current_ + 1);
    } else if (matches(event, "Basic.Enter")) {
        // Enter with nothing hovered passes -1, which decide ignores.
        decide(current_);
    }
}

// ---- the game context ----

bool SelectCmdExecutor::resetContext()
{
    // endSelection finishes a running command; dropChoices also clears choices gathered while
    // idle.
    endSelection();
    dropChoices();
    previousText_.clear();
    colourSet_ = false;
    colour_ = 0;
    mark_ = TextWaitMarkParams();
    return true;
}

void SelectCmdExecutor::saveContext(nuvo::io::OutputStream& out)
{
    // Code positions and the wait mark are written through the zet reader, so without it the save
    // fails.
    if (!zetReader_)
        throw nuvo::io::IOException();
    nuvo::io::writeInt32(out, int32_t(previousText_.size()));
    nuvo::io::writeBytes(out, previousText_.data(), uint32_t(previousText_.size()));
    out.writeByte(colourSet_ ? 1 : 0);
    nuvo::io::writeInt32(out, colour_);
    TextWaitMark::writeParams(out, mark_, *zetReader_);
    nuvo::io::writeInt32(out, int32_t(choices_.size()));
    for (const Choice& choice : choices_) {
        // A choice whose layer the manager cannot name is written as kNoLayerId and skipped on
        // load.
        int32_t id = kNoLayerId;
        if (!layerManager_ || !layerManager_->findLayerId(choice.layer.get(), &id))
            id = kNoLayerId;
        nuvo::io::writeInt32(out, id);
        // A choice without a range is written as 0 to 0.
        nuvo::io::writeInt32(out, choice.range ? int32_t(choice.range->start) : 0);
        nuvo::io::writeInt32(out, choice.range ? int32_t(choice.range->end) : 0);
        zetReader_->writeCodePosition(out, choice.expression);
        zetReader_->writeCodePosition(out, choice.target);
    }
}

bool SelectCmdExecutor::loadContext(nuvo::io::InputStream& in)
{
    if (!zetReader_)
        return false;
    const uint32_t length = nuvo::io::readUInt32(in);
    // The length is checked against kMaxTextBytes before any buffer is allocated.
    if (length > kMaxTextBytes)
        throw nuvo::io::IOFormatException();
    std::string text(length, '\0');
    if (length)
        nuvo::io::readFully(in, text.data(), length);
    const bool colourSet = nuvo::io::readByteChecked(in) != 0;
    const int32_t colour = nuvo::io::readInt32(in);
    TextWaitMarkParams mark = TextWaitMark::readParams(in, *zetReader_);
    const uint32_t count = nuvo::io::readUInt32(in);
    struct Loaded {
        int32_t id, first, end, expression, target;
    };
    // Every field is read before any state changes, so a stream that throws midway leaves the
    // current choices intact.
    std::vector<Loaded> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        Loaded l;
        l.id = nuvo::io::readInt32(in);
        l.first = nuvo::io::readInt32(in);
        l.end = nuvo::io::readInt32(in);
        l.expression = zetReader_->readCodePosition(in);
        l.target = zetReader_->readCodePosition(in);
        loaded.push_back(l);
    }

    endSelection();
    dropChoices();
    previousText_ = std::move(text);
    colourSet_ = colourSet;
    colour_ = colour;
    mark_ = std::move(mark);
    for (const Loaded& l : loaded) {
        // Choices whose layer is gone or is not a text area are dropped.
        if (l.id == kNoLayerId || !layerManager_)
            continue;
        auto layer = boost::dynamic_pointer_cast<TextAreaLayer>(layerManager_->getLayer(l.id));
        if (!layer)
            continue;
        Choice choice;
        choice.layer = layer;
        choice.range = layer->createInlineRange(uint32_t(l.first), uint32_t(l.end));
        choice.expression = l.expression;
        choice.target = l.target;
        choices_.push_back(choice);
        // The state is idle here, so the layers are only listed; beginSelection attaches the
        // listeners later.
        addChoiceLayer(layer);
    }
    return true;
}

} // namespace qel
