// Scenario code: arbitrary bytes as the code section of a scenario that the
// engine, assembled once per process as the program assembles it, opens as it
// reloads a scenario file. The header, the options, the variables and the
// resources (a picture, a sound, a movie) stay well formed, so every input
// reaches the decoder and the command executors, each reading its own
// parameters. Time runs on the manual clock; the decoder runs a bounded
// number of commands while the driver clicks, picks choices, presses Escape
// and skips whatever the script waits for, then the game context is reset.
#include "compat/testing/clock.h"
#include "compat/testing/input.h"
#include "compat/testing/messagebox.h"
#include "fuzz/engine_fuzz_support.h"
#include "platform/core/MainLoop.h"
#include "platform/core/WindowWin32.h"
#include "player/UiStyleSheet.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextManager.h"
#include "script/Decoder.h"
#include "script/ZetReader.h"
#include "tests/app/scene_kit.h"
#include "tests/support/sound_writer.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Commands the decoder hands out per input, and main-loop passes per input.
// The slowest inputs add text to one page again and again (the whole page is
// laid out again each time, so their time grows with the square of the
// count) or save in a loop (a thumbnail and a digest each time); 48 commands
// reach as much of the engine as 64 did, at about a fifth more runs a second.
constexpr uint32_t kCommandLimit = 48;
constexpr int kPassLimit = 24;
// Manual time of one pass.
constexpr uint32_t kPassMs = 100;
// The main window's client area: every pass paints and uploads what changed
// of it, and every save paints all of it for the thumbnail.
constexpr int32_t kScreenWidth = 160;
constexpr int32_t kScreenHeight = 120;

using fuzzengine::OwnerApp;
using fuzzsupport::writeBytes;

