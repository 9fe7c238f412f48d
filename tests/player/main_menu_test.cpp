// The "MainMenu" command and its menu window: buttons from the items, toggle
// states, placement at the pointer, the pause while it runs, and closing.
#include "player/MainMenu.h"

#include "tests/player/player_screen_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using playertest::PlayerScreenTest;
using qel::MainMenuWindowWui;
using nuvo::math::Rect;
using nuvo::wui::LayoutProperty;

// Counts each execute(). With finishAtOnce it ends at once; otherwise it stays running until the
// test calls finish, which is how Save keeps the menu waiting.
class TestCmd : public qel::UserCmd {
public:
    TestCmd(const char* name, bool finishAtOnce) : name_(name), finishAtOnce_(finishAtOnce) {}
    const char* getName() const override { return name_; }
    void execute() override
    {
        ++executions;
        if (finishAtOnce_)
            finish(true);
    }
    int executions = 0;

private:
    const char* name_;
    bool finishAtOnce_;
};

class MainMenuTest : public PlayerScreenTest {
protected:
    MainMenuTest()
    {
        // The commands belong to the unique_ptr members, so each goes to the manager with a
        // deleter that does nothing and is freed only by its member.
        for (auto* c : {save.get(), load.get(), on.get(), off.get()})
            manager.addCommand(qel::UserCmdPtr(c, [](qel::UserCmd*) {}));
        // The menu command gets the root to put its window on, the pause state it holds while it
        // runs, and the manager to look item commands up in.
        menuCmd = boost::make_shared<qel::UserCmdMainMenuWui>(&root, &pause, &manager);
        manager.addCommand(menuCmd);
    }
    // Runs before any member or the base fixture with its root is destroyed, so the fixture's
    // reference to the menu command is dropped first.
    ~MainMenuTest() override { menuCmd.reset(); }

    // Adds the items as (command, second command) pairs and puts the pointer at (x, y), where the
    // menu opens. It then runs "MainMenu" and pumps so the window exists, and returns what getMenu
    // gives, which callers check against nullptr.
    MainMenuWindowWui* openMenu(std::vector<std::pair<std::string, std::string>> items, int32_t x = 50,
                                int32_t y = 40)
    {
        for (const auto& i : items)
            menuCmd->addItem(i.first, i.second);
        move(x, y);
        EXPECT_TRUE(manager.execute("MainMenu"));
        pump();
        return menuCmd->getMenu();
    }
    // at() throws on a bad index, so a missing entry fails the test instead of reading past the
    // vector.
    nuvo::wui::AbstractButton* button(MainMenuWindowWui* m, size_t i) { return m->getEntries().at(i).button.get(); }

    std::unique_ptr<TestCmd> save = std::make_unique<TestCmd>("Save", false);
    std::unique_ptr<TestCmd> load = std::make_unique<TestCmd>("Load", true);
    std::unique_ptr<TestCmd> on = std::make_unique<TestCmd>("AutoOn", true);
    std::unique_ptr<TestCmd> off = std::make_unique<TestCmd>("AutoOff", true);
    qel::UserCmdManager manager;
    qel::PauseState pause;
    boost::shared_ptr<qel::UserCmdMainMenuWui> menuCmd;
};

TEST_F(MainMenuTest, ItemsBecomeButtonsOfTheirCommands)
{
    // "Nothing" names no registered command and gets no button, so four items make three entries.
    // "MainMenuCancel" still gets a button though it is not registered either.
    MainMenuWindowWui* m = openMenu({{"Save", ""}, {"Nothing", ""}, {"Load", ""}, {"MainMenuCancel", ""}});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getClassName(), "main-menu-window");
    EXPECT_EQ(m->getParent(), &root);
    const char* ids[] = {"buttonSave", "buttonLoad", "buttonMainMenuCancel"};
    const char* texts[] = {"Save", "Load", "MainMenuCancel"};
    ASSERT_EQ(m->getEntries().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto* b = button(m, i);
        EXPECT_NE(dynamic_cast<nuvo::wui::PushButton*>(b), nullptr);
        EXPECT_EQ(b->getId(), ids[i]);
        EXPECT_EQ(b->getClassName(), "cmd-button");
        EXPECT_EQ(b->getText(), texts[i]);
        EXPECT_EQ(b->getParent(), m);
        // Each button's action id is its entry index: 0, 1 and 2.
        EXPECT_EQ(b->model.actionCommand[0], static_cast<int32_t>(i));
        EXPECT_EQ(b->getRect().height, 24);
    }
    // The cancel item just closes the menu, and "MainMenu" with it.
    clickOn(button(m, 2));
    pump();
    EXPECT_EQ(menuCmd->getMenu(), nullptr);
    EXPECT_FALSE(menuCmd->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
}

