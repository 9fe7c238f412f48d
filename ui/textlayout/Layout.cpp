/*
 * Lays out a text of inline elements, split into logical lines, into visual lines: it chooses the
 * breaks, justifies each line and gives every element and ruby character its position. Layouter
 * collects the logical lines, and each one takes the default line mode, tab set and auto indent by
 * pointer unless it is given its own. layout() builds one detail::LayoutedLogicalLine per logical
 * line and may pick a width from candidates. It then breaks every line, narrows the width to the
 * content, and justifies and places the lines from top to bottom. Inside a LayoutedLogicalLine,
 * gap g sits just before item g, so there is one more gap than items. Gaps flagged lineStart mark
 * where visual lines begin, and breaks_ lists those gaps in order.
 */
#include "ui/textlayout/Layout.h"

#include "ui/textlayout/CharClassTable.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cfloat>

namespace nuvo::textlayout {

// Records the position along the line, the position across it and the visual line number; place
// and placeRuby fill these in.
void Inline::setPosition(int32_t x, int32_t y, int32_t line)
{
    along = x;
    across = y;
    visualLine = line;
}

namespace detail {

namespace {

// Element codes that classOfPlain turns into control items; computeItem gives tabs and indent
// marks their own widths.
constexpr int kCodeTab = 9;
constexpr int kCodeLineFeed = 10;
constexpr int kCodeIndentMark = 31;

// A single function-local default, returned for lines that carry no line mode of their own.
const LineMode& defaultLineMode()
{
    static const LineMode mode;
    return mode;
}

// An element with code -1 brings its own break class. Tab, line feed and indent mark become
// control items, other codes below 32 are treated as ideographs, and everything else is looked up
// in the character class table.
int classOfPlain(const Inline& element)
{
    int charClass;
    if (element.code == -1) {
        charClass = element.breakClass;
    } else if (element.code == kCodeTab || element.code == kCodeLineFeed || element.code == kCodeIndentMark) {
        charClass = kClassControl;
    } else if (element.code < 32) {
        charClass = kClassIdeograph;
    } else {
        charClass = getCharClassTable().classOf(static_cast<uint32_t>(element.code));
    }
    // Any class outside 1..63 falls back to the ideograph class, so a breakClass of 0 or a table
    // result of 64 is laid out like an ideograph.
    return (charClass < 1 || charClass > 63) ? kClassIdeograph : charClass;
}

// The classes of a logical line's elements; ruby bases get 21, or 22 inside
// a group of several ruby texts.
std::vector<int32_t> classify(const std::vector<InlinePtr>& elements)
{
    std::vector<int32_t> classes(elements.size());
    // lastGroup lets later elements of the same ruby group reuse the joined decision made at the
    // group's first element, and the scan is not repeated for them.
    const Ruby* lastGroup = nullptr;
    bool joined = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const RubyText* ruby = elements[i]->rubyText.get();
        if (ruby == nullptr) {
            classes[i] = classOfPlain(*elements[i]);
            lastGroup = nullptr;
            continue;
        }
        const Ruby* group = ruby->group.get();
        if (group == nullptr) {
            classes[i] = kClassRubyBase;
            lastGroup = nullptr;
        } else if (group == lastGroup) {
            classes[i] = joined ? kClassRubyBaseJoined : kClassRubyBase;
        } else {
            lastGroup = group;
            joined = false;
            // Skips the elements that share this ruby text and checks the first one that differs.
            // Example: texts R1, R1, R2 all in group G: the scan from R1 reaches R2 in G, so all
            // three get the joined class; a plain element after R1 gives the unjoined class.
            for (size_t j = i + 1; j < elements.size(); ++j) {
                const RubyText* next = elements[j]->rubyText.get();
                if (next != ruby) {
                    joined = next != nullptr && next->group.get() == group;
                    break;
                }
            }
            classes[i] = joined ? kClassRubyBaseJoined : kClassRubyBase;
        }
    }
    return classes;
}

// Pair spacing scales each side by the element's full width over 120. Example: pair.after 30 with
// a left full width of 240 gives d = 60; with pair.before 0 the gap's space is 60.
LayoutGap gapBetween(const Inline& left, int a, const Inline& right, int b)
{
    LayoutGap gap;
    PairSpace pair = getPairSpace(a, b);
    int32_t d = pair.after * left.fullWidth / 120;
    int32_t e = pair.before * right.fullWidth / 120;
    gap.space = d + e;
    // The dot, bracket and mixed parts name the share of space that may shrink; minimumSpace drops
    // all of the first two but only half of the mixed part. Example: space 60, all of it dot
    // space, gives a minimum of 0.
    gap.dotSpace = (a == kClassMiddleDot && pair.after == 30 ? d : 0) +
                   (b == kClassMiddleDot && pair.before == 30 ? e : 0);
    gap.bracketSpace =
        ((a == kClassClosing || a == kClassComma || a == kClassIdeographicComma) && pair.after == 60 ? d : 0) +
        (b == kClassOpening && pair.before == 60 ? e : 0);
    // Counts a side whose pair value is 30 only when one class is 32 or above and the other is 31
    // or below.
    gap.mixedSpace = (a >= 32 && b <= 31 && pair.before == 30 ? e : 0) + (a <= 31 && b >= 32 && pair.after == 30 ? d : 0);
    gap.minimumSpace = gap.space - gap.dotSpace - gap.bracketSpace - gap.mixedSpace / 2;
    const RubyText* leftRuby = left.rubyText.get();
    const RubyText* rightRuby = right.rubyText.get();
    // Two plain elements also count as the same ruby, because both pointers are null.
    bool sameRuby = leftRuby == rightRuby;
    bool sameGroup = leftRuby != nullptr && rightRuby != nullptr && leftRuby->group != nullptr &&
                     leftRuby->group == rightRuby->group;
    gap.breakAllowed = isBreakAllowed(a, sameRuby, b);
    gap.stretchAllowed = isStretchAllowed(a, b, sameRuby, sameGroup);
    return gap;
}

// Linear membership test over a short literal list of classes.
bool classIn(int c, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), c) != set.end();
}

} // namespace

