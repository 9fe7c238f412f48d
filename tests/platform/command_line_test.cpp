/*
 * Tests how splitCommandLine breaks a Windows command line into words. It covers whitespace,
 * quotes and runs of backslashes before a quote, under a pinned code page where a double-byte
 * character's trail byte must never be taken for a backslash or quote. It also round-trips UTF-8
 * argv words through commandLineFromArgv and the code page, checks that initAppPlatform keeps its
 * startup data, and checks the module file path and folder.
 */
#include "compat/testing/codepage.h"
#include "compat/windows.h"
#include "platform/core/AppStartup.h"
#include "platform/io/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(CommandLine, SplitsLikeWindows)
{
    // Pins code page 932, which gives the lead and trail bytes used in the cases below.
    compat::testing::ScopedCodePage pin(932);
    struct Case {
        std::string line;
        Words words;
    };
    // Empty quotes give an empty word when another word follows. A closed empty quote at the end
    // of the line gives no word, while an unclosed one does.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b", {"a", "b"}},
        {"  a \t\t b  ", {"a", "b"}},
        {"-s \"my file.zet\" -k x", {"-s", "my file.zet", "-k", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" b", {"", "b"}},
        {"\"\"", {}},
        {"a \"\"", {"a"}},
        {"\"\"\"\"", {}},
        {"\\\\\"a b\"", {"\\a b"}},           // two backslashes and a quote: one backslash, quoting on
        {"\\\"a b", {"\"a", "b"}},            // one backslash and a quote: a literal quote
        {"\\\\\\\"x", {"\\\"x"}},             // three backslashes and a quote
        {"a\\b c\\", {"a\\b", "c\\"}},        // backslashes elsewhere stay
        {"a\\\\ b", {"a\\\\", "b"}},          // before a separator
        {"\"a\\\\\" b", {"a\\", "b"}},        // closing quote after two backslashes
        {"\"open ended  x", {"open ended  x"}},
        {"x \"", {"x", ""}},                  // an unclosed empty quote still gives a word
        {"\x95\x5C\"x y\"", {"\x95\x5C" "x y"}},   // trail byte 0x5C is no backslash
        {"\x83\x22 z", {"\x83\x22", "z"}},         // trail byte 0x22 is no quote
        {"\"\x95\x5C\" z", {"\x95\x5C", "z"}},
        {"\x95\x5C\\\"q", {"\x95\x5C\"q"}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(nuvo::core::splitCommandLine(k.line.c_str()), k.words) << k.line;
    // A null line gives no words.
    EXPECT_TRUE(nuvo::core::splitCommandLine(nullptr).empty());
}

// Words with spaces, quotes, backslashes and characters whose trail byte is 0x5C.
TEST(CommandLine, ArgumentsSurviveTheEntry)
{
    const Words common = {
        "plain", "two words", "", "quote\"inside", "\"", "trailing\\", "back\\\\slashes\\\"q", "tab\there", "  ", "-s",
    };
    struct Case {
        UINT codePage;
        Words words;
    };
    const Case cases[] = {
        {932, {"表示", "表", "ソフト \"能\"", "表\\", "C:\\ゲーム\\data\\表.zet", "\"ソ\""}},
        {950, {"許功蓋", "許", "功 \"蓋\"", "許\\", "C:\\遊戲\\許.zet"}},
    };
    for (const Case& k : cases) {
        compat::testing::ScopedCodePage pin(k.codePage);
        Words utf8Words = common;
        utf8Words.insert(utf8Words.end(), k.words.begin(), k.words.end());
        // storage[0] is the program name; the expected words leave it out.
        std::vector<std::string> storage = {"ro2"};
        for (const std::string& w : utf8Words)
            storage.push_back(w);
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        // Builds one command line from the argv array; the split must recover every word after
        // argv[0].
        std::string line = compat::commandLineFromArgv(static_cast<int>(argv.size()), argv.data());
        Words expected;
        for (const std::string& w : utf8Words) {
            std::string ansi;
            // The split yields code-page bytes, so each expected word is the ANSI form of the
            // UTF-8 input.
            ASSERT_TRUE(compat::utf8ToAnsi(w, ansi)) << w;
            expected.push_back(ansi);
        }
        EXPECT_EQ(nuvo::core::splitCommandLine(line.c_str()), expected) << k.codePage << ": " << line;
    }
}

TEST(CommandLine, UnconvertibleCharactersBecomeQuestionMarks)
{
    compat::testing::ScopedCodePage pin(932);
    std::string a = "ro2", b = "x\xF0\x9F\x98\x80y", c = "\xFF";
    char* argv[] = {a.data(), b.data(), c.data()};
    // A character the code page cannot hold and the invalid byte 0xFF each become '?'.
    EXPECT_EQ(nuvo::core::splitCommandLine(compat::commandLineFromArgv(3, argv).c_str()), (Words{"x?y", "?"}));
}

TEST(CommandLine, StartupDataIsKept)
{
    compat::testing::ScopedCodePage pin(932);
    static const char line[] = "-s \"a b.zet\" --log-level UserLog:6";
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // initAppPlatform keeps the show state, instance and line, and splits the line into the app
    // arguments.
    nuvo::core::initAppPlatform(SW_SHOWDEFAULT, line, instance);
    EXPECT_EQ(nuvo::core::getAppShowState(), SW_SHOWDEFAULT);
    EXPECT_EQ(nuvo::core::getAppInstance(), instance);
    EXPECT_EQ(nuvo::core::getAppCommandLine(), line);
    EXPECT_EQ(nuvo::core::getAppArgs(), (Words{"-s", "a b.zet", "--log-level", "UserLog:6"}));
    // setAppArgs replaces the split arguments.
    nuvo::core::setAppArgs({"x"});
    EXPECT_EQ(nuvo::core::getAppArgs(), Words{"x"});
}

TEST(CommandLine, ModuleFileNameAndFolder)
{
    std::string path = nuvo::core::getModuleFileName();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(nuvo::io::fileExists(path));
    std::string folder = nuvo::core::getModuleDirectory();
    EXPECT_EQ(folder, nuvo::io::getDirectory(path));
    ASSERT_FALSE(folder.empty());
    // The folder keeps its trailing '/' and is the leading part of the module path.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(path.rfind(folder, 0), 0u);
}

} // namespace
