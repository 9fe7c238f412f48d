/*
 * Tests RenderManager's drawing on each loop pass. FakeDevice lets a test set loss, waiting and
 * recovery, and logs beginScene, endScene and restore into the vector the Elements also log to, so
 * one sequence shows what was drawn between begin and end. These cases check draw order, changes
 * to the element list during a draw, the wait times and handles offered to a main loop, and
 * polling of a lost device. WindowManagerFixture instead puts the manager on a real
 * RenderDeviceD3D and window to check message handling and one MainLoop pass that draws.
 */
#include "render3d/RenderManager.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "platform/core/MainLoop.h"
#include "platform/core/Window.h"
#include "tests/support/null_render_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace nuvo::d3d;

namespace {

// A device whose states the test sets.
struct FakeDevice : nuvo::d3d::testing::NullDevice {
    bool clear(bool, bool, nuvo::image::Color) override { return true; }
    bool beginScene() override
    {
        log.push_back("begin");
        // Fails while lost, so a lost device cannot open a scene.
        return !lost;
    }
    bool endScene() override
    {
        log.push_back("end");
        return true;
    }
    bool isWaiting() override { return waiting; }
    HANDLE getWaitHandle() override { return handle; }
    uint32_t getSceneCount() override { return 0; }
    bool isDeviceLost() override { return lost; }
    void restoreLostDevice() override
    {
        log.push_back("restore");
        // Recovery happens only when comesBack is set; otherwise every poll leaves the device
        // lost.
        lost = !comesBack;
    }
    void addDeviceListener(DeviceListener*) override {}
    void removeDeviceListener(DeviceListener*) override {}

    bool lost = false, waiting = false, comesBack = false;
    HANDLE handle = nullptr;
    std::vector<std::string> log;
};

// Logs its name into the same vector as the device, then runs onRender, which lets a test change
// the manager in the middle of a draw.
struct Element : RenderElement {
    Element(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void render(RenderDevice&) override
    {
        log.push_back(name);
        if (onRender)
            onRender();
    }
    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onRender;
};

TEST(RenderManager, DrawsInPriorityOrderWithEqualPrioritiesInAddingOrder)
{
    FakeDevice device;
    RenderManager manager(&device);
    auto a = std::make_shared<Element>("a", device.log);
    auto b = std::make_shared<Element>("b", device.log);
    auto c = std::make_shared<Element>("c", device.log);
    auto d = std::make_shared<Element>("d", device.log);
    manager.addElement(a, 5);
    manager.addElement(b, 5);
    manager.addElement(c, -9999999);
    manager.addElement(d, 10000);
    // Adding null and removing an element that was never added change nothing: the draw below
    // shows only a, b, c and d.
    manager.addElement(nullptr, 0);
    manager.removeElement(std::make_shared<Element>("x", device.log));
    manager.requestRedraw();
    EXPECT_TRUE(manager.onLoop());
    // Priority ascending, ties in adding order: c at -9999999, then a and b at 5, then d at 10000.
    EXPECT_EQ(device.log, (std::vector<std::string>{"begin", "c", "a", "b", "d", "end"}));
    device.log.clear();
    manager.addElement(a, 5); // behind b now
    manager.removeElement(d);
    manager.requestRedraw();
    manager.onLoop();
    // a is drawn once, so adding it again moved it to the end of its priority group instead of
    // adding a copy.
    EXPECT_EQ(device.log, (std::vector<std::string>{"begin", "c", "b", "a", "end"}));
}

TEST(RenderManager, ElementsMayChangeTheListWhileDrawing)
{
    FakeDevice device;
    RenderManager manager(&device);
    auto a = std::make_shared<Element>("a", device.log);
    auto b = std::make_shared<Element>("b", device.log);
    // During its own render, a removes itself and adds a new element at priority 0.
    a->onRender = [&] {
        manager.removeElement(a);
        manager.addElement(std::make_shared<Element>("new", device.log), 0);
    };
    manager.addElement(a, 1);
    manager.addElement(b, 2);
    manager.requestRedraw();
    manager.onLoop();
    // The pass still draws b, and the element added mid-draw waits for a later pass.
    EXPECT_EQ(device.log, (std::vector<std::string>{"begin", "a", "b", "end"}));
}

TEST(RenderManager, WaitTimesAndTheLostDevice)
{
    FakeDevice device;
    RenderManager manager(&device);
    // With no request, the manager asks the loop to wait without limit.
    EXPECT_EQ(manager.getWaitMilliseconds(0), INFINITE);
    manager.onLoop();
    EXPECT_TRUE(device.log.empty()); // nothing requested, nothing drawn
    manager.requestRedraw();
    // A pending request asks for no wait.
    EXPECT_EQ(manager.getWaitMilliseconds(0), 0u);
    HANDLE h = nullptr;
    EXPECT_FALSE(manager.getWaitHandle(h));
    device.waiting = true;
    device.handle = reinterpret_cast<HANDLE>(uintptr_t{0x1234});
    // While the device waits, its handle replaces the timer: an INFINITE wait, and the handle is
    // handed to the loop.
    EXPECT_EQ(manager.getWaitMilliseconds(0), INFINITE);
    EXPECT_TRUE(manager.getWaitHandle(h));
    EXPECT_EQ(h, device.handle);
    manager.onLoop(); // a waiting device keeps the request
    EXPECT_TRUE(manager.isRedrawRequested());
    EXPECT_TRUE(device.log.empty());
    device.waiting = false;

    device.lost = true;
    // A lost device is polled every 200 ms.
    EXPECT_EQ(manager.getWaitMilliseconds(0), 200u);
    // The request is cleared undrawn, the device polled, still lost.
    manager.onLoop();
    EXPECT_EQ(device.log, (std::vector<std::string>{"begin", "restore"}));
    EXPECT_FALSE(manager.isRedrawRequested());
    // Back again: the request is set anew for a full frame.
    device.comesBack = true;
    device.log.clear();
    manager.onLoop();
    // No request is pending, so no scene is begun; only the poll runs, and its success sets the
    // request.
    EXPECT_EQ(device.log, (std::vector<std::string>{"restore"}));
    EXPECT_TRUE(manager.isRedrawRequested());
    EXPECT_TRUE(manager.onSignaled());
}

TEST(RenderManager, WithoutAWin32PartMessagesAreStillAnswered)
{
    FakeDevice device;
    RenderManager manager(&device);
    // RenderManagerWin32Impl takes messages for a manager that has no window here.
    RenderManagerWin32Impl part(&device, &manager);
    EXPECT_EQ(manager.getWindow(), nullptr);
    bool handled = false;
    // Alt+Enter arrives as WM_SYSKEYDOWN with VK_RETURN; it is answered with 0 and marked handled
    // even with no window to switch.
    EXPECT_EQ(part.onRawMessage(nullptr, WM_SYSKEYDOWN, VK_RETURN, 0, handled), 0);
    EXPECT_TRUE(handled);
    // The window starts every listener with handled = true; other messages pass on.
    for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_CLOSE), UINT(WM_DESTROY)}) {
        handled = true;
        part.onRawMessage(nullptr, message, VK_RETURN, 0, handled);
        EXPECT_FALSE(handled) << message;
    }
}

