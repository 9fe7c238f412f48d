// Small documents for the layout tests: elements with synthetic metrics
// written as a string of symbols.
#pragma once

#include "compat/testing/codepage.h"
#include "ui/textlayout/Layout.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace textlayout_test {

using nuvo::textlayout::Inline;
using nuvo::textlayout::InlinePtr;
using nuvo::textlayout::Layouter;
using nuvo::textlayout::RubyText;
using nuvo::textlayout::RubyTextPtr;

// kEm is the full width and the default height of every element; kAscent is the default ascent.
constexpr int32_t kEm = 16;
constexpr int32_t kAscent = 14;

// Full-width symbols: '#' an ideograph, '@' a hiragana, '^' a small kana,
// '*' the ideographic full stop, '`' the ideographic comma, '<' and '>' the
// corner brackets, '_' the ideographic space; '\t' a tab, '|' the indent
// mark. Every other character is itself, half-width (8 pixels).
inline int32_t codeOf(char c)
{
    // The cast to unsigned char keeps bytes of 0x80 and above from becoming negative codes.
    switch (c) {
    case '#': return 0x88A0;
    case '@': return 0x82A0;
    case '^': return 0x829F;
    case '*': return 0x8142;
    case '`': return 0x8141;
    case '<': return 0x8175;
    case '>': return 0x8176;
    case '_': return 0x8140;
    case '|': return 31;
    default: return static_cast<unsigned char>(c);
    }
}

// fullWidth is always kEm, whatever the advance.
inline InlinePtr makeInline(int32_t code, int32_t advance, int32_t ascent = kAscent, int32_t height = kEm)
{
    auto element = boost::make_shared<Inline>();
    element->code = code;
    element->fullWidth = kEm;
    element->advance = advance;
    element->ascent = ascent;
    element->height = height;
    return element;
}

struct Doc {
    // The pin is declared first, so code page 932 is in force before the layouter is built and
    // stays in force until after the layouter is destroyed.
    compat::testing::ScopedCodePage pin{932};
    Layouter layouter;
    std::vector<InlinePtr> all;

    InlinePtr add(const InlinePtr& element)
    {
        // Appends the element to the layouter's current line and raises that line's natural height
        // and ascent to the element's if they are larger. all keeps every element in the order it
        // was added.
        auto& line = *layouter.getCurrentLine();
        line.elements.push_back(element);
        line.naturalHeight = std::max(line.naturalHeight, element->height);
        line.naturalAscent = std::max(line.naturalAscent, element->ascent);
        all.push_back(element);
        return element;
    }

    // Appends the symbols; returns the first element added.
    InlinePtr text(const std::string& symbols, const RubyTextPtr& ruby = {})
    {
        InlinePtr first;
        for (char c : symbols) {
            int32_t code = codeOf(c);
            // Codes above 0xFF advance 16. Tab and the indent mark, whose code 31 is below 0xFF,
            // advance 0. Everything else advances 8.
            int32_t advance = code > 0xFF ? kEm : (c == '\t' || c == '|') ? 0 : kEm / 2;
            InlinePtr element = add(makeInline(code, advance));
            // All the symbols of one call share the same ruby text.
            element->rubyText = ruby;
            if (!first) {
                first = element;
            }
        }
        return first;
    }

    static RubyTextPtr ruby(int count, int32_t advance, const nuvo::textlayout::RubyPtr& group = {})
    {
        auto ruby = boost::make_shared<RubyText>();
        for (int i = 0; i < count; ++i) {
            // Each ruby character is code 0x82A0 with ascent 7 and height 8. Its advance is added
            // to totalWidth.
            ruby->rubyChars.push_back(makeInline(0x82A0, advance, 7, 8));
            ruby->totalWidth += advance;
        }
        ruby->group = group;
        return ruby;
    }

    void paragraph() { layouter.newLogicalLine(); }

    void run(int32_t width)
    {
        // The width must be set before layout runs.
        layouter.setFixedWidth(width);
        layouter.layout();
    }

    std::vector<int32_t> xs() const
    {
        // xs, lines and baselines read along, visualLine and across of every element, in the order
        // the elements were added.
        std::vector<int32_t> out;
        for (const auto& e : all) {
            out.push_back(e->along);
        }
        return out;
    }
    std::vector<int32_t> lines() const
    {
        std::vector<int32_t> out;
        for (const auto& e : all) {
            out.push_back(e->visualLine);
        }
        return out;
    }
    std::vector<int32_t> baselines() const
    {
        std::vector<int32_t> out;
        for (const auto& e : all) {
            out.push_back(e->across);
        }
        return out;
    }
};

} // namespace textlayout_test
