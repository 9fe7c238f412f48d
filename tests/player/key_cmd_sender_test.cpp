// Key bindings of the user commands: binding texts, dispatch by priority,
// mouse and key events routed through the component tree, and the bindings
// stored in the registry.
#include "player/KeyCmdSender.h"

#include "compat/windows.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "script/ZetReader.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/fake_screen.h"
#include "tests/support/mo_writer.h"
#include "tests/support/settings_sandbox.h"
#include "ui/compo/ScreenInputComponent.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using nuvo::wui::KeyMap;
using nuvo::wui::KeyStroke;
using testsupport::OptionValue;

namespace {

// Windows virtual-key codes for S, Shift, Ctrl and Space, matching the numeric key codes that
// KeyStroke takes.
constexpr int kS = 0x53;
constexpr int kShift = 16;
constexpr int kCtrl = 17;
constexpr int kSpace = 0x20;

// Global because Cmd::execute cannot reach the fixture. The fixture constructor points it at the
// fixture's run list and the destructor clears it, so commands outside a fixture log nothing.
std::vector<std::string>* gRunLog = nullptr;

// User command double. The manager reads the priority and the exclusive flag from it. execute()
// counts and logs each run, then finishes at once unless finishAtOnce is false, in which case the
// command stays running until finish() is called.
class Cmd : public qel::UserCmd {
public:
    Cmd(std::string name, int32_t priority = 0, bool exclusive = false, bool finishAtOnce = true)
        : name(std::move(name)), priority(priority), exclusive(exclusive), finishAtOnce(finishAtOnce)
    {
    }
    const char* getName() const override { return name.c_str(); }
    int32_t getPriority() const override { return priority; }
    bool isExclusive() const override { return exclusive; }
    void execute() override
    {
        ++runs;
        if (gRunLog)
            gRunLog->push_back(name);
        if (finishAtOnce)
            finish(true);
    }
    std::string name;
    int32_t priority;
    bool exclusive;
    bool finishAtOnce;
    int runs = 0;
};

// A stored text: its bytes and the terminating zero.
std::string withZero(const std::string& text)
{
    return text + '\0';
}

std::vector<std::pair<std::string, KeyStroke>> bindingsOf(const KeyMap& map)
{
    return map.getBindings();
}

class KeySenderTest : public ::testing::Test {
protected:
    KeySenderTest() { gRunLog = &runs; }
    ~KeySenderTest() override { gRunLog = nullptr; }

    boost::shared_ptr<Cmd> add(const std::string& name, int32_t priority = 0, bool exclusive = false,
                               bool finishAtOnce = true)
    {
        // Registered with the manager, which the sender consults by name when a bound stroke
        // arrives.
        auto cmd = boost::make_shared<Cmd>(name, priority, exclusive, finishAtOnce);
        manager.addCommand(cmd);
        return cmd;
    }
    // Binds in the default map and makes it current.
    void bind(const std::string& text)
    {
        sender.applyBindingText(text);
        current = defaults;
    }

    std::vector<std::string> runs;
    qel::UserCmdManager manager;
    KeyMap defaults;
    KeyMap current;
    // Declared last so that the manager and both maps already exist when the sender stores their
    // addresses. The sender writes parsed bindings into defaults and looks strokes up in current.
    qel::KeyCmdSender sender {&manager, &defaults, &current};
};

} // namespace

