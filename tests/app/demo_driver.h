// The demo that the build writes beside the program, played by a driver.
//
// Each run is a process of its own (the test program started again on one of
// its hidden DemoRun tests), so that a later run starts from the files alone.
// Inside it, a driver on the main loop works through a script of steps: each
// step waits for a state of the engine (a click wait, a choice, a window
// open), then clicks, presses a key or captures a frame, all through the input
// the main window receives. Time runs on compat's manual clock, advanced by
// the driver on every pass of the main loop, so that what a frame shows does
// not hang on the machine's speed. No step waits a fixed time.
//
// Frames are the 2D screen's composed image, box-averaged to 200 x 150 and
// compared with the PPM references beside this file: equal when 99 % of the
// pixels differ by at most 16 in every channel. With
// RO2_DEMO_REWRITE_REFERENCES=1 the references are written anew instead (look
// at them before committing them).
#pragma once

#include "app/EngineAssembly.h"
#include "app/MainWindow.h"
#include "app/Ro2App.h"

#include "compat/testing/clock.h"
#include "compat/testing/input.h"
#include "compat/testing/messagebox.h"
#include "compat/win32/codepage.h"
#include "image/Image.h"
#include "platform/core/AppStartup.h"
#include "platform/core/Clock.h"
#include "platform/core/MainLoop.h"
#include "platform/core/WindowWin32.h"
#include "player/MainMenu.h"
#include "player/MessageBoxWui.h"
#include "player/QuickSaveLoad.h"
#include "player/SaveConfirmWindow.h"
#include "player/SimpleUserCmds.h"
#include "player/SelectCmdExecutor.h"
#include "player/UserCmdManager.h"
#include "scene/GraphArea.h"
#include "scene/ImageEffector.h"
#include "scene/LayerManager.h"
#include "scene/MovieLayer.h"
#include "script/Decoder.h"
#include "script/ZetReader.h"
#include "tests/app/assembly_kit.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/text_area_rig.h"
#include "text/TextAreaLayer.h"
#include "text/TextWaitMark.h"
#include "ui/compo/ScreenInputComponent.h"
#include "scene/ScreenArea.h"
#include "ui/screen2d/Screen2D.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace demoplay {

namespace fs = std::filesystem;

constexpr int kBoxWidth = 200;
constexpr int kBoxHeight = 150;
constexpr int kTolerance = 16;
constexpr double kRequiredShare = 0.99;

// The demo's layers that the tests look at.
constexpr int32_t kBackgroundLayer = 0;
constexpr int32_t kMovieLayer = 50;
constexpr int32_t kMessageLayer = 200;
constexpr int32_t kTitleMenuLayer = 202;

// Commands the steps wait at.
constexpr int32_t kClickWait = 96;
constexpr int32_t kChoiceWait = 112;
constexpr int32_t kMovieWait = 242;

const char* const kRunVariable = "RO2_DEMO_RUN";
const char* const kResultVariable = "RO2_DEMO_RESULT";
const char* const kHomeVariable = "RO2_DEMO_HOME";
// A scenario to play in place of the demo beside the program (a copy of it).
const char* const kScenarioVariable = "RO2_DEMO_SCENARIO_FILE";

// ---- frames ----

// A small RGB picture: the frame the tests compare.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

inline Frame boxAverage(const nuvo::image::Image& image)
{
    Frame out;
    out.width = kBoxWidth;
    out.height = kBoxHeight;
    out.rgb.assign(size_t(kBoxWidth) * kBoxHeight * 3, 0);
    const int bw = image.width / kBoxWidth, bh = image.height / kBoxHeight;
    if (bw < 1 || bh < 1)
        return out;
    for (int by = 0; by < kBoxHeight; ++by)
        for (int bx = 0; bx < kBoxWidth; ++bx) {
            uint32_t sum[3] = {0, 0, 0};
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    const uint32_t argb = image.getPixel(bx * bw + x, by * bh + y);
                    sum[0] += (argb >> 16) & 0xFF;
                    sum[1] += (argb >> 8) & 0xFF;
                    sum[2] += argb & 0xFF;
                }
            uint8_t* p = out.rgb.data() + (size_t(by) * kBoxWidth + size_t(bx)) * 3;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t((sum[c] + uint32_t(bw * bh) / 2) / uint32_t(bw * bh));
        }
    return out;
}

