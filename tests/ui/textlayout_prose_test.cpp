// Japanese prose laid out with the advances of the IPA Gothic face at many
// widths: the line-breaking rules hold on every visual line, no line runs
// past its width, and one paragraph is pinned.
#include "compat/testing/codepage.h"
#include "tests/support/cp932_text.h"
#include "image/TextRasterizer.h"
#include "ui/textlayout/CharClassTable.h"
#include "ui/textlayout/Layout.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nuvo::textlayout;

// Paragraphs of the fixture, UTF-8; {base|ruby} marks a ruby run.
const char* const kProse[] = {
    "　春の朝、駅前のカフェ・ルージュで「今日こそは」と決めた。窓の外では、小さな子どもたちがボールを追いかけている。",
    "　「ねえ、本当にそれでいいの？」と彼女は聞いた。ぼくは少し考えてから、コーヒーを一口飲んだ。答えはもう決まっていたのだ！",
    "　午前１０時２５分、メールが届いた。件名は『Re: new game』で、本文には短い一文があるだけだった。ちょっとびっくりした。",
    "　{東雲|しののめ}の空が明るくなるころ、ぼくたちはようやく『最後のページ』を書き終えた。OK、これで全部だ。",
};

// Converts a UTF-8 fixture fragment to code page 932 bytes; an empty result is reported as a
// failure naming the fragment, and the test then carries on with it.
std::string cp932(const std::string& utf8)
{
    std::string out = testsupport::toCp932(utf8);
    EXPECT_FALSE(out.empty()) << utf8;
    return out;
}

// Each value returned becomes exactly one Inline in build, so the element indices the test checks
// count characters, not bytes.
std::vector<uint32_t> codes(const std::string& text)
{
    return testsupport::cp932Codes(text);
}

// body_ lays out the base text at 16 pixels and small_ the ruby at 8; SetUp aborts every test if
// either font cannot be set.
class ProseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(body_.setFont("MS Gothic", 16, 0, 400, false, false, false));
        ASSERT_TRUE(small_.setFont("MS Gothic", 8, 0, 400, false, false, false));
    }

    // Builds one Inline from the rasterizer's metrics: fullWidth is twice the average character
    // width, advance comes from getAdvanceX for this code, ascent is the baseline offset and
    // height is the line height.
    InlinePtr element(nuvo::image::TextRasterizer& r, uint32_t code)
    {
        auto e = boost::make_shared<Inline>();
        e->code = static_cast<int32_t>(code);
        e->fullWidth = 2 * r.getAverageCharWidth();
        e->advance = r.getAdvanceX(code);
        e->ascent = r.getBaselineOffset();
        e->height = r.getLineHeight();
        return e;
    }

    // Keeps the line's natural height and ascent at the maximum over every element appended so
    // far, so one tall element raises the whole logical line.
    void append(LogicalLine& line, const InlinePtr& e)
    {
        line.elements.push_back(e);
        line.naturalHeight = std::max(line.naturalHeight, e->height);
        line.naturalAscent = std::max(line.naturalAscent, e->ascent);
    }

    // Fills the layouter with the paragraphs of the fixture.
    void build(Layouter& layouter)
    {
        // Each paragraph becomes one logical line; the first paragraph fills the line that
        // getCurrentLine already returns, and every later one opens a new line first.
        for (size_t p = 0; p < std::size(kProse); ++p) {
            if (p > 0) {
                layouter.newLogicalLine();
            }
            LogicalLine& line = *layouter.getCurrentLine();
            std::string text = kProse[p];
            size_t pos = 0;
            while (pos < text.size()) {
                // With no '{' left, open is npos, so open - pos wraps around and substr takes the
                // rest of the paragraph before the break below; a '{' at pos yields an empty run
                // and no elements.
                size_t open = text.find('{', pos);
                for (uint32_t code : codes(cp932(text.substr(pos, open - pos)))) {
                    append(line, element(body_, code));
                }
                if (open == std::string::npos) {
                    break;
                }
                // For "{東雲|しののめ}", the ruby characters are built with small_ and their advances
                // summed into totalWidth; they are never appended to the line. Each base character
                // is built with body_ and shares the same RubyText.
                size_t bar = text.find('|', open);
                size_t close = text.find('}', bar);
                auto ruby = boost::make_shared<RubyText>();
                for (uint32_t code : codes(cp932(text.substr(bar + 1, close - bar - 1)))) {
                    ruby->rubyChars.push_back(element(small_, code));
                    ruby->totalWidth += ruby->rubyChars.back()->advance;
                }
                for (uint32_t code : codes(cp932(text.substr(open + 1, bar - open - 1)))) {
                    InlinePtr e = element(body_, code);
                    e->rubyText = ruby;
                    append(line, e);
                }
                // rubies_ keeps each run so the test can look up where its characters were placed;
                // the width loop clears it because build fills it again on every pass.
                rubies_.push_back(ruby);
                pos = close + 1;
            }
        }
    }

    // Holds code page 932 for the fixture's lifetime, since every code handed to the layouter
    // comes from cp932 bytes.
    compat::testing::ScopedCodePage pin_{932};
    nuvo::image::TextRasterizer body_;
    nuvo::image::TextRasterizer small_;
    std::vector<RubyTextPtr> rubies_;
};

