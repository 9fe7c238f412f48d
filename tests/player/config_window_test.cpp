// The configuration window: its tabs and pages from "ConfigWindow", the
// widgets of the setting items by kind, closing, and the "Config" command
// with the pause.
#include "player/ConfigWindow.h"

#include "player/EngineSettingItems.h"
#include "player/UserCmdManager.h"
#include "image/ImageMemory.h"
#include "ui/wui/Shape.h"
#include "tests/player/config_window_kit.h"

#include <gtest/gtest.h>

namespace {

using playertest::ConfigWindowTest;
using qel::ConfigWindowWui;

// Tests that drive the configuration window through the fixture's helpers. loadOptions supplies
// the tab and item lists, openWindow builds the window under root, and clickOn, key, move, click,
// pump and advance feed input and run queued work before each check. The ids helper collects the
// ids of a component's direct children that are UIComponents and skips any other kind, so header
// buttons and pages can be compared as lists. lookOf and colourDistance read painted colours. A
// derived fixture wires the Config command to a scene that counts right presses, so the pause
// count and the routing of Escape and right presses can be checked.
std::vector<std::string> ids(nuvo::imagecompo::Component* parent)
{
    std::vector<std::string> out;
    for (auto* c : parent->getChildren())
        if (auto* w = dynamic_cast<nuvo::wui::UIComponent*>(c))
            out.push_back(w->getId());
    return out;
}

TEST_F(ConfigWindowTest, TabsWithANameAndAKnownTypeMakeTabsAndPages)
{
    // Only tabs with a non-empty name and a known type survive. An empty type, an empty name and
    // the type "general" are all dropped, so type matching is case-sensitive. Header buttons are
    // numbered by surviving tab (tab0, tab1), while pages keep the option's index (tab0-panel,
    // tab2-panel).
    loadOptions({tab("Settings", "General"), tab("Broken", ""), tab("Sound", "Audio"), tab("", "General"),
                 tab("Odd", "general")});
    ConfigWindowWui* w = openWindow();
    EXPECT_EQ(w->getClassName(), "config-window");
    EXPECT_EQ(w->getParent(), &root);
    auto* caption = find<nuvo::wui::TextLabel>(w, "caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, "User Settings");
    EXPECT_EQ(w->getTabHeader()->getTypeName(), "TabHeader");
    EXPECT_EQ(ids(w->getTabHeader()), (std::vector<std::string> {"tab0", "tab1"}));
    EXPECT_EQ(w->getTabHeader()->getGroup().getButton(1)->getText(), "Sound");
    EXPECT_EQ(w->getTabHeader()->getGroup().getButton(1)->getClassName(), "tab-header-button");
    EXPECT_EQ(ids(w->getPagePanel()), (std::vector<std::string> {"tab0-panel", "tab2-panel"}));
    EXPECT_EQ(w->getPagePanel()->getClassName(), "tab-body-panel");
    auto* general = w->getPagePanel()->getChildren()[0];
    auto* audioPage = w->getPagePanel()->getChildren()[1];
    EXPECT_NE(dynamic_cast<qel::GeneralConfigPanel*>(general), nullptr);
    // The first surviving tab starts selected, so only its page is visible.
    EXPECT_EQ(w->getTabHeader()->getGroup().getSelectedIndex(), 0);
    EXPECT_TRUE(general->isVisible());
    EXPECT_FALSE(audioPage->isVisible());
    EXPECT_EQ(w->getCloseButton()->getText(), "Close");

    // The second tab shows its page only.
    clickOn(w->getTabHeader()->getGroup().getButton(1));
    // The click's effect on page visibility is checked after the pump has run the queued work.
    pump();
    EXPECT_FALSE(general->isVisible());
    EXPECT_TRUE(audioPage->isVisible());
}

TEST_F(ConfigWindowTest, NoOptionShowsOnlyTheFrame)
{
    ConfigWindowWui* w = openWindow();
    // With no tab options neither the header nor the page panel gets a child, yet the close button
    // is still made.
    EXPECT_EQ(w->getTabHeader()->getChildCount(), 0u);
    EXPECT_EQ(w->getPagePanel()->getChildCount(), 0u);
    EXPECT_NE(w->getCloseButton(), nullptr);
}

TEST_F(ConfigWindowTest, AnUnknownKeyEndsThePage)
{
    settings->addItem(boost::make_shared<qel::SettingItemScreenMode>(nullptr));
    settings->addItem(boost::make_shared<qel::SettingItemGameController>(nullptr));
    settings->addItem(boost::make_shared<qel::SettingItemMouseHiding>(nullptr));
    // ScreenMode fills the first category panel. The "-" and the integer entry leave
    // UseGameController in a second child. NoSuchKey matches no registered item and stops the
    // page, so HideMouseCursor gets no widget even though it is registered.
    loadOptions({tab("Settings", "General",
                     {s("ScreenMode"), s("-"), i(5), s("UseGameController"), s("NoSuchKey"), s("HideMouseCursor")})});
    ConfigWindowWui* w = openWindow();
    auto* page = w->getPagePanel()->getChildren().at(0);
    ASSERT_EQ(page->getChildCount(), 2u);
    auto* first = page->getChildren()[0];
    auto* second = page->getChildren()[1];
    EXPECT_EQ(static_cast<nuvo::wui::UIComponent*>(first)->getClassName(), "category-panel");
    ASSERT_EQ(first->getChildCount(), 1u);
    EXPECT_NE(dynamic_cast<qel::SettingItemUIRadioButton*>(first->getChildren()[0]), nullptr);
    // An item panel's id is "panel_" plus the item key, and the checkbox inside it gets
    // "checkbox_" plus the key.
    EXPECT_EQ(static_cast<nuvo::wui::UIComponent*>(first->getChildren()[0])->getId(), "panel_ScreenMode");
    ASSERT_EQ(second->getChildCount(), 1u);
    auto* box = dynamic_cast<qel::SettingItemUICheckbox*>(second->getChildren()[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getId(), "panel_UseGameController");
    EXPECT_EQ(box->getClassName(), "setting-item-panel");
    EXPECT_EQ(box->getToggle()->getId(), "checkbox_UseGameController");
    EXPECT_EQ(find(w, "panel_HideMouseCursor"), nullptr);
}

TEST_F(ConfigWindowTest, ChoiceButtonsShowAndSetTheValue)
{
    // A choice item with start value 1 over two labels, so choice1 starts selected.
    auto item = qel::SettingItemAnyInt::makeChoice("Pick", "Pick one", 1, {"Off", "On"});
    settings->addItem(item);
    loadOptions({tab("Settings", "General", {s("Pick")})});
    ConfigWindowWui* w = openWindow();
    auto* ui = find<qel::SettingItemUIRadioButton>(w, "panel_Pick");
    ASSERT_NE(ui, nullptr);
    auto* name = find<nuvo::wui::TextLabel>(ui, "name_Pick");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "Pick one");
    auto* choice0 = find<nuvo::wui::RadioButton>(ui, "choice0");
    auto* choice1 = find<nuvo::wui::RadioButton>(ui, "choice1");
    ASSERT_TRUE(choice0 && choice1);
    EXPECT_EQ(choice0->getText(), "Off");
    EXPECT_FALSE(choice0->model.selected);
    EXPECT_TRUE(choice1->model.selected);
    EXPECT_EQ(item->getValue(), 1);

    // Clicking the other radio button writes its index, 0, back to the item and deselects choice1.
    clickOn(choice0);
    pump();
    EXPECT_EQ(item->getValue(), 0);
    EXPECT_FALSE(choice1->model.selected);
}

TEST_F(ConfigWindowTest, SliderStepsFollowTheRange)
{
    const struct {
        int32_t min, max, step;
    } cases[] = {{0, 10000, 100}, {0, 20, 1}, {0, 999, 1}, {0, 1000, 10}, {-500, 1500, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(qel::SettingItemUISlider::stepOf(c.min, c.max), c.step) << c.min << ".." << c.max;

    // Volume runs from 0 to 10000 and starts at 300, with "Small" and "Big" as its end labels.
    auto volume = qel::SettingItemAnyInt::makeLinear("Vol", "Volume", 300, 0, 10000, "Small", "Big");
    settings->addItem(volume);
    loadOptions({tab("Settings", "General", {s("Vol")})});
    ConfigWindowWui* w = openWindow();
    auto* slider = find<nuvo::wui::Slider>(w, "slider_Vol");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getClassName(), "setting-item-slider");
    EXPECT_EQ(slider->step, 100);
    // The page step is twice the step: a step of 100 gives 200.
    EXPECT_EQ(slider->pageStep, 200);
    EXPECT_EQ(slider->getValue(), 300);
    EXPECT_EQ(slider->maximum, 10000);
    auto* panel = slider->getParent();
    // The slider's panel holds the min label, the slider and the max label, in that order.
    ASSERT_EQ(panel->getChildCount(), 3u);
    EXPECT_EQ(static_cast<nuvo::wui::TextLabel*>(panel->getChildren()[0])->text, "Small");
    EXPECT_EQ(static_cast<nuvo::wui::TextLabel*>(panel->getChildren()[2])->text, "Big");
}

TEST_F(ConfigWindowTest, ArrowKeysMoveTheSpeedSliderByOnePositionPagesByTwo)
{
    auto speed = boost::make_shared<qel::UserMessageSpeed>();
    settings->addItem(boost::make_shared<qel::SettingItemUserMessageSpeed>(speed));
    loadOptions({tab("Settings", "General", {s("UserMessageSpeed")})});
    ConfigWindowWui* w = openWindow();
    auto* slider = find<nuvo::wui::Slider>(w, "slider_UserMessageSpeed");
    ASSERT_NE(slider, nullptr);
    // The item maps its start speed 100 to position 10; a position p stores the speed 200 - 10p.
    EXPECT_EQ(slider->getValue(), 10);
    focus(slider);
    ASSERT_TRUE(slider->hasFocus());

    const struct {
        int32_t key;
        int32_t position;
        int32_t speedValue;
    } steps[] = {{wuitest::kVkRight, 11, 90},
                 {wuitest::kVkLeft, 10, 100},
                 {wuitest::kVkLeft, 9, 110},
                 {wuitest::kVkPrior, 7, 130},
                 {wuitest::kVkNext, 9, 110},
                 {wuitest::kVkNext, 11, 90}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        // Each key is pressed and released before the values are read.
        key(step.key, true);
        key(step.key, false);
        EXPECT_EQ(slider->getValue(), step.position);
        EXPECT_EQ(speed->getValue(), step.speedValue);
    }
}

TEST_F(ConfigWindowTest, ADropDownListsTheSuggestionsAndSetsTheText)
{
    // A fresh font table whose "body" mapping allows fixed-pitch families only and names a default
    // face that is not among the listed choices.
    fonts = boost::make_shared<qel::VirtualFontNameTable>();
    fonts->addMapping("body", "Body face", qel::VirtualFontNameTable::kFixedPitchOnly, "NotInstalled");
    auto item = boost::make_shared<qel::SettingItemVirtualFontName>("body", fonts);
    settings->addItem(item);
    loadOptions({tab("Settings", "General", {s("VirtualFontName_body")})});
    ConfigWindowWui* w = openWindow();
    auto* list = find<nuvo::wui::DropDownList>(w, "dropdown_VirtualFontName_body");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getClassName(), "setting-item-dropdownlist");
    ASSERT_EQ(list->items.size(), 2u);
    EXPECT_EQ(list->items[0], item->getChoiceText(0));
    EXPECT_EQ(list->getSelectedIndex(), -1); // the default face is not among them
    auto* name = find<nuvo::wui::TextLabel>(w, "name_VirtualFontName_body");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "Body face");

    // The index is set directly rather than by a click, and after the pump the chosen text is in
    // both the table and the item.
    list->setSelectedIndex(1);
    pump();
    EXPECT_EQ(fonts->getFaceName("body"), list->items[1]);
    EXPECT_EQ(item->getString(), list->items[1]);
}

TEST_F(ConfigWindowTest, ACheckBoxSetsItsItem)
{
    // A bool item starting at 0. Its display name becomes the checkbox text, and no separate name
    // label is made.
    auto flag = qel::SettingItemAnyInt::makeBool("Flag", "A flag", 0);
    settings->addItem(flag);
    loadOptions({tab("Settings", "General", {s("Flag")})});
    ConfigWindowWui* w = openWindow();
    auto* box = find<nuvo::wui::ToggleButton>(w, "checkbox_Flag");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "A flag");
    EXPECT_EQ(find(w, "name_Flag"), nullptr);
    EXPECT_FALSE(box->model.selected);
    // Each click toggles the item, from 0 to 1 and then back to 0.
    clickOn(box);
    pump();
    EXPECT_EQ(flag->getValue(), 1);
    clickOn(box);
    pump();
    EXPECT_EQ(flag->getValue(), 0);
}