// Each item is linked to its element and class. Gaps 1..n-1 get pair spacing from their
// neighbours, while gap 0 and gap n keep default values.
LayoutedLogicalLine::LayoutedLogicalLine(const LogicalLinePtr& line) : line_(line)
{
    const std::vector<InlinePtr>& elements = line_->elements;
    std::vector<int32_t> classes = classify(elements);
    items_.resize(elements.size());
    gaps_.resize(elements.size() + 1);
    for (size_t i = 0; i < elements.size(); ++i) {
        items_[i].element = elements[i];
        items_[i].charClass = classes[i];
        if (i > 0) {
            gaps_[i] = gapBetween(*elements[i - 1], classes[i - 1], *elements[i], classes[i]);
        }
    }
    // A value past the last gap means no gap is marked as a line start yet.
    firstLineStart_ = lastGap() + 1;
}

const LineMode& LayoutedLogicalLine::lineMode() const
{
    return line_->lineMode ? *line_->lineMode : defaultLineMode();
}

// index is the visual line within this logical line; only the first one uses firstIndent.
int32_t LayoutedLogicalLine::startMargin(int index) const
{
    return index == 0 ? lineMode().firstIndent : lineMode().indent;
}

// Example: width 100, endIndent 10 and indent 20 give 70; a negative result is clamped to 0.
int32_t LayoutedLogicalLine::availOf(int index) const
{
    return std::max<int32_t>(0, width_ - lineMode().endIndent - startMargin(index));
}

int32_t LayoutedLogicalLine::itemAvail(int item) const
{
    return availOf(item < firstLineStart_ ? 0 : 1);
}

// The class is checked as well as the code, so a tab that carries ruby gets a ruby class and is
// not treated as a tab.
bool LayoutedLogicalLine::isTab(int item) const
{
    const LayoutItem& it = items_[static_cast<size_t>(item)];
    return it.element->code == kCodeTab && it.charClass == kClassControl;
}

bool LayoutedLogicalLine::isIndentMark(int item) const
{
    const LayoutItem& it = items_[static_cast<size_t>(item)];
    return it.element->code == kCodeIndentMark && it.charClass == kClassControl;
}

// Accepts both the plain space class and its half-width variant.
bool LayoutedLogicalLine::isSpace(int item) const
{
    int c = items_[static_cast<size_t>(item)].charClass;
    return c == kClassSpace || c == kClassSpace + kClassHalfWidth;
}

bool LayoutedLogicalLine::isIdeographicSpace(int item) const
{
    int c = items_[static_cast<size_t>(item)].charClass;
    return c == kClassIdeographicSpace || c == kClassIdeographicSpace + kClassHalfWidth;
}

// Keeps firstLineStart_ at the lowest marked gap. Gaps below the cleared one cannot be marked, so
// when the first start is cleared the scan only looks forward and falls back to the past-end
// value.
void LayoutedLogicalLine::setLineStart(int gap, bool on)
{
    gaps_[static_cast<size_t>(gap)].lineStart = on;
    if (on) {
        firstLineStart_ = std::min(firstLineStart_, gap);
    } else if (gap == firstLineStart_) {
        firstLineStart_ = lastGap() + 1;
        for (int g = gap + 1; g <= lastGap(); ++g) {
            if (gaps_[static_cast<size_t>(g)].lineStart) {
                firstLineStart_ = g;
                break;
            }
        }
    }
}

// A gap that follows an item on the same visual line continues from that item's three end
// positions. Otherwise it starts from its indent. A previous item ending at 0, such as a space at
// the very start of a visual line, also makes this gap start from the indent with no pair space.
// The justify adjustment enters only adjustedX.
void LayoutedLogicalLine::computeGap(int g)
{
    LayoutGap& gap = gaps_[static_cast<size_t>(g)];
    if (g > 0 && !gap.lineStart && items_[static_cast<size_t>(g - 1)].naturalEnd != 0) {
        const LayoutItem& prev = items_[static_cast<size_t>(g - 1)];
        gap.prevNaturalEnd = prev.naturalEnd;
        gap.prevMinimumEnd = prev.minimumEnd;
        gap.prevAdjustedEnd = prev.adjustedEnd;
        gap.naturalX = prev.naturalEnd + gap.space;
        gap.minimumX = prev.minimumEnd + gap.minimumSpace;
        gap.adjustedX = prev.adjustedEnd + gap.space + gap.adjustment;
    } else {
        gap.prevNaturalEnd = 0;
        gap.prevMinimumEnd = 0;
        gap.prevAdjustedEnd = 0;
        gap.naturalX = gap.indent;
        gap.minimumX = gap.indent;
        gap.adjustedX = gap.indent + gap.adjustment;
    }
}

