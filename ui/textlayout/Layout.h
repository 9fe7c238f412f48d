// Japanese text layout: a document of inline elements (characters, inline
// images) is broken into visual lines at the places the line-breaking
// classes allow, by least badness; each visual line is then justified or
// aligned by shrinking and stretching the class-pair spaces in a fixed
// priority order, ruby is spread over its base characters, and every element
// gets its position. Nothing here measures or draws: the owner creates the
// elements with their metrics and reads the positions back.
//
// All quantities are integer pixels, divisions truncate; badness and width
// scores are floats.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace nuvo::textlayout {

class RubyText;

// One element of the document. y (across) is the element's baseline.
class Inline {
public:
    virtual ~Inline() = default;
    virtual void setPosition(int32_t x, int32_t y, int32_t line);

    int32_t fullWidth = 0;  // em size: class-pair spaces are 1/120 of it
    int32_t advance = 0;    // width
    int32_t ascent = 0;     // top to baseline
    int32_t height = 0;     // total height
    int32_t code = -1;      // character code of the code page, -1 for no character
    int32_t breakClass = 0; // the class when code is -1
    boost::shared_ptr<RubyText> rubyText;
    int32_t charAlign = 1; // 0 top, 1 centre, 2 baseline, 3 bottom, other: top on the baseline
    int32_t along = 0;
    int32_t across = 0;
    int32_t visualLine = 0;
};
using InlinePtr = boost::shared_ptr<Inline>;

// A compound group of ruby texts: only its identity matters.
class Ruby {};
using RubyPtr = boost::shared_ptr<Ruby>;

// The ruby of one run of base elements; every base element holds the same pointer.
class RubyText {
public:
    std::vector<InlinePtr> rubyChars;
    RubyPtr group;
    int32_t totalWidth = 0; // sum of the ruby characters' advances
};
using RubyTextPtr = boost::shared_ptr<RubyText>;

struct LineMode {
    int32_t firstIndent = 0;
    int32_t indent = 0;
    int32_t endIndent = 0;
    int32_t alignment = 0; // 0 justify but the last line, 1 start, 2 end, 3 centre, 4 justify every line
    int32_t spaceAbove = 0;
    int32_t spaceBelow = 0;
    int32_t lineGap = 0;
    int32_t paragraphGap = 0;
};
using LineModePtr = boost::shared_ptr<LineMode>;

struct TabSet {
    std::vector<int32_t> stops; // from the start margin, ascending
};
using TabSetPtr = boost::shared_ptr<TabSet>;

// How the indent mark (code 31) sets the indent of the following visual lines.
struct AutoIndent {
    int32_t mode = 0; // 1 absolute, 2 relative to the mark, other: at the mark
    int32_t amount = 0;
    int32_t extra = 0;
};
using AutoIndentPtr = boost::shared_ptr<AutoIndent>;

// One paragraph.
class LogicalLine {
public:
    std::vector<InlinePtr> elements;
    LineModePtr lineMode;
    TabSetPtr tabSet;
    AutoIndentPtr autoIndent;
    int32_t naturalHeight = 0;
    int32_t naturalAscent = 0;
    int32_t fixedHeight = -1; // used with fixedAscent when 0 or more
    int32_t fixedAscent = -1;
};
using LogicalLinePtr = boost::shared_ptr<LogicalLine>;

namespace detail {

// The chain of a laid-out line alternates gaps and items: gap 0, item 0,
// gap 1, ..., item n - 1, gap n. Item i lies between gaps i and i + 1.
struct LayoutItem {
    InlinePtr element;
    int32_t charClass = 0;
    int32_t naturalWidth = 0;
    int32_t minimumWidth = 0;
    int32_t naturalEnd = 0;
    int32_t minimumEnd = 0;
    int32_t adjustedEnd = 0;
    int32_t rubyBefore = 0;
    int32_t rubyAfter = 0;
    int32_t drop = 0;
};

struct LayoutGap {
    int32_t space = 0;
    int32_t minimumSpace = 0;
    int32_t dotSpace = 0;
    int32_t bracketSpace = 0;
    int32_t mixedSpace = 0;
    bool breakAllowed = false;
    bool stretchAllowed = false;
    bool lineStart = false;
    int32_t indent = 0;
    int32_t prevNaturalEnd = 0;
    int32_t prevMinimumEnd = 0;
    int32_t prevAdjustedEnd = 0;
    int32_t naturalX = 0;
    int32_t minimumX = 0;
    int32_t adjustedX = 0;
    int32_t adjustment = 0;
};

struct VisualLineRecord {
    int32_t top = 0;
    int32_t bottom = 0;
};

// The range of ruby bases that share the room of their ruby, and its sums.
struct RubyRange {
    int first = 0; // items [first, last]
    int last = 0;
    int32_t rubyWidth = 0; // R
    int32_t rubyChars = 0; // k
    int32_t baseWidth = 0; // B
    int32_t baseCount = 0; // m
};

class LayoutedLogicalLine {
public:
    // Classifies the elements and builds the chain with its class-pair gaps.
    explicit LayoutedLogicalLine(const LogicalLinePtr& line);

    void breakLines(int32_t width);
    void removeBreaks();
    void justify();
    // Places the elements from `y` on, numbering visual lines from `*lineNumber`.
    void place(int32_t y, int32_t* lineNumber);

