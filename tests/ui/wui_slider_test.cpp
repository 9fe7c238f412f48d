// Sliders and scroll bars under a screen input component: value clamping and
// events, keys, track clicks, dragging under the capture, the thumb geometry
// of both views, the arrow buttons' repeat and enabling by content.
#include "tests/ui/wui_widget_kit.h"
#include "ui/wui/Slider.h"
#include "ui/wui/StyleSheetObjectFactory.h"

using namespace wuitest;
using nuvo::wui::ButtonView;
using nuvo::wui::ScrollTrack;
using nuvo::wui::ScrollTrackView;
using nuvo::wui::Scrollbar;
using nuvo::wui::Slider;
using nuvo::wui::SliderView;
using nuvo::wui::SliderViewPtr;

namespace {

class Sliders : public WidgetScreenTest {
protected:
    Sliders()
    {
        // Sliders are made under a 400 x 100 panel so that clicks at screen coordinates reach
        // them.
        panel = new nuvo::wui::Panel(&root, "p", "");
        panel->release();
        panel->setRect(Rect(0, 0, 400, 100));
        // Every slider in a test shares this one view, so setting inverted or vertical on it
        // changes all of them at once.
        view = boost::make_shared<SliderView>();
    }

    // A horizontal slider of 117 x 17 at (x, 10): the track runs from x + 8
    // to x + 108, 100 pixels, and the thumb's left edge is at x + value.
    Slider* make(int32_t x = 10)
    {
        auto* s = new Slider(panel, "", "");
        s->release();
        s->setView(view);
        s->setRect(Rect(0, 0, 117, 17));
        s->setPosition(x, 10);
        // The log collects the change events that pump() delivers.
        s->addChangeListener(&log);
        return s;
    }

    nuvo::wui::Panel* panel = nullptr;
    boost::shared_ptr<SliderView> view;
    EventLog log;
};

} // namespace

