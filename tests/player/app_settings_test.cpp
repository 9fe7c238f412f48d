// The engine's registry key as the scenario's "Registry" options name it.
#include "player/AppSettings.h"

#include "compat/windows.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::OptionValue;

namespace {

// Builds a scenario whose only option is a "Registry" map holding the given value and reads it
// from memory; a failed ASSERT_TRUE in this void helper returns only from the helper, not from the
// calling test.
void load(qel::ZetReader& reader, OptionValue registry)
{
    std::string b = testsupport::ZetBuilder().options(OptionValue::map({{"Registry", std::move(registry)}})).bytes();
    ASSERT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

// Reads the DWORD straight from HKEY_CURRENT_USER, so the test checks the real key rather than
// only the settings classes; 0xFFFFFFFF means the key did not open, and 0xFFFFFFFE remains when
// the query stores nothing, so neither can match the counters 1 to 4.
DWORD readDword(const char* path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFFu;
    DWORD v = 0xFFFFFFFEu;
    DWORD size = 4;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    return v;
}

} // namespace

TEST(EngineSettingsKey, CategoryAndSubPathExtendTheKey)
{
    testsupport::SettingsSandbox sandbox;
    struct Case {
        const char* category;
        const char* subPath;
        const char* key;
    };
    // An empty category or sub-path adds no component, and each non-empty one appends a backslash
    // and itself under SOFTWARE\M\A, category before sub-path.
    const Case cases[] = {
        {"", "", "SOFTWARE\\M\\A"},
        {"C", "", "SOFTWARE\\M\\A\\C"},
        {"", "keybindings", "SOFTWARE\\M\\A\\keybindings"},
        {"C", "keybindings", "SOFTWARE\\M\\A\\C\\keybindings"},
    };
    // Each case writes a different n, so a value left by an earlier case under another key cannot
    // make a later case pass.
    DWORD n = 1;
    for (const Case& c : cases) {
        qel::ZetReader reader;
        load(reader, OptionValue::map({{"Manufacturer", OptionValue::string("M")},
                                       {"Application", OptionValue::string("A")},
                                       {"Category", OptionValue::string(c.category)}}));
        {
            // The enclosing block ends the writer's life before the value is read back, both
            // directly and through a settings reader.
            qel::AppSettingsWriter writer(reader, c.subPath);
            ASSERT_TRUE(writer.isOpen()) << c.key;
            writer.writeInt("n", static_cast<int32_t>(n));
        }
        EXPECT_EQ(readDword(c.key, "n"), n) << c.key;
        qel::AppSettingsReader settings(reader, c.subPath);
        ASSERT_TRUE(settings.isOpen()) << c.key;
        EXPECT_EQ(settings.readInt("n", 0), static_cast<int32_t>(n)) << c.key;
        ++n;
    }
}

TEST(EngineSettingsKey, WithoutRegistryNamesNothingIsOpenOrWritten)
{
    testsupport::SettingsSandbox sandbox;
    qel::ZetReader reader;
    load(reader, OptionValue::map({{"Manufacturer", OptionValue::string("M")},
                                   {"Application", OptionValue::integer(3)}}));
    // "Application" is an integer rather than a string, so the writer opens nothing, a write only
    // sets the error flag, reads return the caller's default and the sandbox's user file is never
    // created.
    qel::AppSettingsWriter writer(reader, "");
    EXPECT_FALSE(writer.isOpen());
    writer.writeString("x", "y");
    EXPECT_TRUE(writer.hasError());
    qel::AppSettingsReader settings(reader, "");
    EXPECT_EQ(settings.readString("x", "default"), "default");
    EXPECT_FALSE(std::filesystem::exists(sandbox.userFile()));
}