// Sets the item's natural and minimum widths by kind, then its three end positions, ruby room
// included. Finally it hands the indent on to the next gap, which is why gaps_ holds one entry
// more than items_.
void LayoutedLogicalLine::computeItem(int i)
{
    const LayoutGap& gap = gaps_[static_cast<size_t>(i)];
    LayoutItem& item = items_[static_cast<size_t>(i)];
    const Inline& element = *item.element;
    const int32_t n = gap.naturalX;
    const AutoIndent* autoIndent = line_->autoIndent.get();
    int32_t indentAfter = gap.indent;
    if (isTab(i)) {
        int32_t avail = itemAvail(i);
        int32_t target = avail;
        if (line_->tabSet) {
            // Takes the first stop past the natural x, or any stop at or above 0 when x is 0, and
            // clamps it to the available width. Example: stops 40 and 80 with x at 50 give target
            // 80 and a natural width of 30. With no stop, the tab reaches the available width.
            for (int32_t stop : line_->tabSet->stops) {
                if (stop > n || (n == 0 && stop >= 0)) {
                    target = std::clamp<int32_t>(stop, 0, avail);
                    break;
                }
            }
        }
        item.naturalWidth = target - n;
        item.minimumWidth = target - gap.minimumX;
    } else if (isIndentMark(i)) {
        int32_t avail = itemAvail(i);
        int32_t target = n;
        // Mode 1 puts the target at the auto-indent amount, and mode 2 puts it that far past the
        // current x. Any other mode leaves the mark with no width.
        if (autoIndent != nullptr && autoIndent->mode == 1) {
            target = autoIndent->amount;
        } else if (autoIndent != nullptr && autoIndent->mode == 2) {
            target = n + autoIndent->amount;
        }
        target = std::clamp<int32_t>(target, 0, avail);
        item.naturalWidth = std::max<int32_t>(0, target - n);
        item.minimumWidth = std::max<int32_t>(0, target - gap.minimumX);
        if (autoIndent != nullptr) {
            int32_t at = n;
            if (autoIndent->mode == 1) {
                at = autoIndent->amount;
            } else if (autoIndent->mode == 2) {
                at = n + autoIndent->amount;
            }
            // The indent for the gaps after the mark: the same target plus the extra amount,
            // clamped to the available width. Without an auto indent it resets to 0.
            indentAfter = std::clamp<int32_t>(at + autoIndent->extra, 0, avail);
        } else {
            indentAfter = 0;
        }
    } else if (isSpace(i)) {
        // A space at the start of a visual line takes no room; elsewhere it may shrink to three
        // quarters of its advance (40 becomes 30).
        item.naturalWidth = n == 0 ? 0 : element.advance;
        item.minimumWidth = n == 0 ? 0 : element.advance * 3 / 4;
    } else if (isIdeographicSpace(i)) {
        // An ideographic space collapses at a visual line start, except as the very first item of
        // the logical line, and it never shrinks.
        item.naturalWidth = (n == 0 && i > 0) ? 0 : element.advance;
        item.minimumWidth = item.naturalWidth;
    } else {
        item.naturalWidth = element.advance;
        item.minimumWidth = element.advance;
    }
    item.naturalEnd = gap.naturalX + item.naturalWidth;
    item.minimumEnd = gap.minimumX + item.minimumWidth;
    item.adjustedEnd = gap.adjustedX + item.naturalWidth;
    item.rubyBefore = 0;
    item.rubyAfter = 0;
    if (element.rubyText) {
        computeRuby(i);
        int32_t room = item.rubyBefore + item.rubyAfter;
        item.naturalEnd += room;
        item.minimumEnd += room;
        item.adjustedEnd += room;
    }
    gaps_[static_cast<size_t>(i + 1)].indent = indentAfter;
}

// Alternates gap and item from `from`, ending with gap `to` but not item `to`. Example: (3, 5)
// computes gap 3, item 3, gap 4, item 4, gap 5.
void LayoutedLogicalLine::recompute(int from, int to)
{
    for (int g = from; g <= to; ++g) {
        computeGap(g);
        if (g < to) {
            computeItem(g);
        }
    }
}

// Requires item i to carry a ruby text. The range grows through neighbours of the same ruby group,
// or of the same ruby text when there is no group, and stops at line-start gaps. It then adds up
// ruby and base widths for computeRuby and placeRuby.
RubyRange LayoutedLogicalLine::rubyRange(int i) const
{
    const RubyText* own = rubyOf(i);
    const Ruby* group = own->group.get();
    auto belongs = [&](int j) {
        const RubyText* other = rubyOf(j);
        if (other == nullptr) {
            return false;
        }
        return group != nullptr ? other->group.get() == group : other == own;
    };
    RubyRange range;
    range.first = i;
    range.last = i;
    // Stops at a line-start gap, so a range never crosses a visual line break.
    while (range.first > 0 && !gaps_[static_cast<size_t>(range.first)].lineStart && belongs(range.first - 1)) {
        --range.first;
    }
    while (range.last + 1 < itemCount() && !gaps_[static_cast<size_t>(range.last + 1)].lineStart &&
           belongs(range.last + 1)) {
        ++range.last;
    }
    // Narrowed to the item's own ruby text when several share the range and
    // each of them fits over its own bases.
    bool several = false;
    bool allFit = true;
    int32_t runBase = 0;
    for (int j = range.first; j <= range.last; ++j) {
        const RubyText* ruby = rubyOf(j);
        if (j > range.first && ruby != rubyOf(j - 1)) {
            several = true;
        }
        runBase += items_[static_cast<size_t>(j)].element->advance;
        if (j == range.last || rubyOf(j + 1) != ruby) {
            // Example: R1 width 30 over two bases of 20 fits in 40, and R2 width 20 over one base
            // of 20 fits, so the range narrows to the item's own text.
            allFit = allFit && ruby->totalWidth <= runBase;
            runBase = 0;
        }
    }
    if (several && allFit) {
        int first = i;
        while (first > range.first && rubyOf(first - 1) == own) {
            --first;
        }
        int last = i;
        while (last < range.last && rubyOf(last + 1) == own) {
            ++last;
        }
        range.first = first;
        range.last = last;
    }
    for (int j = range.first; j <= range.last; ++j) {
        const RubyText* ruby = rubyOf(j);
        if (j == range.first || ruby != rubyOf(j - 1)) {
            // A ruby text that spans several bases is counted only once, at its first base.
            range.rubyWidth += ruby->totalWidth;
            range.rubyChars += static_cast<int32_t>(ruby->rubyChars.size());
        }
        // Ruby bases are never spaces, tabs or indent marks: their natural
        // width is their advance.
        range.baseWidth += items_[static_cast<size_t>(j)].element->advance;
        ++range.baseCount;
    }
    return range;
}