// The colour a button's look paints at its middle in the state it is in.
uint32_t lookOf(const nuvo::wui::AbstractButton* button)
{
    const auto& view = button->getView();
    // If there is no view, or no shape for the current view state, the result is 0.
    if (!view)
        return 0;
    // The shape is picked by the model's current view state, so the painted colour follows the
    // state the button is in now.
    const nuvo::wui::ShapePtr shape = view->shapes[size_t(button->model.getViewState())];
    if (!shape)
        return 0;
    auto image = nuvo::image::createImageBARGB(40, 20, true);
    shape->paint(*image, nuvo::math::Rect(0, 0, 40, 20), 255);
    // The button is painted into a 40x20 image and the centre pixel (20, 10) is read. The mask
    // drops the top byte, leaving the three colour bytes that colourDistance compares.
    return image->getPixel(20, 10) & 0xFFFFFF;
}

// Sums the absolute differences of the three low bytes. For example, 0x102030 against 0x101010
// gives 32 + 16 + 0 = 48.
int colourDistance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d;
}

TEST_F(ConfigWindowTest, TheSelectedTabStaysMarkedUnderThePointer)
{
    loadOptions({tab("Settings", "General"), tab("Sound", "Audio"), tab("Keys", "Key")});
    ConfigWindowWui* w = openWindow();
    nuvo::wui::ButtonGroup& tabs = w->getTabHeader()->getGroup();
    auto* first = tabs.getButton(0);
    auto* second = tabs.getButton(1);
    auto* third = tabs.getButton(2);
    // The selected first tab and the unselected third tab, both unhovered, give the two reference
    // colours, and the test needs them to differ.
    const uint32_t selected = lookOf(first);
    const uint32_t unselected = lookOf(third);
    ASSERT_NE(selected, unselected);
    const nuvo::math::Point over = centreOf(third);
    // The unselected third tab under the pointer gives a third reference colour.
    move(over.x, over.y);
    const uint32_t unselectedHovered = lookOf(third);

    // The pointer on the selected tab, and on a tab just clicked (which stays under it).
    for (auto* tab : {first, second}) {
        SCOPED_TRACE(tab->getId());
        const nuvo::math::Point p = centreOf(tab);
        // The first tab is only hovered. The second is clicked, which selects it and leaves the
        // pointer on it.
        if (tab == first)
            move(p.x, p.y);
        else
            click(p.x, p.y);
        pump();
        ASSERT_TRUE(tab->model.selected);
        const uint32_t look = lookOf(tab);
        // A selected tab's look must be nearer the selected colour than either unselected
        // reference.
        EXPECT_LT(colourDistance(look, selected), colourDistance(look, unselected));
        EXPECT_LT(colourDistance(look, selected), colourDistance(look, unselectedHovered));
    }
}

