// The registry accessor: types, the 4096-byte string limit, the sticky error
// flag, deleting values, and the key that is never open without names.
#include "platform/util/AppSettings.h"

#include "compat/windows.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <string>

using nuvo::util::AppSettings;

namespace {

// Each test owns a SettingsSandbox; the tests seed and inspect its user and machine files.
struct AppSettingsTest : ::testing::Test {
    testsupport::SettingsSandbox sandbox;
};

} // namespace

TEST_F(AppSettingsTest, ValuesReadBackOnlyAsTheirOwnType)
{
    {
        // The writer lives in its own scope, so it is destroyed before the reader opens the same
        // key.
        AppSettings w("M", "A");
        w.open("", true);
        ASSERT_TRUE(w.isOpen());
        w.writeInt("number", -5);
        w.writeString("text", "hello");
        EXPECT_FALSE(w.hasError());
    }
    AppSettings r("M", "A");
    r.open("", false);
    ASSERT_TRUE(r.isOpen());
    EXPECT_TRUE(r.hasValue("number"));
    EXPECT_TRUE(r.hasValue("text"));
    EXPECT_FALSE(r.hasValue("absent"));
    EXPECT_FALSE(r.hasError());
    EXPECT_EQ(r.readInt("number", 0), -5);
    EXPECT_EQ(r.readString("text", "d"), "hello");
    EXPECT_FALSE(r.hasError());
    // Reading a string value as an int returns the default and sets the error flag.
    EXPECT_EQ(r.readInt("text", 7), 7);
    EXPECT_TRUE(r.hasError());
    EXPECT_EQ(r.readString("number", "d"), "d");
    // Reads of the correct type still work after an error, but the flag stays set.
    EXPECT_EQ(r.readInt("number", 0), -5);
    EXPECT_TRUE(r.hasError()); // never cleared
}

TEST_F(AppSettingsTest, StringsFitIn4096BytesWithTheirZero)
{
    {
        AppSettings w("M", "A");
        w.open("", true);
        w.writeString("fits", std::string(4095, 'a'));
        // 4096 characters plus the terminating zero go past the 4096-byte limit.
        w.writeString("long", std::string(4096, 'b'));
    }
    AppSettings r("M", "A");
    r.open("", false);
    EXPECT_EQ(r.readString("fits", "d"), std::string(4095, 'a'));
    EXPECT_FALSE(r.hasError());
    // The long value exists but is not read back: the default is returned and the error is set.
    EXPECT_EQ(r.readString("long", "d"), "d");
    EXPECT_TRUE(r.hasError());
    EXPECT_TRUE(r.hasValue("long"));
}

TEST_F(AppSettingsTest, WithoutANameTheKeyIsNeverOpenAndWritesOnlySetTheError)
{
    // A null manufacturer, a null app and an empty manufacturer each stand for a missing name.
    for (auto [m, a] : {std::pair<const char*, const char*>{nullptr, "A"}, {"M", nullptr}, {"", "A"}}) {
        AppSettings s(m, a);
        s.open("", true);
        EXPECT_FALSE(s.isOpen());
        // Opening and hasValue on the unopened key do not set the error, but writeInt does.
        EXPECT_FALSE(s.hasError());
        EXPECT_FALSE(s.hasValue("x"));
        s.writeInt("x", 1);
        EXPECT_TRUE(s.hasError());
        EXPECT_EQ(s.readInt("x", 3), 3);
    }
    // None of the three cases left a user settings file behind.
    EXPECT_FALSE(std::filesystem::exists(sandbox.userFile()));
}

TEST_F(AppSettingsTest, ReadingAMissingKeyLeavesItClosedAndASecondOpenChangesNothing)
{
    AppSettings r("M", "A");
    // Opening a missing subkey for reading does not create it.
    r.open("sub", false);
    EXPECT_FALSE(r.isOpen());
    {
        AppSettings w("M", "A");
        w.open("sub", true);
        w.writeInt("v", 1);
    }
    r.open("sub", false);
    ASSERT_TRUE(r.isOpen());
    // The key is already open, so the second open, with a different subkey and write access, is
    // ignored.
    r.open("other", true); // already open: stays on "sub"
    EXPECT_EQ(r.readInt("v", 0), 1);
}

TEST_F(AppSettingsTest, DeletedValuesAreGoneAndDeletingAnAbsentOneIsNoError)
{
    {
        AppSettings w("M", "A");
        w.open("keybindings", true);
        w.writeString("old", "x");
    }
    {
        AppSettings w("M", "A");
        w.open("keybindings", true);
        w.deleteValue("old");
        // Deleting a value that never existed is not an error.
        w.deleteValue("never");
        EXPECT_FALSE(w.hasError());
    }
    AppSettings r("M", "A");
    r.open("keybindings", false);
    EXPECT_FALSE(r.hasValue("old"));
}

TEST_F(AppSettingsTest, MachineWideValuesOpenForReadingWithoutWriteRights)
{
    testsupport::writeFile(sandbox.machineFile(), "[SOFTWARE\\\\M\\\\A]\n\"UserDataDirType\"=dword:3\n");
    AppSettings r("M", "A");
    r.open("", false, AppSettings::Root::LocalMachine);
    ASSERT_TRUE(r.isOpen());
    EXPECT_EQ(r.readInt("UserDataDirType", 0), 3);
    AppSettings w("M", "A");
    // The machine root opens for reading, but a writable open stays closed.
    w.open("", true, AppSettings::Root::LocalMachine);
    EXPECT_FALSE(w.isOpen());
}