// How far the first ruby character may hang into the room before its base. Within a line this is
// the gap's pair space, or the indent when the item starts fresh. Example: space 15 and a first
// ruby character of 20 give 15. With no space, it may hang over a preceding item of the listed
// classes, up to that item's width.
int32_t LayoutedLogicalLine::startOverhang(int i) const
{
    const LayoutGap& gap = gaps_[static_cast<size_t>(i)];
    const RubyText* ruby = rubyOf(i);
    // No overhang at the start of a visual line or for a ruby text without characters.
    if (gap.naturalX == 0 || gap.lineStart || ruby->rubyChars.empty()) {
        return 0;
    }
    int32_t w = ruby->rubyChars.front()->advance;
    int32_t s = (i == 0 || gap.prevNaturalEnd == 0) ? gap.indent : gap.space;
    if (s > 0) {
        return std::min(s, w);
    }
    if (i > 0 && classIn(items_[static_cast<size_t>(i - 1)].charClass, {12, 15, 17})) {
        return std::min(w, items_[static_cast<size_t>(i - 1)].naturalWidth);
    }
    return 0;
}

// The mirror of startOverhang for the last ruby character, using the space of the following gap or
// an advance of a following item of the listed classes. Example: space 0, a next item of a listed
// class with advance 30 and a last ruby character of 20 give 20.
int32_t LayoutedLogicalLine::endOverhang(int i) const
{
    const RubyText* ruby = rubyOf(i);
    const LayoutGap& next = gaps_[static_cast<size_t>(i + 1)];
    if (items_[static_cast<size_t>(i)].naturalEnd == 0 || next.lineStart || ruby->rubyChars.empty()) {
        return 0;
    }
    int32_t w = ruby->rubyChars.back()->advance;
    if (next.space > 0) {
        return std::min(next.space, w);
    }
    // The next item follows a visible one, so its natural width is its advance.
    if (i + 1 < itemCount() && classIn(items_[static_cast<size_t>(i + 1)].charClass, {2, 7, 8, 9, 10, 12, 15, 17})) {
        return std::min(w, items_[static_cast<size_t>(i + 1)].element->advance);
    }
    return 0;
}

// Runs from computeItem for each base, so every base works out its own share of the room. When the
// ruby is wider than its bases, the excess is spread over the bases and each share is split before
// and after; the range's outer edges are then trimmed by overhangs.
void LayoutedLogicalLine::computeRuby(int i)
{
    LayoutItem& item = items_[static_cast<size_t>(i)];
    RubyRange range = rubyRange(i);
    // A ruby text without characters takes no room.
    if (range.rubyChars == 0 || range.baseWidth >= range.rubyWidth) {
        return;
    }
    int32_t extra = range.rubyWidth - range.baseWidth;
    int32_t j = i - range.first;
    // Earlier bases take the remainder. Example: ruby 71 over three bases totalling 40 leaves 31,
    // so base 0 gets 11 and bases 1 and 2 get 10. A share of 11 splits into 5 before and 6 after.
    int32_t per = extra / range.baseCount + (j < extra % range.baseCount ? 1 : 0);
    item.rubyBefore = per / 2;
    item.rubyAfter = per - per / 2;
    if (i == range.first) {
        item.rubyBefore = std::max<int32_t>(0, item.rubyBefore - startOverhang(i));
    }
    if (i == range.last) {
        item.rubyAfter = std::max<int32_t>(0, item.rubyAfter - endOverhang(i));
    }
}

// Moves back to just after the last tab or indent mark in [limit, gap), or to limit. Stretching
// and shrinking only act after that point, because a tab takes up any earlier change in width.
int LayoutedLogicalLine::walkBackToTab(int gap, int limit) const
{
    while (gap != limit && !isTab(gap - 1) && !isIndentMark(gap - 1)) {
        --gap;
    }
    return gap;
}

// Moves back over trailing spaces, so the line end is measured at its last visible item.
int LayoutedLogicalLine::walkBackOverSpaces(int gap, int limit) const
{
    while (gap != limit && isAnySpace(gap - 1)) {
        --gap;
    }
    return gap;
}

// The same test computeGap uses to chain a gap onto the previous item's ends.
bool LayoutedLogicalLine::contributes(int g) const
{
    return g > 0 && !gaps_[static_cast<size_t>(g)].lineStart && items_[static_cast<size_t>(g - 1)].naturalEnd != 0;
}

// Stretch room at level k. Level 0 gives a gap before a space half the space's advance (40 gives
// 20); level 1 gives twice the mixed space; level 2 tops the gap up to a quarter of the previous
// full width; level 3 gives 1000 where a break is allowed. Gaps right after a tab or indent mark
// never stretch.
int32_t LayoutedLogicalLine::stretchPriority(int g, int k) const
{
    if (!contributes(g) || isTab(g - 1) || isIndentMark(g - 1)) {
        return 0;
    }
    const LayoutGap& gap = gaps_[static_cast<size_t>(g)];
    switch (k) {
    case 0:
        if (g < itemCount() && isSpace(g) && gap.naturalX != 0) {
            int32_t advance = items_[static_cast<size_t>(g)].element->advance;
            return advance * 3 / 2 - advance;
        }
        return 0;
    case 1:
        return gap.mixedSpace * 2;
    case 2:
        return gap.stretchAllowed
                   ? std::max<int32_t>(0, items_[static_cast<size_t>(g - 1)].element->fullWidth / 4 - gap.space)
                   : 0;
    default:
        return gap.breakAllowed ? 1000 : 0;
    }
}

// Shrink room at level k. The levels add up to the next item's natural-minus-minimum width plus
// the gap's space minus minimumSpace, so shrinking by all of them reaches the minimum positions.
int32_t LayoutedLogicalLine::shrinkPriority(int g, int k) const
{
    if (!contributes(g)) {
        return 0;
    }
    const LayoutGap& gap = gaps_[static_cast<size_t>(g)];
    switch (k) {
    case 0:
        if (g < itemCount()) {
            const LayoutItem& next = items_[static_cast<size_t>(g)];
            return next.naturalWidth - next.minimumWidth;
        }
        return 0;
    case 1:
        return gap.dotSpace;
    case 2:
        return gap.bracketSpace;
    default:
        return gap.mixedSpace / 2;
    }
}