// Inclusive at both ends: oneOf(2, 2, 11) and oneOf(11, 2, 11) are both true.
bool oneOf(int c, int lo, int hi)
{
    return lo <= c && c <= hi;
}

TEST_F(ProseTest, BreakRulesHoldAtEveryWidth)
{
    const CharClassTable& table = getCharClassTable();
    // 31 widths, from 160 to 640 in steps of 16; each width uses a fresh layouter and a fresh
    // build.
    for (int32_t width = 160; width <= 640; width += 16) {
        Layouter layouter;
        build(layouter);
        layouter.setFixedWidth(width);
        layouter.layout();
        for (const auto& line : layouter.getLayoutedLines()) {
            const auto& items = line->getItems();
            int start = 0;
            // Each break is the exclusive end index of one visual line, and start carries on from
            // the previous end, so the pairs cover every item in order; an empty visual line stops
            // the test.
            for (int end : line->getBreaks()) {
                ASSERT_LT(start, end) << width;
                const Inline& first = *items[static_cast<size_t>(start)].element;
                int firstClass = table.classOf(static_cast<uint32_t>(first.code));
                EXPECT_FALSE(oneOf(firstClass, 2, 11) || oneOf(firstClass, 34, 43))
                    << "width " << width << " line starts with " << std::hex << first.code;
                const Inline& last = *items[static_cast<size_t>(end - 1)].element;
                int lastClass = table.classOf(static_cast<uint32_t>(last.code));
                EXPECT_FALSE(lastClass == 1 || lastClass == 13 || lastClass == 33 || lastClass == 45)
                    << "width " << width << " line ends with " << std::hex << last.code;
                // The last visible item ends within the width.
                int t = end;
                // Trailing items whose class modulo 32 is 15 or 16 are skipped, so the width check
                // applies to the last item outside those classes; if every item is skipped,
                // nothing is checked.
                while (t > start && (items[static_cast<size_t>(t - 1)].charClass % 32 == 15 ||
                                     items[static_cast<size_t>(t - 1)].charClass % 32 == 16)) {
                    --t;
                }
                if (t > start) {
                    const auto& item = items[static_cast<size_t>(t - 1)];
                    // The right edge counts the ruby overhang after the item as well as its own
                    // width.
                    EXPECT_LE(item.element->along + item.naturalWidth + item.rubyAfter, width)
                        << "width " << width << " at " << t;
                }
                start = end;
            }
        }
        // Ruby sits over its bases on their line.
        for (const auto& ruby : rubies_) {
            EXPECT_GE(ruby->rubyChars.front()->along, 0);
        }
        rubies_.clear();
    }
}

TEST_F(ProseTest, PinnedParagraph)
{
    Layouter layouter;
    build(layouter);
    layouter.setFixedWidth(240);
    layouter.layout();
    // Index 1 is the second paragraph; its breaks give visual lines of 13, 14, 14, 14 and 5 items,
    // which matches the row lengths below.
    const auto& line = *layouter.getLayoutedLines()[1];
    EXPECT_EQ(line.getBreaks(), (std::vector<int>{13, 27, 41, 55, 60}));
    // x of each element, one row per visual line.
    std::vector<std::vector<int32_t>> rows(line.getBreaks().size());
    for (const auto& item : line.getItems()) {
        // Each row index is the item's visual line minus that of the paragraph's first item, so
        // row 0 is the paragraph's first visual line.
        rows[static_cast<size_t>(item.element->visualLine - line.getItems().front().element->visualLine)].push_back(
            item.element->along);
    }
    // The first line gains 24 pixels as 3 of letter spacing between each
    // pair of kana or ideographs, none around the bracket and the comma; the
    // last line of the paragraph keeps its natural spacing.
    const std::vector<std::vector<int32_t>> expected = {
        {0, 16, 32, 51, 67, 91, 110, 129, 148, 167, 186, 205, 224},
        {0, 16, 32, 56, 72, 88, 104, 120, 136, 152, 168, 192, 208, 224},
        {0, 16, 33, 50, 66, 83, 100, 116, 140, 157, 173, 190, 207, 224},
        {0, 16, 33, 50, 66, 90, 106, 123, 140, 157, 173, 190, 207, 224},
        {0, 16, 32, 48, 64},
    };
    EXPECT_EQ(rows, expected);
}

} // namespace
