// Fonts, text metrics and the font list of compat's GDI, against the IPA fonts
// the tests are limited to. Metrics are checked against the formulas over the
// font files' own tables, read here without FreeType.
#include "compat/testing/codepage.h"
#include "compat/testing/fonts.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <limits>
#include <string>
#include <vector>

namespace {

// The four IPA font files whose tables the metric checks read directly.
const char* const kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kPGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
const char* const kMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
const char* const kPMinchoFile = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf";

// The tables of an sfnt file that GDI's metrics come from.
struct SfntTables {
    int unitsPerEm = 0;
    int winAscent = 0;
    int winDescent = 0;
    int avgCharWidth = 0;
    int strikeoutSize = 0;
    int strikeoutPosition = 0;
    int underlinePosition = 0;
    int underlineThickness = 0;
};

// Reads the whole file, finds the head, OS/2 and post tables through the table directory, and
// picks out fields at their fixed offsets. A missing table makes tables.at throw, and a short file
// makes data.at throw.
SfntTables readSfnt(const char* path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg gives the file's size.
    std::string data(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // sfnt fields are big-endian, so the first byte is the high one.
    auto u16 = [&](size_t at) { return (static_cast<uint8_t>(data.at(at)) << 8) | static_cast<uint8_t>(data.at(at + 1)); };
    // Reinterprets the 16 bits as signed, so 0xFFFF becomes -1.
    auto s16 = [&](size_t at) { return static_cast<int>(static_cast<int16_t>(u16(at))); };
    auto u32 = [&](size_t at) { return (static_cast<uint32_t>(u16(at)) << 16) | static_cast<uint32_t>(u16(at + 2)); };
    std::map<std::string, size_t> tables;
    // The table count sits at byte 4 of the 12-byte offset table.
    int count = u16(4);
    for (int i = 0; i < count; ++i) {
        // Table records follow the header, 16 bytes each: tag, checksum, offset and length, so the
        // table's offset is at +8.
        size_t rec = 12 + 16 * static_cast<size_t>(i);
        tables[data.substr(rec, 4)] = u32(rec + 8);
    }
    SfntTables t;
    // unitsPerEm is at byte 18 of head.
    t.unitsPerEm = u16(tables.at("head") + 18);
    size_t os2 = tables.at("OS/2");
    // xAvgCharWidth is at byte 2 of OS/2, the strikeout size and position are at 26 and 28, and
    // usWinAscent and usWinDescent are at 74 and 76.
    t.avgCharWidth = s16(os2 + 2);
    t.strikeoutSize = s16(os2 + 26);
    t.strikeoutPosition = s16(os2 + 28);
    t.winAscent = u16(os2 + 74);
    t.winDescent = u16(os2 + 76);
    size_t post = tables.at("post");
    // underlinePosition and underlineThickness are at bytes 8 and 10 of post.
    t.underlinePosition = s16(post + 8);
    t.underlineThickness = s16(post + 10);
    return t;
}

// Rounds units * ppem / upem to the nearest pixel, halves away from zero. For example, 880 units
// at 20 pixels per em with 1000 units per em gives 17.6, which becomes 18, and -75 units at 16
// gives -1.2, which becomes -1.
int scaled(int units, int ppem, int upem) { return static_cast<int>(std::lround(static_cast<double>(units) * ppem / upem)); }

class GdiFont : public ::testing::Test {
protected:
    // Code page 932 makes the ANSI calls take cp932 names and makes fonts report SHIFTJIS_CHARSET.
    compat::testing::ScopedCodePage pin{932};
    HDC dc = nullptr;

    void SetUp() override
    {
        dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
        // SetMapMode returns the previous mode, so this also checks that a new memory context
        // starts in MM_TEXT.
        ASSERT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    }
    void TearDown() override
    {
        // Fonts that font() made are deleted here. A test that takes one out of the list must
        // delete it itself.
        for (HFONT f : fonts)
            DeleteObject(f);
        DeleteDC(dc);
    }

    std::vector<HFONT> fonts;

    // Creates a TrueType-only font and selects it into dc, so later metric and glyph calls use the
    // newest font. A null result is neither recorded nor selected.
    HFONT font(const char* face, int height, int width = 0, int weight = FW_NORMAL, bool italic = false)
    {
        HFONT f = CreateFontA(height, width, 0, 0, weight, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
        if (f != nullptr) {
            fonts.push_back(f);
            SelectObject(dc, f);
        }
        return f;
    }

    TEXTMETRICA metrics()
    {
        TEXTMETRICA tm{};
        EXPECT_TRUE(GetTextMetricsA(dc, &tm));
        return tm;
    }

    // The family name of the selected font, as the outline metrics give it.
    std::string familyName()
    {
        // A null buffer asks only for the block's total size, which includes the strings stored
        // after the structure.
        UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
        EXPECT_GE(size, sizeof(OUTLINETEXTMETRICA));
        std::vector<char> block(size);
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(block.data());
        EXPECT_EQ(GetOutlineTextMetricsA(dc, size, otm), size);
        // otmpFamilyName holds a byte offset from the start of the block, not an address, so it is
        // checked against the size before reading.
        auto offset = reinterpret_cast<uintptr_t>(otm->otmpFamilyName);
        EXPECT_LT(offset, size);
        return std::string(block.data() + offset);
    }

    std::vector<uint8_t> glyphBits(UINT code, GLYPHMETRICS& gm)
    {
        static const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        // The first call gets the byte count and the second fills a buffer of exactly that size.
        DWORD size = GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
        EXPECT_NE(size, GDI_ERROR);
        std::vector<uint8_t> bits(size);
        if (size != 0 && size != GDI_ERROR) {
            EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity), size);
        }
        return bits;
    }
};

// cp932 spellings of the IPA families' Japanese names.
const std::string kGothicName = "IPA\x83S\x83V\x83" "b\x83N";        // IPAゴシック
const std::string kPGothicName = "IPA P\x83S\x83V\x83" "b\x83N";     // IPA Pゴシック
const std::string kMinchoName = "IPA\x96\xBE\x92\xA9";               // IPA明朝
const std::string kPMinchoName = "IPA P\x96\xBE\x92\xA9";            // IPA P明朝

TEST_F(GdiFont, PositiveAndNegativeHeightGiveTheSameFont)
{
    ASSERT_NE(font("MS Gothic", -20), nullptr);
    TEXTMETRICA negative = metrics();
    GLYPHMETRICS gmNegative{};
    auto bitsNegative = glyphBits(0x8ABF, gmNegative);
    ASSERT_NE(font("MS Gothic", 20), nullptr);
    TEXTMETRICA positive = metrics();
    GLYPHMETRICS gmPositive{};
    auto bitsPositive = glyphBits(0x8ABF, gmPositive);
    // The whole TEXTMETRICA must match byte for byte, not just the height fields.
    EXPECT_EQ(std::memcmp(&negative, &positive, sizeof negative), 0);
    EXPECT_EQ(std::memcmp(&gmNegative, &gmPositive, sizeof gmNegative), 0);
    EXPECT_EQ(bitsNegative, bitsPositive);
    // Height minus internal leading is the em, so a positive 20 is taken as 20 pixels per em, just
    // like -20.
    EXPECT_EQ(positive.tmHeight - positive.tmInternalLeading, 20); // 20 pixels per em
}

TEST_F(GdiFont, WindowsNamesSelectTheirIpaFamilies)
{
    struct Case {
        const char* face;
        // Refers to the namespace-level name constants, which outlive the case table.
        const std::string& family;
    };
    const Case cases[] = {
        {"MS Gothic", kGothicName},
        {"\x82l\x82r \x83S\x83V\x83" "b\x83N", kGothicName}, // ＭＳ ゴシック
        {"ms gothic", kGothicName},
        {"MS PGothic", kPGothicName},
        {"\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N", kPGothicName}, // ＭＳ Ｐゴシック
        {"MS Mincho", kMinchoName},
        {"\x82l\x82r \x96\xBE\x92\xA9", kMinchoName}, // ＭＳ 明朝
        {"MS PMincho", kPMinchoName},
        {"\x82l\x82r \x82o\x96\xBE\x92\xA9", kPMinchoName}, // ＭＳ Ｐ明朝
        {"MS UI Gothic", kPGothicName},
        {"MS Shell Dlg", kPGothicName},
        {"MingLiU", kPGothicName},
        {"SimHei", kPGothicName},
        {"@MS Gothic", kGothicName},
        {"@MS PMincho", kPMinchoName},
        {"IPAMincho", kMinchoName},
    };
    // SCOPED_TRACE tags any failure in this iteration with the face that was asked for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        ASSERT_NE(font(c.face, -16), nullptr);
        EXPECT_EQ(familyName(), c.family);
    }
}