inline bool writePpm(const fs::path& path, const Frame& frame)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(frame.rgb.data()), std::streamsize(frame.rgb.size()));
    return bool(out);
}

inline bool readPpm(const fs::path& path, Frame& frame)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> frame.width >> frame.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        frame.width != kBoxWidth || frame.height != kBoxHeight)
        return false;
    in.get();
    frame.rgb.resize(size_t(frame.width) * size_t(frame.height) * 3);
    in.read(reinterpret_cast<char*>(frame.rgb.data()), std::streamsize(frame.rgb.size()));
    return bool(in);
}

// The share of pixels whose channels all differ by at most the tolerance.
inline double shareAlike(const Frame& a, const Frame& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0.0;
    size_t alike = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        bool close = true;
        for (size_t c = 0; c < 3; ++c)
            close = close && std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])) <= kTolerance;
        alike += close ? 1 : 0;
    }
    return double(alike) / double(a.rgb.size() / 3);
}

inline fs::path referencePath(const std::string& name)
{
    return fs::path(RO2_SOURCE_ROOT) / "tests" / "app" / ("demo_" + name + ".ppm");
}

// Compares a captured frame with its reference (or rewrites the reference).
inline void checkFrame(const std::string& name, const Frame& captured)
{
    const fs::path reference = referencePath(name);
    const char* rewrite = std::getenv("RO2_DEMO_REWRITE_REFERENCES");
    if (rewrite != nullptr && std::string(rewrite) == "1") {
        EXPECT_TRUE(writePpm(reference, captured)) << reference;
        return;
    }
    Frame expected;
    ASSERT_TRUE(readPpm(reference, expected)) << "no reference " << reference;
    const double share = shareAlike(captured, expected);
    if (share < kRequiredShare) {
        const fs::path seen = fs::temp_directory_path() / ("demo_" + name + ".seen.ppm");
        writePpm(seen, captured);
        ADD_FAILURE() << "frame " << name << ": only " << share * 100.0 << " % of the pixels match " << reference
                      << "; the frame seen is " << seen
                      << " (after a deliberate change of the demo or of what the engine shows of it, run the test "
                         "with RO2_DEMO_REWRITE_REFERENCES=1 and review the new reference)";
    }
}

// UTF-8 text as the engine holds it.
inline std::string cp932(const std::string& utf8)
{
    std::string bytes;
    EXPECT_TRUE(compat::utf8ToCodePage(932, utf8, bytes)) << utf8;
    return bytes;
}

// ---- the driver ----

// One step of a run: done when it answers true; the next one starts then.
struct Step {
    std::string name;
    std::function<bool()> done;
};

class Driver : public nuvo::core::MainLoopTimeWaitObject {
public:
    // A run has hung when nothing moves for this long on the manual clock: no
    // step is done and the script stays in one command. Counted in passes of
    // the main loop, not in real time: a slow or loaded machine makes a run
    // longer but never fails it, while a lost wake-up fails it after as many
    // passes on any machine, the engine's state told.
    uint32_t stillLimitMs = 120 * 1000;
    // Manual time added on each pass of the main loop.
    uint32_t passMs = 10;
    // The same while the graph area plays a transition: no frame is compared
    // then (a step that captures waits for its end), and a transition's every
    // pass redraws the whole screen, the dearest passes of a run.
    uint32_t transitionPassMs = 50;
    std::vector<Step> steps;
    // Told when the run hangs.
    std::function<std::string()> progress;

    // The driver outlives the application whose loop calls it.
    void attach(ro2::Ro2App& app) { app_ = &app; }

    uint32_t getWaitMilliseconds(uint64_t) override { return 1; }

