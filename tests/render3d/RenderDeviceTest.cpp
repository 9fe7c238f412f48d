/*
 * Exercises RenderDeviceD3D on the compat::testing Direct3D 9 and display layer. Each fixture test
 * sets a depth-format profile, one monitor and a window, makes a device, and forces HRESULTs on
 * named Direct3D calls to drive creation, listener notification, scenes, loss and reset. Results
 * are read from the device's state queries and error text, from the Recorder event log and from
 * report lines captured by ReportLog. A forced result is taken by the next call of that name, so
 * tests force one just before the step it should hit. TearDown drops the device before the window
 * and undoes each global setting SetUp made, so the next test does not inherit them.
 */
#include "render3d/RenderDevice.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "platform/core/Window.h"
#include "platform/util/Report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace nuvo::d3d;

namespace {

// Every report of level 4 and below while it lives.
class ReportLog : public nuvo::util::Output {
public:
    // Appends each delivered report as one entry, in arrival order; tests read lines directly to
    // count reports or note its size before a step.
    void write(const char* text) override { lines.emplace_back(text); }
    // True when any stored line contains part as a substring, so a test can match the start of a
    // longer report without its trailing details.
    bool has(const std::string& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// Describes one monitor whose bounds and work area both span width x height from the origin and
// whose desktop mode is that size at 32 bits and 60 Hz; modes are the other display modes it
// lists.
compat::testing::MonitorSpec monitor(DWORD width, DWORD height, std::vector<compat::testing::DisplayModeSpec> modes)
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    m.work = m.bounds;
    m.modes = std::move(modes);
    m.desktop = {width, height, 32, 60};
    return m;
}

// Listener that appends "name:event" to a log shared by both recorders, so one vector shows the
// order across listeners. Each callback returns false only when failing equals that event's name,
// which lets a test make one listener refuse one step.
struct Recorder : DeviceListener {
    Recorder(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    bool record(const char* e)
    {
        log.push_back(name + ":" + e);
        return failing != e;
    }
    bool onDeviceLost(RenderDevice&) override { return record("lost"); }
    bool onDeviceReset(RenderDevice&) override { return record("reset"); }
    bool onDeviceDestroyed(RenderDevice&) override { return record("destroyed"); }
    bool onDeviceCreated(RenderDevice&) override { return record("created"); }
    std::string name;
    std::vector<std::string>& log;
    std::string failing;
};

// A 640 x 480 content window on a 1024 x 768 X8R8G8B8 desktop; every depth format offered.
struct DeviceFixture : ::testing::Test {
    void SetUp() override
    {
        compat::testing::D3DProfile profile;
        // All six depth formats are offered; with them the creation test expects D3DFMT_D32 to be
        // selected.
        profile.depthFormats = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
        compat::testing::setD3DProfile(profile);
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({monitor(1024, 768, {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}})});
        log = boost::shared_ptr<ReportLog>(new ReportLog);
        // Level 4 captures the reports the tests look for; the name is the key TearDown uses to
        // find and remove this output again.
        nuvo::util::addReportOutput("render device test", log, 4);
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(640, 480);
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(window->create());
    }
    void TearDown() override
    {
        // The device is destroyed while the window still exists, since a live device takes part in
        // the window's fullscreen switch (see AGoneDeviceIsNoLongerTheWindowsSwitch).
        device.reset();
        window.reset();
        auto& outputs = nuvo::util::getReportOutputs();
        // findReportOutput gives an index into the output list, turned into an iterator for erase.
        outputs.erase(outputs.begin() + static_cast<ptrdiff_t>(nuvo::util::findReportOutput("render device test")));
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({});
        compat::testing::resetD3DProfile();
    }
    RenderDeviceD3D& make()
    {
        // Assigning destroys any earlier device, so a loop can call make() once per case and
        // always start from a new, uncreated device.
        device = std::make_unique<RenderDeviceD3D>(window);
        return *device;
    }

