// The interpreter of the scenario code: one timer task that steps through the
// code item by item (text, end mark, command) and hands each item to the
// executor registered for its command code.
#pragma once

#include "platform/core/TimerTask.h"
#include "script/CodeReader.h"
#include "script/ContextHolder.h"
#include "script/PauseState.h"

#include <cstdint>
#include <vector>

namespace qel {

class CodeCmdExecutor;
class Decoder;
class VariableManager;
class ZetReader;

class DecoderListener {
public:
    virtual ~DecoderListener() = default;
    virtual void onDecoderStopped(Decoder& decoder, bool reachedEnd) = 0;
};

enum class DecoderState : int32_t {
    Stopped = 0,
    Running = 1,
    InCommand = 2,
    Paused = 3,
    PausedInCommand = 4,
};

class Decoder : public nuvo::core::TimerTask, public PauseListener, public ContextHolder {
public:
    static constexpr int32_t kNoCommand = -2;
    static constexpr int32_t kTextCommand = -1;
    static constexpr int32_t kDefaultBurstBudgetMs = 200;
    static constexpr size_t kInitialTableSize = 1024;

    Decoder(VariableManager* variables, ZetReader* zetReader);
    ~Decoder() override;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void addListener(DecoderListener* listener);
    void notifyStopped(bool reachedEnd);
    void addExecutor(CodeCmdExecutor* executor);
    CodeCmdExecutor* findExecutor(int32_t code) const;
    size_t getExecutorTableSize() const { return executors_.size(); }

    bool start(int32_t position);
    void pause();
    void resume();
    void pause(const PauseEvent&) override { pause(); }
    void resume(const PauseEvent&) override { resume(); }
    void feedCommand();
    void run() override;
    void step();
    void beginCommand(int32_t code, CodeCmdExecutor* executor, int32_t start);
    void finishCommand(bool keepRunning);
    void continueRunning();
    bool isTextCommandRunning() const;
    bool restoreRunningCommand();
    // The end command: stops as at the end mark, leaving the running command recorded.
    void stopAtEnd();
    // Stops at once without telling the listeners (the program is ending): no
    // further item is interpreted, and a running command that finishes later
    // leaves the Decoder stopped.
    void halt();

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override;

    CodeReader& getReader() { return reader_; }
    DecoderState getState() const { return state_; }
    int32_t getCurrentCode() const { return currentCode_; }
    CodeCmdExecutor* getCurrentExecutor() const { return currentExecutor_; }
    int32_t getCurrentStart() const { return currentStart_; }
    int32_t getSavedCode() const { return savedCode_; }
    int32_t getPauseCount() const { return pauseCount_; }
    bool isBurst() const { return burst_; }
    void setBurst(bool burst) { burst_ = burst; }
    int32_t getBurstBudgetMs() const { return burstBudgetMs_; }
    void setBurstBudgetMs(int32_t ms) { burstBudgetMs_ = ms; }

private:
    void stopOutOfRange();
    void clearRunningCommand();
    void forgetSavedCommand();

    ZetReader* zetReader_;
    CodeReader reader_;
    std::vector<DecoderListener*> listeners_;
    DecoderState state_ = DecoderState::Stopped;
    std::vector<CodeCmdExecutor*> executors_;
    CodeCmdExecutor* defaultExecutor_ = nullptr;
    int32_t currentCode_ = kNoCommand;
    CodeCmdExecutor* currentExecutor_ = nullptr;
    int32_t currentStart_ = -1;
    int32_t savedCode_ = kNoCommand;
    int32_t savedStart_ = -1;
    std::vector<uint8_t> savedCommandBytes_;
    int32_t pauseCount_ = 0;
    bool burst_ = false;
    int32_t burstBudgetMs_ = kDefaultBurstBudgetMs;
};

} // namespace qel