std::string readBytes(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

uint32_t g_commands = 0;

// Stands in front of one executor of the assembled engine for the codes the
// decoder gives it, counting the commands: past the limit the decoder stops
// instead (a script that jumps to itself never hands the main loop back on
// the manual clock).
class CountingExecutor : public qel::CodeCmdExecutor {
public:
    CountingExecutor(qel::CodeCmdExecutor* inner, std::vector<int32_t> codes)
        : inner_(inner), codes_(std::move(codes))
    {
        codes_.push_back(0);
    }
    int32_t getCmdCode(int32_t index) override { return codes_[size_t(index)]; }
    void execute(int32_t code, qel::CodeReader& reader, qel::Decoder& decoder) override
    {
        if (++g_commands > kCommandLimit) {
            decoder.finishCommand(false);
            return;
        }
        inner_->execute(code, reader, decoder);
    }
    void pauseCommand() override { inner_->pauseCommand(); }
    void resumeCommand() override { inner_->resumeCommand(); }
    void feedCommand() override { inner_->feedCommand(); }
    void abortCommand() override { inner_->abortCommand(); }
    void saveRunningCommand(nuvo::io::OutputStream& out) override { inner_->saveRunningCommand(out); }
    void restoreRunningCommand(nuvo::io::InputStream& in, int32_t code, qel::CodeReader& reader,
                               qel::Decoder& decoder, bool paused) override
    {
        inner_->restoreRunningCommand(in, code, reader, decoder, paused);
    }

private:
    qel::CodeCmdExecutor* inner_;
    std::vector<int32_t> codes_;
};

// Ends every run of the main loop after one pass, without sleeping.
class OnePass : public nuvo::core::MainLoopTimeWaitObject {
public:
    uint32_t getWaitMilliseconds(uint64_t) override { return 0; }
    bool onLoop() override { return false; }
};

// The scenario every input is put into: the scene's options (with a smaller
// main window), variables and picture, a sound and a movie beside it, the
// built-in style sheet's images.
testsupport::ZetBuilder scenarioBuilder(const std::string& folder)
{
    using testsupport::OptionValue;
    testsupport::ZetBuilder builder = assemblykit::sceneBuilder(
        {{"MainWindow", OptionValue::map({{"ClientWidth", OptionValue::integer(kScreenWidth)},
                                          {"ClientHeight", OptionValue::integer(kScreenHeight)}})}});
    builder.intGroup("J", 4, true);
    builder.flagGroup("F", 8);
    builder.stringGroup("T", 2, true);
    builder.frame("Frame", {{"a", 0, 2}, {"b", 1, 1}});
    builder.audioFile("sound", "file-wav", "sound.wav");
    builder.videoFile("movie", "file-mpg", "movie.mpg");
    assemblykit::addStyleSheetImages(builder, folder);
    return builder;
}

// The program's engine over the scenario in a folder of its own, with the
// settings and data folders beside it.
struct Engine {
    std::string folder;
    std::string scenario;
    std::unique_ptr<OwnerApp> app;
    std::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<ro2::EngineAssembly> assembly;
    std::vector<std::unique_ptr<CountingExecutor>> counters;
    OnePass onePass;
    // The scenario file up to its end mark, without code: each input's file
    // is this, the input as the code chunk, and the end mark.
    std::string head;

    Engine()
    {
        folder = fuzzengine::prepareEngineFolder("code");
        compat::testing::setManualTime(100000);
        compat::testing::takeMessageBoxes();

        const std::vector<uint8_t> pictures = assemblykit::splitPictureArchive();
        writeBytes(folder + "/pictures.iar", pictures.data(), pictures.size());
        testsupport::WaveSpec wave;
        wave.channels = 1;
        wave.rate = 8000;
        wave.bits = 8;
        wave.data.assign(800, char(0x80));
        const std::string sound = testsupport::waveFile(wave);
        writeBytes(folder + "/sound.wav", sound.data(), sound.size());
        const std::string movie = readBytes(std::string(RO2_SOURCE_ROOT) + "/fuzz/corpus/movie_graph/cut.mpg");
        writeBytes(folder + "/movie.mpg", movie.data(), movie.size());
        scenario = folder + "/game.zet";
        head = scenarioBuilder(folder).omitEnds().bytes();
        testsupport::ScriptAssembler code;
        code.end();
        writeScenario(code.finish());
        assemble();
    }

    void writeScenario(const std::string& code)
    {
        std::string bytes = head;
        testsupport::ZetBuilder::appendChunk(bytes, "CODE", testsupport::ZetBuilder::scramble(code));
        testsupport::ZetBuilder::appendChunk(bytes, "ENDS", std::string());
        writeBytes(scenario, bytes.data(), bytes.size());
    }

    void assemble()
    {
        assembly = std::make_unique<ro2::EngineAssembly>();
        if (!assembly->openScenario(scenario, "ro2sys", 5, 0))
            std::abort();
        app = std::make_unique<OwnerApp>();
        window = fuzzengine::attachMainWindow(*assembly, *app);
        window->show();
        app->getMainLoop().addTimeWaitObject(&onePass);
        assembly->setOwner(app.get());
        qel::loadUiStyleSheet(assembly->getScenarioReader().get(), std::string());
        if (!assembly->createAndStart())
            std::abort();
        countCommands();
    }

    // An engine whose window a script closed, or left waiting for good, is
    // made again (rare: the exit command, a window that stays open).
    void reassemble()
    {
        counters.clear();
        assembly.reset();
        if (window && handle() != nullptr && IsWindow(handle()))
            window->destroy();
        app.reset();
        window.reset();
        assemble();
    }

    // Every executor of the decoder behind a counting one for its codes.
    void countCommands()
    {
        qel::Decoder& decoder = *assembly->getDecoder();
        std::map<qel::CodeCmdExecutor*, std::vector<int32_t>> codes;
        if (qel::CodeCmdExecutor* text = decoder.findExecutor(qel::Decoder::kTextCommand))
            codes[text].push_back(qel::Decoder::kTextCommand);
        for (int32_t code = 1; code < int32_t(decoder.getExecutorTableSize()); ++code)
            if (qel::CodeCmdExecutor* executor = decoder.findExecutor(code))
                codes[executor].push_back(code);
        for (auto& [executor, list] : codes) {
            counters.push_back(std::make_unique<CountingExecutor>(executor, list));
            decoder.addExecutor(counters.back().get());
        }
    }

    HWND handle() const
    {
        nuvo::core::WindowWin32Raw* raw = window ? qel::rawWindowOf(window.get()) : nullptr;
        return raw ? raw->getHandle() : nullptr;
    }
    bool healthy() const
    {
        HWND h = handle();
        return h != nullptr && IsWindow(h) && assembly->getDecoder()->getPauseCount() == 0;
    }

    void pass()
    {
        compat::testing::advanceManualTime(kPassMs);
        app->getMainLoop().run();
    }
    void click()
    {
        const int x = kScreenWidth / 2;
        const int y = kScreenHeight / 2;
        compat::testing::pushMouseMove(handle(), x, y);
        compat::testing::pushMouseButton(handle(), 1, true, 1, x, y);
        compat::testing::pushMouseButton(handle(), 1, false, 1, x, y);
    }
    void tapKey(const char* key)
    {
        compat::testing::pushKey(handle(), true, key);
        compat::testing::pushKey(handle(), false, key);
    }
    // What a player does while the script waits: click, pick the next choice,
    // close a window, skip.
    void nudge(int still)
    {
        switch (still % 5) {
        case 1: click(); break;
        case 2:
            tapKey("Down");
            tapKey("Return");
            break;
        case 3: tapKey("Escape"); break;
        case 4: assembly->getDecoder()->feedCommand(); break;
        default: break;
        }
    }
};

Engine& engine()
{
    static Engine* theEngine = new Engine();
    return *theEngine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Engine& e = engine();
    e.writeScenario(std::string(reinterpret_cast<const char*>(data), size));
    qel::ContextManager& contexts = *e.assembly->getContextManager();
    // As the reload of the scenario file does: the new file, a fresh game.
    if (!e.assembly->getScenarioReader()->open(e.scenario))
        __builtin_trap();
    contexts.resetAll();
    qel::Decoder& decoder = *e.assembly->getDecoder();
    g_commands = 0;
    if (!decoder.start(0))
        __builtin_trap();
    int32_t code = decoder.getCurrentCode();
    int32_t start = decoder.getCurrentStart();
    int still = 0;
    for (int pass = 0; pass < kPassLimit && decoder.getState() != qel::DecoderState::Stopped; ++pass) {
        e.pass();
        if (!e.healthy())
            break;
        if (decoder.getCurrentCode() == code && decoder.getCurrentStart() == start) {
            e.nudge(++still);
        } else {
            code = decoder.getCurrentCode();
            start = decoder.getCurrentStart();
            still = 0;
        }
    }
    // The game context reset, as when the player restarts, and the script
    // stopped (a reset script runs again from its start).
    if (e.healthy()) {
        contexts.resetAll();
        decoder.stopAtEnd();
        e.tapKey("Escape");
        e.pass();
    }
    compat::testing::takeMessageBoxes();
    if (!e.healthy() || decoder.getState() != qel::DecoderState::Stopped)
        e.reassemble();
    return 0;
}
