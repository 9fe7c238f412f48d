// The save folder: the kind from the user's and the machine's registry or the
// scenario's default, and the fall from one kind to the next.
#include "app/ContextDirectory.h"

#include "compat/testing/codepage.h"
#include "compat/testing/user_name.h"
#include "compat/windows.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

using testsupport::OptionValue;
using testsupport::writeFile;

namespace {

struct Registry {
    std::string manufacturer = "M";
    std::string application = "A";
    std::string category = "C";
};

// How a registry value is stored: absent, as a DWORD or as a string.
struct Stored {
    enum Kind { Absent, Dword, Text };
    Stored() = default;
    Kind kind = Absent;
    std::string text;
    static Stored none() { return {}; }
    static Stored dword(int v) { return Stored(Dword, std::to_string(v)); }
    static Stored string(std::string s) { return Stored(Text, std::move(s)); }

private:
    Stored(Kind k, std::string t) : kind(k), text(std::move(t)) {}
};

// Puts a backslash before each backslash and double quote, so that `a\b"` becomes `a\\b\"` inside
// a quoted value of the registry file.
std::string escapeForFile(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Builds one section of a registry file. The header is `[SOFTWARE\\M\\A\\C]` with the default
// names, and it ends at the application when the category is empty. Below it comes one line per
// stored value; an absent value writes no line.
std::string section(const Registry& r, Stored type, Stored str)
{
    std::string key = "SOFTWARE\\\\" + r.manufacturer + "\\\\" + r.application;
    if (!r.category.empty())
        key += "\\\\" + r.category;
    std::string text = "[" + key + "]\n";
    auto line = [&](const char* name, const Stored& v) {
        if (v.kind == Stored::Dword) {
            char hex[16];
            // The value is kept as decimal text and written as eight hex digits. For example,
            // dword(7) gives "7", then stoi gives 7, and the line reads
            // `"UserDataDirType"=dword:00000007`.
            std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(std::stoi(v.text)));
            text += std::string("\"") + name + "\"=dword:" + hex + "\n";
        } else if (v.kind == Stored::Text) {
            text += std::string("\"") + name + "\"=\"" + escapeForFile(v.text) + "\"\n";
        }
    };
    line("UserDataDirType", type);
    line("UserDataDirStr", str);
    return text;
}

struct ContextDirectoryTest : ::testing::Test {
    testsupport::SettingsSandbox sandbox;
    // The fixture runs under code page 932. The trail-byte test relies on this, so that 0x83 0x5C
    // reads as one character.
    compat::testing::ScopedCodePage cp{932};
    std::filesystem::path scenarioFolder = sandbox.dir() / "game";
    // The scenario folder with a "/" added, as the reader's getFolder() gives it. Expected "@game"
    // paths are built on the folder without that slash.
    std::string folder = scenarioFolder.string() + "/";

    ContextDirectoryTest() { compat::testing::setUserName("player"); }
    ~ContextDirectoryTest() override { compat::testing::resetUserName(); }

    // Writes a scenario file whose Registry options name the same key as the sections, reads it
    // back, and resolves the directory. The key ContextDirTypeDefault is added only when a default
    // is given.
    std::string resolve(const Registry& names, std::optional<int> typeDefault = std::nullopt)
    {
        OptionValue registry = OptionValue::map({{"Manufacturer", OptionValue::string(names.manufacturer)},
                                                 {"Application", OptionValue::string(names.application)},
                                                 {"Category", OptionValue::string(names.category)}});
        OptionValue root = OptionValue::map({{"Registry", registry}});
        if (typeDefault)
            root.add("ContextDirTypeDefault", OptionValue::integer(*typeDefault));
        testsupport::ZetBuilder builder;
        builder.options(root);
        writeFile(scenarioFolder / "scenario.zet", builder.bytes());
        qel::ZetReader reader;
        EXPECT_TRUE(reader.readFile((scenarioFolder / "scenario.zet").string()));
        EXPECT_EQ(reader.getFolder(), folder);
        std::string result = ro2::resolveContextDirectory(reader);
        // Separators as the file system sees them (the names here are ASCII).
        for (char& c : result)
            if (c == '\\')
                c = '/';
        return result;
    }
    std::string dataHome() const { return sandbox.dataHome().string(); }
};

} // namespace