TEST_F(KeySenderTest, BindingTexts)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, KeyStroke>> bindings;
    };
    const std::pair<std::string, KeyStroke> ctrlS {"Scenario.Save", KeyStroke(kS, KeyStroke::Ctrl, true)};
    // Separators may be '+', a space or a colon, in any run, and tabs are allowed. A slash
    // directly before the key makes a release stroke (the third KeyStroke argument is false), and
    // modifiers may come in any order. Unknown modifier or key names, a missing colon, an empty or
    // dangling stroke and a lower-case key name each add nothing.
    const Case cases[] = {
        {"Scenario.Save:Ctrl+S", {ctrlS}},
        {"Scenario.Save:Ctrl S", {ctrlS}},
        {"Scenario.Save:Ctrl:S", {ctrlS}},
        {"Scenario.Save: \tCtrl ++ S", {ctrlS}},
        {"Scenario.Save:/Ctrl+S", {{"Scenario.Save", KeyStroke(kS, 0, true)}}},
        {"Scenario.Save:Ctrl+/S", {{"Scenario.Save", KeyStroke(kS, KeyStroke::Ctrl, false)}}},
        {"Scenario.Save:Shift+Alt+Ctrl+S",
         {{"Scenario.Save", KeyStroke(kS, KeyStroke::Ctrl | KeyStroke::Shift | KeyStroke::Alt, true)}}},
        {"Basic.Enter:Space", {{"Basic.Enter", KeyStroke(kSpace, 0, true)}}},
        {"Scenario.Save:A+S", {}},
        {"Scenario.Save:Ctrl+Nothing", {}},
        {"Scenario.Save:Nothing+S", {}},
        {"Scenario.Save Ctrl+S", {}},
        {"Scenario.Save:", {}},
        {"Scenario.Save:Ctrl+S+", {}},
        {"Scenario.Save:   ", {}},
        {"Scenario.Save:s", {}},
    };
    for (const Case& c : cases) {
        defaults = KeyMap();
        sender.applyBindingText(c.text);
        EXPECT_EQ(bindingsOf(defaults), c.bindings) << c.text;
    }
    defaults = KeyMap();
    // The same binding applied three times in different spellings, once through parseBinding
    // directly, still leaves one entry: an existing pair is not added again.
    sender.applyBindingText("Scenario.Save:Ctrl+S");
    sender.applyBindingText("Scenario.Save:Ctrl S");
    sender.parseBinding("Scenario.Save", "Ctrl:S");
    EXPECT_EQ(bindingsOf(defaults).size(), 1u);
}

TEST_F(KeySenderTest, InitialKeyMapOption)
{
    qel::ZetReader reader;
    // The option is a tuple. The integer and the empty string are passed over and the two binding
    // texts are applied, which gives two bindings.
    std::string b = testsupport::ZetBuilder()
                        .options(OptionValue::map({{"InitialKeyMap",
                                                    OptionValue::tuple({OptionValue::string("Scenario.Save:Ctrl+S"),
                                                                        OptionValue::integer(4),
                                                                        OptionValue::string(""),
                                                                        OptionValue::string("Basic.Enter:Space")})}}))
                        .bytes();
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    sender.applyInitialKeyMap(reader);
    EXPECT_EQ(bindingsOf(defaults).size(), 2u);
}

TEST_F(KeySenderTest, ExclusiveCommandStopsLowerPriorities)
{
    auto off = add("FastForwardOffExclusive", 1, true);
    auto on = add("FastForwardOn");
    // Both actions share the S key. The exclusive command has priority 1, runs first and stops the
    // lower one; once it is disabled, the lower one runs alone.
    bind("Scenario.FastForwardOffExclusive:S");
    bind("Scenario.FastForwardOn:S");
    EXPECT_TRUE(sender.sendKey(kS, 0, true));
    EXPECT_EQ(runs, std::vector<std::string>{"FastForwardOffExclusive"});
    off->disable();
    runs.clear();
    EXPECT_TRUE(sender.sendKey(kS, 0, true));
    EXPECT_EQ(runs, std::vector<std::string>{"FastForwardOn"});
    off->enable();
    // With finishAtOnce false, run() leaves the exclusive command running. Pressing S then starts
    // neither a second run of it nor its blocking, so only FastForwardOn runs.
    off->finishAtOnce = false;
    EXPECT_TRUE(off->run(nullptr));
    runs.clear();
    EXPECT_TRUE(sender.sendKey(kS, 0, true)); // a running exclusive command raises nothing
    EXPECT_EQ(runs, std::vector<std::string>{"FastForwardOn"});
    // Nothing bound to the release.
    EXPECT_FALSE(sender.sendKey(kS, 0, false));
}