    const LogicalLinePtr& getLogicalLine() const { return line_; }
    int getItemCount() const { return static_cast<int>(items_.size()); }
    const std::vector<LayoutItem>& getItems() const { return items_; }
    const std::vector<LayoutGap>& getGaps() const { return gaps_; }
    // Gap indexes where each visual line ends.
    const std::vector<int>& getBreaks() const { return breaks_; }
    const std::vector<VisualLineRecord>& getRecords() const { return records_; }
    int32_t getWidth() const { return width_; }
    void setWidth(int32_t width) { width_ = width; }
    int32_t getTop() const { return top_; }
    int32_t getBottom() const { return bottom_; }
    void setFirstIndent(int32_t indent) { gaps_.front().indent = indent; }
    int32_t getLastIndent() const { return gaps_.back().indent; }

    // Start margin and available width of visual line `index`.
    int32_t startMargin(int index) const;
    int32_t availOf(int index) const;
    const LineMode& lineMode() const;

    RubyRange rubyRange(int item) const;

private:
    bool isTab(int item) const;
    bool isIndentMark(int item) const;
    bool isSpace(int item) const;
    bool isIdeographicSpace(int item) const;
    bool isAnySpace(int item) const { return isSpace(item) || isIdeographicSpace(item); }
    int itemCount() const { return static_cast<int>(items_.size()); }
    int lastGap() const { return itemCount(); }
    const RubyText* rubyOf(int item) const { return items_[static_cast<size_t>(item)].element->rubyText.get(); }

    // Positions of gaps and items from gap `from` through gap `to`.
    void recompute(int from, int to);
    void recompute(int from) { recompute(from, lastGap()); }
    void computeGap(int gap);
    void computeItem(int item);
    int32_t itemAvail(int item) const;
    void computeRuby(int item);
    int32_t startOverhang(int item) const;
    int32_t endOverhang(int item) const;

    void setLineStart(int gap, bool on);
    int walkBackToTab(int gap, int limit) const;
    int walkBackOverSpaces(int gap, int limit) const;
    float badness(int candidate, int q, int32_t avail) const;

    int32_t stretchPriority(int gap, int k) const;
    int32_t shrinkPriority(int gap, int k) const;
    bool contributes(int gap) const;
    void distribute(int from, int to, int32_t amount, bool shrink);

    void placeRuby(int first, int32_t x, int32_t baseline, int32_t lineNumber);

    LogicalLinePtr line_;
    std::vector<LayoutItem> items_;
    std::vector<LayoutGap> gaps_;
    std::vector<int> breaks_;
    std::vector<VisualLineRecord> records_;
    int firstLineStart_; // the first gap marked as a line start, past the end when none
    int32_t width_ = 0;
    int32_t top_ = 0;
    int32_t bottom_ = 0;
};
using LayoutedLogicalLinePtr = boost::shared_ptr<LayoutedLogicalLine>;

} // namespace detail

class Layouter {
public:
    Layouter();

    void setDefaultLineMode(const LineMode& mode);
    void setDefaultTabSet(const TabSet& tabs);
    void setDefaultAutoIndent(const AutoIndent& indent);
    void setLineMode(const LineMode& mode);
    void setTabSet(const TabSet& tabs);
    void setAutoIndent(const AutoIndent& indent);
    const LineMode& getDefaultLineMode() const { return *defaultLineMode_; }

    void setFixedWidth(int32_t width) { fixedWidth_ = width; }
    int32_t getFixedWidth() const { return fixedWidth_; }
    void setFixedLineHeight(int32_t height, int32_t ascent)
    {
        fixedLineHeight_ = height;
        fixedAscent_ = ascent;
    }
    int32_t getFixedLineHeight() const { return fixedLineHeight_; }
    int32_t getFixedAscent() const { return fixedAscent_; }

    void newLogicalLine();
    void clear();
    const std::vector<LogicalLinePtr>& getLogicalLines() const { return logicalLines_; }
    const LogicalLinePtr& getCurrentLine() const { return logicalLines_.back(); }
    const std::vector<detail::LayoutedLogicalLinePtr>& getLayoutedLines() const { return layoutedLines_; }

    // The steps, in this order, after each change.
    void layoutLogicalLine();
    void chooseAutoWidth();
    void breakAllLines();
    void fitWidthToContent();
    void placeLines();
    // All five, the automatic width only without a fixed width.
    void layout();

    float scoreWidth(int32_t width) const;

    int32_t getWidth() const { return fixedWidth_ >= 0 ? fixedWidth_ : currentWidth_; }
    int32_t getTotalHeight() const { return totalHeight_; }
    int getVisualLineCount() const;
    // (logical line, visual line within it).
    std::pair<int, int> locateVisualLine(int n) const;
    int32_t getVisualLineTop(int n) const;
    int32_t getVisualLineAlignment(int n) const;
    int32_t getVisualLineStartX(int n) const;
    int32_t getVisualLineFreeSpace(int n) const;

private:
    // The layouted line of visual line n and its items [first, end) (empty
    // past its breaks); null past the last line.
    const detail::LayoutedLogicalLine* visualLineItems(int n, int* first, int* end) const;

    LineModePtr defaultLineMode_;
    TabSetPtr defaultTabSet_;
    AutoIndentPtr defaultAutoIndent_;
    int32_t fixedLineHeight_ = -1;
    int32_t fixedAscent_ = -1;
    int32_t fixedWidth_ = -1;
    int32_t currentWidth_ = 100;
    int32_t candidateWidths_[3] = {400, 350, 450};
    int32_t shortLastLine_ = 120;
    int32_t totalHeight_ = 0;
    std::vector<LogicalLinePtr> logicalLines_;
    std::vector<detail::LayoutedLogicalLinePtr> layoutedLines_;
};

} // namespace nuvo::textlayout
