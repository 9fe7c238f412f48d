// The key-map page: its widgets, the rows of the current key map in both sort
// modes, adding, removing and resetting bindings.
#include "player/KeyMapConfigPanel.h"

#include "platform/util/MessageCatalog.h"
#include "tests/player/config_window_kit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using nuvo::wui::KeyStroke;
using qel::KeyMapConfigPanel;

// Sets process-wide key maps. The default binds Alpha to Enter and Beta to Esc; the current map
// also binds Alpha to Ctrl+Tab. Beta gets the display text "Beta text" and Alpha has none, so its
// name is shown. The previous default is kept and put back in the destructor.
class KeyMapPanelTest : public playertest::ConfigWindowTest {
protected:
    KeyMapPanelTest() : savedDefault(nuvo::wui::getDefaultKeyMap())
    {
        nuvo::wui::KeyMap map;
        map.ensureAction("Alpha");
        map.ensureAction("Beta");
        map.addStroke("Beta", KeyStroke(code("Esc"), 0, true));
        map.addStroke("Alpha", KeyStroke(code("Enter"), 0, true));
        nuvo::wui::getDefaultKeyMap() = map;
        nuvo::wui::KeyMap current = map;
        current.addStroke("Alpha", KeyStroke(code("Tab"), KeyStroke::Ctrl, true));
        nuvo::wui::setKeyMap(current);
        nuvo::wui::setKeyCommandText("Beta", "Beta text");
    }
    ~KeyMapPanelTest() override { nuvo::wui::getDefaultKeyMap() = savedDefault; }

    static int code(const char* name) { return nuvo::wui::findKeyCode(name); }

    KeyMapConfigPanel* openPanel()
    {
        // A single tab of type "Key" makes the key-map panel the page panel's first child. The
        // dynamic_cast yields null if that child is some other panel.
        loadOptions({tab("Keys", "Key")});
        openWindow();
        return dynamic_cast<KeyMapConfigPanel*>(window->getPagePanel()->getChildren().at(0));
    }
    static std::pair<std::string, std::string> row(nuvo::wui::ListBox* list, int32_t i)
    {
        // Each row is a radio button holding two labels, the command text and then the key text.
        // An absent or incomplete row gives an empty pair.
        auto* b = list->getItem(i);
        if (!b || b->getChildCount() < 2)
            return {};
        return {static_cast<nuvo::wui::TextLabel*>(b->getChildren()[0])->text,
                static_cast<nuvo::wui::TextLabel*>(b->getChildren()[1])->text};
    }
    std::vector<std::pair<std::string, std::string>> rows(KeyMapConfigPanel* p)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (int32_t i = 0; i < p->currentList->getItemCount(); ++i)
            out.push_back(row(p->currentList, i));
        return out;
    }
    // Index of the command with this display text, or -1 when none matches.
    int32_t commandRow(KeyMapConfigPanel* p, const std::string& text)
    {
        for (int32_t i = 0; i < p->commandList->getItemCount(); ++i)
            if (p->commandList->getItemText(i) == text)
                return i;
        return -1;
    }
    int32_t keyRow(KeyMapConfigPanel* p, const std::string& name)
    {
        for (int32_t i = 0; i < p->keyList->getItemCount(); ++i)
            if (p->keyList->getItemText(i) == name)
                return i;
        return -1;
    }
    static void press(nuvo::wui::AbstractButton* b)
    {
        // Fires the button's action directly and then pumps, so the panel's handler and any refill
        // have run before the caller checks.
        b->model.fireAction();
        pump();
    }
    // Chooses a command and a key, sets the modifiers and presses "Add".
    void add(KeyMapConfigPanel* p, const std::string& command, const std::string& key, int modifiers = 0,
             bool onPress = true)
    {
        p->commandList->selectItem(commandRow(p, command));
        p->keyList->selectItem(keyRow(p, key));
        pump();
        p->ctrlToggle->model.setSelected((modifiers & KeyStroke::Ctrl) != 0);
        p->shiftToggle->model.setSelected((modifiers & KeyStroke::Shift) != 0);
        p->altToggle->model.setSelected((modifiers & KeyStroke::Alt) != 0);
        p->pressToggle->model.setSelected(onPress);
        press(p->addButton);
    }

    nuvo::wui::KeyMap savedDefault;
};