TEST_F(ConfigWindowTest, AValueChangedElsewhereWhileTheWindowIsOpenShowsThere)
{
    auto choice = qel::SettingItemAnyInt::makeChoice("Mode", "Mode", 1, {"Window", "Full screen"});
    auto flag = qel::SettingItemAnyInt::makeBool("Flag", "A flag", 0);
    settings->addItem(choice);
    settings->addItem(flag);
    loadOptions({tab("Settings", "General", {s("Mode"), s("Flag")})});
    ConfigWindowWui* w = openWindow();
    auto* windowed = find<nuvo::wui::RadioButton>(w, "choice0");
    auto* full = find<nuvo::wui::RadioButton>(w, "choice1");
    auto* box = find<nuvo::wui::ToggleButton>(w, "checkbox_Flag");
    ASSERT_TRUE(windowed && full && box);
    ASSERT_TRUE(full->model.selected);

    // Changed by other means (Alt+Enter switches the screen mode; a key the flag).
    choice->setValue(0);
    flag->setValue(1);
    // The window polls its items every kRefreshMs. Advancing just past that interval lets it pick
    // up values that were set directly on the items.
    advance(qel::ConfigWindowWui::kRefreshMs + 10);
    EXPECT_TRUE(windowed->model.selected);
    EXPECT_FALSE(full->model.selected);
    EXPECT_TRUE(box->model.selected);
    EXPECT_EQ(choice->getValue(), 0);
    EXPECT_EQ(flag->getValue(), 1);

    // The button that was selected before sets its value again.
    clickOn(full);
    pump();
    EXPECT_EQ(choice->getValue(), 1);
    clickOn(box);
    pump();
    EXPECT_EQ(flag->getValue(), 0);

    // Closed, the window no longer looks.
    w->close();
    pump();
    choice->setValue(0);
    advance(qel::ConfigWindowWui::kRefreshMs + 10);
    // After the window is closed, the new value 0 no longer reaches the buttons, so full stays
    // selected.
    EXPECT_TRUE(full->model.selected);
}

