// Choices written into the message text: command 113 appends a choice's text
// to the current text area and keeps its character range; command 112 waits
// until the player points at one with the mouse or the direction keys and
// decides it with a click or "Basic.Enter", then runs the choice's expression
// and jumps to, calls or pushes its target. Commands 114 and 115 set up the
// wait mark shown meanwhile. A game-context holder. Main thread only.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"
#include "text/TextAreaLayer.h"
#include "text/TextWaitMark.h"
#include "ui/compo/InputableComponent.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class ExecSpeed;
class LayerManager;
class TextAreaLayerSelector;
class ZetReader;

class SelectCmdExecutor : public CodeCmdExecutorImpl<SelectCmdExecutor>,
                          public nuvo::imagecompo::RoutedMouseEventListener,
                          public nuvo::imagecompo::KeyListener,
                          public ContextHolder {
public:
    enum State : int32_t { kIdle = 0, kSelecting = 1, kPaused = 2 };
    enum Mode : int32_t { kJump = 0, kCall = 1, kPush = 2 };
    static constexpr uint32_t kMaxTextBytes = 1048576;
    static constexpr int32_t kNoLayerId = int32_t(0x80000000u);

    struct Choice {
        boost::shared_ptr<textarealayer::TextAreaLayer> layer;
        textarealayer::InlineRangePtr range;
        int32_t expression = -1;
        int32_t target = -1;
    };

    // Nothing is owned. The screen area may go first (it is then forgotten);
    // the others must outlive the executor. Any may be null.
    SelectCmdExecutor(TextAreaLayerSelector* selector, LayerManager* layerManager,
                      nuvo::imagecompo::InputableComponent* screenArea, ExecSpeed* execSpeed,
                      TextWaitMarkManager* waitMarks, ZetReader* zetReader);
    // Drops a running selection without ending its command and leaves every
    // listener list it is in.
    ~SelectCmdExecutor() override;
    SelectCmdExecutor(const SelectCmdExecutor&) = delete;
    SelectCmdExecutor& operator=(const SelectCmdExecutor&) = delete;

    static const CommandTableEntry<SelectCmdExecutor>* commandTable();

    // Handlers.
    void select();
    void addChoice();
    void setMarkFrames();
    void setMarkPlacement();

    // CodeCmdExecutor
    void pauseCommand() override;
    void resumeCommand() override;
    // Neither fast-forward nor a skip decides a choice.
    void feedCommand() override {}
    void abortCommand() override { endSelection(); }
    // IOException when no selection runs.
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    // IOException without loaded choices or for a mode outside 0..2.
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    void beginSelection(int32_t mode);
    void endSelection();
    // Points at a choice (-1 nothing), moving the highlight.
    void setHover(int32_t index);
    // Runs the choice and ends the selection; nothing for an invalid index.
    void decide(int32_t index);
    // The choice under the event's position, or -1.
    int32_t choiceAt(const nuvo::imagecompo::RoutedEventArgs& args) const;

    // RoutedMouseEventListener
    void onMouseLeave(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseMove(nuvo::imagecompo::RoutedEventArgs& args) override;
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    // KeyListener
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent&) override { return state_ == kSelecting; }

    // ContextHolder
    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

    int32_t getState() const { return state_; }
    int32_t getMode() const { return mode_; }
    int32_t getCurrent() const { return current_; }
    const std::vector<Choice>& getChoices() const { return choices_; }
    const std::vector<boost::shared_ptr<textarealayer::TextAreaLayer>>& getChoiceLayers() const
    {
        return choiceLayers_;
    }
    const std::string& getPreviousText() const { return previousText_; }
    bool isColourSet() const { return colourSet_; }
    int32_t getColour() const { return colour_; }
    const TextWaitMarkParams& getMark() const { return mark_; }

private:
    nuvo::imagecompo::InputableComponent* liveScreenArea() const;
    void appendChoice(const boost::shared_ptr<textarealayer::TextAreaLayer>& layer, const std::string& text,
                      int32_t expression, int32_t target);
    void addChoiceLayer(const boost::shared_ptr<textarealayer::TextAreaLayer>& layer);
    void leaveLayers();
    void dropChoices();

    TextAreaLayerSelector* selector_;
    LayerManager* layerManager_;
    nuvo::imagecompo::InputableComponent* screenArea_;
    std::shared_ptr<const bool> screenAreaAlive_;
    ExecSpeed* execSpeed_;
    TextWaitMarkManager* waitMarks_;
    ZetReader* zetReader_;
    int32_t state_ = kIdle;
    int32_t mode_ = kJump;
    int32_t current_ = -1;
    std::vector<Choice> choices_;
    std::vector<boost::shared_ptr<textarealayer::TextAreaLayer>> choiceLayers_;
    std::string previousText_;
    bool colourSet_ = false;
    int32_t colour_ = 0;
    TextWaitMarkParams mark_;
};

} // namespace qel