TEST_F(GdiFont, UnknownAndEmptyNamesStillGiveAFont)
{
    // An unknown name, an empty name and a lone lead byte each still fall back to some face.
    for (const char* face : {"No Such Face", "", "\x81"}) {
        SCOPED_TRACE(face);
        ASSERT_NE(font(face, -16), nullptr);
        EXPECT_GT(metrics().tmHeight, 0);
    }
    ASSERT_NE(CreateFontA(-16, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, nullptr), nullptr);
}

TEST_F(GdiFont, FailureHookMakesCreateFontFail)
{
    {
        // Creation fails only while this object is in scope. The next call shows that leaving the
        // scope restores normal creation.
        compat::testing::ScopedCreateFontFailure failing;
        EXPECT_EQ(font("MS Gothic", -16), nullptr);
    }
    EXPECT_NE(font("MS Gothic", -16), nullptr);
}

TEST_F(GdiFont, MetricsFollowTheFontTables)
{
    struct Case {
        const char* face;
        const char* file;
    };
    const Case cases[] = {
        {"MS Gothic", kGothicFile}, {"MS PGothic", kPGothicFile}, {"MS Mincho", kMinchoFile}, {"MS PMincho", kPMinchoFile}};
    for (const Case& c : cases) {
        SfntTables t = readSfnt(c.file);
        // Sizes from very small to large, including odd ones, test the rounding of every scaled
        // metric.
        for (int ppem : {9, 12, 16, 20, 37, 64}) {
            SCOPED_TRACE(std::string(c.face) + " " + std::to_string(ppem));
            ASSERT_NE(font(c.face, -ppem), nullptr);
            TEXTMETRICA tm = metrics();
            EXPECT_EQ(tm.tmAscent, scaled(t.winAscent, ppem, t.unitsPerEm));
            EXPECT_EQ(tm.tmDescent, scaled(t.winDescent, ppem, t.unitsPerEm));
            // No external leading is added, so the cell is exactly ascent plus descent.
            EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
            EXPECT_EQ(tm.tmAveCharWidth, scaled(t.avgCharWidth, ppem, t.unitsPerEm));
            EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
            OUTLINETEXTMETRICA otm{};
            // A buffer the size of the bare structure is enough to get the metrics without the
            // strings.
            ASSERT_NE(GetOutlineTextMetricsA(dc, sizeof otm, &otm), 0u);
            EXPECT_EQ(std::memcmp(&otm.otmTextMetrics, &tm, sizeof tm), 0);
            EXPECT_EQ(otm.otmsUnderscorePosition, scaled(t.underlinePosition, ppem, t.unitsPerEm));
            // Underscore and strikeout sizes are never below one pixel. For example, 50 units at 9
            // pixels per em with 1000 units per em scale to 0.45, which rounds to 0 and is raised
            // to 1.
            EXPECT_EQ(otm.otmsUnderscoreSize, std::max(1, scaled(t.underlineThickness, ppem, t.unitsPerEm)));
            EXPECT_EQ(otm.otmsStrikeoutPosition, scaled(t.strikeoutPosition, ppem, t.unitsPerEm));
            // otmsStrikeoutSize is unsigned, so it is cast before the comparison with the signed
            // scaled value.
            EXPECT_EQ(static_cast<int>(otm.otmsStrikeoutSize), std::max(1, scaled(t.strikeoutSize, ppem, t.unitsPerEm)));
            EXPECT_EQ(otm.otmEMSquare, static_cast<UINT>(t.unitsPerEm));
        }
    }
}

