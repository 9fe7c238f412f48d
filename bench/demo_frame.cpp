// The demo's busiest scene, played by the program itself (headless) up to the
// page by the sea: the sky, three birds and four glints on the sea in the
// graph area, the message frame, its four buttons, the message text and the
// title's text areas under the screen area, the wait mark. Measures a full
// repaint of the 800 x 600 screen image from the component tree, reported with
// its ratio to a memcpy of the frame in the same run ("memcpy_ratio"; the
// acceptance is at most 40), and one reveal step of the page's text.
#include "app/EngineAssembly.h"
#include "app/MainWindow.h"
#include "app/Ro2App.h"

#include "compat/testing/fonts.h"
#include "compat/testing/headless.h"
#include "compat/testing/input.h"
#include "image/Image.h"
#include "platform/core/AppStartup.h"
#include "platform/core/MainLoop.h"
#include "platform/core/WindowWin32.h"
#include "player/SelectCmdExecutor.h"
#include "scene/GraphArea.h"
#include "scene/LayerManager.h"
#include "scene/ScreenArea.h"
#include "script/Decoder.h"
#include "tests/support/settings_sandbox.h"
#include "text/TextAreaLayer.h"
#include "text/TextWaitMark.h"
#include "ui/compo/ScreenInputComponent.h"
#include "ui/screen2d/Screen2D.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMessageLayer = 200;
constexpr int32_t kClickWait = 96;
constexpr int32_t kChoiceWait = 112;
// The English line of the page the benchmark stops at.
constexpr const char* kSeaLine = "The sound of the waves";

std::string demoScenario()
{
    // The build writes the demo beside the program: build/app/demo, this program being in build/bench.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "demo" / "demo.zet")
        .string();
}

double memcpyFrameSeconds()
{
    std::vector<uint8_t> from(size_t(800) * 600 * 4, 0x5A), to(from.size());
    const int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Plays the demo to the page by the sea, then hands the engine to the measure
// and ends the program.
class ToTheSea : public nuvo::core::MainLoopTimeWaitObject {
public:
    explicit ToTheSea(ro2::Ro2App& app, std::function<void(ro2::EngineAssembly&)> measure)
        : app_(app), measure_(std::move(measure))
    {
    }
    uint32_t getWaitMilliseconds(uint64_t) override { return 1; }

    bool onLoop() override
    {
        ro2::EngineAssembly& a = app_.getAssembly();
        if (done_ || !a.getDecoder() || !app_.getMainWindow())
            return true;
        qel::Decoder& d = *a.getDecoder();
        const bool waiting = d.getState() == qel::DecoderState::InCommand;
        const std::pair<int32_t, int32_t> at(d.getCurrentCode(), d.getCurrentStart());
        if (at != at_) {
            at_ = at;
            acted_ = false;
            pointed_ = false;
        }
        if (!waiting || acted_ || a.getGraphArea()->isTransitionRunning())
            return true;
        if (at.first == kChoiceWait) {
            // The title's Start, then the sea.
            const auto& select = *a.getSelectCmdExecutor();
            const int32_t want = select.getChoices().size() == 2 ? 1 : 0;
            if (select.getCurrent() == want) {
                key("Return");
                acted_ = true;
            } else if (!pointed_ || select.getCurrent() != pointedFrom_) {
                key("Down");
                pointed_ = true;
                pointedFrom_ = select.getCurrent();
            }
        } else if (at.first == kClickWait) {
            auto area = boost::dynamic_pointer_cast<qel::textarealayer::TextAreaLayer>(
                a.getLayerManager()->getLayer(kMessageLayer));
            if (!area || area->isRevealing() || !a.getWaitMarks()->isShown())
                return true;
            if (text(*area).find(kSeaLine) != std::string::npos) {
                done_ = true;
                measure_(a);
                app_.getMainWindow()->destroy();
                return true;
            }
            nuvo::math::Point p(400, 300);
            compat::testing::pushMouseMove(handle(), p.x, p.y);
            compat::testing::pushMouseButton(handle(), 1, true, 1, p.x, p.y);
            compat::testing::pushMouseButton(handle(), 1, false, 1, p.x, p.y);
            acted_ = true;
        }
        return true;
    }

    bool reached() const { return done_; }

private:
    HWND handle() { return qel::rawWindowOf(app_.getMainWindow().get())->getHandle(); }
    void key(const char* name)
    {
        compat::testing::pushKey(handle(), true, name);
        compat::testing::pushKey(handle(), false, name);
    }
    static std::string text(const qel::textarealayer::TextAreaLayer& area)
    {
        std::string out;
        for (const auto& element : area.getInlines())
            if (const auto* c = dynamic_cast<const qel::textarealayer::Character*>(element.get()))
                if (c->code >= 0 && c->code < 0x80)
                    out.push_back(char(c->code));
        return out;
    }

    ro2::Ro2App& app_;
    std::function<void(ro2::EngineAssembly&)> measure_;
    std::pair<int32_t, int32_t> at_{-1, -1};
    bool acted_ = false;
    bool pointed_ = false;
    int32_t pointedFrom_ = -1;
    bool done_ = false;
};

// Runs the demo in this process with the measure at the page by the sea.
void playToTheSea(benchmark::State& state, const std::function<void(ro2::EngineAssembly&)>& measure)
{
    compat::testing::enableHeadless();
    compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
    testsupport::SettingsSandbox sandbox;
    nuvo::core::setAppArgs({"-s", demoScenario()});
    bool reached = false;
    {
        ro2::Ro2App app;
        ToTheSea driver(app, measure);
        app.getMainLoop().addTimeWaitObject(&driver);
        app.start();
        reached = driver.reached();
    }
    nuvo::core::setAppArgs({});
    if (!reached)
        state.SkipWithError("the demo did not reach the page by the sea");
}

void BM_DemoFullRepaint(benchmark::State& state)
{
    playToTheSea(state, [&](ro2::EngineAssembly& a) {
        nuvo::imagecompo::ScreenInputComponent& screen = *a.getScreenInputComponent();
        state.counters["layers"] = double(a.getLayerManager()->getLayers().size());
        const double copySeconds = memcpyFrameSeconds();
        double frameSeconds = 0.0;
        int64_t n = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            screen.markAllDirty();
            screen.paintDirtyRects();
            frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++n;
            benchmark::ClobberMemory();
        }
        // The painted areas go nowhere: the screen's transfer is not measured.
        screen.resetDirtyRects();
        const double perFrame = frameSeconds / double(n > 0 ? n : 1);
        state.counters["frame_ms"] = perFrame * 1e3;
        state.counters["memcpy_ms"] = copySeconds * 1e3;
        state.counters["memcpy_ratio"] = perFrame / copySeconds;
    });
}

void BM_DemoTextRevealStep(benchmark::State& state)
{
    playToTheSea(state, [&](ro2::EngineAssembly& a) {
        auto area = boost::dynamic_pointer_cast<qel::textarealayer::TextAreaLayer>(
            a.getLayerManager()->getLayer(kMessageLayer));
        if (!area)
            return;
        const uint32_t count = uint32_t(area->getInlines().size());
        for (auto _ : state) {
            if (!area->isRevealing() || area->getShownCount() + 1 >= count) {
                state.PauseTiming();
                area->stopReveal();
                area->setShownCount(0);
                area->startReveal();
                state.ResumeTiming();
            }
            area->revealStep();
        }
        area->stopReveal();
        area->showAll();
    });
}

BENCHMARK(BM_DemoFullRepaint)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_DemoTextRevealStep)->Unit(benchmark::kMicrosecond);

} // namespace