TEST_F(MainMenuTest, AToggleShowsWhichOfItsCommandsCanRun)
{
    // A toggle shown as on names its second command, what a click does then.
    struct Case {
        bool onEnabled, offEnabled;
        bool enabled, selected;
        const char* text;
    };
    const Case cases[] = {
        {true, true, true, false, "AutoOn"},
        {false, true, true, true, "AutoOff"},
        {true, false, true, false, "AutoOn"},
        {false, false, false, false, "AutoOn"},
    };
    // Each pass disables only the commands its case names and enables them again at the end, so
    // every case starts with both enabled. The window is built directly, without the menu command
    // or the pause.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onEnabled << c.offEnabled);
        if (!c.onEnabled)
            on->disable();
        if (!c.offEnabled)
            off->disable();
        MainMenuWindowWui m(&root);
        m.addItem(&manager, "AutoOn", "AutoOff");
        auto* b = m.getEntries().at(0).button.get();
        EXPECT_NE(dynamic_cast<nuvo::wui::ToggleButton*>(b), nullptr);
        EXPECT_EQ(b->getId(), "buttonAutoOn");
        EXPECT_EQ(b->isEnabled(), c.enabled);
        EXPECT_EQ(b->model.selected, c.selected);
        EXPECT_EQ(b->getText(), c.text);
        // Closed and pumped while m is still in scope.
        m.close();
        pump();
        if (!c.onEnabled)
            on->enable();
        if (!c.offEnabled)
            off->enable();
    }
}

TEST_F(MainMenuTest, ClickingASelectedToggleRunsItsOffCommandAndCloses)
{
    // With AutoOn unable to run, the toggle starts selected, so a click means AutoOff.
    on->disable();
    MainMenuWindowWui* m = openMenu({{"AutoOn", "AutoOff"}});
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(button(m, 0)->model.selected);
    clickOn(button(m, 0));
    pump();
    EXPECT_EQ(off->executions, 1);
    EXPECT_EQ(on->executions, 0);
    EXPECT_EQ(menuCmd->getMenu(), nullptr);
    EXPECT_FALSE(menuCmd->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
}

TEST_F(MainMenuTest, MainMenuRunsUntilTheChosenCommandEnds)
{
    // Save does not finish at once. After the click the menu command stays running with the pause
    // held at 1, and the window is kept hidden in the Running state until Save ends.
    MainMenuWindowWui* m = openMenu({{"Save", ""}, {"Load", ""}});
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(menuCmd->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 1);
    EXPECT_TRUE(m->isVisible());
    clickOn(button(m, 0));
    pump();
    EXPECT_EQ(save->executions, 1);
    EXPECT_TRUE(save->isRunning());
    ASSERT_EQ(menuCmd->getMenu(), m);
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(m->getState(), MainMenuWindowWui::Running);
    EXPECT_TRUE(menuCmd->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 1);
    // Input meanwhile changes nothing.
    tap(wuitest::kVkEscape);
    EXPECT_EQ(menuCmd->getMenu(), m);

    save->finish(true);
    pump();
    EXPECT_EQ(menuCmd->getMenu(), nullptr);
    EXPECT_FALSE(menuCmd->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
}

TEST_F(MainMenuTest, ADisabledOrRunningPushCommandOnlyClosesTheMenu)
{
    // One pass has Save disabled and one has its running flag set directly. Each pass restores
    // Save at its end, so the next pass and the next test see it enabled and idle.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running);
        MainMenuWindowWui* m = openMenu({{"Save", ""}});
        ASSERT_NE(m, nullptr);
        if (running)
            save->running = true;
        else
            save->disable();
        const int before = save->executions;
        clickOn(button(m, 0));
        pump();
        EXPECT_EQ(save->executions, before);
        EXPECT_EQ(menuCmd->getMenu(), nullptr);
        EXPECT_FALSE(menuCmd->isRunning());
        EXPECT_EQ(pause.getPauseCount(), 0);
        if (running)
            save->running = false;
        else
            save->enable();
    }
}

TEST_F(MainMenuTest, EscapeOrAPressOutsideCloses)
{
    class Watcher : public nuvo::imagecompo::RoutedMouseEventListener {
    public:
        void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs&) override { ++presses; }
        int presses = 0;
    } watcher;
    // The watcher on the root counts the left presses that reach it, to show that the outside
    // press is consumed.
    root.addMouseLButtonDownListener(&watcher);
    ASSERT_NE(openMenu({{"Save", ""}}), nullptr);
    tap(wuitest::kVkEscape);
    EXPECT_EQ(menuCmd->getMenu(), nullptr);
    EXPECT_EQ(pause.getPauseCount(), 0);

    // Opened again with no items; (600, 450) is far from the menu opened at (50, 40).
    ASSERT_NE(openMenu({}), nullptr) << "a menu without buttons still opens";
    click(600, 450);
    EXPECT_EQ(menuCmd->getMenu(), nullptr);
    EXPECT_EQ(watcher.presses, 0) << "the press is marked handled";
    EXPECT_EQ(save->executions, 0);
    // Removed before the watcher, a local, goes out of scope while the root lives on.
    root.removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, &watcher);
}

