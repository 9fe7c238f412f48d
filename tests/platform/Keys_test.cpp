/*
 * Checks the key-name table, the text form of key strokes, and the key map that binds action names
 * to lists of strokes. Name lookup is case-sensitive, and every named code must survive a toString
 * and parse round trip under each modifier set and edge. The DefaultMap fixture fills its own map,
 * so matching and editing tests start from the basic bindings each time. The current map is a copy
 * of the default taken at first use, and it changes only through setKeyMap.
 */
#include "platform/keys/KeyMap.h"
#include "platform/keys/KeyStroke.h"

#include <gtest/gtest.h>

#include <string>

using namespace nuvo::wui;
using nuvo::imagecompo::KeyEvent;

namespace {

// Unknown, empty and wrongly cased names all give -1. The joystick codes follow from the table:
// Joy2Trig1 is 320 and Joy2Trig16 is 335, so triggers run consecutively, and Joy1Trig16 at 303
// puts Joy1Trig1 at 288.
TEST(KeyNamesTest, FindKeyCode)
{
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"Enter", 13},      {"enter", -1},           {"", -1},        {"MouseLButton", 1}, {"A", 65},
        {"0", 48},          {"NumPad9", 105},        {"Divide", 111}, {"F24", 135},        {"MouseWheelNegative", 257},
        {"Joy1Left", 272},  {"Joy1Trig16", 303},     {"Joy2Down", 307}, {"Joy2Trig1", 320}, {"Joy2Trig16", 335},
        {"Joy1Trig17", -1}, {"Kana", 21},            {"Apps", 93},    {"Space", 32},       {"Delete", 46},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findKeyCode(c.name), c.code) << c.name;
    // The expected total is 145 named codes, counted group by group, with 20 per joystick (4
    // directions and 16 triggers).
    int named = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
        named += getKeyName(code).empty() ? 0 : 1;
    // 3 mouse + 3 + 3 + 3 + 1 + 9 + 2 + 10 + 26 + 3 + 10 + 6 + 24 + 2 wheel + 2 × 20 joystick
    EXPECT_EQ(named, 3 + 3 + 3 + 3 + 1 + 9 + 2 + 10 + 26 + 3 + 10 + 6 + 24 + 2 + 40);
    EXPECT_TRUE(getKeyName(0).empty());
    // 276 falls in the gap between Joy1's directions (from 272) and its triggers (from 288), and
    // 336 is one past Joy2Trig16.
    EXPECT_TRUE(getKeyName(276).empty());
    EXPECT_TRUE(getKeyName(336).empty());
}

// The cases show the modifier bits as Shift 1, Alt 2 and Ctrl 4. toString writes them in the order
// Ctrl, Shift, Alt, then adds "/" right before the key name when press is false.
TEST(KeyStrokeTest, ToStringAndParse)
{
    struct Case {
        KeyStroke stroke;
        const char* text;
    };
    const Case cases[] = {
        {{13, 0, true}, "Enter"},
        {{9, 1, true}, "Shift+Tab"},
        {{65, 5, false}, "Ctrl+Shift+/A"},
        {{65, 7, true}, "Ctrl+Shift+Alt+A"},
        {{335, 0, false}, "/Joy2Trig16"},
        {{16, 0, true}, "Shift"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stroke.toString(), c.text);
        EXPECT_EQ(KeyStroke::parse(c.text), c.stroke) << c.text;
    }
    // An unnamed code still prints its modifiers and release slash around the fixed unknown text.
    EXPECT_EQ(KeyStroke(3, 0, true).toString(), "(unknown keycode)");
    EXPECT_EQ(KeyStroke(336, 4, true).toString(), "Ctrl+(unknown keycode)");
    EXPECT_EQ(KeyStroke(-1, 0, false).toString(), "/(unknown keycode)");

    // A default stroke equals (-1, 0, true), the value parse returns for text it rejects.
    const KeyStroke invalid;
    EXPECT_EQ(invalid, KeyStroke(-1, 0, true));
    struct ParseCase {
        const char* text;
        KeyStroke stroke;
    };
    // An empty piece between pluses is skipped, and modifiers must come before the key. An unknown
    // key name keeps its modifiers with code -1, so that result differs from invalid. Only a "/"
    // directly before the key name makes a release; a "/" before a modifier leaves the stroke a
    // press.
    const ParseCase parses[] = {
        {"", invalid},
        {"+", invalid},
        {"Shift++Tab", {9, 1, true}},
        {"Tab+Shift", invalid},
        {"Ctrl+Foo", {-1, 4, true}},
        {"Ctrl+", invalid},
        {"/Ctrl+Alt+X", {88, 6, true}},
        {"Alt+/F10", {121, 2, false}},
        {"enter", invalid},
    };
    for (const ParseCase& p : parses)
        EXPECT_EQ(KeyStroke::parse(p.text), p.stroke) << p.text;
}

