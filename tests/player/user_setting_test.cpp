// Setting items, the scenario's own integer settings and the user setting
// manager with the forced status and the registry.
#include "player/SettingItem.h"
#include "player/UserSettingManager.h"

#include "compat/windows.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testsupport::OptionValue;

namespace {

// Key under HKEY_CURRENT_USER that the helpers read and write. The manager must build the same
// path from the Manufacturer and Application names in registryNames.
constexpr char kKey[] = "SOFTWARE\\Maker\\Game";

OptionValue registryNames()
{
    return OptionValue::map({{"Manufacturer", OptionValue::string("Maker")}, {"Application", OptionValue::string("Game")}});
}

// Appends the Registry entry to the caller's options, builds scenario bytes and loads them. An
// ASSERT failure here only returns from this helper, so the calling test keeps going.
void loadScenario(qel::ZetReader& reader, std::vector<std::pair<std::string, OptionValue>> options)
{
    options.emplace_back("Registry", registryNames());
    std::string b = testsupport::ZetBuilder().options(OptionValue::map(std::move(options))).bytes();
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

// present stays false when the key or the value is missing. data holds the raw bytes, including a
// string's terminating zero.
struct StoredValue {
    bool present = false;
    DWORD type = 0;
    std::string data;
};

// A value longer than the 256-byte buffer fails the query and is reported as absent.
StoredValue stored(const char* name)
{
    StoredValue v;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return v;
    char buffer[256];
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS) {
        v.present = true;
        // size is the byte count the query returned, so REG_SZ data keeps its trailing zero. That
        // is why the expected strings carry one byte more than their text.
        v.data.assign(buffer, size);
    }
    RegCloseKey(key);
    return v;
}

// Creates the key if needed and writes a 4-byte little-endian DWORD, the same layout the save
// checks compare against.
void storeInt(const char* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
}

void storeString(const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The length includes the terminating zero, matching what the manager writes for strings.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
}

// A three-way choice that remembers every value set.
class Choice3 : public qel::SettingItemChoice {
public:
    // Three labels give the range 0 to 2, which the tests check through getMax.
    explicit Choice3(const char* key, int32_t value = 0)
        : SettingItemChoice(key, "", {"Low", "Mid", "High"}), value(value)
    {
    }
    int32_t getValue() const override { return value; }
    // Values outside getMin to getMax are dropped, so out-of-range registry or forced values leave
    // value unchanged.
    void setValue(int32_t v) override
    {
        if (v >= getMin() && v <= getMax())
            value = v;
    }
    int32_t value;
};

// sets counts calls that reach setBool. This shows which values the bool base rejects before
// calling it.
class Flag : public qel::SettingItemBool {
public:
    explicit Flag(const char* key) : SettingItemBool(key, "Shown") {}
    bool getBool() const override { return on; }
    void setBool(bool b) override
    {
        on = b;
        ++sets;
    }
    bool on = false;
    int sets = 0;
};

class Text : public qel::SettingItemString {
public:
    Text(const char* key, std::string value) : SettingItemString(key, ""), value(std::move(value)) {}
    int32_t getKind() const override { return kString; }
    std::string getString() const override { return value; }
    void setString(const std::string& s) override { value = s; }
    std::string value;
};

class Observer : public qel::SettingItemObserver {
public:
    void onSettingItemChanged(qel::SettingItemObservable*) override { ++calls; }
    int calls = 0;
};

OptionValue forced(std::vector<std::pair<std::string, OptionValue>> entries)
{
    return OptionValue::map(std::move(entries));
}

} // namespace

// The bool base passes only 0 and 1 to setBool: 2 and -1 never arrive, so sets stays 0. It has no
// choice texts.
TEST(SettingItems, BoolChoiceAndStringBases)
{
    Flag flag("F");
    flag.setValue(2);
    flag.setValue(-1);
    EXPECT_EQ(flag.sets, 0);
    flag.setValue(1);
    EXPECT_TRUE(flag.on);
    EXPECT_EQ(flag.getValue(), 1);
    EXPECT_EQ(flag.getKind(), qel::SettingItem::kBool);
    EXPECT_EQ(flag.getChoiceText(0), nullptr);
    EXPECT_EQ(flag.getDisplayName(), "Shown");

    // For the choice base, indexes outside 0 to 2 give nullptr. The string accessors are empty.
    Choice3 choice("C");
    EXPECT_EQ(choice.getMax(), 2);
    EXPECT_STREQ(choice.getChoiceText(2), "High");
    EXPECT_EQ(choice.getChoiceText(3), nullptr);
    EXPECT_EQ(choice.getChoiceText(-1), nullptr);
    EXPECT_EQ(choice.getString(), "");
    EXPECT_EQ(choice.getStringChoiceCount(), 0);
    // Without a display text the key is shown, through the catalogue.
    EXPECT_EQ(choice.getDisplayName(), "C");

    // The string base reports value 0 and an empty choice text rather than nullptr.
    Text text("T", "x");
    EXPECT_EQ(text.getValue(), 0);
    EXPECT_STREQ(text.getChoiceText(0), "");
}

