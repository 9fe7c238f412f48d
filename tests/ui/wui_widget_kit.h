// A screen input component over the fake screen for widget tests: input goes
// through its screen-input operations, the pump is dispatched after each
// step, and timer tasks run on compat's manual clock. The basic key actions
// are bound while a test runs.
#pragma once

#include "compat/testing/clock.h"
#include "image/ImageMemory.h"
#include "platform/core/ActionListener.h"
#include "platform/core/Clock.h"
#include "platform/core/TimerTask.h"
#include "platform/keys/KeyMap.h"
#include "tests/support/fake_screen.h"
#include "tests/ui/wui_test_kit.h"
#include "ui/compo/ScreenInputComponent.h"
#include "ui/wui/Shape.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace wuitest {

// Key codes passed to keyChanged by key and tap.
inline constexpr int32_t kVkReturn = 13;
inline constexpr int32_t kVkEscape = 27;
inline constexpr int32_t kVkPrior = 33;
inline constexpr int32_t kVkNext = 34;
inline constexpr int32_t kVkEnd = 35;
inline constexpr int32_t kVkHome = 36;
inline constexpr int32_t kVkLeft = 37;
inline constexpr int32_t kVkUp = 38;
inline constexpr int32_t kVkRight = 39;
inline constexpr int32_t kVkDown = 40;
inline constexpr int32_t kVkDelete = 46;
inline constexpr int32_t kVkBack = 8;

// Records action and change events in arrival order.
class EventLog : public nuvo::core::ActionListener, public nuvo::core::ChangeListener {
public:
    void onAction(const nuvo::core::ActionEvent& e) override { actions.push_back(e); }
    void onChange(const nuvo::core::ChangeEvent& e) override { changes.push_back(e); }
    std::vector<nuvo::core::ActionEvent> actions;
    std::vector<nuvo::core::ChangeEvent> changes;
};

// All four edges and the body get one colour, so the shape paints a single solid block, optionally
// inset.
inline boost::shared_ptr<nuvo::wui::FilledRectShape> solidShape(uint32_t argb, Insets inset = Insets())
{
    auto s = boost::make_shared<nuvo::wui::FilledRectShape>();
    s->leftColor = s->topColor = s->rightColor = s->bottomColor = s->bodyColor = nuvo::image::Color(argb);
    s->inset = inset;
    return s;
}

class WidgetScreenTest : public StyleStoreTest {
protected:
    static constexpr int32_t kLeft = 1; // MK_LBUTTON

    WidgetScreenTest()
        : screen(boost::make_shared<testsupport::FakeScreen>(640, 480)), root(screen),
          savedKeys(nuvo::wui::getKeyMap())
    {
        // The static base moves 10,000,000 ms on for each fixture, so each test starts its manual
        // clock later than the one before in the same process.
        static uint32_t base = 2000000000u;
        base += 10000000u;
        compat::testing::setManualTime(base);
        // Runs the timer tasks and posted messages due at the new time before the test starts, so
        // leftovers do not fire during it.
        tick();
        testsupport::dispatchPostedMessages();
        // Replaces the global key map with only the basic actions; the saved map is restored in
        // the destructor.
        nuvo::wui::KeyMap map;
        nuvo::wui::registerBasicKeyActions(map);
        nuvo::wui::setKeyMap(map);
        root.setVisible(true);
        root.setKeyEnabled(true);
        // Applies the visibility and key-enable changes before any input arrives.
        root.commitPendingChanges();
    }
    ~WidgetScreenTest() override
    {
        // Leftover posted messages are dispatched while the test's key map and manual clock are
        // still in place, then both are restored.
        testsupport::dispatchPostedMessages();
        nuvo::wui::setKeyMap(savedKeys);
        compat::testing::clearManualTime();
    }

    static void pump() { testsupport::dispatchPostedMessages(); }
    static void tick()
    {
        // The manual clock set by the fixture supplies getTimeNs, so only tasks due by advance's
        // time run.
        nuvo::core::GlobalTimerTaskManager::getInstance().tick(nuvo::core::getTimeNs());
    }
    // Moves the manual clock on, runs the tasks due by then, then the pump.
    static void advance(uint32_t ms)
    {
        compat::testing::advanceManualTime(ms);
        tick();
        pump();
    }

    void move(int32_t x, int32_t y, int32_t buttons = 0)
    {
        // Every input helper pumps afterwards, so posted messages are handled before the test's
        // assertions.
        root.mouseMoved(x, y, buttons);
        pump();
    }
    void press(int32_t x, int32_t y)
    {
        // The pointer is moved to the press point first, so hover state matches where the button
        // goes down.
        root.mouseMoved(x, y, 0);
        root.leftButtonDown(x, y, kLeft, false);
        pump();
    }
    void release(int32_t x, int32_t y)
    {
        root.leftButtonUp(x, y, 0);
        pump();
    }
    void click(int32_t x, int32_t y)
    {
        press(x, y);
        release(x, y);
    }
    // Returns whether root reported the key as handled.
    bool key(int32_t code, bool down, bool repeat = false)
    {
        bool handled = false;
        root.keyChanged(handled, code, down, repeat);
        pump();
        return handled;
    }
    void tap(int32_t code)
    {
        key(code, true);
        key(code, false);
    }
    void wheel(int32_t x, int32_t y, int32_t delta)
    {
        root.mouseMoved(x, y, 0);
        root.mouseWheel(x, y, 0, delta);
        pump();
    }

    boost::shared_ptr<testsupport::FakeScreen> screen;
    nuvo::imagecompo::ScreenInputComponent root;
    nuvo::wui::KeyMap savedKeys;
};

} // namespace wuitest
