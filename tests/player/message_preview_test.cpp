// The message preview: reveal speed from the speed setting, the hold of the
// auto-click wait, double-byte steps, the start buttons and the face of a
// virtual font.
#include "player/MessagePreviewPanel.h"

#include "player/AutoClickManager.h"
#include "player/EngineSettingItems.h"
#include "tests/player/config_window_kit.h"

#include <gtest/gtest.h>

namespace {

using qel::MessagePreviewPanel;

// The speed item and the auto-click wait item go into the fixture's setting manager. speedItem is
// kept so tests can move the slider directly.
class MessagePreviewTest : public playertest::ConfigWindowTest {
protected:
    MessagePreviewTest()
    {
        speedItem = boost::make_shared<qel::SettingItemUserMessageSpeed>(speed);
        settings->addItem(speedItem);
        settings->addItem(boost::make_shared<qel::SettingItemAutoClickWait>(autoClick));
    }

    // Loads a Settings tab in General holding the given items and applies the given options. It
    // then opens the window and returns the first MessagePreviewPanel found in it.
    MessagePreviewPanel* openPreview(std::vector<std::pair<std::string, OptionValue>> config,
                                     std::vector<OptionValue> items = {s("@MessagePreview")})
    {
        loadOptions({tab("Settings", "General", std::move(items))}, std::move(config));
        openWindow();
        return find<MessagePreviewPanel>(window, "");
    }
    template <class T>
    static T* findFirst(nuvo::imagecompo::Component* from)
    {
        for (auto* c : from->getChildren()) {
            if (auto* t = dynamic_cast<T*>(c))
                return t;
            if (T* t = findFirst<T>(c))
                return t;
        }
        return nullptr;
    }

    boost::shared_ptr<qel::UserMessageSpeed> speed = boost::make_shared<qel::UserMessageSpeed>();
    boost::shared_ptr<qel::SettingItemUserMessageSpeed> speedItem;
    boost::shared_ptr<qel::AutoClickManager> autoClick = boost::make_shared<qel::AutoClickManager>();
};

TEST_F(MessagePreviewTest, SetupReadsTheOptionsAndStartsByItself)
{
    MessagePreviewPanel* p = openPreview({{"MessagePreviewPeriod", i(20)}, {"MessagePreviewMessage", s("abc")}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getClassName(), "message-preview-panel");
    EXPECT_EQ(p->getLabel()->getClassName(), "message-preview-text");
    EXPECT_EQ(p->getMessage(), "abc");
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kRevealing);
    EXPECT_EQ(p->getInterval(), 20);
    // Revealing starts 500 ms after opening: 499 ms shows nothing, the 500th shows "a", and each
    // 20 ms period adds one character.
    advance(499);
    EXPECT_EQ(p->getShown(), 0);
    advance(1);
    EXPECT_EQ(p->getShown(), 1);
    EXPECT_EQ(p->getLabel()->text, "a");
    advance(20);
    EXPECT_EQ(p->getLabel()->text, "ab");

    // Manual mode stays idle, the whole default message shown.
    window->close();
    pump();
    window->release();
    window = nullptr;
    MessagePreviewPanel* manual = openPreview({{"MessagePreviewManualMode", i(1)}});
    EXPECT_EQ(manual->getState(), MessagePreviewPanel::kIdle);
    EXPECT_EQ(manual->getMessage(), "This is a preview of the message presentation.");
    EXPECT_EQ(manual->getLabel()->text, manual->getMessage());
}

TEST_F(MessagePreviewTest, TheSpeedSliderSetsTheInterval)
{
    // Manual mode keeps the preview from starting by itself, so each case starts it explicitly.
    MessagePreviewPanel* p = openPreview({{"MessagePreviewManualMode", i(1)}, {"MessagePreviewPeriod", i(15)}});
    // The slider position sets the interval from the period of 15: position 10 keeps 15, 0 gives
    // 30, 20 gives 1 and 15 gives 7.
    const struct {
        int32_t position;
        int32_t interval;
    } cases[] = {{10, 15}, {20, 1}, {0, 30}, {15, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        speedItem->setValue(c.position);
        // start(0) reveals the first character on advance(0), then one more per interval.
        p->start(0);
        EXPECT_EQ(p->getInterval(), c.interval);
        advance(0);
        EXPECT_EQ(p->getShown(), 1);
        advance(uint32_t(c.interval) - 1);
        EXPECT_EQ(p->getShown(), 1);
        advance(1);
        EXPECT_EQ(p->getShown(), 2);
        p->stop();
    }
}

TEST_F(MessagePreviewTest, TheFullMessageHoldsForTheAutoClickWait)
{
    const std::string twenty(20, 'x');
    MessagePreviewPanel* p =
        openPreview({{"MessagePreviewManualMode", i(1)}, {"MessagePreviewMessage", s(twenty)}});
    autoClick->setCharWait(100);
    // The wait is the character count times the per-character wait, plus 300: 20 × 100 + 300 =
    // 2300, and 0 per character leaves 300.
    EXPECT_EQ(p->autoClickWait(), 2300);
    autoClick->setCharWait(0);
    EXPECT_EQ(p->autoClickWait(), 300);
    // A wait between two positions of the slider (a script may set any).
    for (int32_t perCharacter : {150, 7, 199, 5000}) {
        SCOPED_TRACE(perCharacter);
        autoClick->setCharWait(perCharacter);
        EXPECT_EQ(p->autoClickWait(), 20 * perCharacter + 300);
    }
    p->setMessage("\x82\xa0\x82\xa2z"); // three characters
    autoClick->setCharWait(100);
    // Three characters at 100 give 600; an empty message gives the 300 alone.
    EXPECT_EQ(p->autoClickWait(), 600);
    p->setMessage("");
    EXPECT_EQ(p->autoClickWait(), 300);
    p->setMessage(twenty);

    // The run ends, holds 2300 ms, and starts over 10 ms later.
    p->setPeriod(1);
    speedItem->setValue(10);
    p->start(0);
    advance(0);
    for (int k = 0; k < 100 && p->getState() == MessagePreviewPanel::kRevealing; ++k)
        advance(1);
    ASSERT_EQ(p->getState(), MessagePreviewPanel::kWaiting);
    EXPECT_EQ(p->getLabel()->text, twenty);
    advance(2299);
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kWaiting);
    advance(1);
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kRevealing);
    // After the hold the count is back to 0, and the first character comes 10 ms later.
    EXPECT_EQ(p->getShown(), 0);
    advance(10);
    EXPECT_EQ(p->getShown(), 1);