TEST_F(GdiFont, WidthScalesGlyphsToTheAverageWidth)
{
    ASSERT_NE(font("MS Gothic", -20), nullptr);
    TEXTMETRICA natural = metrics();
    GLYPHMETRICS plain{};
    glyphBits(0x8ABF, plain);
    // A width of twice the natural average asks for horizontal stretching only.
    ASSERT_NE(font("MS Gothic", -20, natural.tmAveCharWidth * 2), nullptr);
    TEXTMETRICA wide = metrics();
    GLYPHMETRICS stretched{};
    glyphBits(0x8ABF, stretched);
    EXPECT_EQ(wide.tmAveCharWidth, natural.tmAveCharWidth * 2);
    EXPECT_EQ(wide.tmHeight, natural.tmHeight);
    // The advance doubles within one pixel of rounding, while the height and the glyph's box
    // height stay the same.
    EXPECT_NEAR(stretched.gmCellIncX, plain.gmCellIncX * 2, 1);
    EXPECT_GT(stretched.gmBlackBoxX, plain.gmBlackBoxX * 3 / 2);
    EXPECT_EQ(stretched.gmBlackBoxY, plain.gmBlackBoxY);
}

// A width's sign does not matter, and any width stops at 2048 pixels, the
// smallest one included.
TEST_F(GdiFont, NegativeAndHugeWidthsAreBounded)
{
    // Widths of 30 and -30 must give identical metrics.
    ASSERT_NE(font("MS Gothic", -20, 30), nullptr);
    TEXTMETRICA positive = metrics();
    ASSERT_NE(font("MS Gothic", -20, -30), nullptr);
    TEXTMETRICA negative = metrics();
    EXPECT_EQ(std::memcmp(&negative, &positive, sizeof negative), 0);
    // Values from 2048 up to LONG's maximum, and LONG's minimum, all give an average width of
    // exactly 2048.
    for (LONG width : {LONG(2048), LONG(5000), std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::min()}) {
        SCOPED_TRACE(width);
        ASSERT_NE(font("MS Gothic", -20, width), nullptr);
        TEXTMETRICA tm = metrics();
        EXPECT_EQ(tm.tmAveCharWidth, 2048);
        GLYPHMETRICS gm{};
        glyphBits('A', gm);
        // The advance of 'A' only has to fall in a broad band around the 2048 average.
        EXPECT_GT(gm.gmCellIncX, 1000);
        EXPECT_LT(gm.gmCellIncX, 5000);
    }
}

