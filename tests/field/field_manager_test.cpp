// The field manager on compat's manual clock, with a fake game side, the
// headless OpenGL-backed device and field files written by the mgf writer.
#include "field/BasicToken.h"
#include "field/FieldGameSide.h"
#include "field/FieldManager.h"
#include "field/FieldVisualTheme.h"
#include "image/ImageMemory.h"
#include "platform/core/Clock.h"
#include "platform/core/TimerTask.h"
#include "render3d/RenderManager.h"
#include "tests/field/report_log.h"
#include "tests/render3d/D3DRig.h"
#include "tests/support/mgf_writer.h"
#include "tests/support/temp_dir.h"

#include "compat/testing/clock.h"
#include "compat/testing/file_dialog.h"
#include "compat/winmm/mmtime.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lumo::FieldManager;
using nuvo::math::vecmath::Vector3;
using testsupport::MgfFile;
namespace mgf = testsupport::mgf;

// One field step period; the tests move the clock in multiples of it.
constexpr uint64_t kPeriod = FieldManager::kStepPeriodNs;
// Nanoseconds per millisecond.
constexpr uint64_t kMs = 1000000;

class PlayerToken : public lumo::BasicToken {
public:
    // Keeps the direction createPlayer received so tests can check the facing that placePlayer
    // chose.
    explicit PlayerToken(const Vector3& direction) : BasicToken(1.0f), direction(direction) {}
    const nuvo::util::Guid& getTypeId() const override
    {
        // A function-local static, so every PlayerToken answers the same id object.
        static const nuvo::util::Guid id("{5E5E5E5E-0000-4000-8000-000000000001}");
        return id;
    }
    Vector3 direction;
};

// Counts presses so tests can see which live input received them.
struct FakeLiveInput : lumo::FieldLiveInput {
    void pressHelp() override { ++helps; }
    void pressGiveUp() override { ++giveUps; }
    int helps = 0;
    int giveUps = 0;
};

// Records every player it creates and the component and replay words it is given; acceptReplay
// decides whether a replay attaches.
struct FakePlayerSide : lumo::FieldPlayerSide {
    lumo::FieldObjectPtr createPlayer(const Vector3& direction) override
    {
        auto player = boost::make_shared<PlayerToken>(direction);
        players.push_back(player);
        return player;
    }
    lumo::FieldLiveInputPtr attachLiveInput(const lumo::FieldObjectPtr& player,
                                            nuvo::imagecompo::Component* component) override
    {
        liveComponent = component;
        // Each attach replaces live with a new input; tests keep their own copy to see presses
        // after a replay.
        live = boost::make_shared<FakeLiveInput>();
        return live;
    }
    bool attachReplayInput(const lumo::FieldObjectPtr& player, const std::vector<uint32_t>& words) override
    {
        replayWords = words;
        return acceptReplay;
    }
    std::vector<boost::shared_ptr<PlayerToken>> players;
    nuvo::imagecompo::Component* liveComponent = nullptr;
    boost::shared_ptr<FakeLiveInput> live;
    std::vector<uint32_t> replayWords;
    bool acceptReplay = true;
};

struct FakeWriter : lumo::FieldMovieWriter {
    // The frame image has the requested size, so the request size is also the drawing size.
    FakeWriter(int w, int h) : frame(nuvo::image::createImageBRGB(w, h)) {}
    bool failed() const override { return failing; }
    nuvo::image::ImagePtr getFrameImage() override { return frame; }
    bool writeFrame() override
    {
        ++frames;
        // Pixel (10,10) is sampled after each frame; with ClearTheme it reads 0x336699, the clear
        // colour 0xFF336699 with its top byte gone.
        lastPixel = d3drig::rgbAt(*frame, 10, 10);
        return true;
    }
    nuvo::image::ImagePtr frame;
    bool failing = false;
    int frames = 0;
    uint32_t lastPixel = 0;
};

