// Texts a player of the demo meets outside the game's own windows read in
// both of the demo's languages, as the program's catalogue gives them: the
// hint while the frames are hidden, the movie recording's dialogs and boxes,
// the boxes at start (no display, no font, the saves' folder), the file
// boxes, the script's errors, the render device's failures and the notices of
// the player's commands. Japanese first, then the English words the player
// can read. Every text the code hands to the catalogue has its entry.
#include "compat/testing/vfw.h"
#include "compat/win32/codepage.h"
#include "compat/win32/resource.h"
#include "compat/windows.h"
#include "platform/util/MessageCatalog.h"
#include "platform/util/Report.h"
#include "player/SaveFailure.h"
#include "script/ScriptError.h"
#include "tests/support/ScriptRig.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A double-byte character of code page 932 (Japanese) in the text.
bool hasJapanese(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i])))
            return true;
    return false;
}

// Where the text's last Japanese letter (kana or kanji, not a mark such as
// 。 or ▼) ends; the English follows it.
size_t endOfJapanese(const std::string& text)
{
    size_t end = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const BYTE lead = static_cast<BYTE>(text[i]);
        if (!IsDBCSLeadByte(lead))
            continue;
        ++i;
        if (lead != 0x81)
            end = i + 1;
    }
    return end;
}

template <class... Args>
std::string formatted(const char* format, Args... args)
{
    char text[2048];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

namespace fs = std::filesystem;

// The source without its comments; string and character literals are kept whole.
std::string withoutComments(const std::string& source)
{
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i)
                if (source[i] == '\\')
                    ++i;
            out.append(source, start, i - start + 1);
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
            out += '\n';
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            i = source.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

size_t skipSpace(const std::string& s, size_t i)
{
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    return i;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text of the string literals at i (adjacent ones joined, escapes undone);
// false when there is none.
bool readLiterals(const std::string& s, size_t i, std::string& text)
{
    i = skipSpace(s, i);
    if (i >= s.size() || s[i] != '"')
        return false;
    text.clear();
    while (i < s.size() && s[i] == '"') {
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                const char e = s[++i];
                text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                text += s[i];
            }
        }
        i = skipSpace(s, i + 1);
    }
    return true;
}

// The text a constant of the source (or of its header) is defined with:
// `kName = "..."` or `kName[] = "..."`.
bool constantText(const std::vector<std::string>& sources, const std::string& name, std::string& text)
{
    for (const std::string& s : sources) {
        for (size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + 1)) {
            if ((at > 0 && isNameChar(s[at - 1])) || isNameChar(s[at + name.size()]))
                continue;
            size_t i = at + name.size();
            if (s.compare(i, 2, "[]") == 0)
                i += 2;
            i = skipSpace(s, i);
            if (i < s.size() && s[i] == '=' && readLiterals(s, i + 1, text))
                return true;
        }
    }
    return false;
}

std::string readSource(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return withoutComments(text.str());
}

// Every text the program's code hands to the catalogue, with where it is:
// literals and named constants given to translate() and to the calls that
// translate their first text (the script's errors, the render device's
// reports, the notices of the player's commands, the save failures, the
// movie recording's boxes), and every "D3DERR:" text of the render device.
std::map<std::string, std::string> catalogueTexts()
{
    struct Call {
        const char* name;
        bool level; // a report level comes first
    };
    const Call calls[] = {
        {"translate", false},  {"tr", false},      {"reportText", true},          {"reportD3D", false},
        {"reportD3DText", false}, {"reportScriptError", false}, {"showNotice", false}, {"showBox", false},
        {"describeSaveFailure", false}, {"saveFailureText", false},
        // The movie recording's box; the log's report() always names a level first.
        {"report", false},
    };
    std::map<std::string, std::string> texts;
    for (const char* folder :
         {"app", "field", "game", "image", "media", "platform", "player", "render3d", "scene", "script", "text", "ui"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(RO2_SOURCE_ROOT) / folder)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h")
                continue;
            std::vector<std::string> sources = {readSource(path)};
            fs::path header = path;
            header.replace_extension(".h");
            if (header != path && fs::exists(header))
                sources.push_back(readSource(header));
            const std::string& s = sources[0];
            const std::string where = fs::relative(path, RO2_SOURCE_ROOT).string();
            std::string text;
            for (const Call& call : calls) {
                const std::string opening = std::string(call.name) + "(";
                for (size_t at = s.find(opening); at != std::string::npos; at = s.find(opening, at + 1)) {
                    if (at > 0 && isNameChar(s[at - 1]))
                        continue;
                    size_t i = skipSpace(s, at + opening.size());
                    if (call.level) {
                        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                            ++i;
                        i = skipSpace(s, i);
                        if (i >= s.size() || s[i] != ',')
                            continue;
                        i = skipSpace(s, i + 1);
                    }
                    if (readLiterals(s, i, text)) {
                        texts.emplace(text, where);
                    } else if (i + 1 < s.size() && s[i] == 'k' && std::isupper(static_cast<unsigned char>(s[i + 1]))) {
                        size_t end = i;
                        while (end < s.size() && isNameChar(s[end]))
                            ++end;
                        const std::string name = s.substr(i, end - i);
                        EXPECT_TRUE(constantText(sources, name, text)) << where << ": " << name << " is defined elsewhere";
                        if (!text.empty())
                            texts.emplace(text, where);
                    }
                }
            }
            if (where.rfind("render3d", 0) == 0) {
                for (size_t at = s.find("\"D3DERR:"); at != std::string::npos; at = s.find("\"D3DERR:", at + 1)) {
                    if (readLiterals(s, at, text))
                        texts.emplace(text, where);
                    at = s.find('\n', at);
                    if (at == std::string::npos)
                        break;
                }
            }
        }
    }
    return texts;
}