// The "Config" command over a scene component that counts right presses.
class ConfigCommandTest : public ConfigWindowTest, public nuvo::imagecompo::RoutedMouseEventListener {
protected:
    // The scene covers 640x480 under root, so a right press at (5, 5) lands on it.
    ConfigCommandTest()
    {
        scene.setRect(nuvo::math::Rect(0, 0, 640, 480));
        scene.visible = true;
        root.addChild(&scene);
        scene.addMouseRButtonDownListener(this);
        loadOptions({tab("Settings", "General")});
        // The command is built over root and the fixture's settings, audio, reader and fonts, plus
        // the new pause state, and the manager runs it by its name.
        command = boost::make_shared<qel::UserCmdConfigWui>(&root, settings, pause, audio, reader, fonts);
        manager.addCommand(command);
    }
    ~ConfigCommandTest() override
    {
        // Teardown releases the command and runs queued work before removing the listener and the
        // scene, undoing the setup in reverse order.
        command.reset();
        pump();
        scene.removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
        root.removeChild(&scene);
    }
    void onMouseRButtonDown(nuvo::imagecompo::RoutedEventArgs&) override { ++scenePresses; }

    nuvo::imagecompo::InputableComponent scene;
    int scenePresses = 0;
    // The tests read this pause count: it is 1 while the Config window is open and 0 after it
    // closes.
    boost::shared_ptr<qel::PauseState> pause = boost::make_shared<qel::PauseState>();
    qel::UserCmdManager manager;
    boost::shared_ptr<qel::UserCmdConfigWui> command;
};