// Clears the frame to one colour and tells the test when it drew.
struct ClearTheme : lumo::FieldVisualTheme {
    explicit ClearTheme(std::vector<std::string>* log) : log(log) {}
    bool loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView&) override { return true; }
    Vector3 getLightDirection() const override { return {0, -1, 0}; }
    void setUpLights(nuvo::d3d::RenderDevice&, const Vector3&) override {}
    void drawBackground(nuvo::d3d::RenderDevice& device, lumo::FieldView&) override
    {
        // Logging "view" lets tests see where the view draws relative to Probe elements.
        device.clear(true, false, nuvo::image::Color(0xFF336699u));
        log->push_back("view");
    }
    void drawPlain(nuvo::d3d::RenderDevice&, lumo::FieldView&, const boost::shared_ptr<lumo::FieldPlain>&) override {}
    void beginFog(nuvo::d3d::RenderDevice&, lumo::FieldView&) override {}
    void endFog(nuvo::d3d::RenderDevice&, lumo::FieldView&) override {}
    // Not owned; it points at the fixture's drawLog.
    std::vector<std::string>* log;
};

// A theme whose resources never load.
struct FailingTheme : ClearTheme {
    using ClearTheme::ClearTheme;
    bool loadResources(nuvo::d3d::RenderDevice&, lumo::FieldView&) override
    {
        // Logging "load" shows how often the creator's theme was asked to load.
        log->push_back("load");
        return false;
    }
};

// Logs its name each time the render manager draws it, which marks draw order around the view.
struct Probe : nuvo::d3d::RenderElement {
    Probe(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void render(nuvo::d3d::RenderDevice&) override { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};

// Sets the script hold from inside the step that reaches the frame.
struct HoldAtFrame : lumo::FieldModelDirectListener {
    HoldAtFrame(FieldManager* manager, uint32_t frame) : manager(manager), frame(frame) {}
    void onFieldModelUpdated(lumo::FieldModel* model, float) override
    {
        // This runs inside the step that brings the count to frame, so the hold is set before the
        // next step is due.
        if (model->getFrameCount() == frame)
            manager->setScriptHold();
    }
    FieldManager* manager;
    uint32_t frame;
};

MgfFile fieldFile(const std::string& theme)
{
    testsupport::MgfPlain floor;
    floor.nx = 8;
    floor.ny = 4;
    floor.nz = 1;
    // 32 cells for 8x4x1, all empty; the first eight are then set to 1.
    floor.cells.assign(32, 0);
    for (int i = 0; i < 8; ++i)
        floor.cells[i] = 1;
    MgfFile file;
    file.plains = {floor};
    file.root.objects("Entrances", {mgf::entrance(4, 2, 1, 0.5f, 0, 1)});
    file.root.objects("Objects", {mgf::placed(lumo::Apple::typeId(), nuvo::util::Guid(), 5, 2, 0.5f)});
    // The theme name the manager asks the theme creator for.
    file.root.text("DefaultVisualTheme", theme);
    return file;
}

class FieldManagerTest : public d3drig::Rig {
protected:
    void SetUp() override
    {
        d3drig::Rig::SetUp();
        // The recorded movie takes this size, as the 800x600 writer request shows.
        window->setContentSize(800, 600);
        start();
        // A non-owning shared pointer: the rig keeps the device, and the no-op deleter stops the
        // manager's copies from deleting it.
        deviceRef = std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](nuvo::d3d::RenderDevice*) {});
        renderManager = std::make_shared<nuvo::d3d::RenderManager>(device.get());
        // The static millisecond clock moves on by 10,000,000 per test, so each test starts later
        // than the last on the singleton timer manager.
        static uint32_t clock = 1500000000u;
        clock += 10000000u;
        startMs = clock;
        compat::testing::setManualTime(clock);
        startNs = now = nuvo::core::getTimeNs();
        // Brings the global timer manager to the new time before any task is scheduled.
        manager().tick(now);
        side = std::make_shared<FakePlayerSide>();
        lumo::setFieldPlayerSide(side);
        // Each request is logged as "path WxH@fps" and its writer is kept, so tests can read
        // use_count to see whether the manager still holds it.
        lumo::setFieldMovieWriterCreator([this](const std::string& path, int w, int h, int fps) {
            requests.push_back(path + " " + std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(fps));
            auto writer = std::make_shared<FakeWriter>(w, h);
            writer->failing = writersFail;
            writers.push_back(writer);
            return writer;
        });
        compat::testing::clearFileDialogAnswers();
        // Drops the dialogs logged by earlier tests.
        compat::testing::takeFileDialogs();
        base = dir.path().string() + "/";
        // Field 7 lives in fields/ under the base, and tests may add other fields.
        testsupport::writeFile(dir / "fields/007.mgf", fieldFile("Base").encode());
    }
    void TearDown() override
    {
        // The field is released before the render manager it registered its view with; the global
        // hooks are reset so later tests start without them.
        field.reset();
        renderManager.reset();
        lumo::setFieldPlayerSide(nullptr);
        lumo::setFieldMovieWriterCreator({});
        lumo::setFieldVisualThemeCreator({});
        compat::testing::clearManualTime();
        d3drig::Rig::TearDown();
    }

