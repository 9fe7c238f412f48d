// Every text the game's code passes to translate() has an entry in the
// Japanese and the Traditional Chinese catalogues built into the program.
#include "compat/win32/codepage.h"
#include "compat/win32/resource.h"
#include "platform/util/MessageCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The string literals given straight to translate() in one source text, with
// their escapes undone.
void collectTranslated(const std::string& source, std::set<std::string>& texts)
{
    // Each pass searches again from one past the last match, so overlapping calls are still found.
    // Only a literal placed directly after the opening parenthesis is collected; a call given a
    // variable, or with a space before the quote, is skipped.
    const std::string call = "translate(\"";
    for (size_t at = source.find(call); at != std::string::npos; at = source.find(call, at + 1)) {
        std::string text;
        size_t i = at + call.size();
        for (; i < source.size() && source[i] != '"'; ++i) {
            // A backslash takes the next character: n and t become newline and tab, and any other
            // character stands for itself. So the source text `begins with \"-\" is` yields
            // `begins with "-" is`.
            if (source[i] == '\\' && i + 1 < source.size()) {
                const char c = source[++i];
                text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                text += source[i];
            }
        }
        // A literal with no closing quote before the end of the text is dropped.
        if (i < source.size())
            texts.insert(text);
    }
}

// Reads every .cpp and .h file under the game directory of the source root, at any depth, and
// collects their texts into one set, so a text used in several places counts once.
std::set<std::string> gameTexts()
{
    std::set<std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(RO2_SOURCE_ROOT) / "game")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
            continue;
        // Binary mode keeps the bytes exactly as stored, with no line-ending conversion.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        collectTranslated(text.str(), texts);
    }
    return texts;
}

// Selects a catalogue built into the program for the test's length.
class Catalogue {
public:
    // The current catalogue is saved before anything else, so the destructor restores it even when
    // the resource is missing. In that case ok_ stays false and no catalogue is selected.
    Catalogue(const char* domain, WORD language) : saved_(nuvo::util::getCurrentMessageCatalog())
    {
        HRSRC found = FindResourceExA(nullptr, "GMO", "ID_GMO_RO2SYS", language);
        if (!found)
            return;
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
        ok_ = nuvo::util::registerMessageCatalog(domain, bytes, SizeofResource(nullptr, found));
        nuvo::util::selectMessageCatalog(domain);
    }
    ~Catalogue() { nuvo::util::setCurrentMessageCatalog(saved_); }
    bool ok() const { return ok_; }

private:
    const nuvo::util::MessageCatalog* saved_;
    bool ok_ = false;
};

std::string inCodePage(UINT codePage, const std::string& utf8)
{
    std::string bytes;
    EXPECT_TRUE(compat::utf8ToCodePage(codePage, utf8, bytes)) << utf8;
    return bytes;
}

struct Language {
    const char* domain;
    WORD language;
    UINT codePage;
    // The catalogue's text of the scene failure, a sample of what it says.
    const char* sceneFailure;
};

class GameTextsCatalogueTest : public ::testing::TestWithParam<Language> {};

} // namespace

// Checks the scanner itself: each sample must be collected exactly once. The last sample also
// checks that escaped quotes are undone.
TEST(GameTextsCatalogue, TheScanFindsTheGamesTexts)
{
    const std::set<std::string> texts = gameTexts();
    for (const char* text :
         {"Failed to construct a action game scene.", "The replay was recorded on another field file %03d.",
          "Could not write the replay file of the play of field %d.",
          "A document whose name begins with \"-\" is not opened: %s"})
        EXPECT_EQ(texts.count(text), 1u) << text;
}

TEST_P(GameTextsCatalogueTest, EveryTranslatedTextOfTheGameHasAnEntry)
{
    const Language& l = GetParam();
    const std::set<std::string> texts = gameTexts();
    ASSERT_FALSE(texts.empty());
    Catalogue catalogue(l.domain, l.language);
    ASSERT_TRUE(catalogue.ok()) << l.domain;
    for (const std::string& text : texts)
        EXPECT_NE(std::string(nuvo::util::translate(text.c_str())), text) << "no entry for \"" << text << "\"";
    // The expected sample is written in UTF-8 and converted to the language's code page first, so
    // the catalogue's bytes must already be in that code page.
    EXPECT_EQ(std::string(nuvo::util::translate("Failed to construct a action game scene.")),
              inCodePage(l.codePage, l.sceneFailure));
    // The number of a format keeps its place in the translation.
    char formatted[256];
    // Formatting 7 must give "007", so the translation has to keep the %03d directive.
    std::snprintf(formatted, sizeof formatted,
                  nuvo::util::translate("The replay was recorded on another field file %03d."), 7);
    EXPECT_NE(std::string(formatted).find("007"), std::string::npos) << formatted;
}

INSTANTIATE_TEST_SUITE_P(Languages, GameTextsCatalogueTest,
                         ::testing::Values(Language{"RO2SYS_GAME_JA", 1041, 932,
                                                    "アクションゲームのシーンを作れませんでした。\n"
                                                    "Failed to construct a action game scene."},
                                           Language{"RO2SYS_GAME_ZH_TW", 1028, 950, "無法建立動作遊戲場景。"}),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             // Names each instance from its language field; any value other than
                             // 1041 becomes TraditionalChinese.
                             return std::string(info.param.language == 1041 ? "Japanese" : "TraditionalChinese");
                         });