TEST_F(KeySenderTest, EqualPrioritiesRunInActionNameOrder)
{
    add("Zeta");
    add("Alpha");
    // Hidden has a higher priority and is exclusive but has no binding, so it takes no part in the
    // dispatch.
    add("Hidden", 5, true);
    bind("Scenario.Zeta:S");
    bind("Scenario.Alpha:S");
    // Scenario.Nobody names no command, and Other.Alpha lies outside the Scenario prefix. Neither
    // adds a run, so Alpha runs exactly once, and before Zeta by name even though it was added
    // later.
    bind("Scenario.Nobody:S");
    bind("Other.Alpha:S");
    EXPECT_TRUE(sender.sendKey(kS, 0, true));
    EXPECT_EQ(runs, (std::vector<std::string>{"Alpha", "Zeta"}));
    // Only matching strokes: another modifier set finds nothing.
    runs.clear();
    // Strokes match on the modifier set exactly: S with Ctrl finds none of the plain-S bindings.
    EXPECT_FALSE(sender.sendKey(kS, KeyStroke::Ctrl, true));
    EXPECT_TRUE(runs.empty());
}

TEST_F(KeySenderTest, CommandsWithoutBindingsOrDisabledAnswerFalse)
{
    auto save = add("Save");
    // A Basic.Enter binding has no user command behind it, so the key is reported as unhandled.
    bind("Basic.Enter:S");
    EXPECT_FALSE(sender.sendKey(kS, 0, true));
    bind("Scenario.Save:S");
    save->disable();
    EXPECT_FALSE(sender.sendKey(kS, 0, true));
    EXPECT_EQ(save->runs, 0);
}

TEST_F(KeySenderTest, RegisterScenarioKeysSetsTranslatedTexts)
{
    // A message catalogue built in memory that translates "Save" and the "Scenario." prefix. The
    // current catalogue is saved first and put back right after registering, so later tests see
    // the original.
    const std::string bytes =
        testsupport::buildMoCatalog({{"Save", "Sichern"}, {"Scenario.", "Szenario: "}});
    nuvo::util::MessageCatalog catalog {bytes.data(), bytes.data() + bytes.size()};
    const nuvo::util::MessageCatalog* saved = nuvo::util::getCurrentMessageCatalog();
    nuvo::util::setCurrentMessageCatalog(&catalog);
    add("Save");
    add("Load");
    sender.registerScenarioKeys();
    nuvo::util::setCurrentMessageCatalog(saved);
    // One action per command, named "Scenario." plus the command name and listed in name order.
    // Each is created without strokes.
    EXPECT_EQ(defaults.getActionNames(), (std::vector<std::string>{"Scenario.Load", "Scenario.Save"}));
    EXPECT_TRUE(defaults.findStrokes("Scenario.Save")->empty());
    auto& registry = nuvo::wui::getKeyCommandRegistry();
    ASSERT_NE(nuvo::wui::findKeyCommand(registry, "Scenario.Save"), nullptr);
    EXPECT_EQ(nuvo::wui::findKeyCommand(registry, "Scenario.Save")->text, "Szenario: Sichern");
    // The registry text is the translated prefix followed by the translated name. "Load" has no
    // translation and stays as it is.
    EXPECT_EQ(nuvo::wui::findKeyCommand(registry, "Scenario.Load")->text, "Szenario: Load");
    // Existing strokes stay.
    bind("Scenario.Save:S");
    sender.registerScenarioKeys();
    EXPECT_EQ(defaults.findStrokes("Scenario.Save")->size(), 1u);
}