    static nuvo::core::GlobalTimerTaskManager& manager() { return nuvo::core::GlobalTimerTaskManager::getInstance(); }

    // Fixed seed 1234 unless a test clears it; resources come from the temp dir.
    FieldManager::OpenParams params(int number = 7)
    {
        FieldManager::OpenParams p;
        p.fieldNumber = number;
        p.randomSeed = 1234u;
        p.defaultThemeName = "Default";
        p.resourceBase = base;
        p.renderDevice = deviceRef;
        p.renderManager = renderManager;
        return p;
    }
    // Opened on field 7 with the clear theme on its view.
    void openField()
    {
        field = std::make_unique<FieldManager>();
        ASSERT_TRUE(field->open(params()));
        ASSERT_TRUE(field->getView());
        theme = std::make_shared<ClearTheme>(&drawLog);
        field->getView()->setTheme(theme);
    }
    // The clock moves on by the time (the millisecond clock to the last
    // whole millisecond) and the due tasks run.
    void advance(uint64_t ns)
    {
        now += ns;
        // The millisecond clock truncates: 16,999,999 ns elapsed reads as startMs + 16.
        compat::testing::setManualTime(startMs + static_cast<uint32_t>((now - startNs) / kMs));
        manager().tick(now);
    }
    void startStepping() { field->start(); }
    void drawFrame()
    {
        ASSERT_TRUE(device->beginScene());
        // Only here does anything draw; the view and the probes render when the scene renders.
        renderManager->renderElements();
        ASSERT_TRUE(device->endScene());
    }
    uint32_t frames() const { return field->getModel()->getFrameCount(); }

    testsupport::TempDir dir;
    std::string base;
    std::shared_ptr<nuvo::d3d::RenderDevice> deviceRef;
    std::shared_ptr<nuvo::d3d::RenderManager> renderManager;
    std::shared_ptr<FakePlayerSide> side;
    std::vector<std::string> requests;
    std::vector<std::shared_ptr<FakeWriter>> writers;
    bool writersFail = false;
    std::vector<std::string> drawLog;
    std::shared_ptr<ClearTheme> theme;
    std::unique_ptr<FieldManager> field;
    uint32_t startMs = 0;
    uint64_t startNs = 0;
    uint64_t now = 0;
};

// ---- open ----