TEST_F(Sliders, SetValueClampsAndPostsOnlyChanges)
{
    Slider* s = make();
    // With a page of 10 the highest value is 100 - 10 = 90, so 95 is expected to clamp to 90.
    s->page = 10;
    struct Case {
        int32_t in, out;
        bool changed;
    };
    // Repeating a value returns false and posts nothing, so only the three true rows reach the
    // log.
    const Case cases[] = {{95, 90, true}, {-5, 0, true}, {-5, 0, false}, {40, 40, true}, {40, 40, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(s->setValue(c.in), c.changed) << c.in;
        EXPECT_EQ(s->getValue(), c.out) << c.in;
    }
    pump();
    ASSERT_EQ(log.changes.size(), 3u);
    EXPECT_EQ(log.changes[0].changed, 0x10000);
    EXPECT_EQ(log.changes[0].value, 90);
    // The source is compared as the address of the SliderBase subobject, which need not equal the
    // Slider pointer itself.
    EXPECT_EQ(log.changes[0].source, static_cast<void*>(static_cast<nuvo::wui::SliderBase*>(s)));

    s->minimum = 50;
    s->maximum = 20;
    // A minimum above the maximum lifts the maximum to 50 and zeroes the page, so every value
    // clamps to 50.
    s->setValue(1000);
    EXPECT_EQ(s->maximum, 50);
    EXPECT_EQ(s->page, 0);
    EXPECT_EQ(s->getValue(), 50);
}

TEST_F(Sliders, KeysStepAndHandTheFocusOnAtTheEnds)
{
    Slider* s = make(10);
    Slider* right = make(200);
    s->setValue(100);
    s->requestFocus();
    pump();
    log.changes.clear();
    // Right at the maximum changes no value and posts nothing, but hands the focus to the slider
    // on the right.
    key(kVkRight, true);
    EXPECT_EQ(s->getValue(), 100);
    EXPECT_TRUE(right->hasFocus()) << "at the maximum Right moves the focus";
    EXPECT_TRUE(log.changes.empty());

    key(kVkLeft, true);
    EXPECT_EQ(right->getValue(), 0);
    EXPECT_TRUE(s->hasFocus()) << "at the minimum Left moves it back";
    // Now inside the range, Left steps by one: 100 to 99.
    key(kVkLeft, true);
    EXPECT_EQ(s->getValue(), 99);

    s->pageStep = 10;
    key(kVkPrior, false);
    EXPECT_EQ(s->getValue(), 99) << "Page Up acts on key down only";
    key(kVkPrior, true);
    // Page Up lowers the value by pageStep: 99 - 10 = 89.
    EXPECT_EQ(s->getValue(), 89);
    key(kVkNext, true);
    EXPECT_EQ(s->getValue(), 99);

    view->inverted = true;
    key(kVkRight, true);
    // The shared view is now inverted, so Right lowers the value while the focus stays.
    EXPECT_EQ(s->getValue(), 98) << "inverted: Right lowers";
    EXPECT_TRUE(s->hasFocus());
}

TEST_F(Sliders, TrackClicksStepByPagesAndTheThumbDrags)
{
    Slider* s = make(10);
    s->pageStep = 10;
    // The thumb's left edge is at 10 + 20 = 30 and it is 17 wide, so it covers 30..46.
    s->setValue(20); // thumb spans screen x 30 .. 46
    click(100, 18);
    EXPECT_EQ(s->getValue(), 30) << "right of the thumb: one page step up";
    click(15, 18);
    EXPECT_EQ(s->getValue(), 20) << "left of it: one down";

    press(38, 18); // on the thumb
    EXPECT_TRUE(s->dragging);
    EXPECT_EQ(s->getValue(), 20) << "a press on the thumb does not step";
    EXPECT_TRUE(s->thumbModel.pressed);
    // 88 is 50 pixels right of the press at 38, so the value becomes 20 + 50 = 70 although y 300
    // is outside the slider.
    move(88, 300, kLeft); // 50 pixels along, far outside: the capture keeps it
    EXPECT_EQ(s->getValue(), 70);
    // 25 pixels from the press: 20 + 25 = 45.
    move(38 + 25, 18, kLeft);
    EXPECT_EQ(s->getValue(), 45);
    move(500, 18, kLeft);
    EXPECT_EQ(s->getValue(), 100) << "clamped to the track";
    release(500, 18);
    EXPECT_FALSE(s->dragging);
    EXPECT_FALSE(s->thumbModel.pressed);
    // After the release a move with no button held changes nothing.
    move(20, 90);
    EXPECT_EQ(s->getValue(), 100) << "the capture ended with the release";

    s->setValue(0);
    // With value 0 the thumb covers 10..26; pressing at 18 and moving 50 pixels maps to 50 on the
    // 100-pixel track.
    press(18, 18);
    move(68, 18, kLeft); // half the track on 0..100
    EXPECT_EQ(s->getValue(), 50);
    release(68, 18);
}

TEST_F(Sliders, SetValueFromPositionRoundsToTheNearestValue)
{
    Slider* s = make(0);
    s->maximum = 3; // 100 pixels for 3 steps; the half step added is 100 / 3 / 2 = 16
    struct Case {
        int32_t position, value;
    };
    // The value is (pixels past the track start + 16) * 3 / 100: 17 gives 33 * 3 / 100 = 0, 18
    // gives 102 / 100 = 1, 51 gives 201 / 100 = 2; -50 and 999 clamp to 0 and 3.
    const Case cases[] = {{8, 0}, {8 + 17, 0}, {8 + 18, 1}, {8 + 50, 1}, {8 + 51, 2}, {8 + 84, 3}, {-50, 0}, {999, 3}};
    for (const Case& c : cases) {
        s->setValueFromPosition(c.position);
        EXPECT_EQ(s->getValue(), c.value) << c.position;
    }
}

TEST_F(Sliders, EmptyRangeDrawsAndHitsAtTheTrackStart)
{
    auto thumbView = boost::make_shared<ButtonView>();
    // Every button state gets the same red shape, so the thumb reads red whatever state it is in.
    for (int32_t i = 0; i < nuvo::wui::kButtonViewStates; ++i)
        thumbView->setShape(i, solidShape(0xFFFF0000u));
    view->setThumbButtonView(thumbView);
    view->setTrackShape(solidShape(0xFF00FF00u));
    for (bool inverted : {false, true}) {
        view->inverted = inverted;
        Slider* s = make(10);
        s->minimum = s->maximum = 5;
        s->setValue(5);
        const Rect thumb = view->getThumbRect(*s);
        // With an empty range the thumb sits at the track start: x 0, or x 100 on the inverted
        // view.
        EXPECT_EQ(thumb.x, inverted ? 100 : 0) << inverted;
        auto img = nuvo::image::createImageBARGB(117, 17, true);
        s->drawSelf(*img);
        // The thumb's pixel at the track end (8 or 108) is red, while the track's middle at 60
        // stays green.
        EXPECT_EQ(img->getPixel(inverted ? 108 : 8, 8) & 0xFFFFFF, 0xFF0000u) << inverted;
        EXPECT_EQ(img->getPixel(60, 8) & 0xFFFFFF, 0x00FF00u) << inverted;
        EXPECT_TRUE(view->hitThumb(thumb.x + 1, 8, *s));
        EXPECT_EQ(s->positionOfValue(), 0);
        s->setValueFromPosition(50);
        // Neither a position nor a track click can move a value out of the single-value range.
        EXPECT_EQ(s->getValue(), 5);
        click(10 + 60, 18);
        EXPECT_EQ(s->getValue(), 5);
        // Removing the slider keeps the next pass's clicks from reaching this one, which sits at
        // the same place.
        panel->removeChild(s);
    }
}

TEST_F(Sliders, ViewGeometryAndPreferredSizes)
{
    Slider* s = make(0);
    s->setValue(30);
    EXPECT_EQ(view->getThumbRect(*s), Rect(30, 0, 17, 17));
    // The 100-pixel track starts at 8 and is centred on the 17-pixel height: (17 - 5) / 2 = 6.
    EXPECT_EQ(view->getTrackRect(*s), Rect(8, 6, 100, 5));
    EXPECT_EQ(view->trackSide(29, 5, *s), -1);
    EXPECT_EQ(view->trackSide(30, 5, *s), 0);
    // The thumb covers 30..46, so 29 is before it and 47 after it.
    EXPECT_EQ(view->trackSide(47, 5, *s), 1);
    EXPECT_EQ(view->trackSide(47, 50, *s), 0) << "outside the slider";
    EXPECT_EQ(s->getPreferredSize(), Size(117, 17));
    view->inverted = true;
    // Inverted, the thumb moves from the far end: 100 - 30 = 70.
    EXPECT_EQ(view->getThumbRect(*s), Rect(70, 0, 17, 17));
    EXPECT_EQ(view->trackSide(29, 5, *s), 1);
    // Inverted, the track start at 8 maps to the far end at 108.
    EXPECT_EQ(view->positionAlongTrack(8, 0, *s), 108);
    view->vertical = true;
    view->trackWidth = 30;
    // Vertical swaps the preferred size, and the track width of 30 becomes the breadth.
    EXPECT_EQ(s->getPreferredSize(), Size(30, 117));
}

TEST_F(Sliders, FactoryReadsBothSliderViews)
{
    nuvo::wui::StyleSheetObjectFactory factory;
    nuvo::wui::StyleSheet sheet;
    const ParseOutcome out = parseInto(sheet,
                                       "W { s: SliderView { vertical: 1; thumb-width: 9; track-length: 50; };\n"
                                       "    d: SliderView { };\n"
                                       "    t: ScrollTrackView { inverted: 1; thumb-min-length: 20; }; }\n",
                                       factory);
    ASSERT_TRUE(out.ok) << out.error.message;
    const auto& props = sheet.getRules()[0].properties;
    // A view of the wrong type casts to null, which the ASSERT below catches.
    auto s = boost::dynamic_pointer_cast<SliderView>(styleValueOr<SliderViewPtr>(props.find("s"), {}));
    auto d = boost::dynamic_pointer_cast<SliderView>(styleValueOr<SliderViewPtr>(props.find("d"), {}));
    auto t = boost::dynamic_pointer_cast<ScrollTrackView>(styleValueOr<SliderViewPtr>(props.find("t"), {}));
    ASSERT_TRUE(s && d && t);
    EXPECT_TRUE(s->vertical);
    EXPECT_EQ(s->thumbWidth, 9);
    EXPECT_EQ(s->trackLength, 50);
    // Properties the sheet does not set keep the view's defaults, as the unstyled d and t show.
    EXPECT_EQ(s->thumbHeight, 17);
    EXPECT_FALSE(d->vertical);
    EXPECT_EQ(d->thumbCenterX, 8);
    EXPECT_EQ(d->trackWidth, 5);
    EXPECT_TRUE(t->inverted);
    EXPECT_FALSE(t->vertical);
    EXPECT_EQ(t->thumbMinLength, 20);
    EXPECT_EQ(t->preferredThickness, 16);
}

// Scroll bars

namespace {

class Scrollbars : public WidgetScreenTest {
protected:
    Scrollbars()
    {
        trackView = boost::make_shared<ScrollTrackView>();
        trackView->vertical = true;
        // The rule hands trackView to every ScrollTrack, so each bar's track picks it up through
        // the style sheet.
        addRule(selector({{"ScrollTrack", "", ""}}), properties({{"view", SliderViewPtr(trackView)}}));
    }

    // A bar of 16 x 200 at the origin: up button 0..16, track 16..216 (area
    // 200 long), down button below at 216..232.
    Scrollbar* make()
    {
        auto* bar = new Scrollbar(&root, "", "");
        bar->release();
        bar->setRect(Rect(0, 0, 16, 232));
        bar->getUpButton()->setRect(Rect(0, 0, 16, 16));
        bar->getTrack()->setRect(Rect(0, 0, 16, 200));
        bar->getTrack()->setPosition(0, 16);
        bar->getDownButton()->setRect(Rect(0, 0, 16, 16));
        bar->getDownButton()->setPosition(0, 216);
        // The log listens to the track, yet the bar test below expects the bar as the events'
        // source.
        bar->getTrack()->addChangeListener(&log);
        return bar;
    }

    boost::shared_ptr<ScrollTrackView> trackView;
    EventLog log;
};

} // namespace

TEST_F(Scrollbars, ThumbLengthFollowsThePage)
{
    Scrollbar* bar = make();
    ScrollTrack* t = bar->getTrack();
    t->minimum = 0;
    bar->setMaximum(1000);
    bar->setPage(250);
    // 250 of a range of 1000 over 200 pixels gives a thumb of 200 * 250 / 1000 = 50.
    EXPECT_EQ(trackView->getThumbRect(*t), Rect(0, 0, 16, 50));
    t->setValue(750);
    // The top value is 1000 - 250 = 750, which puts the thumb at 200 - 50 = 150.
    EXPECT_EQ(trackView->getThumbRect(*t), Rect(0, 150, 16, 50)) << "touches the far end";
    t->setValue(1000);
    EXPECT_EQ(t->getValue(), 750);
    EXPECT_TRUE(t->thumbModel.enabled);

    struct Case {
        const char* what;
        int32_t page;
        int32_t minLength;
        int32_t shapeMin;
        int32_t length;
    };
    // The expected length is the largest of the page's share of the area, thumbMinLength and the
    // thumb shape's minimum: a page of 1 gives 0 pixels and so 8, a page of 100 gives 200 / 10 =
    // 20.
    const Case cases[] = {
        {"tiny page: the minimum length", 1, 8, 0, 8},
        {"the thumb view's shape is longer", 1, 8, 30, 30},
        {"the minimum is longer than the shape", 1, 40, 30, 40},
        {"a tenth", 100, 8, 0, 20},
    };
    t->setValue(0);
    for (const Case& c : cases) {
        trackView->thumbMinLength = c.minLength;
        if (c.shapeMin) {
            auto v = boost::make_shared<ButtonView>();
            auto s = boost::make_shared<nuvo::wui::SingleImageShape>();
            s->image = nuvo::image::createImageBARGB(16, c.shapeMin, true);
            // The image is set directly instead of through acquire(), so the shape reports its
            // height without the loader.
            s->useCount = 1;
            v->setShape(nuvo::wui::kViewNormal, s);
            trackView->setThumbButtonView(v);
        } else {
            trackView->setThumbButtonView({});
        }
        bar->setPage(c.page);
        EXPECT_EQ(trackView->getThumbLength(*t), c.length) << c.what;
    }
    // Clearing the thumb view keeps the custom shape out of the shared trackView after this test.
    trackView->setThumbButtonView({});
}

TEST_F(Scrollbars, PageOfTheWholeRangeFillsTheAreaAndDisablesTheBar)
{
    Scrollbar* bar = make();
    ScrollTrack* t = bar->getTrack();
    bar->setMaximum(100);
    bar->setPage(100);
    // A page covering the whole range fills the 200-pixel area.
    EXPECT_EQ(trackView->getThumbRect(*t), Rect(0, 0, 16, 200));
    EXPECT_FALSE(t->thumbModel.enabled);
    EXPECT_FALSE(bar->getUpButton()->model.enabled);
    EXPECT_FALSE(bar->getDownButton()->model.enabled);
    // With nothing to scroll, the track is expected to refuse the focus as well.
    EXPECT_FALSE(t->isFocusable());
    bar->setPage(99);
    EXPECT_TRUE(t->thumbModel.enabled);
    bar->autoEnable = false;
    bar->setPage(200);
    // With autoEnable off the bar keeps its state even with a page larger than the range.
    EXPECT_TRUE(t->thumbModel.enabled) << "auto-enable off";
}

TEST_F(Scrollbars, SetPageSetsThePageStep)
{
    Scrollbar* bar = make();
    bar->setPage(1);
    EXPECT_EQ(bar->getTrack()->pageStep, 1);
    bar->setPage(100);
    // The page step is one less than the page (100 gives 99), and never below 1, as pages 1 and 0
    // show.
    EXPECT_EQ(bar->getTrack()->pageStep, 99);
    bar->setPage(0);
    EXPECT_EQ(bar->getTrack()->pageStep, 1);
}

TEST_F(Scrollbars, HeldArrowButtonsRepeatAndInvertedTracksReverse)
{
    for (bool inverted : {false, true}) {
        trackView->inverted = inverted;
        Scrollbar* bar = make();
        ScrollTrack* t = bar->getTrack();
        bar->setMaximum(1000);
        bar->setPage(100);
        t->step = 10;
        t->setValue(500);
        pump();
        log.changes.clear();
        press(8, 220); // the down button
        const int32_t sign = inverted ? -1 : 1;
        // The press itself steps once; the inverted view reverses the direction of the step.
        EXPECT_EQ(t->getValue(), 500 + sign * 10) << inverted;
        advance(499);
        EXPECT_EQ(t->getValue(), 500 + sign * 10);
        advance(1);
        // The first repeat comes 500 after the press, measured in the units that advance() uses.
        EXPECT_EQ(t->getValue(), 500 + sign * 20);
        advance(66);
        // Later repeats come every 66.
        EXPECT_EQ(t->getValue(), 500 + sign * 30);
        release(8, 220);
        advance(500);
        EXPECT_EQ(t->getValue(), 500 + sign * 30);
        // One step from the press and two repeats; nothing after the release.
        ASSERT_EQ(log.changes.size(), 3u);
        EXPECT_EQ(log.changes[0].source, static_cast<void*>(bar)) << "the bar is the source";
        click(8, 8); // the up button
        EXPECT_EQ(t->getValue(), 500 + sign * 20);
        // Removing the bar lets the next pass's presses reach a fresh bar at the same place.
        root.removeChild(bar);
    }
}

TEST_F(Scrollbars, DraggingCoversTheWholeRange)
{
    Scrollbar* bar = make();
    ScrollTrack* t = bar->getTrack();
    bar->setMaximum(1000);
    // 200 - 50 = 150 pixels of travel carry the value over 0..750.
    bar->setPage(250); // thumb 50 long, 150 pixels of travel
    press(8, 16 + 10);
    ASSERT_TRUE(t->dragging);
    // Half of the 150-pixel travel gives half of 750.
    move(8, 16 + 10 + 75, kLeft);
    EXPECT_EQ(t->getValue(), 375);
    move(8, 16 + 10 + 150, kLeft);
    EXPECT_EQ(t->getValue(), 750);
    release(8, 16 + 160);
    click(8, 16 + 20);
    // The page step is 250 - 1 = 249, hence 750 - 249.
    EXPECT_EQ(t->getValue(), 750 - 249) << "a click before the thumb: one page step";
}