namespace {

// The screen input with a full-size component standing for the screen area,
// holding the focus, the sender listening on it, and a listener above it
// that sees what the sender leaves unhandled.
class Above : public nuvo::imagecompo::RoutedMouseEventListener {
public:
    void onMouseLButtonDown(nuvo::imagecompo::RoutedEventArgs&) override { ++seen; }
    void onMouseLButtonUp(nuvo::imagecompo::RoutedEventArgs&) override { ++seen; }
    void onMouseWheel(nuvo::imagecompo::RoutedEventArgs&) override { ++seen; }
    // Counts the routed mouse events that reach root, which happens only for the events the sender
    // did not handle.
    int seen = 0;
};

class Area : public nuvo::imagecompo::InputableComponent {
public:
    // Covers the whole 640x480 fake screen and accepts keys, so it can hold the focus and every
    // click at (10, 10) lands on it.
    Area()
    {
        rect = nuvo::math::Rect(0, 0, 640, 480);
        visible = true;
        keyEnabled = true;
    }
};

class RoutedKeySenderTest : public KeySenderTest {
protected:
    RoutedKeySenderTest() : screen(boost::make_shared<testsupport::FakeScreen>(640, 480)), root(screen)
    {
        // Posted messages are dispatched both before and after wiring, so the focus request and
        // the listener registrations have taken effect before any test sends events.
        testsupport::dispatchPostedMessages();
        root.setVisible(true);
        root.setKeyEnabled(true);
        root.addChild(&area);
        area.requestFocus();
        sender.listenOn(&area);
        root.addMouseLButtonDownListener(&above);
        root.addMouseLButtonUpListener(&above);
        root.addMouseWheelListener(&above);
        testsupport::dispatchPostedMessages();
    }
    ~RoutedKeySenderTest() override
    {
        // The sender belongs to the base fixture and is destroyed after area and root. It
        // therefore has to detach from area here, while area still exists.
        sender.stopListening();
        testsupport::dispatchPostedMessages();
    }

    boost::shared_ptr<testsupport::FakeScreen> screen;
    nuvo::imagecompo::ScreenInputComponent root;
    Area area;
    Above above;
};

} // namespace

TEST_F(RoutedKeySenderTest, MouseButtonsAndWheel)
{
    add("Left");
    add("LeftUp");
    add("Right");
    add("Middle");
    add("Up");
    add("Down");
    add("Never");
    bind("Scenario.Left:MouseLButton");
    bind("Scenario.LeftUp:/MouseLButton");
    bind("Scenario.Right:/MouseRButton");
    bind("Scenario.Middle:MouseMButton");
    bind("Scenario.Up:MouseWheelPositive");
    bind("Scenario.Down:MouseWheelNegative");
    // A press binding and a '/' release binding differ. Right is bound only to the release, so the
    // right button runs it on button-up. A wheel notch has no release, so Never cannot fire.
    bind("Scenario.Never:/MouseWheelNegative");

    root.leftButtonDown(10, 10, 1, false);
    root.leftButtonUp(10, 10, 0);
    root.rightButtonDown(10, 10, 2, false);
    root.rightButtonUp(10, 10, 0);
    root.middleButtonDown(10, 10, 16, false);
    root.middleButtonUp(10, 10, 0);
    root.mouseWheel(10, 10, 0, 120);
    root.mouseWheel(10, 10, 0, -120);
    testsupport::dispatchPostedMessages();
    EXPECT_EQ(runs, (std::vector<std::string>{"Left", "LeftUp", "Right", "Middle", "Up", "Down"}));
    // Every one ran a command: nothing reached the listener above.
    EXPECT_EQ(above.seen, 0);

    // Nothing runs: the event goes on.
    runs.clear();
    // With Left disabled no command takes the press, so the sender leaves it unhandled and the
    // routed event reaches the listener above.
    manager.find("Left")->disable();
    root.leftButtonDown(10, 10, 1, false);
    testsupport::dispatchPostedMessages();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(above.seen, 1);
}