TEST_F(FieldManagerTest, OpenBuildsTheLoadPathInItsOrder)
{
    openField();
    const auto& resources = field->getResources();
    ASSERT_TRUE(resources);
    ASSERT_TRUE(resources->getParent());
    // The load path is not a local entry of the resources, yet findLoadPath finds one for them.
    EXPECT_FALSE(resources->findLocal(nuvo::util::kLoadPathEntry));
    nuvo::util::ContentContext programDir;
    nuvo::util::addLoadPathInProgramDir(&programDir, "sysres");
    nuvo::util::addLoadPathInProgramDir(&programDir, "sysres/texture");
    const nuvo::util::LoadPath* program = nuvo::util::findLoadPath(&programDir);
    ASSERT_TRUE(program);
    ASSERT_EQ(program->size(), 2u);
    // The expected order is the base's sysres folders, the same folders under the program dir, the
    // relative sysres folders, then the base itself.
    nuvo::util::LoadPath expected{base + "sysres", base + "sysres/texture", (*program)[0], (*program)[1], "sysres",
                                  "sysres/texture", base};
    const nuvo::util::LoadPath* path = nuvo::util::findLoadPath(resources.get());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, expected);
    auto* entry = resources->get<std::shared_ptr<nuvo::d3d::RenderDevice>>("RenderDevice");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->get(), device.get());
}

TEST_F(FieldManagerTest, TheFieldFileComesFromTheFirstFolderThatHasIt)
{
    // The load path puts the base's sysres before its sysres/texture, and both before the base, so
    // field 7 reads "Texture" and field 8 reads "Sysres".
    testsupport::writeFile(dir / "sysres/texture/fields/007.mgf", fieldFile("Texture").encode());
    testsupport::writeFile(dir / "sysres/fields/008.mgf", fieldFile("Sysres").encode());
    testsupport::writeFile(dir / "sysres/texture/fields/008.mgf", fieldFile("Texture").encode());
    FieldManager a;
    ASSERT_TRUE(a.open(params(7)));
    EXPECT_EQ(a.getModel()->getVisualThemeName(), "Texture");
    FieldManager b;
    ASSERT_TRUE(b.open(params(8)));
    EXPECT_EQ(b.getModel()->getVisualThemeName(), "Sysres");
    a.close();
    b.close();
}

TEST_F(FieldManagerTest, AMissingOrBrokenFieldDoesNotOpen)
{
    fieldtest::ReportLog warnings(3);
    FieldManager missing;
    EXPECT_FALSE(missing.open(params(9)));
    EXPECT_FALSE(missing.getModel());
    EXPECT_FALSE(missing.getView());
    // The warning names the relative path with the number padded to three digits.
    EXPECT_EQ(warnings.count("Cannot open mgf file 'fields/009'."), 1);

    // Only the first 60 bytes of an encoded file are written, so decoding fails.
    testsupport::writeFile(dir / "fields/010.mgf", fieldFile("Broken").encode().substr(0, 60));
    FieldManager broken;
    EXPECT_FALSE(broken.open(params(10)));
    EXPECT_FALSE(broken.getModel());
    EXPECT_FALSE(broken.loadField(10));
    // A failed load still leaves the manager able to load another field.
    EXPECT_TRUE(broken.loadField(7));
}

TEST_F(FieldManagerTest, WithoutADeviceTheViewCannotLoadAndTheModelStays)
{
    FieldManager::OpenParams p = params();
    p.renderDevice.reset();
    FieldManager noDevice;
    // open fails, yet the model is kept; only the view is missing.
    EXPECT_FALSE(noDevice.open(p));
    EXPECT_TRUE(noDevice.getModel());
    EXPECT_FALSE(noDevice.getView());
    // Nothing to draw or record, and no crash on the way.
    noDevice.prepareView();
    noDevice.preloadObjectView(lumo::Apple::typeId());
    compat::testing::queueFileDialogAnswer((dir / "play.avi").string());
    noDevice.startMovieRecording();
    EXPECT_FALSE(noDevice.isRecordingMovie());
    // The writer creator was never asked.
    EXPECT_TRUE(requests.empty());
    compat::testing::clearFileDialogAnswers();
}