// One of the program's built-in catalogues, registered once under a domain of this test's.
const nuvo::util::MessageCatalog* builtInCatalogue(const char* domain, WORD language)
{
    auto& registry = nuvo::util::getMessageCatalogRegistry();
    if (registry.count(domain) == 0) {
        HRSRC found = FindResourceExA(nullptr, "GMO", "ID_GMO_RO2SYS", language);
        if (!found)
            return nullptr;
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
        if (!nuvo::util::registerMessageCatalog(domain, bytes, SizeofResource(nullptr, found)))
            return nullptr;
    }
    return &registry.at(domain);
}

// English words after the text's Japanese: two Latin letters in a row.
bool endsInEnglish(const std::string& text)
{
    for (size_t i = endOfJapanese(text); i + 1 < text.size(); ++i)
        if (std::isalpha(static_cast<unsigned char>(text[i])) && std::isalpha(static_cast<unsigned char>(text[i + 1])))
            return true;
    return false;
}

struct PlayerTextsTest : ::testing::Test {
    const nuvo::util::MessageCatalog* saved = nuvo::util::getCurrentMessageCatalog();

    PlayerTextsTest()
    {
        EXPECT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
        nuvo::util::selectMessageCatalog("RO2SYS");
    }
    ~PlayerTextsTest() override { nuvo::util::setCurrentMessageCatalog(saved); }
};