TEST_F(RoutedKeySenderTest, ShiftBindingMatchesWithAndWithoutItsOwnBit)
{
    add("Shifted");
    // Shift+Shift parses as the Shift key carrying its own Shift bit.
    bind("Scenario.Shifted:Shift+Shift");
    EXPECT_EQ(defaults.findStrokes("Scenario.Shifted")->front(), KeyStroke(kShift, KeyStroke::Shift, true));
    bool handled = false;
    root.keyChanged(handled, kShift, true, false);
    testsupport::dispatchPostedMessages();
    EXPECT_TRUE(handled);
    // The first keyChanged reports no keys held and the second reports Shift down. Both match the
    // same binding, so the match does not depend on whether the keyboard state adds Shift's own
    // bit.
    screen->input.keysDown = {kShift};
    handled = false;
    root.keyChanged(handled, kShift, true, false);
    testsupport::dispatchPostedMessages();
    EXPECT_TRUE(handled);
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(RoutedKeySenderTest, WantsKeyForScenarioActionsOnly)
{
    auto save = add("Save");
    save->disable();
    bind("Scenario.Save:Ctrl+S");
    // Bound to the release (slash) for a command that does not exist.
    bind("Scenario.Missing:Ctrl+/S");
    bind("Basic.Enter:Space");
    nuvo::imagecompo::KeyEvent e;
    e.code = kS;
    e.modifiers = KeyStroke::Ctrl;
    EXPECT_TRUE(sender.wantsKey(e));
    e.kind = 1;
    EXPECT_TRUE(sender.wantsKey(e)); // a command that does not exist still counts
    e.kind = 2;
    // Kind 2 matches neither binding. Space is bound only under Basic, which the sender does not
    // claim, so it is not wanted either.
    EXPECT_FALSE(sender.wantsKey(e));
    e.kind = 0;
    e.code = kSpace;
    e.modifiers = 0;
    EXPECT_FALSE(sender.wantsKey(e));

    // Through the tree: the disabled command's key is taken but runs nothing.
    screen->input.keysDown = {kCtrl};
    bool handled = false;
    root.keyChanged(handled, kS, true, false);
    testsupport::dispatchPostedMessages();
    EXPECT_TRUE(handled);
    EXPECT_EQ(save->runs, 0);
    save->enable();
    // handled is not reset: this second call checks the run count, not the flag.
    root.keyChanged(handled, kS, true, false);
    testsupport::dispatchPostedMessages();
    EXPECT_EQ(save->runs, 1);
}

namespace {

// Path made from the Registry option's Manufacturer and Application (Maker and Game in this
// fixture) plus a "keybindings" subkey under the current user.
constexpr char kBindingsKey[] = "SOFTWARE\\Maker\\Game\\keybindings";

class StoredBindingsTest : public ::testing::Test {
protected:
    // Only the Registry option is given. Saving and loading take the subkey location from it, and
    // without it nothing is read or written.
    StoredBindingsTest()
    {
        std::string b = testsupport::ZetBuilder()
                            .options(OptionValue::map({{"Registry",
                                                        OptionValue::map({{"Manufacturer", OptionValue::string("Maker")},
                                                                          {"Application", OptionValue::string("Game")}})}}))
                            .bytes();
        EXPECT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    }
    void store(const char* name, const std::string& text)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kBindingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Written as REG_SZ with its terminating zero (size + 1), as the loader expects text
        // values to be stored.
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
        RegCloseKey(key);
    }
    // The value's bytes, "<none>" when missing.
    std::string stored(const char* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kBindingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        char buffer[256];
        DWORD size = sizeof buffer;
        DWORD type = 0;
        std::string out = "<none>";
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS)
            out.assign(buffer, size);
        RegCloseKey(key);
        return out;
    }

    testsupport::SettingsSandbox sandbox;
    qel::ZetReader reader;
    KeyMap defaults;
};

} // namespace