// Scores a break before gap `candidate` for the visual line starting at q; lower is better.
// FLT_MAX marks a line with nothing after its last tab, or one that overflows even at minimum
// widths.
float LayoutedLogicalLine::badness(int candidate, int q, int32_t avail) const
{
    int s = walkBackToTab(candidate, q);
    int t = walkBackOverSpaces(candidate, q);
    if (s == t) {
        return FLT_MAX;
    }
    const LayoutItem& last = items_[static_cast<size_t>(t - 1)];
    const int32_t h = last.naturalEnd;
    const int32_t l = last.minimumEnd;
    const int32_t m = avail;
    if (m < l) {
        return FLT_MAX;
    }
    if (m < h) {
        // Here l <= m < h, so h - l is positive. Example: natural end 110, minimum end 100 and
        // avail 105 give 0.5 squared = 0.25.
        float r = static_cast<float>(h - m) / static_cast<float>(h - l);
        return r * r;
    }
    // An exact fit, and the final visual line of the logical line, cost nothing however short they
    // are.
    if (h == m || candidate == lastGap()) {
        return 0.0f;
    }
    // Only levels 0..2 count here; the break-allowed level 3 is left out.
    int64_t stretch = 0;
    for (int g = s; g < t; ++g) {
        for (int k = 0; k < 3; ++k) {
            stretch += stretchPriority(g, k);
        }
    }
    // Example: 20 units short with stretch 40 gives 10 * 0.5² = 2.5. With no stretch at all, the
    // shortfall is weighted by 10000.
    float w = stretch < 1 ? static_cast<float>(m - h) * 10000.0f
                          : static_cast<float>(m - h) / static_cast<float>(stretch);
    return 10.0f * w * w;
}

// Leaves the whole logical line as one unbroken run, so the last item's naturalEnd is its full
// natural length, which scoreWidth reads.
void LayoutedLogicalLine::removeBreaks()
{
    for (int g = 0; g <= lastGap(); ++g) {
        gaps_[static_cast<size_t>(g)].lineStart = false;
    }
    firstLineStart_ = lastGap() + 1;
    breaks_.clear();
    recompute(0);
}

// Breaks the line greedily, one visual line at a time from gap q. Each line takes the best badness
// among break candidates at or before the first overflow, so q always moves forward.
void LayoutedLogicalLine::breakLines(int32_t width)
{
    width_ = width;
    removeBreaks();
    const int end = lastGap();
    int q = 0;
    while (q != end) {
        // The visual line's index is the number of breaks made so far.
        const int32_t avail = availOf(static_cast<int>(breaks_.size()));
        // Overflow search: the first break opportunity whose text reaches the
        // available width, positions computed as the walk goes.
        computeGap(q);
        computeItem(q);
        int c = q + 1;
        computeGap(c);
        while (c != end && !gaps_[static_cast<size_t>(c)].lineStart) {
            const LayoutGap& gap = gaps_[static_cast<size_t>(c)];
            // The gap right after a space is never the overflow point, so trailing spaces stay on
            // the line being built.
            if (gap.breakAllowed && gap.prevNaturalEnd >= avail && !isAnySpace(c - 1)) {
                break;
            }
            computeItem(c);
            ++c;
            computeGap(c);
        }
        // Candidates backwards from there while the badness improves.
        int best = -1;
        float bestBadness = FLT_MAX;
        int candidate = c;
        for (;;) {
            setLineStart(candidate, true);
            recompute(q, candidate);
            int s = walkBackToTab(candidate, q);
            int t = walkBackOverSpaces(candidate, q);
            float bad = badness(candidate, q, avail);
            // Each trial mark is removed again, so the next trial and rubyRange see only the
            // committed breaks.
            setLineStart(candidate, false);
            if (bad < bestBadness) {
                best = candidate;
                bestBadness = bad;
                if (bad == 0.0f) {
                    break;
                }
            } else if (best >= 0) {
                break;
            }
            // No content after the last tab here means earlier candidates can only be worse, so
            // the search stops.
            if (s == t) {
                break;
            }
            int g = candidate - 1;
            // Never goes back to q itself, so every visual line keeps at least one item.
            while (g > q && !gaps_[static_cast<size_t>(g)].breakAllowed) {
                --g;
            }
            if (g <= q) {
                break;
            }
            candidate = g;
        }
        if (best < 0) {
            // Forced: as many items as fit at their minimum widths, at least one.
            recompute(q, q + 1);
            // Item g is checked against avail at its minimum end and, if it overflows, moves to
            // the next line; g starts at q + 1 so the loop ends with at least one item.
            int g = q + 1;
            while (g != end) {
                computeItem(g);
                if (items_[static_cast<size_t>(g)].minimumEnd > avail) {
                    break;
                }
                ++g;
                computeGap(g);
            }
            best = g;
        }
        setLineStart(best, true);
        recompute(q, best);
        breaks_.push_back(best);
        q = best;
    }
}

// Fills the levels in order until amount is used up; any rest beyond all levels is left unspread.
// Each level's take is split over the gaps in proportion to their room. The remainders are carried
// so the shares add up exactly. Example: take 10 over three gaps of room 1 gives 3, 3 and 4.
void LayoutedLogicalLine::distribute(int from, int to, int32_t amount, bool shrink)
{
    int64_t totals[4] = {0, 0, 0, 0};
    for (int g = from; g < to; ++g) {
        for (int k = 0; k < 4; ++k) {
            totals[k] += shrink ? shrinkPriority(g, k) : stretchPriority(g, k);
        }
    }
    int64_t left = amount;
    int64_t take[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        if (totals[k] > 0) {
            take[k] = std::min(left, totals[k]);
            left -= take[k];
        }
    }
    int64_t carry[4] = {0, 0, 0, 0};
    for (int g = from; g < to; ++g) {
        int64_t share = 0;
        for (int k = 0; k < 4; ++k) {
            int64_t c = shrink ? shrinkPriority(g, k) : stretchPriority(g, k);
            if (c == 0 || totals[k] <= 0) {
                continue;
            }
            int64_t v = c * take[k] + carry[k];
            share += v / totals[k];
            carry[k] = v % totals[k];
        }
        // Overwrites the gap's adjustment, negated when shrinking; adjustedX applies it on the
        // next recompute.
        gaps_[static_cast<size_t>(g)].adjustment = static_cast<int32_t>(shrink ? -share : share);
    }
}