// Of the eight elements only three survive. An entry needs Id, Title and a Type in exact case, and
// IntChoice also needs Choices. A bare integer is skipped. The order of the kept entries is kept.
TEST(SettingItemAny, ReadsOnlyWellFormedEntries)
{
    auto entry = [](std::vector<std::pair<std::string, OptionValue>> pairs) { return OptionValue::map(std::move(pairs)); };
    auto s = OptionValue::string;
    auto i = OptionValue::integer;
    qel::ZetReader reader;
    loadScenario(reader,
                 {{"SettingItemAny",
                   OptionValue::map({{"Items", OptionValue::tuple({
                       entry({{"Id", s("NoTitle")}, {"Type", s("IntBool")}}),
                       entry({{"Title", s("No id")}, {"Type", s("IntBool")}}),
                       entry({{"Id", s("Lower")}, {"Title", s("t")}, {"Type", s("intbool")}}),
                       entry({{"Id", s("NoChoices")}, {"Title", s("t")}, {"Type", s("IntChoice")}}),
                       i(5),
                       entry({{"Id", s("Pick")}, {"Title", s("Pick one")}, {"Type", s("IntChoice")}, {"Default", i(1)},
                              {"Choices", OptionValue::tuple({s("a"), s("b"), i(3), s("d")})}}),
                       entry({{"Id", s("Level")}, {"Title", s("Level")}, {"Type", s("IntLinear")}, {"Default", i(50)},
                              {"Min", i(1)}, {"Max", i(9)}, {"CaptionMin", s("Slow")}, {"CaptionMax", s("Fast")}}),
                       entry({{"Id", s("On")}, {"Title", s("On")}, {"Type", s("IntBool")}, {"Min", i(4)}}),
                   })}})}});
    auto items = qel::readSettingItemAny(reader);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->getKey(), "Pick");
    EXPECT_EQ(items[0]->getKind(), qel::SettingItem::kChoice);
    // The later string "d" is not counted either, so reading the choices stops at the first
    // non-string.
    EXPECT_EQ(items[0]->getMax(), 1); // the third choice is no string: two choices
    EXPECT_EQ(items[0]->getValue(), 1);
    // Unlike the fixed choice class, an index past the end gives an empty text, not nullptr.
    EXPECT_STREQ(items[0]->getChoiceText(5), "");
    EXPECT_EQ(items[0]->getDisplayName(), "Pick one");

    auto& level = *items[1];
    EXPECT_EQ(level.getKind(), qel::SettingItem::kLinear);
    EXPECT_EQ(level.getValue(), 50); // an out-of-range default is kept
    EXPECT_EQ(level.getMinLabel(), "Slow");
    EXPECT_EQ(level.getMaxLabel(), "Fast");
    // With range 1 to 9, the values 10 and 0 are rejected and leave 50 in place; 9 is accepted.
    level.setValue(10);
    level.setValue(0);
    EXPECT_EQ(level.getValue(), 50);
    level.setValue(9);
    EXPECT_EQ(level.getValue(), 9);

    // IntBool ignores the Min of 4 in the entry; its range stays 0 to 1.
    EXPECT_EQ(items[2]->getKind(), qel::SettingItem::kBool);
    EXPECT_EQ(items[2]->getMin(), 0);
    EXPECT_EQ(items[2]->getMax(), 1);

    // A scenario without SettingItemAny gives no items.
    qel::ZetReader none;
    loadScenario(none, {});
    EXPECT_TRUE(qel::readSettingItemAny(none).empty());
}

// Each in-range setValue notifies, even when it repeats the current 0. The out-of-range 3 notifies
// nothing, and hasChanged stays false.
TEST(SettingItemAny, EverySetNotifiesEvenWhenEqual)
{
    auto item = qel::SettingItemAnyInt::makeBool("B", "B", 0);
    auto& any = dynamic_cast<qel::SettingItemAnyInt&>(*item);
    Observer o;
    any.addObserver(&o);
    item->setValue(0);
    item->setValue(0);
    item->setValue(3);
    EXPECT_EQ(o.calls, 2);
    EXPECT_FALSE(any.hasChanged());
}

// sandbox is declared first, so it is built before the manager and destroyed after it.
class UserSettingManagerTest : public ::testing::Test {
protected:
    testsupport::SettingsSandbox sandbox;
    qel::UserSettingManager manager;
};