TEST_F(KeyMapPanelTest, WidgetsListsAndFirstRows)
{
    KeyMapConfigPanel* p = openPanel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getId(), "tab0-panel");
    EXPECT_EQ(p->getClassName(), "key-map-config-panel");
    for (const char* id : {"current-panel", "current-list-title", "current-list-box", "current-footer", "addition-panel",
                           "addition-body", "addition-command", "addition-command-title", "addition-key-title",
                           "addition-modifier", "addition-modifier-ctrl", "addition-modifier-press",
                           "addition-footer", "addition-button-add"})
        EXPECT_NE(find(p, id), nullptr) << id;
    // "(Sort)" marks the column the rows are sorted by; sorting by command is the initial mode.
    EXPECT_EQ(p->commandTitle->getText(), "Command (Sort)");
    EXPECT_EQ(p->keyTitle->getText(), "Key stroke");
    EXPECT_FALSE(p->removeButton->isEnabled());
    EXPECT_FALSE(p->addButton->isEnabled());
    EXPECT_TRUE(p->pressToggle->model.selected);
    EXPECT_EQ(p->altToggle->getText(), "Alt");
    EXPECT_EQ(p->pressToggle->getText(), "Action on key down");

    // Commands in name order with their display texts; every named key.
    ASSERT_EQ(p->commandList->getItemCount(), 2);
    EXPECT_EQ(p->commandList->getItemText(0), "Alpha");
    EXPECT_EQ(p->commandList->getItemText(1), "Beta text");
    EXPECT_EQ(p->keyList->getItemText(0), nuvo::wui::getKeyName(1));
    EXPECT_GT(p->keyList->getItemCount(), 100);

    using Rows = std::vector<std::pair<std::string, std::string>>;
    // Sorted by command, a command's strokes keep the order they were added in the map: Enter
    // before Ctrl+Tab.
    EXPECT_EQ(rows(p), (Rows {{"Alpha", "Enter"}, {"Alpha", "Ctrl+Tab"}, {"Beta text", "Esc"}}));

    // Both selections enable "Add"; a row selection enables "Remove".
    p->commandList->selectItem(0);
    pump();
    // A command alone is not enough; Add needs a key as well.
    EXPECT_FALSE(p->addButton->isEnabled());
    p->keyList->selectItem(3);
    pump();
    EXPECT_TRUE(p->addButton->isEnabled());
    p->currentList->selectItem(1);
    pump();
    EXPECT_TRUE(p->removeButton->isEnabled());
}