TEST_F(ContextDirectoryTest, KindsFromTheRegistryAndTheScenario)
{
    std::filesystem::create_directories(sandbox.dir() / "chosen");
    std::string chosen = (sandbox.dir() / "chosen").string();
    struct Case {
        const char* what;
        Registry names;
        Stored userType, userStr, machineType, machineStr;
        std::optional<int> typeDefault;
        std::string expected; // "@data" and "@game" stand for the data home and the scenario folder
    };
    // Together the rows show the order of the registry values. The user's type goes first, but a
    // type of 7, or one stored as a string, lets the machine's type decide. Without a registry
    // type, the scenario default picks the kind. Defaults 0 and 4, and 1 without a folder, all end
    // in kind 2, and kind 2 falls to kind 3 when the names are empty.
    const Case cases[] = {
        {"nothing stored: kind 2", {}, {}, {}, {}, {}, std::nullopt, "@data/M/A/C/"},
        {"empty category ends at the application", {"M", "A", ""}, {}, {}, {}, {}, std::nullopt, "@data/M/A/"},
        {"type 1 with an existing folder", {}, Stored::dword(1), Stored::string(chosen + "/"), {}, {}, std::nullopt,
         chosen + "/"},
        {"type 1 with a missing folder: kind 2", {}, Stored::dword(1), Stored::string(chosen + "/missing"), {}, {},
         std::nullopt, "@data/M/A/C/"},
        {"type 7 for the user, 3 for the machine: kind 3", {}, Stored::dword(7), {}, Stored::dword(3), {},
         std::nullopt, "@game/UserData/player/"},
        {"a type stored as a string reads 0: the machine decides", {}, Stored::string("3"), {}, Stored::dword(3), {},
         std::nullopt, "@game/UserData/player/"},
        {"the user's choice before the machine's", {}, Stored::dword(2), {}, Stored::dword(3), {}, std::nullopt,
         "@data/M/A/C/"},
        {"default 3", {}, {}, {}, {}, {}, 3, "@game/UserData/player/"},
        {"default 0", {}, {}, {}, {}, {}, 0, "@data/M/A/C/"},
        {"default 4", {}, {}, {}, {}, {}, 4, "@data/M/A/C/"},
        {"default 1 without a folder", {}, {}, {}, {}, {}, 1, "@data/M/A/C/"},
        {"empty names: kind 2 falls to kind 3", {"", "", ""}, {}, {}, {}, {}, std::nullopt, "@game/UserData/player/"},
    };
    for (const Case& c : cases) {
        // Both registry files are removed before each case, so that no case reads the values of
        // the one before it.
        std::filesystem::remove(sandbox.userFile());
        std::filesystem::remove(sandbox.machineFile());
        // A file is written only when a type is stored, so a string is never stored without its
        // type.
        if (c.userType.kind != Stored::Absent)
            writeFile(sandbox.userFile(), section(c.names, c.userType, c.userStr));
        if (c.machineType.kind != Stored::Absent)
            writeFile(sandbox.machineFile(), section(c.names, c.machineType, c.machineStr));
        std::string expected = c.expected;
        // The five-character token is replaced. For example, "@data/M/A/C/" becomes dataHome() +
        // "/M/A/C/".
        if (expected.rfind("@data", 0) == 0)
            expected = dataHome() + expected.substr(5);
        if (expected.rfind("@game", 0) == 0)
            expected = scenarioFolder.string() + expected.substr(5);
        EXPECT_EQ(resolve(c.names, c.typeDefault), expected) << c.what;
        // The resolved folder must exist after the call, whether it was chosen or made.
        EXPECT_TRUE(std::filesystem::is_directory(expected)) << c.what;
    }
}

TEST_F(ContextDirectoryTest, FoldersThatCannotBeMadeGiveTheScenarioFolder)
{
    std::filesystem::create_directories(scenarioFolder);
    // The data home and the UserData folder are files, so nothing can be made below them.
    writeFile(sandbox.dataHome(), "not a folder");
    // With both the data home and UserData made into files, kinds 2 and 3 both fail, and the
    // scenario folder itself is the result.
    writeFile(scenarioFolder / "UserData", "not a folder");
    EXPECT_EQ(resolve(Registry{}), folder);
}

TEST_F(ContextDirectoryTest, AnUnreadableUserNameGivesTheStandInName)
{
    compat::testing::setUserNameFails();
    // A user name that cannot be read, or one holding "../", gives the same name, UnknownUserName.
    EXPECT_EQ(resolve(Registry{}, 3), scenarioFolder.string() + "/UserData/UnknownUserName/");
    compat::testing::setUserName("../escape");
    EXPECT_EQ(resolve(Registry{}, 3), scenarioFolder.string() + "/UserData/UnknownUserName/");
}

TEST_F(ContextDirectoryTest, ATrailByteEqualToABackslashIsNoSeparator)
{
    // "ソ" is 0x83 0x5C in code page 932; its folder is named in UTF-8 on disk.
    std::filesystem::create_directories(sandbox.dir() / "\xe3\x82\xbd");
    std::string named = sandbox.dir().path().string() + "/\x83\x5c";
    // The type line comes from section() with no string. The string line is written by hand so
    // that the stored value ends in the bytes 0x83 0x5C, whose second byte equals a backslash.
    writeFile(sandbox.userFile(), section(Registry{}, Stored::dword(1), Stored::none()) + "\"UserDataDirStr\"=\"" +
                                      escapeForFile(sandbox.dir().path().string()) + "/\\x83\\\\\"\n");
    OptionValue root = OptionValue::map(
        {{"Registry", OptionValue::map({{"Manufacturer", OptionValue::string("M")},
                                        {"Application", OptionValue::string("A")},
                                        {"Category", OptionValue::string("C")}})}});
    writeFile(scenarioFolder / "scenario.zet", testsupport::ZetBuilder().options(root).bytes());
    qel::ZetReader reader;
    ASSERT_TRUE(reader.readFile((scenarioFolder / "scenario.zet").string()));
    // The raw result, with no separators replaced. The single added "\\" shows that the trail byte
    // was kept as part of the name and not taken as a separator.
    EXPECT_EQ(ro2::resolveContextDirectory(reader), named + "\\");

    // A trail byte 0x5C stays put. A real backslash after it is removed, only one of two slashes
    // goes, and an empty text stays empty.
    EXPECT_EQ(ro2::removeTrailingSeparator("a\x83\x5c"), "a\x83\x5c");
    EXPECT_EQ(ro2::removeTrailingSeparator("a\x83\x5c\\"), "a\x83\x5c");
    EXPECT_EQ(ro2::removeTrailingSeparator("a//"), "a/");
    EXPECT_EQ(ro2::removeTrailingSeparator(""), "");
}