TEST_F(FieldManagerTest, AThemeThatFailsToLoadKeepsTheFieldClosed)
{
    std::vector<std::string> asked;
    lumo::setFieldVisualThemeCreator([&](const std::string& name) -> lumo::FieldVisualThemePtr {
        asked.push_back(name);
        if (name == "Broken")
            return std::make_shared<FailingTheme>(&drawLog);
        return {};
    });
    testsupport::writeFile(dir / "fields/011.mgf", fieldFile("Broken").encode());
    testsupport::writeFile(dir / "fields/012.mgf", fieldFile("").encode());
    auto probe = std::make_shared<Probe>(&drawLog, "probe");
    renderManager->addElement(probe, 999);

    struct Case {
        int number;
        std::string defaultTheme;
    };
    // Field 11 names "Broken" itself. Field 12 names no theme, so the default "Broken" is used
    // while the model's theme name stays empty.
    for (const Case& c : {Case{11, "Default"}, Case{12, "Broken"}}) {
        SCOPED_TRACE(c.number);
        asked.clear();
        drawLog.clear();
        FieldManager::OpenParams p = params(c.number);
        p.defaultThemeName = c.defaultTheme;
        FieldManager failed;
        EXPECT_FALSE(failed.open(p));
        EXPECT_EQ(asked, std::vector<std::string>{"Broken"});
        EXPECT_EQ(drawLog, std::vector<std::string>{"load"}); // asked once, then nothing more
        // The model stays, with no view: nothing joins the render manager.
        ASSERT_TRUE(failed.getModel());
        EXPECT_EQ(failed.getModel()->getVisualThemeName(), c.number == 11 ? "Broken" : "");
        EXPECT_FALSE(failed.getView());
        drawLog.clear();
        drawFrame();
        EXPECT_EQ(drawLog, std::vector<std::string>{"probe"});
        // The rest of the manager copes without a view.
        failed.placePlayer(0);
        failed.prepareView();
        failed.preloadObjectView(lumo::Apple::typeId());
        compat::testing::queueFileDialogAnswer((dir / "play.avi").string());
        failed.startMovieRecording();
        EXPECT_FALSE(failed.isRecordingMovie());
        compat::testing::clearFileDialogAnswers();
        failed.start();
        advance(3 * kPeriod);
        // The model still steps without a view: three periods give three frames.
        EXPECT_EQ(failed.getModel()->getFrameCount(), 3u);
        failed.close();
    }
    EXPECT_TRUE(requests.empty());

    // A theme the creator does not answer is a built-in one, and the field opens.
    asked.clear();
    FieldManager opened;
    EXPECT_TRUE(opened.open(params(7)));
    // The creator gives an empty answer for "Base", yet the field opens.
    EXPECT_EQ(asked, std::vector<std::string>{"Base"});
    EXPECT_TRUE(opened.getView());
    opened.close();
}

TEST_F(FieldManagerTest, TheSeedIsTheRequestsElseTheMillisecondClock)
{
    openField();
    EXPECT_EQ(field->getModel()->getRandomSeed(), 1234u);
    EXPECT_FALSE(field->getModel()->isInvincibleMode());
    compat::testing::setManualTime(777777u);
    FieldManager other;
    FieldManager::OpenParams p = params();
    p.randomSeed.reset();
    p.invincible = true;
    ASSERT_TRUE(other.open(p));
    EXPECT_EQ(other.getModel()->getRandomSeed(), 777777u);
    // With no seed given, the seed is the millisecond clock at open.
    EXPECT_EQ(other.getModel()->getRandomSeed(), timeGetTime());
    EXPECT_TRUE(other.getModel()->isInvincibleMode());
    other.close();
}

TEST_F(FieldManagerTest, TheViewIsDrawnAtOrderOneThousandUntilClosed)
{
    auto before = std::make_shared<Probe>(&drawLog, "999");
    auto after = std::make_shared<Probe>(&drawLog, "1001");
    // The probes at 999 and 1001 are added out of order; the view lands between them.
    renderManager->addElement(after, 1001);
    renderManager->addElement(before, 999);
    openField();
    EXPECT_EQ(field->getView()->getModel(), field->getModel());
    EXPECT_EQ(field->getView()->getFieldNumber(), 7);
    drawFrame();
    EXPECT_EQ(drawLog, (std::vector<std::string>{"999", "view", "1001"}));
    drawLog.clear();
    field->close();
    drawFrame();
    // After close the view no longer draws.
    EXPECT_EQ(drawLog, (std::vector<std::string>{"999", "1001"}));
}

