// The Decoder with its neighbours, built from a builder scenario, on a manual
// clock: tests move the time and run the timer tasks and the message pump.
#pragma once

#include "script/BitSet.h"
#include "script/CodeCmdExecutor.h"
#include "script/Decoder.h"
#include "script/DecoderCmdExecutor.h"
#include "script/ExecSpeed.h"
#include "script/PauseState.h"
#include "script/VariableManager.h"
#include "script/WaitCmdExecutor.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A configurable executor that records what the Decoder asks of it.
class StubExecutor : public qel::CodeCmdExecutor {
public:
    // codes: the executor's code list (-1 makes it the text executor).
    StubExecutor(std::vector<int32_t> codes, bool blocking);

    int32_t getCmdCode(int32_t index) override;
    void execute(int32_t code, qel::CodeReader& reader, qel::Decoder& decoder) override;
    void pauseCommand() override { log.push_back("pause"); }
    void resumeCommand() override { log.push_back("resume"); }
    void feedCommand() override;
    void abortCommand() override;
    void saveRunningCommand(nuvo::io::OutputStream& out) override;
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, qel::CodeReader& reader,
                               qel::Decoder& decoder, bool paused) override;

    // Ends the running command, as the executor's own event would.
    void finish(bool keepRunning = true);
    bool running() const { return decoder_ != nullptr; }

    std::vector<std::string> log;   // "exec <code>", "feed", "abort", "pause", "resume", "restore"
    std::string text;               // characters the text executor consumed (bytes)
    std::string saveBytes = "stub"; // what saveRunningCommand writes
    std::string restoredBytes;
    bool restoredPaused = false;
    uint32_t advanceMsOnExecute = 0; // moves the manual clock on every execute
    bool endOnFeed = true;

private:
    std::vector<int32_t> codes_;
    bool blocking_;
    qel::Decoder* decoder_ = nullptr;
};

class StopRecorder : public qel::DecoderListener {
public:
    void onDecoderStopped(qel::Decoder& decoder, bool reachedEnd) override;
    std::vector<bool> stops;
    std::vector<int32_t> runningCodeAtStop;
};

struct DecoderRig {
    explicit DecoderRig(const ZetBuilder& builder, int32_t readTextCount = 0);
    ~DecoderRig();

    qel::ZetReader zet;
    std::unique_ptr<qel::VariableManager> variables;
    qel::PauseState pauseState;
    std::unique_ptr<qel::BitSet> readTexts;
    boost::shared_ptr<qel::ExecSpeed> execSpeed;
    std::unique_ptr<qel::Decoder> decoder;
    qel::DecoderCmdExecutor decoderCommands;
    std::unique_ptr<qel::WaitCmdExecutor> wait;
    StubExecutor text{{-1}, true};
    StopRecorder stops;

    // One main-loop pass: due timer tasks, then posted messages.
    void pass();
    void passes(int n);
    // Passes while a timer task is due now or a message waits; answers how many ran.
    int runUntilIdle(int maxPasses = 100000);
    void advance(uint32_t ms);
    // Switches timeGetTime between the test's manual clock and the real one,
    // never letting it go back (the real clock continues from the manual time).
    static void useManualClock();
    static void useRealClock();
    void tick();
    void pump();
};

} // namespace testsupport