    bool onLoop() override
    {
        qel::Decoder* d = app_->getAssembly().getDecoder().get();
        const boost::shared_ptr<qel::GraphArea> graph = assembly().getGraphArea();
        const uint32_t pass = graph && graph->isTransitionRunning() ? std::max(passMs, transitionPassMs) : passMs;
        compat::testing::advanceManualTime(pass);
        if (!d || !app_->getMainWindow())
            return true;
        const Motion motion{next_, d->getCurrentCode(), d->getCurrentStart(), int(d->getState())};
        if (motion != motion_) {
            motion_ = motion;
            stillMs_ = 0;
        } else if (stillMs_ <= stillLimitMs && (stillMs_ += pass) > stillLimitMs) {
            ADD_FAILURE() << "the run hangs: nothing moved for " << stillMs_ / 1000 << " s on the manual clock; waiting for step \""
                          << waitingFor() << "\"; decoder state " << int(d->getState()) << ", command "
                          << d->getCurrentCode() << ", at " << d->getReader().getPosition()
                          << "; player commands running:" << runningCommands() << "; " << transitionState()
                          << (progress ? "; " + progress() : std::string());
            app_->getMainWindow()->destroy();
            return true;
        }
        while (next_ < steps.size() && steps[next_].done()) {
            ++next_;
            held_ = 0;
        }
        return true;
    }

    // The shared transition player's state, for a run that hangs in a transition.
    std::string transitionState()
    {
        boost::shared_ptr<qel::GraphArea> graph = assembly().getGraphArea();
        const boost::shared_ptr<qel::ImageEffector> e = graph ? graph->getEffector() : nullptr;
        if (!e)
            return "no transition player";
        return "transition player: state " + std::to_string(e->getState()) + ", owned by the graph area " +
               (graph->ownsEffector() ? "yes" : "no") + ", kind " + std::to_string(e->getKind()) + ", elapsed " +
               std::to_string(e->getElapsedMs()) + " of " + std::to_string(e->getStepCount()) + " ms, scheduled " +
               (e->isScheduled() ? "yes" : "no") + ", due in " +
               std::to_string(int64_t(e->getDue() - nuvo::core::getTimeNs()) / 1000000) + " ms";
    }

    std::string runningCommands()
    {
        std::string names;
        for (const qel::UserCmdPtr& c : assembly().getUserCmdManager()->getCommands())
            if (c->isRunning())
                names += std::string(" ") + c->getName();
        return names;
    }

    // The name of the last step done ("" before the first).
    std::string lastStep() const { return next_ == 0 ? std::string() : steps[next_ - 1].name; }
    std::string waitingFor() const { return next_ < steps.size() ? steps[next_].name : std::string("(all done)"); }
    bool allDone() const { return next_ == steps.size(); }

    // True for the first n calls within a step: a step that captures a frame
    // lets the screen's painter have a few passes over the state it waited for.
    bool holding(int n) { return ++held_ < n; }

    ro2::EngineAssembly& assembly() { return app_->getAssembly(); }
    qel::Decoder& decoder() { return *assembly().getDecoder(); }
    ro2::Ro2App& app() { return *app_; }

    bool waitingAt(int32_t code)
    {
        qel::Decoder& d = decoder();
        return d.getCurrentCode() == code && d.getState() == qel::DecoderState::InCommand;
    }

    boost::shared_ptr<qel::textarealayer::TextAreaLayer> messageArea()
    {
        return boost::dynamic_pointer_cast<qel::textarealayer::TextAreaLayer>(
            assembly().getLayerManager()->getLayer(kMessageLayer));
    }
    // The page's text in code page 932, the characters one after another.
    std::string messageText()
    {
        auto area = messageArea();
        return area ? testsupport::TextScriptRig::text(*area) : std::string();
    }
    // The page is shown in full, its wait mark beside it, and the script waits for a click.
    bool pageShown()
    {
        auto area = messageArea();
        return area && waitingAt(kClickWait) && !area->isRevealing() &&
               area->getShownCount() == area->getInlines().size() && !area->getInlines().empty() &&
               assembly().getWaitMarks()->isShown();
    }

    // ---- input, as the main window receives it ----