// ---- player and inputs ----

TEST_F(FieldManagerTest, PlacePlayerUsesTheEntranceElseTheDefaultPlaceOnce)
{
    openField();
    field->placePlayer(3);
    ASSERT_EQ(side->players.size(), 1u);
    const auto& player = side->players[0];
    EXPECT_EQ(field->getModel()->getPlayer(), player);
    // Numbers 3 and 4 give different places: (3,8,0.5) facing +x here, and (2,1,0.5) facing +z
    // below.
    EXPECT_EQ(player->getPosition(), Vector3(3.0f, 8.0f, 0.5f));
    EXPECT_EQ(player->direction, Vector3(1, 0, 0));
    field->placePlayer(4);
    // A second placePlayer on the same manager creates no new player.
    EXPECT_EQ(side->players.size(), 1u);

    FieldManager other;
    ASSERT_TRUE(other.open(params()));
    other.placePlayer(4);
    ASSERT_EQ(side->players.size(), 2u);
    EXPECT_EQ(side->players[1]->getPosition(), Vector3(2, 1, 0.5f));
    EXPECT_EQ(side->players[1]->direction, Vector3(0, 0, 1));
    other.close();
}

TEST_F(FieldManagerTest, WithoutAGameSideNothingIsPlacedOrAttached)
{
    lumo::setFieldPlayerSide(nullptr);
    openField();
    field->placePlayer(4);
    EXPECT_FALSE(field->getModel()->getPlayer());
    field->attachLiveInput(nullptr);
    EXPECT_FALSE(field->getLiveInput());
    // Without a game side, a replay cannot attach and presses go nowhere, with no crash on the
    // way.
    EXPECT_FALSE(field->attachReplayInput({1, 2}));
    field->pressHelp();
}

