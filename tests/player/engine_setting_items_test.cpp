// The engine's setting items over the objects they control: the main window,
// the fast-forward state, the audio classes, the message speed, the virtual
// font faces and the screen transitions.
#include "player/EngineSettingItems.h"

#include "media/sound/AudioManager.h"
#include "platform/core/Window.h"
#include "platform/input/WindowJoyToKey.h"
#include "platform/input/WindowMouse.h"
#include "platform/util/MessageCatalog.h"
#include "player/UserSettingManager.h"
#include "player/VirtualFontMapping.h"
#include "scene/GraphArea.h"
#include "script/ExecSpeed.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/fake_screen.h"

#include "compat/windows.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <set>

using testsupport::OptionValue;

namespace {

// Tests that check each engine setting item against the object it controls. They cover the item's
// key, kind, range and labels, and how setValue and getValue map onto that object's state,
// including clamped and refused values. Most items are built directly over a real object. The
// MainWindowItems fixture creates a small window and can write registry values under the path its
// loaded options name, so loading through UserSettingManager can be tested. Posted events are
// delivered with dispatchPostedMessages before they are counted, and the font tests check choice
// lists against the families the system lists.
TEST(SettingItemUserMessageSpeed, SliderPositionsAndSpeedValues)
{
    auto speed = boost::make_shared<qel::UserMessageSpeed>();
    qel::SettingItemUserMessageSpeed item(speed);
    EXPECT_EQ(item.getKey(), "UserMessageSpeed");
    EXPECT_EQ(item.getKind(), qel::SettingItem::kLinear);
    EXPECT_EQ(item.getMin(), 0);
    EXPECT_EQ(item.getMax(), 20);
    EXPECT_EQ(item.getMinLabel(), "Slow");
    EXPECT_EQ(item.getMaxLabel(), "Fast");
    EXPECT_EQ(item.getValue(), 10); // the start value 100

    const struct {
        int32_t position;
        int32_t stored;
        int32_t readBack;
    } cases[] = {{10, 100, 10}, {0, 200, 0}, {20, 0, 20}, {-3, 200, 0}, {25, 0, 20}, {7, 130, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        item.setValue(c.position);
        EXPECT_EQ(speed->getValue(), c.stored);
        EXPECT_EQ(item.getValue(), c.readBack);
    }
    // Reading back from a speed set directly: 15 gives (200 - 15) / 10 = 18.5, which reads as 19,
    // and 500 gives -30, which is clamped to 0.
    speed->setValue(15);
    EXPECT_EQ(item.getValue(), 19);
    speed->setValue(500);
    EXPECT_EQ(item.getValue(), 0);
}

class MainWindowItems : public testing::Test {
protected:
    MainWindowItems()
    {
        // A 64x48 window is created for each test. The destructor leaves fullscreen, so no test
        // leaves the window switched for the next one.
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(64, 48);
        EXPECT_TRUE(window->create());
    }
    ~MainWindowItems() override
    {
        if (window->isFullscreen())
            window->setFullscreen(false);
    }

    void load(qel::ZetReader& reader)
    {
        // The Registry options name Manufacturer "M" and Application "G". storeInt writes under
        // SOFTWARE\M\G to match, so loadFromRegistry finds the stored values.
        const std::string b =
            testsupport::ZetBuilder()
                .options(OptionValue::map({{"Registry", OptionValue::map({{"Manufacturer", OptionValue::string("M")},
                                                                          {"Application", OptionValue::string("G")}})}}))
                .bytes();
        ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    }
    void storeInt(const char* name, DWORD value)
    {
        HKEY key = nullptr;
        // The key is created if absent and opened for writing only.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\G", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }

    testsupport::SettingsSandbox sandbox;
    std::shared_ptr<nuvo::core::Window> window;
};

TEST_F(MainWindowItems, ScreenModeSwitchesTheWindowAndRefusesOtherValues)
{
    auto item = boost::make_shared<qel::SettingItemScreenMode>(window);
    EXPECT_EQ(item->getKey(), "ScreenMode");
    EXPECT_EQ(item->getKind(), qel::SettingItem::kChoice);
    EXPECT_EQ(item->getMax(), 1);
    EXPECT_STREQ(item->getChoiceText(0), "ScreenMode:Window");
    EXPECT_STREQ(item->getChoiceText(1), "ScreenMode:Fullscreen");
    EXPECT_EQ(item->getValue(), 0);

    // 2 from the settings file fails the range check: the window keeps its mode.
    storeInt("ScreenMode", 2);
    qel::ZetReader reader;
    load(reader);
    qel::UserSettingManager manager;
    manager.addItem(item);
    manager.loadFromRegistry(reader);
    EXPECT_FALSE(window->isFullscreen());

    // The values 1 and 0 switch the window. The value 2 is above getMax, so it leaves the window
    // fullscreen.
    item->setValue(1);
    EXPECT_TRUE(window->isFullscreen());
    EXPECT_EQ(item->getValue(), 1);
    item->setValue(2);
    EXPECT_TRUE(window->isFullscreen());
    item->setValue(0);
    EXPECT_FALSE(window->isFullscreen());
    EXPECT_EQ(item->getValue(), 0);
}

TEST_F(MainWindowItems, ControllerAndMouseHidingFollowTheWindowsInputObjects)
{
    {
        // A window without the input objects: false, and changes go nowhere.
        qel::SettingItemGameController controller(window);
        qel::SettingItemMouseHiding hiding(window);
        controller.setValue(1);
        hiding.setValue(1);
        EXPECT_EQ(controller.getValue(), 0);
        EXPECT_EQ(hiding.getValue(), 0);
    }
    auto joy = std::make_shared<nuvo::core::WindowJoyToKey>(*window);
    auto hider = std::make_shared<nuvo::core::WindowMouseHider>(*window);
    // With both properties set, the items read from and drive these two objects.
    window->setProperty("WindowJoyToKey", joy);
    window->setProperty("WindowMouseHider", hider);
    qel::SettingItemGameController controller(window);
    qel::SettingItemMouseHiding hiding(window);
    EXPECT_EQ(controller.getKey(), "UseGameController");
    EXPECT_EQ(hiding.getKey(), "HideMouseCursor");
    EXPECT_EQ(controller.getValue(), 0); // the joystick starts off
    EXPECT_EQ(hiding.getValue(), 1);     // the hider starts on
    controller.setValue(1);
    hiding.setValue(0);
    EXPECT_TRUE(joy->isEnabled());
    EXPECT_FALSE(hider->isEnabled());
    EXPECT_EQ(controller.getValue(), 1);
    EXPECT_EQ(hiding.getValue(), 0);
    controller.setValue(0);
    EXPECT_FALSE(joy->isEnabled());
}

class ReadStateProbe : public qel::ExecSpeedListener {
public:
    void onExecSpeedChanged(const qel::ExecSpeedEvent&) override { ++speedChanges; }
    void onReadStateChanged(const qel::ExecSpeedEvent&) override { ++readStateChanges; }
    int speedChanges = 0;
    int readStateChanges = 0;
};

TEST(SettingItemFastForward, OnlyAChangePostsTheReadState)
{
    qel::ExecSpeed speed(nullptr);
    ReadStateProbe probe;
    speed.addListener(&probe);
    qel::SettingItemFastForwardAlways always(&speed);
    qel::SettingItemFastForwardAuto autoStart(&speed);
    EXPECT_EQ(always.getKey(), "FastForwardAlways");
    EXPECT_EQ(autoStart.getKey(), "FastForwardAuto");
    EXPECT_EQ(always.getValue(), 0);
    EXPECT_EQ(autoStart.getValue(), 0);

    // Writing the value an item already holds posts no read-state event.
    always.setValue(0);
    autoStart.setValue(0);
    testsupport::dispatchPostedMessages();
    EXPECT_EQ(probe.readStateChanges, 0);

    always.setValue(1);
    testsupport::dispatchPostedMessages();
    EXPECT_EQ(probe.readStateChanges, 1);
    EXPECT_TRUE(speed.isAlways());
    EXPECT_EQ(always.getValue(), 1);

    // Setting auto start twice adds only one event, because the second write changes nothing.
    autoStart.setValue(1);
    autoStart.setValue(1);
    testsupport::dispatchPostedMessages();
    EXPECT_EQ(probe.readStateChanges, 2);
    EXPECT_TRUE(speed.isAutoStart());
    speed.removeListener(&probe);
}

TEST(SettingItemAudio, KeysClassRecordsAndUnknownClasses)
{
    auto audio = boost::make_shared<qel::AudioManager>(nullptr);
    // Both items address audio class 2. The key embeds the class number, and the display name is
    // kept as given.
    qel::SettingItemAudioEnabled enabled(audio, 2, "BGM on");
    qel::SettingItemAudioVolume volume(audio, 2, "BGM volume");
    EXPECT_EQ(enabled.getKey(), "AudioClass2Enabled");
    EXPECT_EQ(volume.getKey(), "AudioClass2Volume");
    EXPECT_EQ(enabled.getDisplayName(), "BGM on");
    EXPECT_EQ(volume.getMax(), 10000);
    EXPECT_EQ(volume.getMinLabel(), "Small");
    EXPECT_EQ(volume.getMaxLabel(), "Big");
    EXPECT_EQ(enabled.getValue(), 1);
    EXPECT_EQ(volume.getValue(), 10000);

    // A channel of the class is silenced and scaled with it.
    audio->openChannel(7, 2, 0, 10000, 0, 0);
    enabled.setValue(0);
    EXPECT_FALSE(audio->getAudioClass(2)->enabled);
    EXPECT_FALSE(audio->getChannel(7)->effectiveEnabled);
    enabled.setValue(1);
    EXPECT_TRUE(audio->getChannel(7)->effectiveEnabled);
    // Volume is clamped to 0..10000: 12000 stores 10000 and -5 stores 0.
    volume.setValue(12000);
    EXPECT_EQ(audio->getAudioClass(2)->volume, 10000);
    volume.setValue(-5);
    EXPECT_EQ(audio->getAudioClass(2)->volume, 0);
    volume.setValue(2500);
    EXPECT_EQ(volume.getValue(), 2500);
    EXPECT_EQ(audio->getClassVolume(2), 2500);

    // Class 25 takes no changes: both items keep reading their defaults, 1 and 10000.
    qel::SettingItemAudioEnabled farEnabled(audio, 25, "");
    qel::SettingItemAudioVolume farVolume(audio, 25, "");
    farEnabled.setValue(0);
    farVolume.setValue(10);
    EXPECT_EQ(farEnabled.getValue(), 1);
    EXPECT_EQ(farVolume.getValue(), 10000);
}

TEST(SettingItemAudio, ItemsComeFromTheNamedKnownClasses)
{
    auto audio = boost::make_shared<qel::AudioManager>(nullptr);
    auto classes = std::make_shared<qel::ZetOptionTuple>();
    // Builds a class record map, leaving out Id or Name when it is given null.
    auto entry = [](std::shared_ptr<const qel::ZetOption> id, const char* name) {
        auto m = std::make_shared<qel::ZetOptionMap>();
        if (id)
            m->insert("Id", id);
        if (name)
            m->insert("Name", std::make_shared<qel::ZetOptionString>(name));
        return m;
    };
    auto i = [](int32_t v) { return std::make_shared<qel::ZetOptionInteger>(v); };
    // Only class 3 "Voice" and class 0 "Music" make items. The entry with an empty name, class 20,
    // the entry with no Id and the non-map entry are all skipped. Each kept class gives an Enabled
    // item and a Volume item, in input order, named after the class plus that suffix.
    classes->append(entry(i(3), "Voice"));
    classes->append(entry(i(4), ""));
    classes->append(entry(i(20), "Far"));
    classes->append(entry(nullptr, "NoId"));
    classes->append(std::make_shared<qel::ZetOptionString>("not a map"));
    classes->append(entry(i(0), "Music"));
    const auto items = qel::makeAudioSettingItems(audio, classes);
    std::vector<std::string> keys, names;
    for (const auto& item : items) {
        keys.push_back(item->getKey());
        names.push_back(item->getDisplayName());
    }
    EXPECT_EQ(keys, (std::vector<std::string> {"AudioClass3Enabled", "AudioClass3Volume", "AudioClass0Enabled",
                                               "AudioClass0Volume"}));
    EXPECT_EQ(names, (std::vector<std::string> {"VoiceEnabled", "VoiceVolume", "MusicEnabled", "MusicVolume"}));
    // A null class list gives no items.
    EXPECT_TRUE(qel::makeAudioSettingItems(audio, nullptr).empty());
}

TEST(SettingItemVisualEffect, ValuesArePlayAndSkipFlags)
{
    qel::GraphCmdExecutor graph(nullptr, nullptr, nullptr);
    qel::SettingItemVisualEffect item(&graph);
    EXPECT_EQ(item.getKey(), "VisualEffect");
    EXPECT_EQ(item.getMax(), 2);
    EXPECT_STREQ(item.getChoiceText(0), "VisualEffect:SkipAlways");
    EXPECT_STREQ(item.getChoiceText(2), "VisualEffect:NonSkippable");
    // The start value 1 both plays effects and allows skipping them.
    EXPECT_EQ(item.getValue(), 1);
    const struct {
        int32_t value;
        bool play, skip;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}, {1, true, true}, {0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        item.setValue(c.value);
        EXPECT_EQ(graph.isEffectsEnabled(), c.play);
        EXPECT_EQ(graph.isEffectsSkippable(), c.skip);
        EXPECT_EQ(item.getValue(), c.value);
    }
    // The out-of-range values 3 and -1 are refused, leaving the last value, 0.
    item.setValue(3);
    item.setValue(-1);
    EXPECT_EQ(item.getValue(), 0);
}

// The IPA families as the system lists them under the Japanese code page.
const std::string kGothic = "IPA\x83S\x83V\x83" "b\x83N";
const std::string kMincho = "IPA\x96\xBE\x92\xA9";
// As in kGothic, the literal is split so the "b" after an escape stays a separate character,
// because a hex escape takes every hex digit that follows it.
const std::string kPGothic = "IPA P\x83S\x83V\x83" "b\x83N";
const std::string kPMincho = "IPA P\x96\xBE\x92\xA9";

std::vector<std::string> choices(const qel::SettingItem& item)
{
    std::vector<std::string> out;
    // Collects getChoiceText for each index below getStringChoiceCount.
    for (int32_t i = 0; i < item.getStringChoiceCount(); ++i)
        out.emplace_back(item.getChoiceText(i));
    return out;
}

TEST(SettingItemVirtualFontName, ListsTheFamiliesThePitchFlagsAllow)
{
    auto table = boost::make_shared<qel::VirtualFontNameTable>();
    // Four mappings: fixed pitch only, variable pitch only, no flag, and both flags at once.
    table->addMapping("fixed", "Fixed face", qel::VirtualFontNameTable::kFixedPitchOnly, "IPAGothic");
    table->addMapping("prop", "Proportional", qel::VirtualFontNameTable::kVariablePitchOnly, "IPAPGothic");
    table->addMapping("any", "Any", 0, "IPAMincho");
    table->addMapping("both", "Both",
                      qel::VirtualFontNameTable::kFixedPitchOnly | qel::VirtualFontNameTable::kVariablePitchOnly,
                      "IPAMincho");

    qel::SettingItemVirtualFontName fixed("fixed", table);
    EXPECT_EQ(fixed.getKey(), "VirtualFontName_fixed");
    EXPECT_EQ(fixed.getKind(), qel::SettingItem::kString);
    EXPECT_EQ(fixed.getDisplayName(), "Fixed face");
    const std::vector<std::string> fixedNames = choices(fixed);
    // The names are compared as a set, and the size check below rules out duplicates.
    EXPECT_EQ(std::set<std::string>(fixedNames.begin(), fixedNames.end()),
              (std::set<std::string> {kGothic, kMincho}));
    EXPECT_EQ(fixedNames.size(), 2u);
    // An index outside 0..count-1 gives an empty text.
    EXPECT_STREQ(fixed.getChoiceText(-1), "");
    EXPECT_STREQ(fixed.getChoiceText(fixed.getStringChoiceCount()), "");

    qel::SettingItemVirtualFontName prop("prop", table);
    const std::vector<std::string> propNames = choices(prop);
    EXPECT_EQ(std::set<std::string>(propNames.begin(), propNames.end()),
              (std::set<std::string> {kPGothic, kPMincho}));

    qel::SettingItemVirtualFontName any("any", table);
    const std::vector<std::string> anyNames = choices(any);
    // With no pitch flag, all four families are listed, none of them starts with "@" and none
    // appears twice.
    EXPECT_EQ(anyNames.size(), 4u);
    for (const std::string& n : anyNames)
        EXPECT_NE(n[0], '@');
    EXPECT_EQ(std::set<std::string>(anyNames.begin(), anyNames.end()).size(), anyNames.size());

    qel::SettingItemVirtualFontName both("both", table);
    // The two pitch flags together list no family.
    EXPECT_EQ(both.getStringChoiceCount(), 0);

    // The face: the default, then the player's, told to the table.
    EXPECT_EQ(fixed.getString(), "IPAGothic");
    fixed.setString("IPAMincho");
    EXPECT_EQ(table->getFaceName("fixed"), "IPAMincho");
    EXPECT_EQ(fixed.getString(), "IPAMincho");
    // The numeric value 3 does not stick on this string item: getValue still reads 0.
    fixed.setValue(3);
    EXPECT_EQ(fixed.getValue(), 0);
    testsupport::dispatchPostedMessages();
}

TEST(SettingItemVirtualFontName, OneItemPerValidMapping)
{
    auto table = boost::make_shared<qel::VirtualFontNameTable>();
    auto mappings = std::make_shared<qel::ZetOptionTuple>();
    // Each mapping reads key:display:flags:face. An empty flags field and "FIXED" are accepted,
    // while "NOSUCH" drops its mapping.
    for (const char* m : {"body:Body text::IPAMincho", "bad:x:NOSUCH:IPAMincho", "name:Names:FIXED:IPAGothic"})
        mappings->append(std::make_shared<qel::ZetOptionString>(m));
    std::vector<std::string> keys;
    for (const auto& item : qel::makeVirtualFontSettingItems(table, mappings))
        keys.push_back(item->getKey());
    EXPECT_EQ(keys, (std::vector<std::string> {"VirtualFontName_body", "VirtualFontName_name"}));
}

// The label of a font item: the mapping's display text as written, the
// translated key when the mapping has none.
TEST(SettingItemVirtualFontName, AMappingWithoutDisplayTextShowsTheTranslatedKey)
{
    auto table = boost::make_shared<qel::VirtualFontNameTable>();
    auto mappings = std::make_shared<qel::ZetOptionTuple>();
    for (const char* m : {"body:Body text::IPAMincho", "plain:::IPAGothic"})
        mappings->append(std::make_shared<qel::ZetOptionString>(m));
    // The table is filled from the same mappings before the items are made from it.
    qel::fillVirtualFontNameTable(*table, mappings);
    std::vector<std::string> labels;
    for (const auto& item : qel::makeVirtualFontSettingItems(table, mappings))
        labels.push_back(item->getDisplayName());
    // The expected label comes from the same translation call, and it must not be empty for the
    // comparison to mean anything.
    const std::string plain = nuvo::util::translate("VirtualFontName_plain");
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(labels, (std::vector<std::string> {"Body text", plain}));
}

} // namespace