TEST_F(GdiFont, BoldAndItalicAreSynthesised)
{
    // Sums the grey levels, so a thicker stem gives a larger total.
    auto ink = [](const std::vector<uint8_t>& bits) {
        long sum = 0;
        for (uint8_t b : bits)
            sum += b;
        return sum;
    };
    ASSERT_NE(font("MS Mincho", -32), nullptr);
    GLYPHMETRICS gmPlain{};
    long plain = ink(glyphBits('l', gmPlain));
    ASSERT_NE(font("MS Mincho", -32, 0, FW_BOLD), nullptr);
    EXPECT_EQ(metrics().tmWeight, FW_BOLD);
    GLYPHMETRICS gmBold{};
    long bold = ink(glyphBits('l', gmBold));
    // Synthetic bold must add at least a quarter more ink to the stem of 'l'.
    EXPECT_GT(bold, plain * 5 / 4);
    ASSERT_NE(font("MS Mincho", -32, 0, FW_NORMAL, true), nullptr);
    EXPECT_EQ(metrics().tmItalic, 1);
    GLYPHMETRICS gmItalic{};
    glyphBits('l', gmItalic);
    // The slant widens the black box but leaves its height unchanged.
    EXPECT_GT(gmItalic.gmBlackBoxX, gmPlain.gmBlackBoxX); // the stem leans
    EXPECT_EQ(gmItalic.gmBlackBoxY, gmPlain.gmBlackBoxY);
}

