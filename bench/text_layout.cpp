// The cost of appending one character to a page of message text and running
// the five layout steps again, with ruby and justification on: the page
// holds 100, 400 or 1000 characters, either as one paragraph or as
// paragraphs of 100 characters (only the last one is rebuilt).
#include "compat/testing/codepage.h"
#include "tests/support/cp932_text.h"
#include "ui/textlayout/Layout.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace {

using namespace nuvo::textlayout;

std::vector<uint32_t> proseCodes()
{
    const std::string utf8 = "　「ねえ、本当にそれでいいの？」と彼女は聞いた。ぼくは少し考えてから、コーヒーを一口飲んだ。"
                             "午前１０時２５分、メールが届いた。件名は『Re: new game』で、本文には短い一文があるだけだった。"
                             "窓の外では、小さな子どもたちがボールを追いかけている・・・ちょっとびっくりした！";
    return testsupport::cp932Codes(testsupport::toCp932(utf8));
}

InlinePtr makeElement(uint32_t code, int32_t size)
{
    auto e = boost::make_shared<Inline>();
    e->code = static_cast<int32_t>(code);
    e->fullWidth = size;
    e->advance = code > 0xFF ? size : size / 2;
    e->ascent = size * 7 / 8;
    e->height = size;
    return e;
}

// The n-th character of the page: every 23rd starts a two-character ruby
// run with three ruby characters.
InlinePtr pageElement(const std::vector<uint32_t>& codes, int n, RubyTextPtr& ruby)
{
    InlinePtr e = makeElement(codes[static_cast<size_t>(n) % codes.size()], 24);
    if (n % 23 == 0) {
        ruby = boost::make_shared<RubyText>();
        for (int i = 0; i < 3; ++i) {
            ruby->rubyChars.push_back(makeElement(0x82A0, 12));
            ruby->totalWidth += 12;
        }
        e->rubyText = ruby;
    } else if (n % 23 == 1) {
        e->rubyText = ruby;
    }
    return e;
}

void append(Layouter& layouter, const InlinePtr& e)
{
    LogicalLine& line = *layouter.getCurrentLine();
    line.elements.push_back(e);
    line.naturalHeight = std::max(line.naturalHeight, e->height);
    line.naturalAscent = std::max(line.naturalAscent, e->ascent);
}

void appendCharacter(benchmark::State& state)
{
    compat::testing::ScopedCodePage pin(932);
    const int count = static_cast<int>(state.range(0));
    const int paragraph = static_cast<int>(state.range(1));
    const std::vector<uint32_t> codes = proseCodes();
    Layouter layouter;
    layouter.setFixedWidth(640);
    RubyTextPtr ruby;
    for (int n = 0; n + 1 < count; ++n) {
        if (paragraph > 0 && n > 0 && n % paragraph == 0) {
            layouter.newLogicalLine();
        }
        append(layouter, pageElement(codes, n, ruby));
    }
    if (paragraph > 0 && count > 1 && (count - 1) % paragraph == 0) {
        layouter.newLogicalLine();
    }
    layouter.layout();
    const InlinePtr last = pageElement(codes, count - 1, ruby);
    for (auto _ : state) {
        append(layouter, last);
        layouter.layout();
        state.PauseTiming();
        layouter.getCurrentLine()->elements.pop_back();
        layouter.layout();
        state.ResumeTiming();
    }
    state.counters["visual_lines"] = layouter.getVisualLineCount();
}

} // namespace

BENCHMARK(appendCharacter)
    ->ArgNames({"chars", "paragraph"})
    ->Args({100, 0})
    ->Args({400, 0})
    ->Args({1000, 0})
    ->Args({100, 100})
    ->Args({400, 100})
    ->Args({1000, 100})
    ->Unit(benchmark::kMicrosecond);