TEST_F(FieldManagerTest, AReplayDropsTheLiveInput)
{
    openField();
    field->attachLiveInput(nullptr);
    EXPECT_FALSE(field->getLiveInput()); // no player yet
    field->placePlayer(4);
    int component = 0;
    // The side only stores and compares this pointer; it never dereferences it.
    auto* fakeComponent = reinterpret_cast<nuvo::imagecompo::Component*>(&component);
    field->attachLiveInput(fakeComponent);
    EXPECT_EQ(side->liveComponent, fakeComponent);
    const auto live = side->live;
    ASSERT_TRUE(live);
    field->pressHelp();
    field->pressGiveUp();
    field->pressGiveUp();
    EXPECT_EQ(live->helps, 1);
    EXPECT_EQ(live->giveUps, 2);

    side->acceptReplay = false;
    // A refused replay leaves the live input attached.
    EXPECT_FALSE(field->attachReplayInput({7}));
    EXPECT_TRUE(field->getLiveInput());
    side->acceptReplay = true;
    EXPECT_TRUE(field->attachReplayInput({1, 2, 3}));
    EXPECT_EQ(side->replayWords, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_FALSE(field->getLiveInput());
    field->pressHelp();
    field->pressGiveUp();
    // The counts are unchanged because presses no longer reach the dropped live input.
    EXPECT_EQ(live->helps, 1);
    EXPECT_EQ(live->giveUps, 2);
}

// ---- stepping ----

TEST_F(FieldManagerTest, StepsAtSixtyPerSecondOnceStarted)
{
    openField();
    field->placePlayer(4);
    field->prepareView();
    EXPECT_EQ(field->getModel()->getPendingObjectCount(), 0);
    // Two objects are present: the placed player and the file's apple, with none pending after
    // prepareView.
    EXPECT_EQ(field->getModel()->getObjectCount(), 2);
    startStepping();
    EXPECT_TRUE(field->isScheduled());
    // One nanosecond short of a period runs no step; the last nanosecond runs the first.
    advance(kPeriod - 1);
    EXPECT_EQ(frames(), 0u);
    advance(1);
    EXPECT_EQ(frames(), 1u);
    advance(10 * kPeriod);
    EXPECT_EQ(frames(), 11u);
    field->stop();
    EXPECT_FALSE(field->isScheduled());
    advance(10 * kPeriod);
    EXPECT_EQ(frames(), 11u);
}

TEST_F(FieldManagerTest, BothHoldsMustClearBeforeSteppingGoesOn)
{
    openField();
    startStepping();
    field->setScriptHold();
    field->setPauseHold();
    field->clearPauseHold();
    // The script hold still stands, so the task stays off.
    EXPECT_FALSE(field->isScheduled());
    advance(5 * kPeriod);
    EXPECT_EQ(frames(), 0u);
    field->clearScriptHold();
    // Once both holds clear, stepping is rescheduled and the next period steps.
    EXPECT_TRUE(field->isScheduled());
    advance(kPeriod);
    EXPECT_EQ(frames(), 1u);
    // Holds set before the start keep it from stepping.
    FieldManager held;
    ASSERT_TRUE(held.open(params()));
    held.setPauseHold();
    held.start();
    EXPECT_FALSE(held.isScheduled());
    held.clearPauseHold();
    EXPECT_TRUE(held.isScheduled());
    held.close();
    EXPECT_FALSE(held.isScheduled());
}

TEST_F(FieldManagerTest, RunsMoreThanTenPeriodsLateDoNotStep)
{
    openField();
    startStepping();
    // Twelve runs due 0.2 s, 0.183 s, then 0.167 s and less before now:
    // only the first two are too late.
    advance(kPeriod + 200 * kMs);
    EXPECT_EQ(frames(), 10u);

    FieldManager other;
    ASSERT_TRUE(other.open(params()));
    other.start();
    // One period plus 100 ms is seven periods at sixty steps per second, all within ten periods of
    // now.
    advance(kPeriod + 100 * kMs);
    // Due 0.1 s before now and every period after: all step.
    EXPECT_EQ(other.getModel()->getFrameCount(), 7u);
    other.close();
}

TEST_F(FieldManagerTest, AHoldSetInsideAStepStopsTheNextOne)
{
    openField();
    HoldAtFrame listener(field.get(), 3);
    field->getModel()->addDirectListener(&listener);
    startStepping();
    advance(6 * kPeriod);
    // The hold set during frame 3 stops frames 4 to 6.
    EXPECT_EQ(frames(), 3u);
    EXPECT_TRUE(field->hasScriptHold());
    field->getModel()->removeDirectListener(&listener);
}

// ---- movie ----

TEST_F(FieldManagerTest, RecordingWaitsForTheViewSoEveryStepGetsOneFrame)
{
    openField();
    const std::string path = (dir / "play.avi").string();
    compat::testing::queueFileDialogAnswer(path);
    field->startMovieRecording();
    ASSERT_TRUE(field->isRecordingMovie());
    // The writer is asked for the window size at sixty frames per second.
    EXPECT_EQ(requests, (std::vector<std::string>{path + " 800x600@60"}));
    const auto dialogs = compat::testing::takeFileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    // A save dialog with the avi extension and a filter starting with the movie entry.
    EXPECT_EQ(dialogs[0].title, "Please specify a avi file writing a play movie.");
    EXPECT_EQ(dialogs[0].defaultExtension, "avi");
    EXPECT_EQ(dialogs[0].filter.rfind("Movie files(*.avi)", 0), 0u);

    const auto writer = writers.at(0);
    startStepping();
    // The view draws every third period only (20 frames per second).
    for (int period = 1; period <= 30; ++period) {
        advance(kPeriod);
        // Each period the writer's count must match the step count, since a step waits for a drawn
        // frame to write.
        ASSERT_EQ(writer->frames, static_cast<int>(frames())) << period;
        if (period % 3 == 0)
            drawFrame();
    }
    // 30 periods with a draw every third period give 10 steps, not 30.
    EXPECT_EQ(frames(), 10u);
    // The written frame carries ClearTheme's clear colour.
    EXPECT_EQ(writer->lastPixel, 0x336699u);
    // Without recording the play runs at full rate again.
    field->stopMovieRecording();
    EXPECT_FALSE(field->isRecordingMovie());
    // The manager has let go of the writer.
    EXPECT_EQ(writers.at(0).use_count(), 2); // the test's copies only
    advance(6 * kPeriod);
    // Six periods give six steps, 10 + 6 = 16, and no further frames reach the writer.
    EXPECT_EQ(frames(), 16u);
    EXPECT_EQ(writer->frames, 10);
}

TEST_F(FieldManagerTest, ACancelledDialogOrAFailedWriterRecordsNothing)
{
    openField();
    compat::testing::queueFileDialogAnswer(std::nullopt);
    field->startMovieRecording();
    // A cancelled dialog never reaches the writer creator.
    EXPECT_FALSE(field->isRecordingMovie());
    EXPECT_TRUE(requests.empty());

    writersFail = true;
    compat::testing::queueFileDialogAnswer((dir / "bad.avi").string());
    field->startMovieRecording();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(field->isRecordingMovie());
    // Only the test's vector holds the failed writer; the manager dropped it.
    EXPECT_EQ(writers.at(0).use_count(), 1);

    // Stepping goes on at full rate without a writer.
    startStepping();
    advance(3 * kPeriod);
    EXPECT_EQ(frames(), 3u);
}

// A writer that failed while writing stays, writing nothing, until the next
// RecordMovie, which then only closes it (no new file dialog).
TEST_F(FieldManagerTest, AWriterThatFailsWhileWritingIsKeptUntilTheNextPress)
{
    openField();
    compat::testing::queueFileDialogAnswer((dir / "play.avi").string());
    field->startMovieRecording();
    ASSERT_TRUE(field->isRecordingMovie());
    compat::testing::takeFileDialogs();
    startStepping();
    advance(kPeriod);
    EXPECT_EQ(writers.at(0)->frames, 1);
    writers.at(0)->failing = true;
    for (int i = 0; i < 3; ++i) {
        drawFrame();
        advance(kPeriod);
    }
    // Stepping went on each period while the writer was failing: 4 steps, but still only 1 frame
    // written.
    EXPECT_EQ(frames(), 4u);
    EXPECT_EQ(writers.at(0)->frames, 1);
    EXPECT_TRUE(field->isRecordingMovie());
    // The manager still holds the writer alongside the test's vector.
    EXPECT_EQ(writers.at(0).use_count(), 2);

    // What RecordMovie does: a movie being recorded is stopped.
    ASSERT_TRUE(field->isRecordingMovie());
    field->stopMovieRecording();
    EXPECT_FALSE(field->isRecordingMovie());
    EXPECT_EQ(writers.at(0).use_count(), 1);
    // Stopping releases the writer without a new dialog or writer request.
    EXPECT_TRUE(compat::testing::takeFileDialogs().empty());
    EXPECT_EQ(requests.size(), 1u);
    // Play goes on at full rate.
    advance(2 * kPeriod);
    // Two more periods at full rate give 4 + 2 = 6.
    EXPECT_EQ(frames(), 6u);
}

TEST_F(FieldManagerTest, WithoutAWriterCreatorRecordingDoesNotStart)
{
    lumo::setFieldMovieWriterCreator({});
    openField();
    compat::testing::queueFileDialogAnswer((dir / "play.avi").string());
    field->startMovieRecording();
    // With no creator there is no writer, so recording does not start.
    EXPECT_FALSE(field->isRecordingMovie());
}

} // namespace