TEST_F(GdiFont, OutlineMetricsSizeQueryAndTruncatedCopy)
{
    ASSERT_NE(font("MS PMincho", -16), nullptr);
    UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    // The size is larger than the structure because the name strings are stored after it.
    ASSERT_GT(size, sizeof(OUTLINETEXTMETRICA));
    OUTLINETEXTMETRICA otm{};
    // A copy cut to the structure's size still returns, and stores in otmSize, the full size.
    EXPECT_EQ(GetOutlineTextMetricsA(dc, sizeof otm, &otm), size);
    EXPECT_EQ(otm.otmSize, size);
    EXPECT_EQ(familyName(), kPMinchoName);
}

TEST_F(GdiFont, DeviceContextsAndSelection)
{
    // Created without font() so that the context's initial font is what SelectObject returns. It
    // is still recorded for TearDown.
    HFONT first = CreateFontA(-16, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Gothic");
    fonts.push_back(first);
    // SelectObject returns the font selected before, here the context's stock font.
    HGDIOBJ initial = SelectObject(dc, first);
    ASSERT_NE(initial, nullptr); // the context's stock font
    ASSERT_NE(initial, static_cast<HGDIOBJ>(first));
    HFONT second = font("MS Mincho", -16);
    // font() selected second, so putting the stock font back returns second.
    EXPECT_EQ(SelectObject(dc, initial), static_cast<HGDIOBJ>(second));
    // Deleting a stock object reports success, but the object stays selectable and usable.
    EXPECT_TRUE(DeleteObject(initial)); // stock objects survive deletion
    EXPECT_EQ(SelectObject(dc, initial), initial);
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));

    // A deleted font stays usable while selected.
    HFONT doomed = font("MS PGothic", -16);
    // The font stays usable while it is selected. It is taken off the list so TearDown does not
    // delete it a second time.
    EXPECT_TRUE(DeleteObject(doomed));
    fonts.pop_back();
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));
    // A deleted handle cannot be selected again, and a second DeleteObject on it fails.
    EXPECT_EQ(SelectObject(dc, doomed), nullptr);
    EXPECT_FALSE(DeleteObject(doomed));

    // MM_ANISOTROPIC is refused with 0, which leaves the mode unchanged.
    EXPECT_EQ(SetMapMode(dc, 8 /* MM_ANISOTROPIC */), 0);
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(GetTextMetricsA(screen, &tm));
    // Releasing the screen context returns 1 and makes it unusable, so GetTextMetricsA fails
    // afterwards.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_FALSE(GetTextMetricsA(screen, &tm));
    // A memory context cannot be released, only deleted.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0); // not a window context
    HDC other = CreateCompatibleDC(dc);
    EXPECT_TRUE(DeleteDC(other));
    // A second DeleteDC on the same context fails.
    EXPECT_FALSE(DeleteDC(other));
}

struct Listed {
    std::string name;
    BYTE pitchAndFamily;
    DWORD type;
};

// An enumeration callback. param carries the result vector, and returning 1 asks for the listing
// to go on.
int collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM param)
{
    reinterpret_cast<std::vector<Listed>*>(param)->push_back({lf->lfFaceName, lf->lfPitchAndFamily, type});
    return 1;
}