    HWND handle() { return qel::rawWindowOf(app_->getMainWindow().get())->getHandle(); }

    // A point of a component in the coordinates of the window's client area.
    nuvo::math::Point centreOf(const nuvo::imagecompo::Component* c)
    {
        nuvo::math::Point p(c->getRect().width / 2, c->getRect().height / 2);
        nuvo::imagecompo::Component::convertPoint(c, p, assembly().getScreenInputComponent().get());
        return p;
    }
    void clickAt(int x, int y, int button = 1)
    {
        compat::testing::pushMouseMove(handle(), x, y);
        compat::testing::pushMouseButton(handle(), button, true, 1, x, y);
        compat::testing::pushMouseButton(handle(), button, false, 1, x, y);
    }
    void clickOn(const nuvo::imagecompo::Component* c)
    {
        const nuvo::math::Point p = centreOf(c);
        clickAt(p.x, p.y);
    }
    void tapKey(const char* name)
    {
        compat::testing::pushKey(handle(), true, name);
        compat::testing::pushKey(handle(), false, name);
    }
    // A component that is laid out and can be clicked.
    static bool ready(const nuvo::imagecompo::Component* c) { return c && c->getRect().width > 0; }

    template <class T>
    T* command(const char* name)
    {
        return dynamic_cast<T*>(assembly().getUserCmdManager()->find(name).get());
    }

    // The button of the main menu's item that runs the command, once the menu is open.
    nuvo::imagecompo::Component* menuItem(const char* name)
    {
        auto* menuCommand = command<qel::UserCmdMainMenuWui>("MainMenu");
        qel::MainMenuWindowWui* menu = menuCommand ? menuCommand->getMenu() : nullptr;
        if (!menu || !menu->isOpen())
            return nullptr;
        for (const qel::MainMenuWindowWui::Entry& entry : menu->getEntries())
            if (entry.first && std::string(entry.first->getName()) == name && ready(entry.button.get()) &&
                entry.button->isEnabled())
                return entry.button.get();
        return nullptr;
    }

    // ---- steps that runs share ----

    // Right click on the scene, then the main menu's item.
    void addMenuSteps(const char* item)
    {
        steps.push_back({std::string("right click for the menu (") + item + ")", [this] {
                             clickAt(400, 300, 3);
                             return true;
                         }});
        steps.push_back({std::string("menu item ") + item, [this, item] {
                             nuvo::imagecompo::Component* button = menuItem(item);
                             if (!button)
                                 return false;
                             clickOn(button);
                             return true;
                         }});
    }

    // Yes to the confirmation of "Exit": the program ends.
    void addExitAnswerStep()
    {
        steps.push_back({"yes to exit", [this] {
                             auto* exit = command<qel::UserCmdExit>("Exit");
                             auto* box = exit ? dynamic_cast<qel::MessageBoxWui*>(exit->getConfirmBox()) : nullptr;
                             if (!box || !box->getWindow() || !ready(box->getWindow()->yesButton))
                                 return false;
                             clickOn(box->getWindow()->yesButton);
                             return true;
                         }});
    }

