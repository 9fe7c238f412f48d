// The click wait: command 96 stops the script until the player presses the
// left button on the screen area or the key of "Basic.Enter", fast-forward
// feeds the command, or a hook (auto-click) ends it. Commands 97 to 99 set up
// the executor's own wait mark, which is its game-context record. Hooks are
// told when a wait begins and ends. Main thread only.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"
#include "text/TextWaitMark.h"
#include "ui/compo/InputableComponent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qel {

class ExecSpeed;

class ClickCmdHook {
public:
    virtual void onClickWaitBegin() = 0;
    virtual void onClickWaitEnd() = 0;

protected:
    ~ClickCmdHook() = default;
};

class ClickCmdExecutor : public CodeCmdExecutorImpl<ClickCmdExecutor>,
                         public nuvo::imagecompo::RoutedMouseEventListener,
                         public nuvo::imagecompo::KeyListener,
                         public ContextHolder {
public:
    enum State : int32_t { kIdle = 0, kWaiting = 1, kPaused = 2 };
    static constexpr size_t kMaxLayerIds = 256;

    // Nothing is owned. The screen area may go first (it is then forgotten);
    // the others must outlive the executor. Any may be null; the record needs
    // the wait marks (their scenario reader names the images).
    ClickCmdExecutor(nuvo::imagecompo::InputableComponent* screenArea, ExecSpeed* execSpeed,
                     TextWaitMarkManager* waitMarks);
    // Drops a running wait without ending its command and leaves the screen
    // area's lists.
    ~ClickCmdExecutor() override;
    ClickCmdExecutor(const ClickCmdExecutor&) = delete;
    ClickCmdExecutor& operator=(const ClickCmdExecutor&) = delete;

    static const CommandTableEntry<ClickCmdExecutor>* commandTable();

    // Handlers.
    void waitClick();
    void setMarkFrames();
    void setMarkPlacement();
    void setMarkLayers();

    // CodeCmdExecutor
    void pauseCommand() override;
    void resumeCommand() override;
    void feedCommand() override { endWait(); }
    void abortCommand() override { endWait(); }
    void saveRunningCommand(nuvo::io::OutputStream&) override {}
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, CodeReader& reader, Decoder& decoder,
                               bool paused) override;

    // A hook is listed once; the executor does not own hooks.
    void addHook(ClickCmdHook* hook);
    void removeHook(ClickCmdHook* hook);
    // False when a wait runs already or fast-forward is on.
    bool beginWait();
    void endWait();
    // Shows the own mark again while a wait runs.
    void showOwnMark();

    // RoutedMouseEventListener
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs& args) override;
    // KeyListener
    void onKeyDown(const nuvo::imagecompo::KeyEvent& event) override;
    bool wantsKey(const nuvo::imagecompo::KeyEvent&) override { return state_ == kWaiting; }

    // ContextHolder
    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

    int32_t getState() const { return state_; }
    const TextWaitMarkParams& getOwnParams() const { return params_; }
    void setOwnParams(const TextWaitMarkParams& params) { params_ = params; }
    const std::vector<ClickCmdHook*>& getHooks() const { return hooks_; }
    TextWaitMarkManager* getWaitMarkManager() const { return waitMarks_; }
    // True while the executor exists, for hooks that may outlive it.
    std::shared_ptr<const bool> getLifeToken() const { return alive_; }

private:
    nuvo::imagecompo::InputableComponent* liveScreenArea() const;
    void listen();
    void stopListening();

    nuvo::imagecompo::InputableComponent* screenArea_;
    std::shared_ptr<const bool> screenAreaAlive_;
    ExecSpeed* execSpeed_;
    TextWaitMarkManager* waitMarks_;
    int32_t state_ = kIdle;
    std::vector<ClickCmdHook*> hooks_;
    TextWaitMarkParams params_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qel