TEST_F(GdiFont, FamilyListHasTheFourIpaFamiliesWithTheirPitch)
{
    CHARSETINFO info{};
    // With TCI_SRCCODEPAGE the code page is passed as the pointer's value, not through it.
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(GetACP())), &info, TCI_SRCCODEPAGE));
    EXPECT_EQ(info.ciCharset, static_cast<UINT>(SHIFTJIS_CHARSET));
    // An unknown code page gives no charset.
    EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(12345)), &info, TCI_SRCCODEPAGE));

    HDC screen = GetDC(nullptr);
    // Asking for SHIFTJIS_CHARSET or for every charset must give the same eight entries.
    for (BYTE charSet : {static_cast<BYTE>(SHIFTJIS_CHARSET), static_cast<BYTE>(DEFAULT_CHARSET)}) {
        LOGFONTA request{};
        request.lfCharSet = charSet;
        std::vector<Listed> listed;
        // The return value is the last callback answer, which is 1 here.
        EXPECT_EQ(EnumFontFamiliesExA(screen, &request, collect, reinterpret_cast<LPARAM>(&listed), 0), 1);
        std::map<std::string, Listed> byName;
        for (const Listed& l : listed) {
            // Each name may appear only once.
            EXPECT_TRUE(byName.emplace(l.name, l).second) << "listed twice: " << l.name;
            EXPECT_EQ(l.type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
        }
        // Eight means the four IPA families, each also listed under its @ vertical name.
        ASSERT_EQ(byName.size(), 8u);
        const std::pair<const std::string*, bool> expected[] = {
            {&kGothicName, true}, {&kPGothicName, false}, {&kMinchoName, true}, {&kPMinchoName, false}};
        for (auto [name, fixed] : expected) {
            for (const std::string& listedName : {*name, "@" + *name}) {
                SCOPED_TRACE(listedName);
                ASSERT_EQ(byName.count(listedName), 1u);
                // The low two bits of lfPitchAndFamily hold the pitch.
                BYTE pitch = byName[listedName].pitchAndFamily & 3;
                EXPECT_EQ(pitch, fixed ? FIXED_PITCH : VARIABLE_PITCH);
                // Each listed name selects its family again.
                ASSERT_NE(font(listedName.c_str(), -16), nullptr);
                EXPECT_EQ(familyName(), *name);
            }
        }
    }

    // A face name limits the list; a callback answer of 0 stops it.
    LOGFONTA one{};
    one.lfCharSet = DEFAULT_CHARSET;
    // lfFaceName is zeroed and the name is shorter than the field, so the copy stays terminated.
    std::memcpy(one.lfFaceName, kMinchoName.data(), kMinchoName.size());
    std::vector<Listed> listed;
    EnumFontFamiliesExA(screen, &one, collect, reinterpret_cast<LPARAM>(&listed), 0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, kMinchoName);
    // A lambda with no captures converts to the plain function pointer that EnumFontFamiliesExA
    // takes.
    auto stopAtFirst = [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM param) -> int {
        ++*reinterpret_cast<int*>(param);
        return 0;
    };
    int calls = 0;
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    // Answering 0 stops the listing after one call, and that 0 becomes the return value.
    EXPECT_EQ(EnumFontFamiliesExA(screen, &all, stopAtFirst, reinterpret_cast<LPARAM>(&calls), 0), 0);
    EXPECT_EQ(calls, 1);
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiFont, CharacterSetFiltersByCoverage)
{
    // No IPA family covers Hangul.
    HDC screen = GetDC(nullptr);
    LOGFONTA request{};
    // A charset whose coverage no listed family has must give an empty list.
    request.lfCharSet = HANGUL_CHARSET;
    std::vector<Listed> listed;
    EnumFontFamiliesExA(screen, &request, collect, reinterpret_cast<LPARAM>(&listed), 0);
    EXPECT_TRUE(listed.empty());
    ReleaseDC(nullptr, screen);
}

} // namespace
