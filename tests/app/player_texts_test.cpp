// Texts a player of the demo meets outside the game's own windows read in
// both of the demo's languages, as the program's catalogue gives them: the
// hint while the frames are hidden, the movie recording's dialogs and boxes,
// the boxes at start (no display, no font, the saves' folder) and the file
// boxes. Japanese first, then the English words the player can read.
#include "compat/testing/vfw.h"
#include "compat/win32/codepage.h"
#include "compat/windows.h"
#include "platform/util/MessageCatalog.h"

#include <gtest/gtest.h>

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