TEST_F(StoredBindingsTest, MissingSubKeyGivesAnEmptyMap)
{
    defaults.addStroke("Scenario.Save", KeyStroke(kS, KeyStroke::Ctrl, true));
    // Without the subkey the loaded map is empty. The defaults are neither copied in nor used to
    // name actions.
    KeyMap loaded = qel::loadKeyBindings(reader, defaults);
    EXPECT_TRUE(loaded.getActionNames().empty());
}

// Every stored value is read, whatever numbers are missing below it; a
// missing number or a value that is no binding costs that binding only, and
// is reported and named.
TEST_F(StoredBindingsTest, EveryStoredValueIsReadAndEachGapOrBadValueIsNamed)
{
    defaults.addStroke("Scenario.Save", KeyStroke(kS, KeyStroke::Ctrl, true));
    defaults.addStroke("Scenario.Load", KeyStroke(0x4C, 0, true));
    defaults.ensureAction("Scenario.Unbound");
    store("bind0", "Scenario.Save:Ctrl+Shift+S");
    store("bind1", "Scenario.Extra:/F1");
    store("bind3", "Scenario.Load:L");
    store("bind7", "Scenario.Save:F9");
    store("bind10", "Scenario.Save:F10");
    store("bind007", "Scenario.Save:F11"); // not a name of ours
    store("bind9999", "Scenario.Save:F12"); // past the last number
    testsupport::ReportCapture reports;
    nuvo::util::setReportLevel("ScriptTestCapture", 3); // warnings too
    std::vector<std::string> skipped;
    // Stored numbers are 0, 1, 3, 7 and 10, so the gaps are 2, 4 to 6, and 8 to 9; a run of
    // consecutive gaps is named as one range. bind007 is not the plain decimal form and bind9999
    // lies past the last number read, so neither is loaded.
    KeyMap loaded = qel::loadKeyBindings(reader, defaults, &skipped);
    // The action names include the default actions, with or without strokes, as well as actions
    // that only the stored values bring in (Scenario.Extra).
    EXPECT_EQ(loaded.getActionNames(),
              (std::vector<std::string>{"Scenario.Extra", "Scenario.Load", "Scenario.Save", "Scenario.Unbound"}));
    // In the order of the numbers, not of the names (bind10 after bind7).
    EXPECT_EQ(*loaded.findStrokes("Scenario.Save"),
              (std::vector<KeyStroke>{KeyStroke(kS, KeyStroke::Ctrl | KeyStroke::Shift, true), KeyStroke(0x78, 0, true),
                                      KeyStroke(0x79, 0, true)}));
    EXPECT_EQ(*loaded.findStrokes("Scenario.Load"), (std::vector<KeyStroke>{KeyStroke(0x4C, 0, true)}));
    EXPECT_EQ(loaded.findStrokes("Scenario.Extra")->front(), KeyStroke(0x70, 0, false));
    // A default action without a stored stroke stays unbound.
    EXPECT_TRUE(loaded.findStrokes("Scenario.Unbound")->empty());
    EXPECT_EQ(skipped, (std::vector<std::string>{"bind2", "bind4 to bind6", "bind8 to bind9"}));
    // One warning per gap, three in all; the middle one names the range bind4 to bind6.
    ASSERT_EQ(reports.texts().size(), 3u);
    EXPECT_NE(reports.texts()[1].find("bind4 to bind6 is missing"), std::string::npos) << reports.texts()[1];

    // A value that is no binding, among the others.
    store("bind2", "Scenario.Load:J");
    store("bind4", "Scenario.Load:K");
    for (int n = 5; n <= 10; ++n)
        store(("bind" + std::to_string(n)).c_str(), "Scenario.Load:M");
    const DWORD notText = 5;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kBindingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "bind5", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&notText), 4);
    RegCloseKey(key);
    for (const char* bad : {"Scenario.Save Ctrl+S", "Scenario.Save:Ctrl+Nothing", "Scenario.Save:", ":L", ""}) {
        store("bind1", bad);
        testsupport::ReportCapture badReports;
        nuvo::util::setReportLevel("ScriptTestCapture", 3);
        loaded = qel::loadKeyBindings(reader, defaults, &skipped);
        // In number order: J (bind2), L (bind3), K (bind4), then M from bind6 to bind10, collapsed
        // into one stroke. bind1 (bad text) and bind5 (not text) add nothing.
        EXPECT_EQ(*loaded.findStrokes("Scenario.Load"),
                  (std::vector<KeyStroke>{KeyStroke(0x4A, 0, true), KeyStroke(0x4C, 0, true), KeyStroke(0x4B, 0, true),
                                          KeyStroke(0x4D, 0, true)}))
            << bad;
        // Only bind0 still binds Save, since bind7 and bind10 were rewritten above.
        EXPECT_EQ(loaded.findStrokes("Scenario.Save")->size(), 1u) << bad;
        // Bad values are named in number order and reported, two warnings in all. Every other
        // value still loads.
        EXPECT_EQ(skipped, (std::vector<std::string>{"bind1", "bind5"})) << bad;
        ASSERT_EQ(badReports.texts().size(), 2u) << bad;
        EXPECT_NE(badReports.texts()[0].find("bind1"), std::string::npos) << badReports.texts()[0];
    }
}