// This covers 145 codes × 8 modifier sets × 2 edges, or 2320 strokes. ASSERT stops at the first
// mismatch.
TEST(KeyStrokeTest, ParseOfToStringRoundTripsEveryNamedCode)
{
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (getKeyName(code).empty())
            continue;
        for (int modifiers = 0; modifiers < 8; ++modifiers) {
            for (bool press : {true, false}) {
                KeyStroke s(code, modifiers, press);
                ASSERT_EQ(KeyStroke::parse(s.toString()), s) << s.toString();
            }
        }
    }
}

// Kind 0 matches press strokes, kind 1 matches release strokes only when matchKeyEvent's last
// argument is true, and kind 2 matches neither (see the test below).
KeyEvent keyEvent(int kind, int code, int modifiers = 0)
{
    KeyEvent e;
    e.kind = kind;
    e.code = code;
    e.modifiers = modifiers;
    return e;
}

// Each test gets a fresh map filled by registerBasicKeyActions, so edits never leak between tests.
struct DefaultMap : ::testing::Test {
    void SetUp() override { registerBasicKeyActions(map); }
    KeyMap map;
};

// Modifiers must match exactly: Enter with Ctrl (4) fails. Enter is also bound to 320, which is
// Joy2Trig1.
TEST_F(DefaultMap, MatchingFollowsModifiersAndEdges)
{
    EXPECT_TRUE(KeyMap::matchKeyEvent(keyEvent(0, 9, 1), map, "Basic.FocusPrev"));
    EXPECT_FALSE(KeyMap::matchKeyEvent(keyEvent(0, 9, 1), map, "Basic.FocusNext"));
    EXPECT_EQ(findActionsForKeyEvent(map, keyEvent(0, 9)), std::vector<std::string>{"Basic.FocusNext"});
    EXPECT_FALSE(KeyMap::matchKeyEvent(keyEvent(0, 13, 4), map, "Basic.Enter"));
    EXPECT_TRUE(KeyMap::matchKeyEvent(keyEvent(0, 13), map, "Basic.Enter"));
    EXPECT_TRUE(KeyMap::matchKeyEvent(keyEvent(0, 320), map, "Basic.Enter"));
    EXPECT_FALSE(KeyMap::matchKeyEvent(keyEvent(1, 13), map, "Basic.Enter"));
    EXPECT_TRUE(KeyMap::matchKeyEvent(keyEvent(1, 13), map, "Basic.Enter", true));
    EXPECT_FALSE(KeyMap::matchKeyEvent(keyEvent(0, 13), map, "Basic.Enter", true));
    EXPECT_FALSE(KeyMap::matchKeyEvent(keyEvent(2, 13), map, "Basic.Enter"));
    EXPECT_FALSE(KeyMap::matchKeyEvent(keyEvent(0, 13), map, "No.Such"));
    EXPECT_TRUE(findActionsForKeyEvent(map, keyEvent(2, 13)).empty());

    // A stroke on Shift itself ignores the Shift bit of the event.
    map.addStroke("Test.Shift", KeyStroke(16, 0, true));
    EXPECT_TRUE(KeyMap::matchKeyEvent(keyEvent(0, 16, 1), map, "Test.Shift"));
    // Only the key's own modifier bit is ignored, so the extra Ctrl bit (5 = Ctrl+Shift) still
    // fails the match.
    EXPECT_FALSE(KeyMap::matchKeyEvent(keyEvent(0, 16, 5), map, "Test.Shift"));
    map.addStroke("Test.Alt", KeyStroke(18, 4, true));
    // Event 6 is Ctrl+Alt; the Alt bit is ignored on key 18, which leaves Ctrl to match the
    // stroke's 4.
    EXPECT_TRUE(KeyMap::matchKeyEvent(keyEvent(0, 18, 6), map, "Test.Alt"));
}