TEST_F(MainMenuTest, PopupPlacement)
{
    // A probe with the same two items gives the menu's width w and height h for the expected
    // positions.
    MainMenuWindowWui probe(&root);
    probe.addItem(&manager, "Save", "");
    probe.addItem(&manager, "Load", "");
    probe.open(false);
    const int32_t w = probe.getRect().width;
    const int32_t h = probe.getRect().height;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    probe.close();
    pump();

    struct Case {
        int32_t x, y;
        int32_t wantX, wantY;
    };
    // Away from the edges the menu's corner is at the pointer. Near the right or bottom it opens
    // leftward or upward so its far edge is at the pointer: x 630 expects 630 - w, y 470 expects
    // 470 - h, and the corner case expects both.
    const Case cases[] = {
        {100, 100, 100, 100},
        {630, 100, 630 - w, 100},
        {100, 470, 100, 470 - h},
        {635, 475, 635 - w, 475 - h},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        MainMenuWindowWui m(&root);
        m.addItem(&manager, "Save", "");
        m.addItem(&manager, "Load", "");
        m.open(false);
        m.popupAt(c.x, c.y);
        EXPECT_EQ(m.getX(), c.wantX);
        EXPECT_EQ(m.getY(), c.wantY);
        m.close();
        pump();
    }

    // Larger than its parent: placed at the parent's left and top edge, then pushed back.
    auto* small = new nuvo::wui::Panel(&root, "small", "");
    small->release();
    // The panel is 20 narrower and 10 lower than the probe menu; if mw equals w, x comes out at
    // -20.
    small->setRect(Rect(0, 0, w - 20, h - 10));
    {
        MainMenuWindowWui m(small);
        m.addItem(&manager, "Save", "");
        m.addItem(&manager, "Load", "");
        m.open(false);
        const int32_t mw = m.getRect().width;
        const int32_t mh = m.getRect().height;
        m.popupAt(5, 5);
        EXPECT_EQ(m.getX(), (w - 20) - mw);
        EXPECT_EQ(m.getY(), (h - 10) - mh);
        EXPECT_LT(m.getX(), 0);
        m.close();
        pump();
    }

    // An absolute position in the style wins.
    addRule(wuitest::selector({{"Panel", "abs", ""}, {"Frame", "", "main-menu-window"}},
                              {nuvo::wui::Combinator::Child}),
            wuitest::properties({{"position", LayoutProperty(LayoutProperty::Position, 1)},
                                 {"left", wuitest::px(7)},
                                 {"top", wuitest::px(9)}}));
    // The rule above matches a main-menu-window frame that is a direct child of the panel with id
    // abs. It sets position, left 7 and top 9, so popupAt's (300, 300) is not used.
    auto* abs = new nuvo::wui::Panel(&root, "abs", "");
    abs->release();
    abs->setRect(Rect(0, 0, 640, 480));
    MainMenuWindowWui m(abs);
    m.addItem(&manager, "Save", "");
    m.open(false);
    m.popupAt(300, 300);
    EXPECT_EQ(m.getX(), 7);
    EXPECT_EQ(m.getY(), 9);
    m.close();
}

} // namespace

namespace {

TEST_F(MainMenuTest, AToggleCommandStillRunningOutlivesTheMenu)
{
    // Save is a toggle here, with Load as its second command. Save can run, so the button starts
    // unselected and a click runs Save.
    MainMenuWindowWui* m = openMenu({{"Save", "Load"}});
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(button(m, 0)->model.selected);
    // Unlike a push button, the toggle closes the menu and releases the pause while Save is still
    // running.
    clickOn(button(m, 0));
    pump();
    EXPECT_EQ(save->executions, 1);
    EXPECT_TRUE(save->isRunning());
    EXPECT_EQ(menuCmd->getMenu(), nullptr) << "the toggle's action closed the menu";
    EXPECT_EQ(pause.getPauseCount(), 0);
    save->finish(true); // reports to no one
    pump();
    EXPECT_FALSE(save->isRunning());
}

} // namespace