// For each visual line, compares the natural end of its last visible item with the available
// width. An overfull line shrinks after its last tab. An underfull line uses its alignment value:
// 0 stretches all but the final visual line, 4 stretches every line, and 2 and 3 shift the start
// gap by all or half of the free space.
void LayoutedLogicalLine::justify()
{
    for (LayoutGap& gap : gaps_) {
        gap.adjustment = 0;
    }
    int start = 0;
    for (size_t i = 0; i < breaks_.size(); ++i) {
        const int end = breaks_[i];
        const int p = walkBackToTab(end, start);
        const int q = walkBackOverSpaces(end, start);
        // The first recompute gives natural ends without adjustments; the second, after
        // distribute, carries the adjustments into adjustedX.
        recompute(start, end);
        if (p != q) {
            const int32_t a = availOf(static_cast<int>(i));
            const int32_t b = items_[static_cast<size_t>(q - 1)].naturalEnd;
            if (a < b) {
                distribute(p, q, b - a, true);
            } else if (b < a) {
                switch (lineMode().alignment) {
                case 0:
                    if (end != lastGap()) {
                        distribute(p, q, a - b, false);
                    }
                    break;
                case 4:
                    distribute(p, q, a - b, false);
                    break;
                case 2:
                    // An adjustment at gap p moves every later item on the line, because adjustedX
                    // chains through adjustedEnd. Example: 40 free gives 40 here, or 20 for
                    // alignment 3.
                    gaps_[static_cast<size_t>(p)].adjustment = a - b;
                    break;
                case 3:
                    gaps_[static_cast<size_t>(p)].adjustment = (a - b) / 2;
                    break;
                default:
                    break;
                }
            }
        }
        recompute(start, end);
        start = end;
    }
}

void LayoutedLogicalLine::placeRuby(int first, int32_t x, int32_t baseline, int32_t lineNumber)
{
    // range.rubyChars > 0 means some ruby text in the range has a character, so firstChar is set
    // before it is used.
    RubyRange range = rubyRange(first);
    if (range.rubyChars == 0) {
        return;
    }
    const Inline& base = *items_[static_cast<size_t>(first)].element;
    const InlinePtr* firstChar = nullptr;
    for (int j = range.first; j <= range.last && firstChar == nullptr; ++j) {
        const RubyText* ruby = rubyOf(j);
        if ((j == range.first || ruby != rubyOf(j - 1)) && !ruby->rubyChars.empty()) {
            firstChar = &ruby->rubyChars.front();
        }
    }
    const int32_t y = baseline + (*firstChar)->ascent - (*firstChar)->height - base.ascent;
    const int32_t k = range.rubyChars;
    const bool spread = range.rubyWidth < range.baseWidth;
    const int32_t e = range.baseWidth - range.rubyWidth;
    int32_t carry = 0;
    int32_t cx = x;
    // A ruby narrower than its bases is spaced out. Example: bases 90 and ruby 60 in 3 characters
    // give e = 30, so the first character starts 5 past x and each one is followed by 10 more.
    if (spread) {
        cx += (e / 2) / k;
        carry = (e / 2) % k;
    } else {
        // A wider ruby starts half a per-base share left of x. Since x already includes
        // rubyBefore, this matches the untrimmed split in computeRuby apart from rounding, and any
        // overhang trim makes it hang over the room before.
        cx -= ((range.rubyWidth - range.baseWidth) / range.baseCount) / 2;
    }
    for (int j = range.first; j <= range.last; ++j) {
        const RubyText* ruby = rubyOf(j);
        // A ruby text spanning several bases is placed once, at its first base.
        if (j != range.first && ruby == rubyOf(j - 1)) {
            continue;
        }
        for (const InlinePtr& ch : ruby->rubyChars) {
            ch->setPosition(cx, y, lineNumber);
            cx += ch->advance;
            if (spread) {
                cx += (e + carry) / k;
                carry = (e + carry) % k;
            }
        }
    }
}

// Lays the visual lines out from y, advancing lineNumber once per visual line. A fixed height,
// when set, replaces the natural height and ascent. A logical line with no breaks only takes one
// line height and records nothing.
void LayoutedLogicalLine::place(int32_t y, int32_t* lineNumber)
{
    top_ = y;
    records_.clear();
    const LogicalLine& line = *line_;
    const bool fixed = line.fixedHeight >= 0;
    const int32_t lineHeight = fixed ? line.fixedHeight : line.naturalHeight;
    const int32_t lineAscent = fixed ? line.fixedAscent : line.naturalAscent;
    const LineMode& mode = lineMode();
    if (breaks_.empty()) {
        bottom_ = y + lineHeight;
        return;
    }
    int start = 0;
    int placedUntil = -1;
    for (size_t i = 0; i < breaks_.size(); ++i) {
        const int end = breaks_[i];
        int32_t topExtent = -(lineAscent + mode.spaceAbove);
        int32_t bottomExtent = lineHeight - lineAscent + mode.spaceBelow;
        for (int j = start; j < end; ++j) {
            LayoutItem& item = items_[static_cast<size_t>(j)];
            const Inline& element = *item.element;
            const int32_t a = element.ascent;
            const int32_t h = element.height;
            switch (element.charAlign) {
            // charAlign chooses the vertical drop of the element against the line's ascent and
            // height. Example: case 0 with ascent 20 and a line ascent of 16 gives a drop of 4.
            case 0:
                item.drop = a - lineAscent;
                break;
            case 1:
                item.drop = a + (lineHeight - 2 * lineAscent) / 2 - h / 2;
                break;
            case 2:
                item.drop = 0;
                break;
            case 3:
                item.drop = a - lineAscent + lineHeight - h;
                break;
            default:
                item.drop = a;
                break;
            }
            int32_t rubyHeight = 0;
            if (element.rubyText && !element.rubyText->rubyChars.empty()) {
                int32_t below = 0;
                int32_t above = 0;
                for (const InlinePtr& ch : element.rubyText->rubyChars) {
                    below = std::max(below, ch->height - ch->ascent);
                    above = std::max(above, ch->ascent);
                }
                rubyHeight = below + above;
            }
            // Ruby above an item raises the top extent. Example: line ascent 16, no space above
            // and ruby 10 high give -26, putting the baseline 26 below y.
            topExtent = std::min(topExtent, item.drop - a - rubyHeight);
            bottomExtent = std::max(bottomExtent, h + item.drop - a);
        }
        const int32_t baseline = y - topExtent;
        const int32_t margin = startMargin(static_cast<int>(i));
        for (int j = start; j < end; ++j) {
            const LayoutItem& item = items_[static_cast<size_t>(j)];
            const int32_t x = margin + item.rubyBefore + gaps_[static_cast<size_t>(j)].adjustedX;
            item.element->setPosition(x, baseline + item.drop, *lineNumber);
            const RubyText* ruby = rubyOf(j);
            // Ruby is placed at the first base of each ruby text, and placedUntil skips texts
            // already placed with an earlier range of the same group.
            if (ruby != nullptr && (j == 0 || rubyOf(j - 1) != ruby) && j > placedUntil) {
                placedUntil = rubyRange(j).last;
                placeRuby(j, x, baseline + item.drop, *lineNumber);
            }
        }
        records_.push_back({y, y + bottomExtent - topExtent});
        // Every visual line adds lineGap; bottom_ takes the last one off again.
        y += mode.lineGap + bottomExtent - topExtent;
        ++*lineNumber;
        start = end;
    }
    bottom_ = y - mode.lineGap;
}

} // namespace detail