// The actions that lost every key get their default keys; an action the
// stored bindings still bind, or one without default keys, is left alone.
TEST_F(StoredBindingsTest, ActionsLeftWithoutAKeyGetTheirDefaults)
{
    defaults.addStroke("Basic.Enter", KeyStroke(0x0D, 0, true));
    defaults.addStroke("Scenario.QuickSave", KeyStroke(0x74, 0, true));
    defaults.addStroke("Scenario.Config", KeyStroke(0x71, 0, true));
    defaults.addStroke("Scenario.Config", KeyStroke(0x43, KeyStroke::Ctrl, true));
    defaults.ensureAction("Scenario.Nothing");
    KeyMap map;
    for (const std::string& action : defaults.getActionNames())
        map.ensureAction(action);
    map.addStroke("Scenario.QuickSave", KeyStroke(kS, KeyStroke::Ctrl, true));
    // Returns, in name order, the actions that had no stroke and received their defaults.
    // QuickSave keeps its own stroke, and Scenario.Nothing has no defaults to restore.
    EXPECT_EQ(qel::restoreUnboundActions(map, defaults),
              (std::vector<std::string>{"Basic.Enter", "Scenario.Config"}));
    EXPECT_EQ(*map.findStrokes("Scenario.Config"), *defaults.findStrokes("Scenario.Config"));
    EXPECT_EQ(*map.findStrokes("Scenario.QuickSave"), (std::vector<KeyStroke>{KeyStroke(kS, KeyStroke::Ctrl, true)}));
    EXPECT_TRUE(map.findStrokes("Scenario.Nothing")->empty());
    // A second call finds every action either bound or without defaults, so it restores nothing.
    EXPECT_TRUE(qel::restoreUnboundActions(map, defaults).empty());
}