TEST_F(DefaultMap, AddAndRemoveStrokes)
{
    const auto* enter = map.findStrokes("Basic.Enter");
    ASSERT_NE(enter, nullptr);
    // Enter is bound to 13, Joy1Trig1 (288) and Joy2Trig1 (320), in that order.
    EXPECT_EQ(*enter, (std::vector<KeyStroke>{{13, 0, true}, {288, 0, true}, {320, 0, true}}));
    // A duplicate stroke is refused and the list does not grow.
    EXPECT_FALSE(map.addStroke("Basic.Enter", KeyStroke(13, 0, true)));
    EXPECT_EQ(map.findStrokes("Basic.Enter")->size(), 3u);
    // Removing a stroke needs an exact match including modifiers, and an unknown action yields
    // false.
    EXPECT_FALSE(map.removeStroke("Basic.Enter", KeyStroke(13, 1, true)));
    EXPECT_FALSE(map.removeStroke("No.Such", KeyStroke(13, 0, true)));
    EXPECT_TRUE(map.removeStroke("Basic.Enter", KeyStroke(288, 0, true)));
    EXPECT_EQ(*map.findStrokes("Basic.Enter"), (std::vector<KeyStroke>{{13, 0, true}, {320, 0, true}}));
    map.ensureAction("A.Empty");
    ASSERT_NE(map.findStrokes("A.Empty"), nullptr);
    EXPECT_TRUE(map.findStrokes("A.Empty")->empty());
    // A.Empty comes first although it was added last, so the names are not in insertion order. The
    // 21 bindings include this empty one.
    EXPECT_EQ(map.getActionNames().front(), "A.Empty");
    EXPECT_EQ(map.getBindings().size(), 21u);
    EXPECT_EQ(map.getBindings().back().first, "Basic.Home");
    EXPECT_EQ(findKeyCommand(getKeyCommandRegistry(), "Basic.FocusPrev")->name, "Basic.FocusPrev");
}

// This relies on being the process's first call to getKeyMap, because "Early" is seen only through
// that first copy. "Late" appears only after setKeyMap copies the default again, and setKeyMap
// returns the same current object even when it is given itself.
TEST(KeyMapTest, CurrentMapCopiesTheDefaultAtFirstUse)
{
    getDefaultKeyMap().addStroke("Early", KeyStroke(65, 0, true));
    KeyMap& current = getKeyMap();
    EXPECT_NE(current.findStrokes("Early"), nullptr);
    getDefaultKeyMap().addStroke("Late", KeyStroke(66, 0, true));
    EXPECT_EQ(getKeyMap().findStrokes("Late"), nullptr);
    setKeyMap(getDefaultKeyMap());
    EXPECT_NE(getKeyMap().findStrokes("Late"), nullptr);
    EXPECT_EQ(&setKeyMap(getKeyMap()), &current);
}

TEST(KeyCommandTest, Registry)
{
    KeyCommandRegistry registry;
    // An unknown name finds nothing. getKeyCommand creates the entry once and returns the same
    // handle afterwards. setKeyCommandText ignores an empty name and otherwise sets the text on
    // the named entry in the global registry.
    EXPECT_FALSE(findKeyCommand(registry, "X"));
    auto x = getKeyCommand(registry, "X");
    EXPECT_EQ(getKeyCommand(registry, "X"), x);
    EXPECT_EQ(findKeyCommand(registry, "X"), x);
    size_t before = getKeyCommandRegistry().size();
    setKeyCommandText("", "nothing");
    EXPECT_EQ(getKeyCommandRegistry().size(), before);
    setKeyCommandText("Test.Text", "Jump");
    EXPECT_EQ(findKeyCommand(getKeyCommandRegistry(), "Test.Text")->text, "Jump");
}

} // namespace