// ---- Layouter ----

Layouter::Layouter()
    : defaultLineMode_(boost::make_shared<LineMode>()),
      defaultTabSet_(boost::make_shared<TabSet>()),
      defaultAutoIndent_(boost::make_shared<AutoIndent>())
{
    // Starts with one logical line, because the per-line setters write to the last line and need
    // one to exist.
    newLogicalLine();
}

// Lines already created keep the old shared defaults; only lines made later by newLogicalLine pick
// this one up.
void Layouter::setDefaultLineMode(const LineMode& mode)
{
    defaultLineMode_ = boost::make_shared<LineMode>(mode);
}

void Layouter::setDefaultTabSet(const TabSet& tabs)
{
    defaultTabSet_ = boost::make_shared<TabSet>(tabs);
}

void Layouter::setDefaultAutoIndent(const AutoIndent& indent)
{
    defaultAutoIndent_ = boost::make_shared<AutoIndent>(indent);
}

// Gives the current (last) logical line its own copy; other lines are untouched.
void Layouter::setLineMode(const LineMode& mode)
{
    logicalLines_.back()->lineMode = boost::make_shared<LineMode>(mode);
}

void Layouter::setTabSet(const TabSet& tabs)
{
    logicalLines_.back()->tabSet = boost::make_shared<TabSet>(tabs);
}

void Layouter::setAutoIndent(const AutoIndent& indent)
{
    logicalLines_.back()->autoIndent = boost::make_shared<AutoIndent>(indent);
}

// Shares the current default objects by pointer and copies the fixed line height and ascent.
void Layouter::newLogicalLine()
{
    auto line = boost::make_shared<LogicalLine>();
    line->lineMode = defaultLineMode_;
    line->tabSet = defaultTabSet_;
    line->autoIndent = defaultAutoIndent_;
    line->fixedHeight = fixedLineHeight_;
    line->fixedAscent = fixedAscent_;
    logicalLines_.push_back(line);
}

// Leaves a single empty logical line, so the per-line setters still have a target.
void Layouter::clear()
{
    logicalLines_.clear();
    layoutedLines_.clear();
    newLogicalLine();
}

// Keeps a laid-out line while it refers to the same logical line and has the same element count.
// Otherwise it rebuilds it, keeping the replaced line's width or using the current width for a new
// one.
void Layouter::layoutLogicalLine()
{
    for (size_t i = 0; i < logicalLines_.size(); ++i) {
        const LogicalLinePtr& line = logicalLines_[i];
        if (i < layoutedLines_.size() && layoutedLines_[i]->getLogicalLine() == line &&
            layoutedLines_[i]->getItemCount() == static_cast<int>(line->elements.size())) {
            continue;
        }
        auto layouted = boost::make_shared<detail::LayoutedLogicalLine>(line);
        if (i < layoutedLines_.size()) {
            layouted->setWidth(layoutedLines_[i]->getWidth());
            layoutedLines_[i] = layouted;
        } else {
            layouted->setWidth(getWidth());
            layoutedLines_.push_back(layouted);
        }
    }
}

// Scores a candidate width against the unbroken natural lengths. It takes each visual line's room
// off the length, at least 10 per line. A broken line whose last part is shorter than
// shortLastLine_ adds 23616 / rest². Example: length 250 at width 100 with no indents leaves 50;
// with a limit of 60 that adds about 9.45.
float Layouter::scoreWidth(int32_t width) const
{
    float score = 0.0f;
    for (const auto& line : layoutedLines_) {
        if (line->getItemCount() == 0) {
            continue;
        }
        const LineMode& mode = line->lineMode();
        int32_t rest = line->getItems().back().naturalEnd;
        bool passed = false;
        while (rest > width) {
            int32_t indent = passed ? mode.indent : mode.firstIndent;
            rest -= std::max<int32_t>(10, width - mode.endIndent - indent);
            passed = true;
        }
        if (passed && rest >= 1 && rest < shortLastLine_) {
            score += 23616.0f / static_cast<float>(rest * rest);
        }
    }
    return score;
}

// Tries the candidates in order, and the first one that scores zero wins outright. Otherwise the
// lowest score wins, and ties go to the later candidate.
void Layouter::chooseAutoWidth()
{
    for (const auto& line : layoutedLines_) {
        line->removeBreaks();
    }
    float scores[3];
    for (int i = 0; i < 3; ++i) {
        scores[i] = scoreWidth(candidateWidths_[i]);
        if (scores[i] == 0.0f) {
            currentWidth_ = candidateWidths_[i];
            return;
        }
    }
    if (scores[0] < scores[1] && scores[0] < scores[2]) {
        currentWidth_ = candidateWidths_[0];
    } else if (scores[1] < scores[2]) {
        currentWidth_ = candidateWidths_[1];
    } else {
        currentWidth_ = candidateWidths_[2];
    }
}