    // Without the auto-click item the hold is 500 ms.
    auto bare = boost::make_shared<qel::UserSettingManager>();
    bare->addItem(speedItem);
    // A manager holding only the speed item has no auto-click wait, so the fixed 500 ms hold
    // applies.
    p->setSettingManager(bare);
    EXPECT_EQ(p->autoClickWait(), 500);
}

TEST_F(MessagePreviewTest, ADoubleByteCharacterComesInOneStep)
{
    MessagePreviewPanel* p = openPreview(
        {{"MessagePreviewManualMode", i(1)}, {"MessagePreviewPeriod", i(10)}, {"MessagePreviewMessage", s("\x82\xa0" "a\x82")}});
    p->start(0);
    advance(0);
    // The first two bytes appear in one step, then the plain byte after 10 ms.
    EXPECT_EQ(p->getShown(), 2);
    EXPECT_EQ(p->getLabel()->text, "\x82\xa0");
    advance(10);
    EXPECT_EQ(p->getShown(), 3);
    advance(10);
    // The lead byte at the end advances by one byte, and the run is over.
    EXPECT_EQ(p->getShown(), 4);
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kWaiting);
}

TEST_F(MessagePreviewTest, TheFirstStartButtonRestartsForOneRun)
{
    MessagePreviewPanel* p = openPreview(
        {{"MessagePreviewPeriod", i(10)}, {"MessagePreviewMessage", s("abcd")}},
        {s("@MessagePreview"), s("@MessagePreviewStart1"), s("@MessagePreviewStart2")});
    // findFirst returns the first start button in child order, which is the one of class
    // message-preview-start1.
    auto* start1 = findFirst<qel::MessagePreviewControlButton>(window);
    ASSERT_NE(start1, nullptr);
    EXPECT_EQ(start1->getClassName(), "message-preview-start1");
    EXPECT_EQ(start1->getText(), "Preview");
    advance(500);
    advance(10);
    EXPECT_EQ(p->getShown(), 2);
    // Before the click the preview runs by itself and getRepeatsLeft reports -1. The click sets it
    // to 0 and restarts the run.
    EXPECT_EQ(p->getRepeatsLeft(), -1);

    clickOn(start1);
    pump();
    EXPECT_EQ(p->getRepeatsLeft(), 0);
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kRevealing);
    advance(0);
    EXPECT_EQ(p->getShown(), 1); // from the first character again
    // Three more 10 ms steps reveal all four characters. The hold of autoClickWait then ends in
    // idle instead of a new run, leaving "abcd" shown.
    for (int k = 0; k < 3; ++k)
        advance(10);
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kWaiting);
    advance(uint32_t(p->autoClickWait()));
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kIdle);
    EXPECT_EQ(p->getLabel()->text, "abcd");
    advance(1000);
    EXPECT_EQ(p->getState(), MessagePreviewPanel::kIdle);
}

TEST_F(MessagePreviewTest, TheFaceFollowsTheVirtualFontsDropDown)
{
    fonts = boost::make_shared<qel::VirtualFontNameTable>();
    // The virtual name "msg" maps to one face, which the preview label uses while the option names
    // "msg".
    fonts->addMapping("msg", "Message", 0, "IPAGothic");
    auto fontItem = boost::make_shared<qel::SettingItemVirtualFontName>("msg", fonts);
    settings->addItem(fontItem);
    MessagePreviewPanel* p = openPreview({{"MessagePreviewManualMode", i(1)}, {"MessagePreviewVirtualFont", s("msg")}},
                                         {s("VirtualFontName_msg"), s("@MessagePreview")});
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->getLabel()->textRenderer);
    EXPECT_EQ(p->getLabel()->textRenderer->getFont().face, "IPAGothic");
    auto* list = find<nuvo::wui::DropDownList>(window, "dropdown_VirtualFontName_msg");
    ASSERT_NE(list, nullptr);
    // Picks the list entry for choice 1, a face other than the mapped one.
    const int32_t other = list->indexOfItem(fontItem->getChoiceText(1));
    list->setSelectedIndex(other);
    EXPECT_EQ(p->getLabel()->textRenderer->getFont().face, "IPAGothic"); // not before the events arrive
    pump();
    EXPECT_EQ(p->getLabel()->textRenderer->getFont().face, list->items[size_t(other)]);
    // The caption's renderer from the same sheet keeps its face.
    auto* name = find<nuvo::wui::TextLabel>(window, "name_VirtualFontName_msg");
    ASSERT_NE(name, nullptr);
    // Checked only when the caption has a renderer of its own.
    if (name->textRenderer) {
        EXPECT_NE(name->textRenderer->getFont().face, list->items[size_t(other)]);
    }
}

} // namespace