TEST_F(StoredBindingsTest, SavingFewerBindingsLeavesNoneOfTheOldOnes)
{
    KeyMap map;
    map.addStroke("Scenario.QuickSave", KeyStroke(kS, KeyStroke::Ctrl, true));
    map.addStroke("Scenario.QuickLoad", KeyStroke(0x4C, KeyStroke::Ctrl | KeyStroke::Shift | KeyStroke::Alt, false));
    map.addStroke("Scenario.QuickLoad", KeyStroke(1, 0, true));
    map.ensureAction("Scenario.Unbound");
    // Values are written from bind0 up, in action-name order and then stroke order. Modifiers are
    // spelled Ctrl, Shift, Alt, with a slash before a release key; key code 1 is written as
    // MouseLButton. An action without strokes writes nothing, so bind3 is absent.
    qel::saveKeyBindings(reader, map);
    EXPECT_EQ(stored("bind0"), withZero("Scenario.QuickLoad:Ctrl+Shift+Alt+/L"));
    EXPECT_EQ(stored("bind1"), withZero("Scenario.QuickLoad:MouseLButton"));
    EXPECT_EQ(stored("bind2"), withZero("Scenario.QuickSave:Ctrl+S"));
    EXPECT_EQ(stored("bind3"), "<none>");
    KeyMap back = qel::loadKeyBindings(reader, KeyMap());
    EXPECT_EQ(back.getBindings(), map.getBindings());

    KeyMap one;
    one.addStroke("Scenario.QuickSave", KeyStroke(kS, KeyStroke::Ctrl, true));
    // Saving fewer bindings deletes the higher-numbered values left from the previous save.
    qel::saveKeyBindings(reader, one);
    EXPECT_EQ(stored("bind0"), withZero("Scenario.QuickSave:Ctrl+S"));
    EXPECT_EQ(stored("bind1"), "<none>");
    EXPECT_EQ(stored("bind2"), "<none>");
    EXPECT_EQ(qel::loadKeyBindings(reader, KeyMap()).getBindings(), one.getBindings());

    // Values past a gap go too; names that are not the program's stay.
    store("bind5", "Scenario.Load:L");
    store("BIND12", "Scenario.Load:K");
    store("bind05", "Scenario.Load:J");
    // bind5 sits past a gap and is removed anyway. BIND12 goes too, because Windows registry value
    // names are case-insensitive, so the lower-case name is asked for to see it gone. bind05 is
    // not a plain decimal name and is kept.
    qel::saveKeyBindings(reader, one);
    EXPECT_EQ(stored("bind5"), "<none>");
    EXPECT_EQ(stored("bind12"), "<none>");
    EXPECT_EQ(stored("bind05"), withZero("Scenario.Load:J"));
    EXPECT_EQ(qel::loadKeyBindings(reader, KeyMap()).getBindings(), one.getBindings());
}

TEST_F(StoredBindingsTest, WithoutARegistryKeyNothingIsWritten)
{
    qel::ZetReader bare;
    std::string b = testsupport::ZetBuilder().options(OptionValue::map({})).bytes();
    ASSERT_TRUE(bare.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    KeyMap map;
    map.addStroke("Scenario.QuickSave", KeyStroke(kS, KeyStroke::Ctrl, true));
    // With no Registry option the save writes nothing and creates no subkey, and the load returns
    // an empty map even with defaults given.
    qel::saveKeyBindings(bare, map);
    EXPECT_TRUE(qel::loadKeyBindings(bare, map).getActionNames().empty());
    EXPECT_EQ(stored("bind0"), "<no key>");
}

TEST_F(KeySenderTest, AreaDestroyedBeforeTheSenderIsForgotten)
{
    auto area = std::make_unique<Area>();
    {
        // A sender destroyed while listening removes its key and wheel listeners from the
        // component.
        qel::KeyCmdSender other(&manager, &defaults, &current);
        other.listenOn(area.get());
        EXPECT_EQ(area->keyListeners.size(), 1u);
        EXPECT_EQ(area->routedMouseListeners[nuvo::imagecompo::kListMouseWheel].size(), 1u);
    }
    EXPECT_TRUE(area->keyListeners.empty());
    EXPECT_TRUE(area->routedMouseListeners[nuvo::imagecompo::kListMouseWheel].empty());
    // Here the component is destroyed first. stopListening() is called after that, and the posted
    // messages are dispatched, without touching the freed component.
    sender.listenOn(area.get());
    area.reset();
    sender.stopListening();
    testsupport::dispatchPostedMessages();
}
