// The history's display lines: which codes are characters, which end an
// entry, where voices and page separators land, and wrapping at permitted
// class pairs at least six characters into the line.
#include "text/TextHistoryLines.h"

#include "compat/testing/codepage.h"
#include "ui/textlayout/CharClassTable.h"
#include "ui/wui/TextRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::TextHistoryBuffer;
using qel::TextHistoryLines;

nuvo::wui::TextRendererPtr renderer()
{
    return nuvo::wui::createTextRenderer("sans-serif", 0, 16, 400, false, false, false, false, 0, 0, 0, 0, 1, 0, 0,
                                         0, 0, 1);
}

std::vector<std::string> texts(const TextHistoryLines& lines)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i)
        out.push_back(lines.text(static_cast<int32_t>(i)));
    return out;
}

class HistoryLines : public ::testing::Test {
protected:
    // The width of the first n characters of s.
    int32_t widthOf(const std::string& s, size_t n)
    {
        int32_t w = 0;
        for (size_t i = 0; i < n; ++i) {
            const nuvo::wui::GlyphExtent e = nuvo::wui::getGlyphExtent(*font, static_cast<uint8_t>(s[i]));
            w += e.start + e.length + e.after;
        }
        return w;
    }

    compat::testing::ScopedCodePage pin{932};
    nuvo::wui::TextRendererPtr font = renderer();
    TextHistoryBuffer buffer;
};

TEST_F(HistoryLines, EveryEntryIsALineOldestFirst)
{
    buffer.putString("first");
    buffer.putLineEnd();
    buffer.putString("\x82\xA0\x82\xA2"); // two hiragana
    buffer.putLineEnd();
    buffer.putString("open");
    const TextHistoryLines lines(&buffer, 520, font);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"first", "\x82\xA0\x82\xA2", "open"}));
    EXPECT_EQ(lines.chars()[5], 0x82A0);
    EXPECT_EQ(lines.text(-1), "");
    EXPECT_EQ(lines.text(3), "");
}

TEST_F(HistoryLines, NoBufferOrNoRendererGivesNoLines)
{
    buffer.putString("abc");
    EXPECT_EQ(TextHistoryLines(&buffer, 520, {}).size(), 0u);
    EXPECT_EQ(TextHistoryLines(nullptr, 520, font).size(), 0u);
}

TEST_F(HistoryLines, CodesBetweenTheMarkersAndTheDoubleByteRangeEndTheirEntry)
{
    for (uint16_t end : {uint16_t(0x0300), uint16_t(0x0101), uint16_t(0x7FFF)}) {
        TextHistoryBuffer b;
        b.putString("ab");
        b.putCode(end);
        b.putString("cd");
        b.putLineEnd();
        b.putString("next");
        const TextHistoryLines lines(&b, 520, font);
        EXPECT_EQ(texts(lines), (std::vector<std::string>{"ab", "next"})) << std::hex << end;
    }
}

TEST_F(HistoryLines, VoicesBelongToTheFirstLineAndSeparatorsMarkTheirs)
{
    const std::string text = "abcdefghijklmnop";
    buffer.putVoiceMark(7);
    buffer.putVoiceMark(-2);
    buffer.putString(text);
    buffer.putLineEnd();
    buffer.putPageSeparator();
    const TextHistoryLines lines(&buffer, widthOf(text, 8), font);
    ASSERT_EQ(lines.size(), 4u); // two display lines, the separator, the open entry
    EXPECT_EQ(lines.voices(), (std::vector<int32_t>{7, -2}));
    EXPECT_EQ(lines.line(0).voiceStart, 0u);
    EXPECT_EQ(lines.line(0).voiceEnd, 2u);
    EXPECT_EQ(lines.line(1).voiceStart, lines.line(1).voiceEnd);
    EXPECT_FALSE(lines.line(1).separator);
    EXPECT_TRUE(lines.line(2).separator);
    EXPECT_EQ(lines.text(2), "");
    EXPECT_FALSE(lines.line(3).separator);
}

TEST_F(HistoryLines, WrapsAtTheLastPermittedPairSixCharactersIn)
{
    using nuvo::textlayout::isBreakAllowed;
    // Half-width letters do not break between them; after a space they may.
    ASSERT_FALSE(isBreakAllowed(52, false, 52));
    ASSERT_TRUE(isBreakAllowed(48, false, 52));
    struct Case {
        std::string text;
        size_t fits; // characters that fit the width
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // No permitted pair: the break is the overflowing character.
        {"abcdefghijkl", 8, {"abcdefgh", "ijkl"}},
        // The space permits a break before 'h', eight characters in.
        {"abcdefg hijk", 11, {"abcdefg ", "hijk"}},
        // A permitted pair with fewer than six characters before it does not count.
        {"ab cdefghijkl", 11, {"ab cdefghij", "kl"}},
        {"abcd efghijkl", 11, {"abcd efghij", "kl"}},
        // Six characters before the break are enough.
        {"abcde fghijkl", 11, {"abcde ", "fghijkl"}},
        // Exactly full: no break.
        {"abcdefgh", 8, {"abcdefgh"}},
    };
    for (const Case& c : cases) {
        TextHistoryBuffer b;
        b.putString(c.text);
        const TextHistoryLines lines(&b, widthOf(c.text, c.fits), font);
        EXPECT_EQ(texts(lines), c.lines) << c.text;
    }
}

TEST_F(HistoryLines, ACharacterWiderThanTheLineStaysOnALineOfItsOwn)
{
    buffer.putString("abc");
    const TextHistoryLines lines(&buffer, 1, font);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(HistoryLines, ReadsOnlyWhatTheBufferHolds)
{
    // An entry that fills the ring: the reads stop at its end.
    std::string big(TextHistoryBuffer::kRingSize, 'x');
    buffer.putString(big);
    const TextHistoryLines lines(&buffer, 1 << 30, font);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_LE(lines.chars().size(), TextHistoryBuffer::kRingSize / 2);
}

} // namespace