TEST_F(PlayerTextsTest, EachReadsInJapaneseAndInEnglish)
{
    struct Case {
        const char* key;
        const char* english; // what the English reader finds in it
    };
    const std::vector<Case> cases = {
        {"Please click to return...", "Click to return"},
        {"Please specify a avi file writing a play movie.", "Choose where to save the play movie"},
        {"Movie files(*.avi)", "Movie files (*.avi)"},
        {"You did not choose the compression method. Cancel AVI output.", "the movie is not recorded"},
        {"AVIFileOpen failed.", "The movie file could not be made"},
        {"AVICreateStream failed.", "The movie file could not be made"},
        {"AVIMakeCompressedStream failed.", "cannot be recorded with this compression"},
        {"AVIStreamSetFormat failed.", "cannot be recorded with this compression"},
        {"AVIStreamWrite failed. Cannot write a picture frame.", "the recording stops"},
        {"No file dialog can be shown (install zenity or kdialog).\nThe file is written to:\n%s",
         "No file dialog can be shown (install zenity or kdialog).\n"},
        {"No file dialog can be shown (install zenity or kdialog).\nThe file is written to:\n%s",
         "The file is written to:\n%s"},
        {"No display could be opened.", "No display could be opened."},
        {"The game shows its window on an X11 or Wayland desktop: start it from one, or set RO2_HEADLESS=1 to run it "
         "without a window.",
         "start it from one, or set RO2_HEADLESS=1 to run it without a window."},
        {"No font is installed: the game cannot show any text. Install a Japanese font (fonts-ipafont-gothic).",
         "No font is installed: the game cannot show any text."},
        {"Saves cannot go to the data folder:", "Saves cannot go to the data folder:"},
        {"They go to this folder instead:", "They go to this folder instead:"},
        {"A file stands where a folder of the path belongs.", "A file stands where a folder of the path belongs."},
        {"A folder of the path is missing, or a file stands in its place.",
         "A folder of the path is missing, or a file stands in its place."},
        {"The file could not be written (error %u).", "The file could not be written (error %u)."},
        {"Error Report", "Error Report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string text = nuvo::util::translate(c.key);
        EXPECT_TRUE(hasJapanese(text)) << text;
        EXPECT_NE(text.find(c.english), std::string::npos) << text;
    }
}

// The script's errors, the boxes of a scenario that cannot be opened or a
// render device that cannot be made, and the notices of the player's
// commands: the Japanese, then the English.
TEST_F(PlayerTextsTest, ErrorsAndNoticesReadInJapaneseThenInEnglish)
{
    struct Case {
        const char* key;
        const char* english; // nullptr: the English as the key says it
    };
    const std::vector<Case> cases = {
        {"Auto variable stack is empty. Failed to access to the auto variable.\nPlease check the scenario files.\n"
         "The scenario file may have lost saved game data compatibility.",
         nullptr},
        {"Auto variable stack is empty. Failed to leave frame.\nPlease check the scenario files.\n"
         "The scenario file may have lost saved game data compatibility.",
         nullptr},
        {"Auto variable stack has lost consistency. Failed to leave frame.\nPlease check the scenario files.\n"
         "The scenario file may have lost saved game data compatibility.",
         nullptr},
        {"Auto variable reference out of range.\nPlease check the scenario files.\n"
         "The scenario file may have lost saved game data compatibility.",
         nullptr},
        {"Auto variable frame is too large. An empty frame was entered.\nPlease check the scenario files.", nullptr},
        {"Script position out of range.", nullptr},
        {"Array type mismatch.", nullptr},
        {"Array index out of range.", nullptr},
        {"Cannot get full-path name of the ZET file. An error occured in opening the ZET file.", nullptr},
        {"The layer type \"TextLayer\" is not registered: no text layer can be created.", nullptr},
        {"The layer type \"ImageLayer\" is not registered: no image layer can be created.", nullptr},
        {"The layer type \"MovieLayer\" is not registered: no movie layer can be created.", nullptr},
        {"The layer type \"UserCmdLayer\" is not registered: no button layer can be created.", nullptr},
        {"Failed to take a snapshot of the game context; the previous one is kept.", nullptr},
        {"Unsupported scenario file.", nullptr},
        {"The following files needed to run were not found.", nullptr},
        {"Error: changeToFullscreen failed.", nullptr},
        {"Cannot found Direct3DCreate9 in the d3d9.dll.\nPlease install the latest DirectX runtime.", nullptr},
        {"Direct3DCreate9() failed.\nPlease install the latest DirectX runtime.", nullptr},
        {"D3DERR:Failed to initialize Direct3D.\nPlease install the latest DirectX runtime.",
         "Failed to initialize Direct3D.\nPlease install the latest DirectX runtime."},
        {"D3DERR:Cannot find a suitable 3DDevice setting.", "Cannot find a suitable 3DDevice setting."},
        {"D3DERR:Failed to initialize 3DDevice. Not enough display memory.",
         "Failed to initialize 3DDevice. Not enough display memory."},
        {"Failed to reload the scenario file. Please finish this application program.",
         "The scenario file could not be reloaded. Please end the program."},
        {"Failed to load the quick game data.", "The quick save could not be loaded."},
        {"Cannot rewind the game. No previous data.", "Cannot rewind the game: there is no earlier data."},
        {"Failed to load previous auto saved game data. The program will restart.", "The program will restart."},
        {"saving is not possible now.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string text = nuvo::util::translate(c.key);
        const std::string english = c.english ? c.english : c.key;
        EXPECT_TRUE(hasJapanese(text)) << text;
        const size_t at = text.rfind(english);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_GE(at, endOfJapanese(text)) << text;
    }
}

// A text with a number or a name says it in both languages, each at its place.
TEST_F(PlayerTextsTest, FormattedTextsShowTheirValuesInBothLanguages)
{
    using nuvo::util::translate;
    struct Case {
        const char* key;
        std::string text;    // the translation formatted
        std::string english; // the key formatted
        std::vector<std::string> values; // what the Japanese shows too
    };
    const char* kept = "The play records in %s are damaged. No replay file was deleted, and the file as it was is "
                       "kept as %s.";
    const char* notKept = "The play records in %s are damaged. No replay file was deleted, but a copy of the file "
                          "could not be kept.";
    const char* field = "The replay was recorded on another field file %03d.";
    const char* codePage = "Scenario file requires Code Page %d.\nThe current Code Page(ACP) in this computer is %d.";
    const char* component = "Engine component %d could not be made: %s";
    const char* missing = "Key binding %s is missing; the bindings after it are read.";
    const char* unreadable = "Key binding %s (\"%s\") cannot be read and is skipped.";
    const char* saving = "Saving %s failed: %s";
    const char* document = "A document whose name begins with \"-\" is not opened: %s";
    const char* image = "The style sheet names the image '%s', which the scenario does not have.";
    const char* memory = "Component compositor: no memory for a %d x %d image";
    const char* device = "D3DERR:Failed to initialize 3DDevice(HRESULT:%x).";
    const char* texture = "D3DERR:Error in TextureD3D::createTexture(). Failed to create a texture. hr=%x (%d x %d %s %s)";
    const char* scenario = "Cannot open the scenario file.\n[%s]";
    const std::vector<Case> cases = {
        {kept, formatted(translate(kept), "/s/persists.cfg", "/s/persists.cfg.bak"),
         formatted(kept, "/s/persists.cfg", "/s/persists.cfg.bak"), {"/s/persists.cfg", "/s/persists.cfg.bak"}},
        {notKept, formatted(translate(notKept), "/s/persists.cfg"), formatted(notKept, "/s/persists.cfg"),
         {"/s/persists.cfg"}},
        {field, formatted(translate(field), 7), formatted(field, 7), {"007"}},
        {codePage, formatted(translate(codePage), 932, 65001), formatted(codePage, 932, 65001), {"932", "65001"}},
        {component, formatted(translate(component), 61, "std::bad_alloc"), formatted(component, 61, "std::bad_alloc"),
         {"61"}},
        {missing, formatted(translate(missing), "bind20"), formatted(missing, "bind20"), {"bind20"}},
        {unreadable, formatted(translate(unreadable), "bind37", "Basic.Enter:NoSuchKey"),
         formatted(unreadable, "bind37", "Basic.Enter:NoSuchKey"), {"bind37", "Basic.Enter:NoSuchKey"}},
        {saving, formatted(translate(saving), "/s/save01.kzd", "full"), formatted(saving, "/s/save01.kzd", "full"),
         {"/s/save01.kzd"}},
        {document, formatted(translate(document), "-x"), formatted(document, "-x"), {"-x"}},
        {image, formatted(translate(image), "frame.png"), formatted(image, "frame.png"), {"frame.png"}},
        {memory, formatted(translate(memory), 800, 600), formatted(memory, 800, 600), {"800", "600"}},
        {device, formatted(translate(device), 0x80004005u), formatted(device, 0x80004005u).substr(7), {"80004005"}},
        {texture, formatted(translate(texture), 0x8007000eu, 640, 480, "ARGB", "DYNAMIC"),
         formatted(texture, 0x8007000eu, 640, 480, "ARGB", "DYNAMIC").substr(7),
         {"8007000e", "640", "480", "ARGB", "DYNAMIC"}},
        {scenario, formatted(translate(scenario), "/home/a/demo.zet"),
         formatted(scenario, "/home/a/demo.zet"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(hasJapanese(c.text)) << c.text;
        const size_t at = c.text.rfind(c.english);
        ASSERT_NE(at, std::string::npos) << c.text;
        EXPECT_GE(at, endOfJapanese(c.text)) << c.text;
        const std::string japanese = c.text.substr(0, at);
        for (const std::string& value : c.values)
            EXPECT_NE(japanese.find(value), std::string::npos) << value << " in " << c.text;
    }
}

// The script's error as the box and the log show it, and the log's line of a
// failed save, with the program's catalogue.
TEST_F(PlayerTextsTest, TheScriptErrorAndTheFailedSaveReachTheReportsInBothLanguages)
{
    testsupport::ReportCapture reports;
    nuvo::util::setReportLevel("ScriptTestCapture", 3); // the log's warnings too
    const char* error = "Auto variable stack is empty. Failed to access to the auto variable.\n"
                        "Please check the scenario files.\n"
                        "The scenario file may have lost saved game data compatibility.";
    qel::reportScriptError(error);
    qel::describeSaveFailure("Failed to save game.", "/s/save01.kzd", ERROR_DISK_FULL);
    ASSERT_EQ(reports.texts().size(), 2u);
    const std::string& box = reports.texts()[0];
    EXPECT_TRUE(hasJapanese(box.substr(0, box.find('\n')))) << box;
    ASSERT_GT(box.size(), std::string(error).size());
    EXPECT_EQ(box.substr(box.size() - std::string(error).size()), error);
    const std::string& line = reports.texts()[1];
    EXPECT_TRUE(hasJapanese(line.substr(0, line.find("Saving")))) << line;
    EXPECT_NE(line.find("Saving /s/save01.kzd failed: "), std::string::npos) << line;
    EXPECT_NE(line.find("The disk is full."), std::string::npos) << line;
}

TEST(PlayerTexts, TheScanFindsTheTextsOfEveryWayToTheCatalogue)
{
    const std::map<std::string, std::string> texts = catalogueTexts();
    for (const char* text : {
             // The script's error, a constant of the source and one of the header.
             "Script position out of range.",
             "Auto variable frame is too large. An empty frame was entered.\nPlease check the scenario files.",
             "Please click to return...", "Error: changeToFullscreen failed.",
             // translate(), the text on the line after the call.
             "Cannot load UI style sheet.\nVarious menus and windows will not work stable.",
             "Failed to take a snapshot of the game context; the previous one is kept.",
             // The render device's reports, one handed on to the call that reports it.
             "D3DERR:GetDeviceCaps failed.", "D3DERR:Error in IndexBufferConstD3D::createBuffer(). Unlock failed. hr=%x",
             "Enter to device destroyed state in RenderDeviceD3D::enterDestroyedState().",
             // The movie recording's box, a command's notice, a save failure.
             "AVIFileOpen failed.", "Cannot rewind the game. No previous data.", "Failed to save game!",
             // The log's lines and boxes that reach the catalogue now.
             "Saving %s failed: %s", "saving is not possible now.",
             "Key binding %s is missing; the bindings after it are read.",
             "Key binding %s (\"%s\") cannot be read and is skipped.",
             "The style sheet names the image '%s', which the scenario does not have.",
             "Component compositor: no memory for a %d x %d image", "Engine component %d could not be made: %s",
         })
        EXPECT_EQ(texts.count(text), 1u) << text;
    // The log's own lines, which stay as they are, are not taken for the catalogue's.
    EXPECT_EQ(texts.count("Failed to create texture for Screen2DByRenderElement."), 0u);
    EXPECT_EQ(texts.count("selected setting: %s"), 0u);
}

// Every text the code hands to the catalogue has an entry in the Japanese
// catalogue that reads in Japanese and in English, and one in the Traditional
// Chinese catalogue.
TEST(PlayerTexts, EveryTextHandedToTheCatalogueHasItsEntries)
{
    const nuvo::util::MessageCatalog* japanese = builtInCatalogue("RO2SYS_TEXTS_JA", 1041);
    const nuvo::util::MessageCatalog* chinese = builtInCatalogue("RO2SYS_TEXTS_ZH_TW", 1028);
    ASSERT_NE(japanese, nullptr);
    ASSERT_NE(chinese, nullptr);
    // Read alike in both languages.
    const std::set<std::string> alike = {"OK"};
    // Pieces joined to a text that reads in both languages already: an audio
    // class's name, a scenario command's name.
    const std::set<std::string> pieces = {"Enabled", "Volume", "Scenario."};
    const nuvo::util::MessageCatalog* saved = nuvo::util::getCurrentMessageCatalog();
    for (const auto& [key, where] : catalogueTexts()) {
        SCOPED_TRACE(where + ": \"" + key + "\"");
        const int index = nuvo::util::findMessageByBinarySearch(*japanese, key.c_str());
        EXPECT_GE(index, 0) << "no Japanese entry";
        EXPECT_GE(nuvo::util::findMessageByBinarySearch(*chinese, key.c_str()), 0) << "no Traditional Chinese entry";
        if (index < 0)
            continue;
        nuvo::util::setCurrentMessageCatalog(japanese);
        const std::string text = nuvo::util::translate(key.c_str());
        if (alike.count(key) == 0 && pieces.count(key) == 0) {
            EXPECT_TRUE(hasJapanese(text)) << text;
            EXPECT_TRUE(endsInEnglish(text)) << text;
        }
    }
    nuvo::util::setCurrentMessageCatalog(saved);
}

// The choice of the movie's compression is the desktop's box, not the
// catalogue's: its texts are both languages as they stand.
TEST(PlayerTexts, TheCompressionChoiceReadsInJapaneseAndInEnglish)
{
    const compat::testing::CompressorChoiceTexts texts = compat::testing::compressorChoiceTexts();
    std::vector<std::string> all = {texts.title, texts.message};
    all.insert(all.end(), texts.buttons.begin(), texts.buttons.end());
    const std::vector<std::string> english = {"Video compression", "Choose how the movie is compressed.",
                                              "Uncompressed", "Motion JPEG", "FFV1", "Cancel"};
    ASSERT_EQ(all.size(), english.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]);
        std::string cp932;
        ASSERT_TRUE(compat::utf8ToCodePage(932, all[i], cp932));
        EXPECT_TRUE(hasJapanese(cp932));
        EXPECT_NE(all[i].find(english[i]), std::string::npos);
    }
}

} // namespace