TEST_F(ConfigCommandTest, EveryWayOfClosingResumesAndFinishes)
{
    EXPECT_STREQ(command->getName(), "Config");
    EXPECT_EQ(command->getPriority(), 0);
    EXPECT_FALSE(command->isExclusive());
    // query() is false before any run.
    EXPECT_FALSE(command->query());
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(manager.execute("Config"));
        pump();
        ConfigWindowWui* w = command->getWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(command->isRunning());
        EXPECT_EQ(pause->getPauseCount(), 1);
        EXPECT_FALSE(manager.execute("Config")); // running: nothing new opens
        pump();
        EXPECT_EQ(command->getWindow(), w);
        EXPECT_EQ(pause->getPauseCount(), 1);

        // Way 0 closes the window with Escape, way 1 with the close button and way 2 with a right
        // press. Each way must drop the window, end the run and release the pause.
        if (way == 0) {
            tap(wuitest::kVkEscape);
        } else if (way == 1) {
            clickOn(w->getCloseButton());
        } else {
            rightPress(5, 5);
        }
        pump();
        EXPECT_EQ(command->getWindow(), nullptr);
        EXPECT_FALSE(command->isRunning());
        EXPECT_EQ(pause->getPauseCount(), 0);
    }
    // None of the three closing inputs reached the scene, not even the right press.
    EXPECT_EQ(scenePresses, 0);
    // Closed: Escape and a right press reach the scene only.
    tap(wuitest::kVkEscape);
    rightPress(5, 5);
    EXPECT_EQ(scenePresses, 1);
    EXPECT_EQ(pause->getPauseCount(), 0);
}

} // namespace