    // The title menu waits for a choice: the keys point at choice index and Enter decides it.
    void addTitleChoiceSteps(int index, const std::function<void()>& atTitle = {})
    {
        steps.push_back({"title menu", [this, index, atTitle] {
                             if (!titleMenuWaiting() || holding(3))
                                 return false;
                             if (atTitle)
                                 atTitle();
                             for (int i = 0; i <= index; ++i)
                                 tapKey("Down");
                             return true;
                         }});
        addDecideSteps(index, "title choice");
    }
    // Enter once the highlight is on the choice.
    void addDecideSteps(int index, const std::string& name)
    {
        steps.push_back({name, [this, index] {
                             if (assembly().getSelectCmdExecutor()->getCurrent() != index)
                                 return false;
                             tapKey("Return");
                             return true;
                         }});
    }
    // The story's choice, once it waits: the keys point at the hills and Enter decides.
    void addHillsChoiceSteps()
    {
        steps.push_back({"story choice", [this] {
                             const auto& select = *assembly().getSelectCmdExecutor();
                             if (!waitingAt(kChoiceWait) || select.getState() != qel::SelectCmdExecutor::kSelecting ||
                                 select.getChoices().size() != 2)
                                 return false;
                             tapKey("Down");
                             return true;
                         }});
        addDecideSteps(0, "to the hills");
    }
    // F9 on the title menu, and the load confirmed.
    void addQuickLoadFromTitleSteps()
    {
        steps.push_back({"F9 at the title", [this] {
                             if (!titleMenuWaiting() || holding(3))
                                 return false;
                             tapKey("F9");
                             return true;
                         }});
        steps.push_back({"the quick load confirmed", [this] {
                             auto* quickLoad = command<qel::UserCmdQuickLoadWui>("QuickLoad");
                             qel::SaveConfirmWindowWui* confirm = quickLoad ? quickLoad->getConfirmWindow() : nullptr;
                             if (!confirm || !ready(confirm->okButton))
                                 return false;
                             clickOn(confirm->okButton);
                             return true;
                         }});
    }
    bool titleMenuWaiting()
    {
        const auto& select = *assembly().getSelectCmdExecutor();
        return waitingAt(kChoiceWait) && select.getState() == qel::SelectCmdExecutor::kSelecting &&
               select.getChoices().size() == 5 && !select.getChoices().empty() &&
               select.getChoices()[0].layer == assembly().getLayerManager()->getLayer(kTitleMenuLayer) &&
               !assembly().getGraphArea()->isTransitionRunning();
    }

    // Captures the composed screen and compares it with the reference.
    void capture(const std::string& name)
    {
        nuvo::image::ImagePtr image = assembly().getScreen()->getImage();
        EXPECT_TRUE(image) << name;
        if (!image)
            return;
        EXPECT_EQ(image->width, 800);
        EXPECT_EQ(image->height, 600);
        checkFrame(name, boxAverage(*image));
    }

private:
    // What moves in a run: the step waited for and the script's command.
    struct Motion {
        size_t step = 0;
        int32_t code = 0;
        int32_t start = -1;
        int state = -1;
        bool operator!=(const Motion& o) const
        {
            return step != o.step || code != o.code || start != o.start || state != o.state;
        }
    };

    ro2::Ro2App* app_ = nullptr;
    size_t next_ = 0;
    int held_ = 0;
    Motion motion_;
    uint32_t stillMs_ = 0;
};

// ---- runs ----

// One run in a process of its own: the result file gets the exit code, the
// last step done and every report at levels 1 and 2.
struct RunResult {
    int status = -1;
    int exitCode = -1;
    std::string lastStep;
    std::vector<std::string> reports;
    std::string output;
    std::vector<std::string> notes;
};

inline RunResult runChild(const std::string& run, const std::string& test, const fs::path& home,
                          const fs::path& folder, const std::string& extraEnvironment = std::string())
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path result = folder / (run + ".result.txt");
    const fs::path output = folder / (run + ".output.txt");
    fs::remove(result);
    // The program lets one copy of a game run at a time, through a lock in the
    // runtime folder: each run gets a folder of its own, so that the demo
    // played elsewhere on the machine meanwhile does not stop it.
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string command =
        "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT XDG_RUNTIME_DIR='" +
        runtime.string() + "' " + extraEnvironment + " " + kRunVariable + "='" + run + "' " + kResultVariable + "='" + result.string() + "' " +
        kHomeVariable + "='" + home.string() + "' '" + self.string() +
        "' --gtest_also_run_disabled_tests --gtest_filter=DemoRun.DISABLED_" + test + " > '" + output.string() +
        "' 2>&1";
    RunResult r;
    r.status = std::system(command.c_str());
    std::ifstream in(result);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("exit ", 0) == 0)
            r.exitCode = std::atoi(line.c_str() + 5);
        else if (line.rfind("step ", 0) == 0)
            r.lastStep = line.substr(5);
        else if (line.rfind("report ", 0) == 0)
            r.reports.push_back(line.substr(7));
        else if (line.rfind("note ", 0) == 0)
            r.notes.push_back(line.substr(5));
    }
    std::ifstream log(output);
    std::stringstream text;
    text << log.rdbuf();
    r.output = text.str();
    return r;
}