// In command mode a new binding is shown at the top of its command's rows, while a refill lists
// them in map order. In key mode rows are ordered by key code (Tab, Enter, Esc, Space). A new row
// lands before equal strokes of other commands, but after them on refill.
TEST_F(KeyMapPanelTest, AddingBindings)
{
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const struct Case {
        const char* what;
        int32_t sortMode;
        std::vector<std::tuple<std::string, std::string, int, bool>> additions;
        Rows expected;
        Rows refilled; // the map read again in the same mode
    } cases[] = {
        {"the same stroke twice gives one row",
         0,
         {{"Beta text", "Space", 0, true}, {"Beta text", "Space", 0, true}},
         {{"Alpha", "Enter"}, {"Alpha", "Ctrl+Tab"}, {"Beta text", "Space"}, {"Beta text", "Esc"}},
         {{"Alpha", "Enter"}, {"Alpha", "Ctrl+Tab"}, {"Beta text", "Esc"}, {"Beta text", "Space"}}},
        {"one stroke on two commands sits side by side by key",
         1,
         {{"Beta text", "Enter", 0, true}},
         {{"Alpha", "Ctrl+Tab"}, {"Beta text", "Enter"}, {"Alpha", "Enter"}, {"Beta text", "Esc"}},
         {{"Alpha", "Ctrl+Tab"}, {"Alpha", "Enter"}, {"Beta text", "Enter"}, {"Beta text", "Esc"}}},
        {"by key: Shift before Alt before Ctrl, a release before its press",
         1,
         {{"Beta text", "Space", KeyStroke::Ctrl, true},
          {"Beta text", "Space", KeyStroke::Alt, true},
          {"Beta text", "Space", KeyStroke::Shift, true},
          {"Alpha", "Space", KeyStroke::Shift, false}},
         {{"Alpha", "Ctrl+Tab"},
          {"Alpha", "Enter"},
          {"Beta text", "Esc"},
          {"Alpha", "Shift+/Space"},
          {"Beta text", "Shift+Space"},
          {"Beta text", "Alt+Space"},
          {"Beta text", "Ctrl+Space"}},
         {{"Alpha", "Ctrl+Tab"},
          {"Alpha", "Enter"},
          {"Beta text", "Esc"},
          {"Alpha", "Shift+/Space"},
          {"Beta text", "Shift+Space"},
          {"Beta text", "Alt+Space"},
          {"Beta text", "Ctrl+Space"}}},
        {"a release stroke has a slash after its modifiers",
         0,
         {{"Alpha", "Enter", KeyStroke::Ctrl | KeyStroke::Alt, false}},
         {{"Alpha", "Ctrl+Alt+/Enter"}, {"Alpha", "Enter"}, {"Alpha", "Ctrl+Tab"}, {"Beta text", "Esc"}},
         {{"Alpha", "Enter"}, {"Alpha", "Ctrl+Tab"}, {"Alpha", "Ctrl+Alt+/Enter"}, {"Beta text", "Esc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The panel writes into the global current map, so each case restarts from the default
        // plus Ctrl+Tab on Alpha.
        nuvo::wui::KeyMap current = nuvo::wui::getDefaultKeyMap();
        current.addStroke("Alpha", KeyStroke(code("Tab"), KeyStroke::Ctrl, true));
        nuvo::wui::setKeyMap(current);
        KeyMapConfigPanel* p = openPanel();
        if (c.sortMode == 1) {
            // Pressing the key column's title switches to sorting by key and moves the "(Sort)"
            // mark.
            press(p->keyTitle);
            EXPECT_EQ(p->commandTitle->getText(), "Command");
            EXPECT_EQ(p->keyTitle->getText(), "Key stroke (Sort)");
        }
        for (const auto& [command, key, modifiers, onPress] : c.additions)
            add(p, command, key, modifiers, onPress);
        EXPECT_EQ(rows(p), c.expected);
        // After a new binding the key and the modifiers are reset, the command
        // stays; a binding already there leaves the choice as it was.
        EXPECT_EQ(p->keyList->getSelectedIndex() == -1, c.additions.size() > 1 ? c.sortMode == 1 : true);
        if (p->keyList->getSelectedIndex() != -1)
            p->keyList->getItemGroup().clearSelection();
        EXPECT_FALSE(p->ctrlToggle->model.selected || p->shiftToggle->model.selected || p->altToggle->model.selected);
        EXPECT_TRUE(p->pressToggle->model.selected);
        EXPECT_GE(p->commandList->getSelectedIndex(), 0);
        // Setting the mode again refills the rows from the map, which yields the refilled order.
        p->setSortMode(c.sortMode);
        EXPECT_EQ(rows(p), c.refilled);
        // Closing and releasing the window lets the next case open a fresh panel.
        window->close();
        pump();
        window->release();
        window = nullptr;
    }
}

TEST_F(KeyMapPanelTest, RemovingAndInitializing)
{
    KeyMapConfigPanel* p = openPanel();
    ASSERT_EQ(p->currentList->getItemCount(), 3);
    for (int k = 0; k < 3; ++k) {
        // Removes the last row each time. Three removals empty the panel and the global current
        // map, and with no row left Remove is disabled.
        p->currentList->selectItem(p->currentList->getItemCount() - 1);
        pump();
        EXPECT_TRUE(p->removeButton->isEnabled());
        press(p->removeButton);
    }
    EXPECT_EQ(p->currentList->getItemCount(), 0);
    EXPECT_TRUE(p->getBindings().empty());
    EXPECT_FALSE(p->removeButton->isEnabled());
    EXPECT_TRUE(nuvo::wui::getKeyMap().getBindings().empty());

    // Resetting copies the default map back, which drops the Ctrl+Tab binding.
    press(p->initButton);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(rows(p), (Rows {{"Alpha", "Enter"}, {"Beta text", "Esc"}}));
    EXPECT_EQ(nuvo::wui::getKeyMap().getBindings(), nuvo::wui::getDefaultKeyMap().getBindings());
}

// The lists are filled before the window has its size; they scroll once it has.
TEST_F(KeyMapPanelTest, TheListsScrollInTheOpenWindow)
{
    // Enough bindings of "Alpha" that "Beta" starts below the visible rows.
    nuvo::wui::KeyMap many = nuvo::wui::getKeyMap();
    // Twenty-six Ctrl+letter strokes on Alpha push Beta's row below the visible part of the list.
    for (char c = 'A'; c <= 'Z'; ++c)
        many.addStroke("Alpha", KeyStroke(code(std::string(1, c).c_str()), KeyStroke::Ctrl, true));
    nuvo::wui::setKeyMap(many);
    KeyMapConfigPanel* p = openPanel();
    ASSERT_NE(p, nullptr);

    struct Case {
        const char* what;
        nuvo::wui::ListBox* list;
    };
    for (const Case& c : {Case{"current", p->currentList}, Case{"keys", p->keyList}}) {
        SCOPED_TRACE(c.what);
        nuvo::wui::ScrollTrack* track = c.list->getScrollbar()->getTrack();
        ASSERT_GT(c.list->getRect().height, 0);
        // The page is the visible height and the range is the full content height. The thumb is
        // enabled only because the content is taller than the page.
        EXPECT_EQ(track->page, c.list->getRect().height);
        EXPECT_EQ(track->maximum - track->minimum, c.list->getContentPanel()->getRect().height);
        ASSERT_GT(track->maximum - track->minimum, track->page);
        EXPECT_TRUE(track->thumbModel.enabled);
        // The last row brought into view: the list scrolls to its end.
        c.list->selectItem(c.list->getItemCount() - 1);
        pump();
        EXPECT_EQ(track->getValue(), track->maximum - track->page);
        // The content panel moves up by exactly the scroll value.
        EXPECT_EQ(c.list->getContentPanel()->getY(), -track->getValue());
    }

    // Choosing a command puts its first binding at the top of the list.
    p->currentList->getScrollbar()->getTrack()->setValue(0);
    pump();
    p->commandList->selectItem(commandRow(p, "Beta text"));
    pump();
    // Sorted by command, Beta's single binding comes last, at index bindings - 1.
    const int32_t beta = static_cast<int32_t>(p->getBindings().size()) - 1;
    ASSERT_EQ(row(p->currentList, beta).first, "Beta text");
    nuvo::wui::ScrollTrack* track = p->currentList->getScrollbar()->getTrack();
    // The track scrolls to the row's top, limited to the largest value that still fills a page.
    EXPECT_EQ(track->getValue(), std::min(p->currentList->getItem(beta)->getY(), track->maximum - track->page));
    EXPECT_GT(track->getValue(), 0);
}

// The rows of the current key map show their texts: each column a label laid
// out inside its row, wide and high enough for its text; commands and keys
// show their display names where the catalogue has them.
TEST_F(KeyMapPanelTest, RowsShowTheirCommandAndKeyByDisplayName)
{
    const nuvo::util::MessageCatalog* saved = nuvo::util::getCurrentMessageCatalog();
    // A real catalogue is loaded. The previous one is put back right after the two translations
    // are read and before any ASSERT, since a failing ASSERT returns early.
    ASSERT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
    nuvo::util::selectMessageCatalog("RO2SYS");
    nuvo::wui::KeyMap current = nuvo::wui::getKeyMap();
    current.ensureAction("Action.Attack");
    current.addStroke("Action.Attack", KeyStroke(code("MouseLButton"), 0, true));
    nuvo::wui::setKeyMap(current);
    // With the registered text empty, the row shows the catalogue's translation of the action
    // name.
    nuvo::wui::setKeyCommandText("Action.Attack", "");
    KeyMapConfigPanel* p = openPanel();
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<std::string, std::string>> texts = rows(p);
    const std::string attack = nuvo::util::translate("Action.Attack");
    const std::string click = nuvo::util::translate("Key.MouseLButton");
    nuvo::util::setCurrentMessageCatalog(saved);
    ASSERT_NE(attack, "Action.Attack");
    ASSERT_NE(click, "Key.MouseLButton");
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::make_pair(attack, click)), texts.end());
    EXPECT_NE(keyRow(p, click), -1) << "the key list names the key by its display name";
    EXPECT_EQ(keyRow(p, "MouseLButton"), -1);

    // For every row, each label must fit its measured text (height within 2 pixels), sit at the
    // top, stay right of the previous label and end inside the row.
    for (int32_t i = 0; i < p->currentList->getItemCount(); ++i) {
        nuvo::wui::RadioButton* b = p->currentList->getItem(i);
        ASSERT_GE(b->getChildCount(), 2);
        int32_t right = 0;
        for (int k = 0; k < 2; ++k) {
            auto* label = static_cast<nuvo::wui::TextLabel*>(b->getChildren()[size_t(k)]);
            ASSERT_TRUE(label->isVisible());
            ASSERT_TRUE(label->textRenderer) << "row " << i << " column " << k;
            const nuvo::math::Size text = nuvo::wui::measureText(label->text, *label->textRenderer);
            const nuvo::math::Rect content = label->getContentRect();
            EXPECT_GE(content.width, text.width) << "row " << i << " column " << k << " \"" << label->text << "\"";
            EXPECT_GE(content.height + 2, text.height) << "row " << i << " column " << k;
            EXPECT_GE(label->getX(), right) << "the columns lie side by side";
            EXPECT_EQ(label->getY(), 0) << "row " << i << " column " << k;
            EXPECT_LE(label->getX() + label->getRect().width, b->getRect().width) << "row " << i << " column " << k;
            right = label->getX() + label->getRect().width;
        }
    }
}

} // namespace