// Same layout as the device tests' helper, with a fixed pair of modes, 640x480 and 1024x768.
compat::testing::MonitorSpec monitor(DWORD width, DWORD height)
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    m.work = m.bounds;
    m.modes = {{640, 480, 32, 60}, {1024, 768, 32, 60}};
    m.desktop = {width, height, 32, 60};
    return m;
}

struct ClearElement : RenderElement {
    // Clears colour and depth to 0xFF3060C0, which the main-loop test reads back.
    void render(RenderDevice& device) override { device.clear(true, true, nuvo::image::Color(0xFF3060C0u)); }
};

struct WindowManagerFixture : ::testing::Test {
    void SetUp() override
    {
        compat::testing::resetD3DProfile();
        compat::testing::setMonitors({monitor(1024, 768)});
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(64, 48);
        ASSERT_TRUE(window->create());
        device = std::make_unique<RenderDeviceD3D>(window);
        ASSERT_TRUE(device->create()) << device->getErrorText();
        // The manager is built on a created device and finds the window through it.
        manager = std::make_unique<RenderManager>(device.get());
    }
    void TearDown() override
    {
        // Teardown in reverse build order: manager, then device, then window.
        manager.reset();
        device.reset();
        window.reset();
        compat::testing::setMonitors({});
    }
    HWND hwnd() const { return device->getWin32Window()->getHandle(); }

    std::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<RenderDeviceD3D> device;
    std::unique_ptr<RenderManager> manager;
};

TEST_F(WindowManagerFixture, PaintRequestsAndAltEnterSwitches)
{
    EXPECT_EQ(manager->getWindow(), window);
    // WM_PAINT sets a redraw request.
    SendMessageA(hwnd(), WM_PAINT, 0, 0);
    EXPECT_TRUE(manager->isRedrawRequested());
    // Each Alt+Enter toggles fullscreen.
    SendMessageA(hwnd(), WM_SYSKEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(window->isFullscreen());
    SendMessageA(hwnd(), WM_SYSKEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(window->isFullscreen());
}

TEST_F(WindowManagerFixture, OnTheMainLoopARequestDrawsIntoTheWindow)
{
    // Ends the loop after its first pass.
    struct Stopper : nuvo::core::MainLoopTimeWaitObject {
        // A zero wait keeps run() from blocking, and returning false from onLoop ends the loop
        // after its first pass.
        uint32_t getWaitMilliseconds(uint64_t) override { return 0; }
        bool onLoop() override { return false; }
    } stopper;
    nuvo::core::MainLoop loop;
    // The manager is both a time-wait and a signal-wait object, so the loop can wake it by timeout
    // or by the device's handle.
    loop.addTimeWaitObject(manager.get());
    loop.addSignalWaitObject(manager.get());
    loop.addTimeWaitObject(&stopper);
    manager->addElement(std::make_shared<ClearElement>(), -9999999);
    manager->requestRedraw();
    loop.run();
    EXPECT_FALSE(manager->isRedrawRequested());
    EXPECT_EQ(device->getSceneCount(), 1u);
    const compat::testing::Pixels shown = compat::testing::readWindow(device->getDevice());
    ASSERT_GT(shown.bytes.size(), 4u);
    // Each X8R8G8B8 pixel lies in memory as blue, green, red, so 0xFF3060C0 reads back as C0, 60,
    // 30.
    const uint8_t* p = shown.bytes.data() + shown.offset(shown.width / 2, shown.height / 2);
    EXPECT_EQ(p[0], 0xC0);
    EXPECT_EQ(p[1], 0x60);
    EXPECT_EQ(p[2], 0x30);
}

} // namespace
