// Fonts when fontconfig matches nothing: any installed face draws the text,
// and a machine without any font is reported once.
#include "compat/testing/codepage.h"
#include "compat/testing/fonts.h"
#include "compat/windows.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

struct FontFallbackTest : ::testing::Test {
    // Code page 932 makes 0x82A0 below a double-byte character code.
    compat::testing::ScopedCodePage pin{932};
    testsupport::TempDir dir;
    // The configuration in effect before the test, which the destructor gives back.
    std::string savedConfig = std::getenv("FONTCONFIG_FILE") ? std::getenv("FONTCONFIG_FILE") : "";
    // Font folders of the desktop's conventions, all in the test's folder.
    testsupport::ScopedEnv home{"HOME", (dir / "home").string()};
    testsupport::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "home" / "data").string()};
    // Font folders start empty under the test's folder, so only what a test links there can be
    // found.
    testsupport::ScopedEnv dataDirs{"XDG_DATA_DIRS", (dir / "share").string()};
    // Counts calls of the missing-font reporter.
    int told = 0;

    FontFallbackTest()
    {
        fs::create_directories(dir / "share" / "fonts");
        // A configuration that lists no font at all.
        testsupport::writeFile(dir / "empty.conf", "<?xml version=\"1.0\"?>\n<fontconfig>\n<cachedir>" +
                                                       (dir / "cache").string() + "</cachedir>\n</fontconfig>\n");
        compat::testing::useFontConfigFile((dir / "empty.conf").string());
        compat::setMissingFontReporter([this] { ++told; });
    }
    ~FontFallbackTest() override
    {
        // The reporter is cleared before the configuration returns, because it captures this
        // fixture.
        compat::setMissingFontReporter({});
        compat::testing::useFontConfigFile(savedConfig);
    }

    static HFONT create(const char* face)
    {
        // A negative height asks for a 24-pixel em, not a 24-pixel cell.
        return CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    }
    // The inked cells of a glyph drawn with the font.
    static int ink(HFONT font, UINT code)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, font);
        // Each MAT2 entry is a FIXED made of a fraction then a whole part, so {0, 1} is 1.0 and
        // this matrix is the identity.
        const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS gm{};
        // A zero buffer size asks only for the bitmap's byte count. A count of 0 (a blank glyph)
        // or an error leaves inked at 0.
        DWORD size = GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
        int inked = 0;
        if (size != 0 && size != GDI_ERROR) {
            std::string bits(size, '\0');
            GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity);
            // Counts the bytes that have any grey level, not the sum of their levels.
            for (char b : bits)
                inked += b != 0;
        }
        DeleteDC(dc);
        return inked;
    }
};

} // namespace

TEST_F(FontFallbackTest, AFontFolderFontDrawsWhenFontconfigListsNone)
{
    ASSERT_TRUE(fs::exists(kGothicFile));
    fs::create_directories(dir / "share" / "fonts" / "truetype");
    // Fontconfig's empty list leaves these links in the data folder as the only fonts to fall back
    // on.
    fs::create_symlink(kGothicFile, dir / "share" / "fonts" / "truetype" / "ipag.ttf");
    fs::create_symlink(kMinchoFile, dir / "share" / "fonts" / "truetype" / "ipam.ttf");
    // A known Windows name, an unknown name and an empty name must all reach an installed face
    // without a report.
    for (const char* face : {"MS Gothic", "No Such Face", ""}) {
        HFONT font = create(face);
        ASSERT_NE(font, nullptr) << face;
        EXPECT_GT(ink(font, 'A'), 20) << face;
        EXPECT_GT(ink(font, 0x82A0), 20) << face; // HIRAGANA LETTER A in code page 932
        DeleteObject(font);
    }
    EXPECT_EQ(told, 0);
}

TEST_F(FontFallbackTest, WithoutAnyFontTheFailureIsToldOnce)
{
    // Every attempt fails, but the reporter is called only on the first.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(create("MS Gothic"), nullptr);
    EXPECT_EQ(told, 1);
}