TEST_F(UserSettingManagerTest, ForcedStatusAndRegistryValues)
{
    // Registry values seeded before loading. Fresh, OutOfRange and Other have none, so their
    // outcomes come from the forced defaults alone.
    storeInt("Forced", 1);
    storeInt("Kept", 2);
    storeInt("Range", 7);
    storeInt("Stored", 2);
    storeString("Name", "stored text");
    auto i = OptionValue::integer;
    qel::ZetReader reader;
    loadScenario(reader, {{"SettingItemForcedStatus",
                           forced({{"Forced", forced({{"Changeable", i(0)}, {"DefaultValue", i(2)}})},
                                   {"Kept", forced({{"Changeable", i(0)}})},
                                   {"Range", forced({{"DefaultValue", i(1)}})},
                                   {"Fresh", forced({{"DefaultValue", i(2)}})},
                                   {"OutOfRange", forced({{"DefaultValue", i(5)}})},
                                   {"Other", forced({{"DefaultValue", OptionValue::string("forced text")}})}})}});
    auto forcedItem = boost::make_shared<Choice3>("Forced");
    auto kept = boost::make_shared<Choice3>("Kept", 1);
    auto range = boost::make_shared<Choice3>("Range", 0);
    auto stored3 = boost::make_shared<Choice3>("Stored");
    auto fresh = boost::make_shared<Choice3>("Fresh");
    auto outOfRange = boost::make_shared<Choice3>("OutOfRange", 1);
    auto name = boost::make_shared<Text>("Name", "start");
    auto other = boost::make_shared<Text>("Other", "start");
    for (auto item : std::vector<qel::SettingItemPtr> {forcedItem, kept, range, stored3, fresh, outOfRange, name, other})
        manager.addItem(item);
    manager.loadFromRegistry(reader);

    EXPECT_EQ(forcedItem->value, 2); // the forced value beats the registry
    EXPECT_EQ(kept->value, 1);       // no forced value: the registered one stays
    EXPECT_EQ(range->value, 0);      // 7 is out of range; the forced default was replaced before the check
    EXPECT_EQ(stored3->value, 2);
    EXPECT_EQ(fresh->value, 2);
    EXPECT_EQ(outOfRange->value, 1);
    EXPECT_EQ(name->value, "stored text");
    EXPECT_EQ(other->value, "forced text");
    // Items marked Changeable 0 are dropped from the manager after loading.
    EXPECT_EQ(manager.findItem("Forced"), nullptr);
    EXPECT_EQ(manager.findItem("Kept"), nullptr);
    // Eight added minus the two dropped leaves six. Range was added third and is now first, since
    // Forced and Kept were removed ahead of it.
    EXPECT_EQ(manager.getItems().size(), 6u);
    EXPECT_EQ(manager.getItems()[0], range);

    // Changing a dropped item after loading shows that saving skips it.
    forcedItem->value = 0;
    manager.saveToRegistry(reader);
    EXPECT_EQ(stored("Forced").data, std::string("\1\0\0\0", 4)); // never written again
    // Fresh had no stored value, so saving creates it as a DWORD holding its forced default 2.
    EXPECT_EQ(stored("Fresh").type, REG_DWORD);
    EXPECT_EQ(stored("Fresh").data, std::string("\2\0\0\0", 4));
    EXPECT_EQ(stored("Other").type, REG_SZ);
    EXPECT_EQ(stored("Other").data, std::string("forced text", 12));
}

// findItem returns the first match for the exact, case-sensitive key. Adding nullptr is tolerated
// and does not break the save.
TEST_F(UserSettingManagerTest, FirstItemOfAKeyIsFoundAndEmptyTextIsOneZero)
{
    auto first = boost::make_shared<Text>("Same", "first");
    auto second = boost::make_shared<Text>("Same", "second");
    auto empty = boost::make_shared<Text>("Empty", "");
    manager.addItem(first);
    manager.addItem(second);
    manager.addItem(empty);
    manager.addItem(nullptr);
    EXPECT_EQ(manager.findItem("Same"), first);
    EXPECT_EQ(manager.findItem("same"), nullptr);
    qel::ZetReader reader;
    loadScenario(reader, {});
    manager.saveToRegistry(reader);
    EXPECT_EQ(stored("Same").data, std::string("second", 7)); // both written, the later wins
    EXPECT_EQ(stored("Empty").type, REG_SZ);
    // An empty string is stored as a single zero byte of type REG_SZ.
    EXPECT_EQ(stored("Empty").data, std::string(1, '\0'));
}

// Without a Registry option, loading ignores the stored 2 and the item keeps 1. Saving writes
// nothing, so the stored 2 survives.
TEST_F(UserSettingManagerTest, WithoutARegistryKeyNothingIsReadOrWritten)
{
    storeInt("Level", 2);
    qel::ZetReader reader;
    std::string b = testsupport::ZetBuilder().options(OptionValue::map({})).bytes();
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    auto item = boost::make_shared<Choice3>("Level", 1);
    manager.addItem(item);
    manager.loadFromRegistry(reader);
    EXPECT_EQ(item->value, 1);
    manager.saveToRegistry(reader);
    EXPECT_EQ(stored("Level").data, std::string("\2\0\0\0", 4));
}

// A REG_SZ value where a number is expected is not used; the item keeps its own value 1.
TEST_F(UserSettingManagerTest, WrongTypedStoredValueGivesTheDefault)
{
    storeString("Level", "2");
    qel::ZetReader reader;
    loadScenario(reader, {});
    auto item = boost::make_shared<Choice3>("Level", 1);
    manager.addItem(item);
    manager.loadFromRegistry(reader);
    EXPECT_EQ(item->value, 1);
}