    boost::shared_ptr<ReportLog> log;
    std::shared_ptr<nuvo::core::Window> window;
    std::vector<std::string> events;
    // Members are destroyed in reverse order, so these recorders outlive device, which is declared
    // after them and therefore destroyed first.
    Recorder a{"A", events};
    Recorder b{"B", events};
    std::unique_ptr<RenderDeviceD3D> device; // goes first, telling its listeners
};

TEST_F(DeviceFixture, CreationLogsTheSelectedSettingAndLeavesBothStates)
{
    RenderDeviceD3D& d = make();
    // Before create, a new device counts as both lost and destroyed.
    EXPECT_TRUE(d.isDeviceLost());
    EXPECT_TRUE(d.isDestroyed());
    ASSERT_TRUE(d.create()) << d.getErrorText();
    // The chosen setting follows the window: a 640x480 back buffer in the desktop format,
    // windowed, with D3DFMT_D32 as depth-stencil among the offered formats.
    EXPECT_TRUE(log->has("selected setting: DeviceSetting(adapter=0:D3DFMT_X8R8G8B8, devtype=HAL, "
                         "bb=(640x480:D3DFMT_X8R8G8B8)x2, WINDOW, ds=true:D3DFMT_D32, ms=0:0, bf=128, pf=2, "
                         "pi=DEFAULT, rr=0, se=DISCARD, hwnd=0"));
    EXPECT_FALSE(d.isDeviceLost());
    EXPECT_FALSE(d.isDestroyed());
    EXPECT_NE(d.getDevice(), nullptr);
    // Behaviour flags under the default profile: mixed vertex processing with the FPU state
    // preserved.
    EXPECT_EQ(d.getBehaviourFlags(), DWORD(D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE));
    EXPECT_NE(d.getPresentParameters().hDeviceWindow, nullptr);
    EXPECT_EQ(d.getErrorText(), "");
}

TEST(RenderDeviceD3D, WithoutAWin32WindowNothingIsCreated)
{
    // No fixture: a null window alone makes create() fail with the "not Win32 implementation"
    // text.
    RenderDeviceD3D d(nullptr);
    EXPECT_FALSE(d.create());
    EXPECT_EQ(d.getErrorText(), "D3DERR:Unexpected error occurred. Window object is not Win32 implementation.\n\n");
}

TEST_F(DeviceFixture, NoSuitableSettingBelowTheContentSize)
{
    // The desktop and largest mode are 800x600, so a 1024x768 content size leaves no setting that
    // fits; this window replaces SetUp's one.
    compat::testing::setMonitors({monitor(800, 600, {{640, 480, 32, 60}, {800, 600, 32, 60}})});
    window = std::make_shared<nuvo::core::Window>();
    window->setContentSize(1024, 768);
    ASSERT_TRUE(window->create());
    RenderDeviceD3D& d = make();
    EXPECT_FALSE(d.create());
    EXPECT_NE(d.getErrorText().find("D3DERR:Cannot find a suitable 3DDevice setting.\n\n"), std::string::npos);
    EXPECT_TRUE(d.isDestroyed());
}

TEST_F(DeviceFixture, CreateDeviceFailuresExplainThemselves)
{
    // Each CreateDevice failure code has its own message; a code without one gets the generic text
    // with its value in hex.
    const std::pair<HRESULT, const char*> cases[] = {
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR:Failed to initialize 3DDevice. Not enough display memory."},
        {D3DERR_DEVICELOST, "D3DERR:Failed to initialize 3DDevice. 3DDevice is not usable currently. Please check "
                            "whether the 3DDevice is used by another application."},
        {D3DERR_NOTAVAILABLE, "D3DERR:Failed to initialize 3DDevice. Not available 3D Graphics Accelerator. Please "
                              "check device drivers and device settings."},
        {D3DERR_INVALIDCALL, "D3DERR:Failed to initialize 3DDevice. Invalid parameters of device initialization."},
        {E_FAIL, "D3DERR:Failed to initialize 3DDevice(HRESULT:80004005)."},
    };
    for (const auto& [hr, text] : cases) {
        RenderDeviceD3D& d = make();
        compat::testing::forceD3DResult("CreateDevice", hr);
        EXPECT_FALSE(d.create());
        EXPECT_EQ(d.getErrorText(), std::string(text) + "\n\n");
        char code[64];
        // %x prints the code as lowercase hex without leading zeros, matching the raw report, e.g.
        // E_FAIL gives HRESULT:80004005.
        std::snprintf(code, sizeof(code), "D3DERR:CreateDevice failed(HRESULT:%x).", static_cast<unsigned>(hr));
        EXPECT_TRUE(log->has(code));
        EXPECT_EQ(d.getDevice(), nullptr);
    }
}

TEST_F(DeviceFixture, ASwitchTellsTheListenersLatestFirst)
{
    RenderDeviceD3D& d = make();
    d.addDeviceListener(&a);
    d.addDeviceListener(&b);
    d.addDeviceListener(&a);
    ASSERT_TRUE(d.create());
    // a was added twice but is told once per event, and listeners are told latest-added first;
    // creation sends reset and then created.
    EXPECT_EQ(events, (std::vector<std::string>{"B:reset", "A:reset", "B:created", "A:created"}));
    events.clear();
    // Switching the window to fullscreen rebuilds the device: listeners hear destroyed, lost,
    // reset and created in that order.
    ASSERT_TRUE(window->setFullscreen(true));
    EXPECT_EQ(events, (std::vector<std::string>{"B:destroyed", "A:destroyed", "B:lost", "A:lost", "B:reset",
                                                "A:reset", "B:created", "A:created"}));
    EXPECT_TRUE(log->has("fullscreen-mode=1"));
    EXPECT_FALSE(d.getPresentParameters().Windowed);
    ASSERT_TRUE(window->setFullscreen(false));
    EXPECT_TRUE(log->has("fullscreen-mode=0"));
    EXPECT_TRUE(d.getPresentParameters().Windowed);
}

TEST_F(DeviceFixture, AListenerFailingItsResetFailsTheCreation)
{
    // A's reset callback returns false.
    a.failing = "reset";
    RenderDeviceD3D& d = make();
    d.addDeviceListener(&a);
    d.addDeviceListener(&b);
    EXPECT_FALSE(d.create());
    // B's reset succeeded before A failed, yet both are then told lost, and created is never sent.
    EXPECT_EQ(events, (std::vector<std::string>{"B:reset", "A:reset", "B:lost", "A:lost"}));
    EXPECT_NE(d.getErrorText().find("D3DERR:Failed to initialize a 3DDevice.\nleaveLostState() failed."),
              std::string::npos);
    EXPECT_EQ(d.getDevice(), nullptr);
    EXPECT_TRUE(d.isDeviceLost());
    EXPECT_TRUE(d.isDestroyed());
}

TEST_F(DeviceFixture, ScenesAndLoss)
{
    RenderDeviceD3D& d = make();
    d.addDeviceListener(&a);
    ASSERT_TRUE(d.create());
    events.clear();
    ASSERT_TRUE(d.beginScene());
    EXPECT_TRUE(d.clear(true, true, nuvo::image::Color(0xFF102030u)));
    EXPECT_EQ(d.getSceneCount(), 1u);
    // A failing EndScene presents nothing.
    compat::testing::forceD3DResult("EndScene", D3DERR_INVALIDCALL);
    compat::testing::forceD3DResult("Present", D3DERR_DEVICELOST);
    EXPECT_FALSE(d.endScene());
    EXPECT_FALSE(d.isDeviceLost());
    // The scene is still open; ending it now meets the queued Present
    // failure: still true, and lost.
    EXPECT_TRUE(d.endScene());
    EXPECT_TRUE(d.isDeviceLost());
    // Only the loss notification reaches the listener; no reset yet.
    EXPECT_EQ(events, (std::vector<std::string>{"A:lost"}));
    // Lost: no scene, the count kept.
    EXPECT_FALSE(d.beginScene());
    EXPECT_EQ(d.getSceneCount(), 1u);
    // Still unavailable: nothing happens, nothing reported.
    const size_t lines = log->lines.size();
    compat::testing::forceD3DResult("TestCooperativeLevel", D3DERR_DEVICELOST);
    d.restoreLostDevice();
    EXPECT_TRUE(d.isDeviceLost());
    EXPECT_EQ(log->lines.size(), lines);
    // Ready for a reset: reset and told.
    compat::testing::forceD3DResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    d.restoreLostDevice();
    EXPECT_FALSE(d.isDeviceLost());
    EXPECT_EQ(events, (std::vector<std::string>{"A:lost", "A:reset"}));
}

TEST_F(DeviceFixture, ResetFailuresAreReportedOncePerLoss)
{
    // Each failing Reset code is reported once per loss: two failed attempts add one line. Because
    // every case loses and then recovers the device, the once-only rule starts over after each
    // successful reset.
    RenderDeviceD3D& d = make();
    ASSERT_TRUE(d.create());
    const std::pair<HRESULT, const char*> cases[] = {
        {D3DERR_DRIVERINTERNALERROR, "D3DERR:Failed to reset the device. D3DERR_DRIVERINTERNALERROR detected."},
        {D3DERR_INVALIDCALL, "D3DERR:Failed to reset the device. D3DERR_INVALIDCALL detected."},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR:Failed to reset the device. D3DERR_OUTOFVIDEOMEMORY detected."},
        {E_OUTOFMEMORY, "D3DERR:Failed to reset the device. E_OUTOFMEMORY detected."},
        {E_FAIL, "D3DERR:Failed to reset the device. Unexpected error code(80004005) detected."},
    };
    for (const auto& [hr, text] : cases) {
        compat::testing::forceD3DResult("Present", D3DERR_DEVICELOST);
        ASSERT_TRUE(d.beginScene());
        d.endScene();
        ASSERT_TRUE(d.isDeviceLost());
        // Clearing here means only the reports of the restore attempts are counted.
        log->lines.clear();
        for (int i = 0; i < 2; ++i) {
            compat::testing::forceD3DResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
            compat::testing::forceD3DResult("Reset", hr);
            d.restoreLostDevice();
        }
        EXPECT_EQ(log->lines.size(), 1u) << text;
        EXPECT_TRUE(log->has(text));
        // D3DERR_DEVICELOST on Reset: no report at all.
        compat::testing::forceD3DResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
        compat::testing::forceD3DResult("Reset", D3DERR_DEVICELOST);
        d.restoreLostDevice();
        EXPECT_EQ(log->lines.size(), 1u);
        compat::testing::forceD3DResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
        // No Reset result is forced, so this attempt succeeds and ends the loss before the next
        // case.
        d.restoreLostDevice();
        ASSERT_FALSE(d.isDeviceLost());
    }
}

TEST_F(DeviceFixture, AFailedSwitchKeepsTheOldMode)
{
    RenderDeviceD3D& d = make();
    ASSERT_TRUE(d.create());
    // The fullscreen switch fails in CreateDevice; the window stays windowed and the existing
    // device still renders.
    compat::testing::forceD3DResult("CreateDevice", D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(window->setFullscreen(true));
    EXPECT_FALSE(window->isFullscreen());
    ASSERT_NE(d.getDevice(), nullptr);
    EXPECT_TRUE(d.getPresentParameters().Windowed);
    EXPECT_FALSE(d.isDeviceLost());
    EXPECT_TRUE(d.beginScene());
    EXPECT_TRUE(d.endScene());
}

TEST_F(DeviceFixture, AGoneDeviceIsNoLongerTheWindowsSwitch)
{
    make();
    ASSERT_TRUE(device->create());
    // After the device is destroyed, the window's fullscreen switch works on its own.
    device.reset();
    EXPECT_TRUE(window->setFullscreen(true)); // reaches nothing of the device
    EXPECT_TRUE(window->isFullscreen());
}

TEST_F(DeviceFixture, ALossWhileRedirectedStillResets)
{
    RenderDeviceD3D& d = make();
    ASSERT_TRUE(d.create());
    // saveDefaultRenderTarget marks the render target as redirected.
    ASSERT_TRUE(d.saveDefaultRenderTarget());
    EXPECT_TRUE(d.isRenderTargetRedirected());
    compat::testing::forceD3DResult("Present", D3DERR_DEVICELOST);
    ASSERT_TRUE(d.beginScene());
    d.endScene();
    ASSERT_TRUE(d.isDeviceLost());
    // Losing the device drops the redirection; reset and a full scene still succeed afterwards.
    EXPECT_FALSE(d.isRenderTargetRedirected());
    compat::testing::forceD3DResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    d.restoreLostDevice();
    EXPECT_FALSE(d.isDeviceLost());
    EXPECT_TRUE(d.beginScene());
    EXPECT_TRUE(d.endScene());
}

} // namespace
