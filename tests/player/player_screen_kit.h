// Widget-screen tests of the engine's windows under the built-in style sheet.
#pragma once

#include "player/UiStyleSheet.h"
#include "tests/player/ui_style_sheet_kit.h"
#include "tests/ui/wui_widget_kit.h"

namespace playertest {

class PlayerScreenTest : public wuitest::WidgetScreenTest {
protected:
    PlayerScreenTest()
    {
        EXPECT_TRUE(qel::loadUiStyleSheet(scenario.reader(), ""));
        // The root gets a 640 x 480 screen after the style sheet loads; a derived fixture that
        // needs a larger screen sets its own rect in its constructor, which runs after this one.
        root.setRect(nuvo::math::Rect(0, 0, 640, 480));
    }
    ~PlayerScreenTest() override
    {
        // Pending events are handled first, so windows a test closed finish closing before the
        // global style sheet and image loader are reset for the next test.
        pump();
        nuvo::wui::getStyleSheet().clear();
        nuvo::wui::setImageLoader({});
    }

    // The centre of a component in screen coordinates.
    nuvo::math::Point centreOf(const nuvo::imagecompo::Component* c) const
    {
        // Half the width and height give the centre in the component's own coordinates, and
        // convertPoint maps it into root coordinates; a failed conversion fails the test but still
        // returns the point.
        nuvo::math::Point p(c->getRect().width / 2, c->getRect().height / 2);
        EXPECT_TRUE(nuvo::imagecompo::Component::convertPoint(c, p, &root));
        return p;
    }
    void clickOn(const nuvo::imagecompo::Component* c)
    {
        const nuvo::math::Point p = centreOf(c);
        click(p.x, p.y);
    }
    void rightPress(int32_t x, int32_t y)
    {
        // The pointer moves to the spot first, and each button change is followed by a pump, so
        // the press is handled before the release arrives.
        root.mouseMoved(x, y, 0);
        root.rightButtonDown(x, y, 2, false);
        pump();
        root.rightButtonUp(x, y, 0);
        pump();
    }

    StyleScenario scenario;
};

} // namespace playertest