// Lines are broken in order, because each one starts with the indent the previous line ended with;
// the first starts at 0.
void Layouter::breakAllLines()
{
    int32_t carry = 0;
    for (const auto& line : layoutedLines_) {
        line->setFirstIndent(carry);
        line->breakLines(getWidth());
        carry = line->getLastIndent();
    }
}

// Runs between breaking and justifying. It shrinks every line to the widest used visual line, so
// justify and availOf then fill that narrower width; a fixed width is left alone.
void Layouter::fitWidthToContent()
{
    if (fixedWidth_ >= 0) {
        return;
    }
    int32_t widest = 0;
    for (const auto& line : layoutedLines_) {
        const LineMode& mode = line->lineMode();
        int start = 0;
        const std::vector<int>& breaks = line->getBreaks();
        for (size_t i = 0; i < breaks.size(); ++i) {
            const int end = breaks[i];
            int32_t content = end > start ? line->getItems()[static_cast<size_t>(end - 1)].naturalEnd : 0;
            int32_t used = line->startMargin(static_cast<int>(i)) + mode.endIndent +
                           std::min(content, line->availOf(static_cast<int>(i)));
            widest = std::max(widest, std::min(line->getWidth(), used));
            start = end;
        }
    }
    currentWidth_ = widest;
    for (const auto& line : layoutedLines_) {
        line->setWidth(widest);
    }
}

// The paragraph gap goes between logical lines only; the trailing one is not counted in the total
// height.
void Layouter::placeLines()
{
    int32_t y = 0;
    int32_t lineNumber = 0;
    for (const auto& line : layoutedLines_) {
        line->justify();
        line->place(y, &lineNumber);
        y = line->getBottom() + line->lineMode().paragraphGap;
    }
    totalHeight_ = layoutedLines_.empty() ? 0 : y - layoutedLines_.back()->lineMode().paragraphGap;
}

// Widths must be settled before breaking, and breaks before fitting the width and placing the
// lines.
void Layouter::layout()
{
    layoutLogicalLine();
    if (fixedWidth_ < 0) {
        chooseAutoWidth();
    }
    breakAllLines();
    fitWidthToContent();
    placeLines();
}

// A logical line with no breaks still counts as one visual line, matching its single line height
// in place.
int Layouter::getVisualLineCount() const
{
    int count = 0;
    for (const auto& line : layoutedLines_) {
        count += std::max<int>(1, static_cast<int>(line->getBreaks().size()));
    }
    return count;
}

// Turns a visual line number into a logical line index and a visual index within that line. A
// number past the end gives an index equal to the line count.
std::pair<int, int> Layouter::locateVisualLine(int n) const
{
    int index = 0;
    for (const auto& line : layoutedLines_) {
        int count = std::max<int>(1, static_cast<int>(line->getBreaks().size()));
        if (n < count) {
            return {index, n};
        }
        n -= count;
        ++index;
    }
    return {index, n};
}

// Past the end gives the bottom of the last line; a line without records gives its top.
int32_t Layouter::getVisualLineTop(int n) const
{
    auto [index, visual] = locateVisualLine(n);
    if (index >= static_cast<int>(layoutedLines_.size())) {
        return layoutedLines_.empty() ? 0 : layoutedLines_.back()->getBottom();
    }
    const auto& line = *layoutedLines_[static_cast<size_t>(index)];
    const auto& records = line.getRecords();
    if (visual < static_cast<int>(records.size())) {
        return records[static_cast<size_t>(visual)].top;
    }
    return records.empty() ? line.getTop() : line.getBottom();
}

// Past the end falls back to the default line mode's alignment.
int32_t Layouter::getVisualLineAlignment(int n) const
{
    auto [index, visual] = locateVisualLine(n);
    (void)visual;
    if (index >= static_cast<int>(layoutedLines_.size())) {
        return defaultLineMode_->alignment;
    }
    return layoutedLines_[static_cast<size_t>(index)]->lineMode().alignment;
}

// Sets [first, end) to the items of the visual line; a line without breaks gives the empty range
// 0, 0.
const detail::LayoutedLogicalLine* Layouter::visualLineItems(int n, int* first, int* end) const
{
    auto [index, visual] = locateVisualLine(n);
    if (index >= static_cast<int>(layoutedLines_.size())) {
        return nullptr;
    }
    const auto& line = *layoutedLines_[static_cast<size_t>(index)];
    const auto& breaks = line.getBreaks();
    *first = 0;
    *end = 0;
    if (visual < static_cast<int>(breaks.size())) {
        *first = visual == 0 ? 0 : breaks[static_cast<size_t>(visual - 1)];
        *end = breaks[static_cast<size_t>(visual)];
    }
    return &line;
}

// An empty visual line reports its full width, and so does a number past the end.
int32_t Layouter::getVisualLineStartX(int n) const
{
    int first;
    int end;
    const detail::LayoutedLogicalLine* line = visualLineItems(n, &first, &end);
    if (line == nullptr) {
        return getWidth();
    }
    if (first == end) {
        return line->getWidth();
    }
    return line->getItems()[static_cast<size_t>(first)].element->along;
}

// The room left after the last item's start plus its natural width; an empty visual line is all
// free space.
int32_t Layouter::getVisualLineFreeSpace(int n) const
{
    int first;
    int end;
    const detail::LayoutedLogicalLine* line = visualLineItems(n, &first, &end);
    if (line == nullptr) {
        return getWidth();
    }
    if (first == end) {
        return line->getWidth();
    }
    const auto& last = line->getItems()[static_cast<size_t>(end - 1)];
    return line->getWidth() - (last.element->along + last.naturalWidth);
}

} // namespace nuvo::textlayout