// Checks what every run must end with: a clean exit after its last step and no report.
inline void expectCleanRun(const RunResult& run, const std::string& lastStep)
{
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.lastStep, lastStep) << run.output;
    std::string reports;
    for (const std::string& text : run.reports)
        reports += text + "\n";
    EXPECT_EQ(reports, "") << "reports at levels 1 and 2";
}

// The program over the demo with the driver on its main loop, in this
// process; writes the result file the parent reads. The notes go there too.
inline void playInThisProcess(Driver& driver, const std::vector<std::string>& notes = {})
{
    const char* resultPath = std::getenv(kResultVariable);
    ASSERT_NE(resultPath, nullptr) << "started by a DemoPlay test only";
    std::unique_ptr<testsupport::ScopedEnv> config, data;
    if (const char* home = std::getenv(kHomeVariable)) {
        config = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", (fs::path(home) / "config").string());
        data = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", (fs::path(home) / "data").string());
    }
    assemblykit::ScopedMonitor monitor;
    compat::testing::takeMessageBoxes();
    testsupport::ReportCapture reports;

    const char* scenario = std::getenv(kScenarioVariable);
    nuvo::core::setAppArgs({"-s", scenario != nullptr ? scenario : RO2_DEMO_SCENARIO});
    int exitCode = -1;
    compat::testing::setManualTime(compat::testing::realTimeMs());
    {
        ro2::Ro2App app;
        driver.attach(app);
        app.getMainLoop().addTimeWaitObject(&driver);
        app.start();
        exitCode = app.getExitCode();
        if (app.hasInitFailed() && exitCode == 0)
            exitCode = 1;
    }
    compat::testing::clearManualTime();
    nuvo::core::setAppArgs({});
    EXPECT_TRUE(driver.allDone()) << "stopped waiting for \"" << driver.waitingFor() << "\"";
    std::ofstream out(resultPath, std::ios::trunc);
    out << "exit " << exitCode << "\nstep " << driver.lastStep() << "\n";
    for (const std::string& note : notes)
        out << "note " << note << "\n";
    for (const std::string& text : reports.texts())
        out << "report " << text << "\n";
    for (const compat::testing::MessageBoxRecord& box : compat::testing::takeMessageBoxes())
        out << "report box " << box.caption << ": " << box.text << "\n";
}

// The page is shown and holds the English line.
inline std::function<bool()> pageWith(Driver& d, const char* english)
{
    return [&d, english] { return d.pageShown() && d.messageText().find(english) != std::string::npos; };
}

// Clicks the scene once the page with the line is shown.
inline void addPageStep(Driver& d, const std::string& name, const char* english)
{
    d.steps.push_back({name, [&d, english] {
                           if (!pageWith(d, english)())
                               return false;
                           d.clickOn(d.assembly().getScreenArea().get());
                           return true;
                       }});
}

// From the title through the story to the line before the movie, clicked
// past: the movie comes next.
inline void addStepsToTheMovie(Driver& d)
{
    d.addTitleChoiceSteps(0);
    addPageStep(d, "the first page", "Welcome to the ro2 demo.");
    addPageStep(d, "the page on the menu and the history", "Right click opens the menu");
    addPageStep(d, "the voiced line", "synthesized vowels");
    d.addHillsChoiceSteps();
    addPageStep(d, "the hills", "hilltop");
    addPageStep(d, "before the movie", "short movie");
}

inline qel::MovieLayer* movieLayer(Driver& d)
{
    return dynamic_cast<qel::MovieLayer*>(d.assembly().getLayerManager()->getLayer(kMovieLayer).get());
}

// The movie plays and the script waits for its end.
inline bool moviePlaying(Driver& d)
{
    qel::MovieLayer* m = movieLayer(d);
    return d.waitingAt(kMovieWait) && m && m->getState() == 2;
}

} // namespace demoplay
