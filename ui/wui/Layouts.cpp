/*
 * Sizes and places a container's children for three layout styles. Each style measures its
 * children into temporaries built per call: grid cells, flow lines, or the bounds of overlapping
 * children. getPreferredSize reports the measured extent, while layoutChildren measures again
 * against the content rectangle and then calls applySize and setPosition on each child. Children
 * that are not UIComponents are skipped, and children with an absolute position bypass the layout
 * and sit at their style rectangle from the content corner. Free space in a cell, line or content
 * area is split between a child's two springs per axis, into empty space or extra size.
 */
#include "ui/wui/Layouts.h"

#include "ui/wui/UIComponent.h"

#include <algorithm>
#include <cstdlib>

namespace nuvo::wui {

using nuvo::imagecompo::Component;
using nuvo::math::Point;
using nuvo::math::Rect;
using nuvo::math::Size;

namespace {

// Wrapping addition and subtraction: the arithmetic is done unsigned, so overflow wraps in two's
// complement instead of being undefined; add(INT32_MAX, 1) gives INT32_MIN.
int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// Magnitude taken in 64 bits, so mag(INT32_MIN) is 2147483648 rather than an overflow.
int64_t mag(int32_t v) { return std::llabs(static_cast<int64_t>(v)); }

// part × weight / total, truncated, kept in 32 bits.
int32_t share(int32_t part, int64_t weight, int64_t total)
{
    // Callers must pass a nonzero total. The product is 64-bit, so share(100, 1, 3) is 33 with no
    // overflow.
    return static_cast<int32_t>(static_cast<int64_t>(part) * weight / total);
}

// Null for children that are not UIComponents; every loop below skips them.
UIComponent* asUI(Component* c) { return dynamic_cast<UIComponent*>(c); }

bool isAbsolute(const UIComponent* c) { return c->position.isAbsolutePosition(); }

// The container's rectangle less its padded insets.
Rect contentRect(UIComponent* c)
{
    // The padded insets are computed against the container's available size, not its current
    // rectangle.
    const Insets i = c->getPaddedInsets(c->getAvailableSize());
    const Rect& r = c->getRect();
    return Rect(add(r.x, i.left), add(r.y, i.top), sub(sub(r.width, i.left), i.right),
                sub(sub(r.height, i.top), i.bottom));
}

// The free space of one axis split by two springs: a positive spring makes
// space beside the child, any other stretches it.
void splitFree(int32_t free, int32_t springA, int32_t springB, int32_t& spaceA, int32_t& spaceB, int32_t& stretchA,
               int32_t& stretchB)
{
    // Traced: free 10, springA 1 and springB -2 give total 3, first 10·1/3 = 3 and second 7, so
    // spaceA gains 3 and stretchB gains 7. Taking second as the remainder keeps the two parts
    // summing exactly to free. Two zero springs, or no free space, leave all four outputs
    // unchanged; outputs are added to, so callers start them at zero.
    const int64_t total = mag(springA) + mag(springB);
    if (total <= 0 || free <= 0)
        return;
    const int32_t first = share(free, mag(springA), total);
    const int32_t second = free - first;
    (springA > 0 ? spaceA : stretchA) += first;
    (springB > 0 ? spaceB : stretchB) += second;
}

// Offset and fill of an alignment: 0, 1, 2 start, centre, end; 3 fill.
void alignIn(int32_t align, int32_t cell, int32_t used, int32_t& offset, int32_t& fill)
{
    // Start, centre and end put none, half or all of the remainder before the child: cell 100 and
    // used 40 give offsets 0, 30 and 60. A child larger than its cell gets a negative offset for
    // centre and end. Fill keeps the offset at 0 and gives the remainder, never negative, as extra
    // size; any other value gives neither.
    offset = 0;
    fill = 0;
    if (align >= 0 && align <= 2)
        offset = share(sub(cell, used), align, 2);
    else if (align == 3)
        fill = std::max(0, sub(cell, used));
}

// An absolute child: its style rectangle at the content corner.
void placeAbsolute(UIComponent* child, const Rect& content)
{
    // Margins and springs are not applied to absolute children; the content size is both the base
    // of the style rectangle and the available size.
    const Size avail(content.width, content.height);
    const Rect s = child->computeStyleRect(avail);
    child->applySize(Size(s.width, s.height), avail);
    child->setPosition(add(content.x, s.x), add(content.y, s.y));
}

// Measures from the origin, so a union starting at (10, 10) with size 20×20 yields 30×30; an empty
// union yields 0×0.
Size unionSize(Rect bounds, const Rect& other)
{
    bounds.unite(other);
    if (bounds.isEmpty())
        return Size(0, 0);
    return Size(bounds.getRight(), bounds.getBottom());
}

} // namespace

// ---- GridLayout

void GridLayout::CellTable::recordCell(int32_t row, int32_t col, int32_t width, int32_t height)
{
    // Cells outside 0..kMaxCells-1 are dropped, so a 257th column or row adds to neither the
    // counts nor the totals.
    if (row < 0 || col < 0 || row >= kMaxCells || col >= kMaxCells)
        return;
    // Growing a count zeroes the newly covered slots from the old count through col, so skipped
    // columns start at width 0. Each column keeps its widest cell and each row its tallest.
    if (col >= colCount) {
        std::fill(colWidths.begin() + colCount, colWidths.begin() + col + 1, 0);
        colCount = col + 1;
    }
    if (row >= rowCount) {
        std::fill(rowHeights.begin() + rowCount, rowHeights.begin() + row + 1, 0);
        rowCount = row + 1;
    }
    colWidths[col] = std::max(colWidths[col], width);
    rowHeights[row] = std::max(rowHeights[row], height);
}

int32_t GridLayout::CellTable::totalWidth(int32_t gap) const
{
    if (colCount == 0)
        return 0;
    // Gaps sit only between tracks: widths 20 and 30 with gap 5 total 55. Both the gap product and
    // the sum wrap in 32 bits.
    int32_t total = static_cast<int32_t>(static_cast<uint32_t>(gap) * static_cast<uint32_t>(colCount - 1));
    for (int32_t i = 0; i < colCount; ++i)
        total = add(total, colWidths[i]);
    return total;
}

int32_t GridLayout::CellTable::totalHeight(int32_t gap) const
{
    if (rowCount == 0)
        return 0;
    int32_t total = static_cast<int32_t>(static_cast<uint32_t>(gap) * static_cast<uint32_t>(rowCount - 1));
    for (int32_t i = 0; i < rowCount; ++i)
        total = add(total, rowHeights[i]);
    return total;
}

int32_t GridLayout::countGridChildren(UIComponent* container)
{
    int32_t n = 0;
    for (Component* c : container->getChildren())
        if (UIComponent* k = asUI(c); k && !isAbsolute(k))
            ++n;
    return n;
}

std::pair<int32_t, int32_t> GridLayout::getGridDimensions(UIComponent* container) const
{
    // The count is 64-bit so n + cols - 1 cannot overflow. A column count wins over a row count: 7
    // children with cols 3 give (3, 3); with only rows 2 they give (4, 2); with neither set, one
    // column of 7 rows.
    const int64_t n = countGridChildren(container);
    if (cols > 0)
        return {cols, static_cast<int32_t>((n + cols - 1) / cols)};
    if (rows > 0)
        return {static_cast<int32_t>((n + rows - 1) / rows), rows};
    return {1, static_cast<int32_t>(n)};
}

void GridLayout::measure(UIComponent* container, const Size& constraint, CellTable& table) const
{
    // Children fill cells in order. By default they run across a row and wrap after the column
    // count; with vertical set they run down a column and wrap after the row count. Absolute
    // children take no cell, and their style rectangles only widen the preferred size through
    // absoluteBounds.
    const auto [columns, rowCount] = getGridDimensions(container);
    int32_t row = 0;
    int32_t col = 0;
    const std::vector<Component*> children = container->getChildren();
    for (Component* c : children) {
        UIComponent* k = asUI(c);
        if (!k)
            continue;
        if (isAbsolute(k)) {
            table.absoluteBounds.unite(k->computeStyleRect(constraint));
            continue;
        }
        const Size s = k->computeSize(constraint);
        table.recordCell(row, col, s.width, s.height);
        if (vertical) {
            if (++row >= rowCount) {
                row = 0;
                ++col;
            }
        } else if (++col >= columns) {
            col = 0;
            ++row;
        }
    }
}

Size GridLayout::getPreferredSize(UIComponent* container, const Size& constraint)
{
    CellTable table;
    measure(container, constraint, table);
    // The cell grid is a box at the origin united with the absolute bounds, so an absolute child
    // outside the cells enlarges the preferred size.
    return unionSize(Rect(0, 0, table.totalWidth(gapCol), table.totalHeight(gapRow)), table.absoluteBounds);
}

void GridLayout::layoutChildren(UIComponent* container)
{
    const Rect content = contentRect(container);
    CellTable table;
    // Measuring again against the content size makes the column widths and row heights reflect the
    // space actually given. Placement then walks the same order as measure, wrapping at the
    // recorded column or row count.
    measure(container, Size(content.width, content.height), table);
    int32_t row = 0;
    int32_t col = 0;
    const std::vector<Component*> children = container->getChildren();
    for (Component* c : children) {
        UIComponent* k = asUI(c);
        if (!k)
            continue;
        if (isAbsolute(k)) {
            placeAbsolute(k, content);
            continue;
        }
        placeChild(k, content, table, row, col);
        if (vertical) {
            if (++row >= table.rowCount) {
                row = 0;
                ++col;
            }
        } else if (++col >= table.colCount) {
            col = 0;
            ++row;
        }
    }
}

void GridLayout::placeChild(UIComponent* child, const Rect& content, const CellTable& table, int32_t row,
                            int32_t col) const
{
    const Size avail(content.width, content.height);
    const Rect s = child->computeStyleRect(avail);
    const Insets sp = child->getSprings();
    const Insets m = child->getMargins(avail);
    // The outer size is the style size plus margins; the cell's free space is whatever the column
    // width or row height leaves beyond it.
    const int32_t ow = add(add(s.width, m.left), m.right);
    const int32_t oh = add(add(s.height, m.top), m.bottom);
    // A cell outside the table, such as one past kMaxCells, counts as 0 by 0, so its child gets no
    // free space.
    const int32_t cw = col >= 0 && col < table.colCount ? table.colWidths[col] : 0;
    const int32_t ch = row >= 0 && row < table.rowCount ? table.rowHeights[row] : 0;
    Insets space;
    Insets stretch;
    // Traced horizontally: cell width 100, style width 40 and margins 5 and 5 give outer 50 and
    // free 50; springs 1 and 1 put 25 of space on each side, so u is 100 and alignment adds
    // nothing.
    splitFree(std::max(0, sub(cw, ow)), sp.left, sp.right, space.left, space.right, stretch.left, stretch.right);
    splitFree(std::max(0, sub(ch, oh)), sp.top, sp.bottom, space.top, space.bottom, stretch.top, stretch.bottom);
    const int32_t u = add(add(add(add(ow, space.left), space.right), stretch.left), stretch.right);
    const int32_t v = add(add(add(add(oh, space.top), space.bottom), stretch.top), stretch.bottom);
    int32_t x, f, y, g;
    // Alignment works on what the springs left over, so a child whose springs took all the free
    // space is neither shifted nor filled.
    alignIn(alignHor, cw, u, x, f);
    alignIn(alignVer, ch, v, y, g);
    // The applied size grows by the stretch shares and by any fill from alignment 3; the space
    // shares only move the child.
    child->applySize(Size(add(add(add(s.width, stretch.left), stretch.right), f),
                          add(add(add(s.height, stretch.top), stretch.bottom), g)),
                     avail);
    // The cell's origin is the content corner plus every earlier column width and its gap; rows
    // work the same way.
    int32_t x0 = content.x;
    for (int32_t i = 0; i < col && i < table.colCount; ++i)
        x0 = add(x0, add(table.colWidths[i], gapCol));
    int32_t y0 = content.y;
    for (int32_t i = 0; i < row && i < table.rowCount; ++i)
        y0 = add(y0, add(table.rowHeights[i], gapRow));
    // The position adds up the cell origin, the style offset, the leading margin, the leading
    // space share and the alignment offset. In the trace above, x is cell x + style x + 5 + 25.
    child->setPosition(add(add(add(add(x0, s.x), m.left), space.left), x),
                       add(add(add(add(y0, s.y), m.top), space.top), y));
}

void GridLayout::getStretchAxes(int32_t* horizontal, int32_t* verticalOut)
{
    // Reports 1 on the axis children are filled along first and 0 on the other.
    if (horizontal)
        *horizontal = vertical ? 0 : 1;
    if (verticalOut)
        *verticalOut = vertical ? 1 : 0;
}

// ---- FlowLayout

namespace {

enum Side { SideLeft, SideTop, SideRight, SideBottom };

// Physical side of the logical main start, cross start, main end, cross end.
Side physicalSide(int32_t flowDir, int logical)
{
    // Rows are flow directions 0 to 3, and columns are the logical sides in the order main start,
    // cross start, main end, cross end. Direction 0 runs left to right with lines stacked from the
    // top, 1 runs top to bottom with lines from the left, 2 runs right to left and 3 runs bottom
    // to top.
    static constexpr Side table[4][4] = {
        {SideLeft, SideTop, SideRight, SideBottom},
        {SideTop, SideLeft, SideBottom, SideRight},
        {SideRight, SideTop, SideLeft, SideBottom},
        {SideBottom, SideLeft, SideTop, SideRight},
    };
    // An unknown direction maps every logical side to the left side.
    if (flowDir < 0 || flowDir > 3)
        return SideLeft;
    return table[flowDir][logical];
}

int32_t& sideOf(Insets& i, Side s)
{
    switch (s) {
    case SideLeft: return i.left;
    case SideTop: return i.top;
    case SideRight: return i.right;
    default: return i.bottom;
    }
}

// The const_cast only reuses the switch; the result is returned by value, so nothing is written.
int32_t sideOf(const Insets& i, Side s) { return sideOf(const_cast<Insets&>(i), s); }

bool horizontalMain(int32_t flowDir) { return flowDir != 1 && flowDir != 3; }

struct Axes {
    Side mainStart, crossStart, mainEnd, crossEnd;
    bool horizontal;
};

Axes axesOf(int32_t flowDir)
{
    return {physicalSide(flowDir, 0), physicalSide(flowDir, 1), physicalSide(flowDir, 2), physicalSide(flowDir, 3),
            horizontalMain(flowDir)};
}

int32_t mainLength(const Rect& r, const Axes& a) { return a.horizontal ? r.width : r.height; }
int32_t crossLength(const Rect& r, const Axes& a) { return a.horizontal ? r.height : r.width; }

int32_t mainExtent(const FlowLayout::Item& it, const Axes& a)
{
    // The main extent is the style length along the flow plus the margins at both of its ends, and
    // crossExtent is the same across it. Neither includes spring shares, which only fullMainExtent
    // and fullCrossExtent add, after distribute has filled them.
    return add(add(mainLength(it.style, a), sideOf(it.margins, a.mainStart)), sideOf(it.margins, a.mainEnd));
}

int32_t crossExtent(const FlowLayout::Item& it, const Axes& a)
{
    return add(add(crossLength(it.style, a), sideOf(it.margins, a.crossStart)), sideOf(it.margins, a.crossEnd));
}

int32_t sharesOn(const FlowLayout::Item& it, Side s) { return add(sideOf(it.space, s), sideOf(it.stretch, s)); }

int32_t fullMainExtent(const FlowLayout::Item& it, const Axes& a)
{
    return add(add(mainExtent(it, a), sharesOn(it, a.mainStart)), sharesOn(it, a.mainEnd));
}

int32_t fullCrossExtent(const FlowLayout::Item& it, const Axes& a)
{
    return add(add(crossExtent(it, a), sharesOn(it, a.crossStart)), sharesOn(it, a.crossEnd));
}

Rect absoluteBounds(const std::vector<FlowLayout::Item>& items)
{
    Rect bounds;
    for (const auto& it : items)
        bounds.unite(it.style);
    return bounds;
}

} // namespace

void FlowLayout::collect(UIComponent* container, State& state) const
{
    // The settings are copied into the state so distribute can work from the state alone.
    state.gapCol = gapCol;
    state.gapLine = gapLine;
    state.flowDir = flowDir;
    state.singleLine = singleLine;
    // Directions 1 and 3 flow vertically, so lines wrap against the content height there.
    state.mainAvail = (flowDir == 1 || flowDir == 3) ? state.availHeight : state.availWidth;
    const Axes axes = axesOf(flowDir);
    const Size avail(state.availWidth, state.availHeight);
    const std::vector<Component*> children = container->getChildren();
    for (Component* c : children) {
        UIComponent* k = asUI(c);
        if (!k)
            continue;
        Item item;
        item.child = k;
        item.style = k->computeStyleRect(avail);
        item.margins = k->getMargins(avail);
        item.springs = k->getSprings();
        if (isAbsolute(k)) {
            state.absolutes.push_back(item);
            continue;
        }
        // The first line is made only when an in-flow child appears, so a container holding only
        // absolute children has no lines.
        if (state.lines.empty())
            state.lines.emplace_back();
        const int32_t extent = mainExtent(item, axes);
        // A child starts a new line when the current line is non-empty and the gap plus its extent
        // would exceed mainAvail, summed in 64 bits. With mainAvail 100, gap 5 and extents 40, 40,
        // 30, the first two share a line (used 85); the third would need 120, so it opens a second
        // line. A child longer than mainAvail still takes a line alone, and singleLine keeps every
        // child on one line.
        if (!singleLine && !state.lines.back().items.empty()) {
            const int64_t needed = int64_t(state.lines.back().used) + gapCol + extent;
            if (needed > state.mainAvail)
                state.lines.emplace_back();
        }
        Line& line = state.lines.back();
        line.items.push_back(item);
        // Gaps count only between items. length starts equal to used, and thickness is the largest
        // cross extent on the line.
        if (line.items.size() > 1)
            line.used = add(line.used, gapCol);
        line.used = add(line.used, extent);
        line.length = line.used;
        line.thickness = std::max(line.thickness, crossExtent(item, axes));
    }
}

void FlowLayout::distribute(State& state) const
{
    const Axes axes = axesOf(state.flowDir);
    for (Line& line : state.lines) {
        for (Item& it : line.items) {
            // Cross axis: each item shares the difference between the line thickness and its own
            // cross extent by its cross-start and cross-end springs, split the same way as in
            // splitFree.
            const int32_t free = sub(line.thickness, crossExtent(it, axes));
            if (free < 1)
                continue;
            const int32_t a = sideOf(it.springs, axes.crossStart);
            const int32_t b = sideOf(it.springs, axes.crossEnd);
            const int64_t total = mag(a) + mag(b);
            if (total <= 0)
                continue;
            const int32_t first = share(free, mag(a), total);
            const int32_t second = free - first;
            sideOf(a > 0 ? it.space : it.stretch, axes.crossStart) += first;
            sideOf(b > 0 ? it.space : it.stretch, axes.crossEnd) += second;
        }
        // Main axis: the line's unused length is shared among the main springs of all its items at
        // once, not item by item.
        const int32_t free = sub(state.mainAvail, line.used);
        if (free < 1)
            continue;
        int64_t sum = 0;
        for (const Item& it : line.items)
            sum += mag(sideOf(it.springs, axes.mainStart)) + mag(sideOf(it.springs, axes.mainEnd));
        if (sum <= 0)
            continue;
        // Remainders carry over in acc, so the parts add up to exactly free: free 10 over three
        // springs of magnitude 1 gives parts 3, 3 and 4. A zero spring gets 0, because acc stays
        // below sum after each step.
        int64_t acc = 0;
        for (Item& it : line.items) {
            for (Side s : {axes.mainStart, axes.mainEnd}) {
                const int32_t spring = sideOf(it.springs, s);
                acc += mag(spring) * free;
                const int32_t part = static_cast<int32_t>(acc / sum);
                acc %= sum;
                if (spring > 0)
                    sideOf(it.space, s) += part;
                else if (spring < 0)
                    sideOf(it.stretch, s) += part;
            }
        }
        // A line that took shared length counts as full, so alignCol no longer shifts it; lines
        // skipped above keep length equal to used.
        line.length = state.mainAvail;
    }
}

Size FlowLayout::getPreferredSize(UIComponent* container, const Size& constraint)
{
    State state;
    state.availWidth = constraint.width;
    state.availHeight = constraint.height;
    collect(container, state);
    // The preferred size skips distribute. It is the longest line by the sum of line thicknesses
    // plus gapLine between lines, turned into width×height by the main axis, then united with the
    // absolute children's style rectangles.
    Rect lines;
    if (!state.lines.empty()) {
        int32_t longest = 0;
        int32_t thickness = 0;
        for (const Line& l : state.lines) {
            longest = std::max(longest, l.used);
            thickness = add(thickness, l.thickness);
        }
        thickness = add(thickness, static_cast<int32_t>(static_cast<uint32_t>(gapLine) *
                                                        static_cast<uint32_t>(state.lines.size() - 1)));
        lines = horizontalMain(flowDir) ? Rect(0, 0, longest, thickness) : Rect(0, 0, thickness, longest);
    }
    return unionSize(lines, absoluteBounds(state.absolutes));
}

void FlowLayout::layoutChildren(UIComponent* container)
{
    const Rect content = contentRect(container);
    State state;
    state.availWidth = content.width;
    state.availHeight = content.height;
    state.base = Point(content.x, content.y);
    collect(container, state);
    distribute(state);
    const Axes axes = axesOf(flowDir);
    const Size avail(content.width, content.height);
    int32_t c = 0;
    for (const Line& line : state.lines) {
        // Each line starts at alignCol's share of its unused length: a line of length 60 in
        // mainAvail 100 starts at 0, 20 or 40 for alignCol 0, 1 or 2.
        int32_t main = share(sub(state.mainAvail, line.length), alignCol, 2);
        for (const Item& it : line.items) {
            int32_t crossOffset = 0;
            int32_t crossStretch = 0;
            const int32_t fullCross = fullCrossExtent(it, axes);
            // alignLine places each item across its line by the same rules as alignIn; value 3
            // grows the item's cross size instead of moving it.
            if (alignLine >= 0 && alignLine <= 2)
                crossOffset = share(sub(line.thickness, fullCross), alignLine, 2);
            else if (alignLine == 3)
                crossStretch = std::max(0, sub(line.thickness, fullCross));
            int32_t w = add(add(it.style.width, it.stretch.left), it.stretch.right);
            int32_t h = add(add(it.style.height, it.stretch.top), it.stretch.bottom);
            (axes.horizontal ? h : w) = add(axes.horizontal ? h : w, crossStretch);
            it.child->applySize(Size(w, h), avail);
            const int32_t across = add(c, crossOffset);
            // The physical outer extents, shares included, are needed to mirror the reversed flows
            // below.
            const int32_t widthExtent = add(add(add(add(it.style.width, it.margins.left), it.margins.right),
                                                sharesOn(it, SideLeft)),
                                            sharesOn(it, SideRight));
            const int32_t heightExtent = add(add(add(add(it.style.height, it.margins.top), it.margins.bottom),
                                                 sharesOn(it, SideTop)),
                                             sharesOn(it, SideBottom));
            int32_t dx = 0;
            int32_t dy = 0;
            switch (flowDir) {
            case 0: dx = main, dy = across; break;
            case 1: dx = across, dy = main; break;
            // Reversed flows measure main from the far edge. In direction 2, availWidth 200, main
            // 0 and widthExtent 50 give dx 150, so the first item ends at the right edge.
            case 2: dx = sub(sub(state.availWidth, main), widthExtent), dy = across; break;
            case 3: dx = across, dy = sub(sub(state.availHeight, main), heightExtent); break;
            default: break;
            }
            // dx and dy mark the corner of the item's outer box; the leading space share and
            // margin then move the child inside that box.
            it.child->setPosition(add(add(add(add(content.x, it.style.x), it.space.left), it.margins.left), dx),
                                  add(add(add(add(content.y, it.style.y), it.space.top), it.margins.top), dy));
            // main advances by the full extent, including space and stretch shares, so shared
            // space pushes the following items along.
            main = add(main, add(fullMainExtent(it, axes), gapCol));
        }
        // Lines stack across the content with gapLine between them.
        c = add(c, add(line.thickness, gapLine));
    }
    // Absolute children are placed last, at their style rectangle from the content corner, with
    // margins and springs ignored.
    for (const Item& it : state.absolutes) {
        it.child->applySize(Size(it.style.width, it.style.height), avail);
        it.child->setPosition(add(content.x, it.style.x), add(content.y, it.style.y));
    }
}

void FlowLayout::getStretchAxes(int32_t* horizontal, int32_t* verticalOut)
{
    // The sign gives the direction of the main axis: (1, 0) for direction 0 and for unknown
    // directions, and (0, 1), (-1, 0) and (0, -1) for directions 1, 2 and 3.
    int32_t h = 1;
    int32_t v = 0;
    switch (flowDir) {
    case 1: h = 0, v = 1; break;
    case 2: h = -1, v = 0; break;
    case 3: h = 0, v = -1; break;
    default: break;
    }
    if (horizontal)
        *horizontal = h;
    if (verticalOut)
        *verticalOut = v;
}

// ---- OverLayout

Size OverLayout::getPreferredSize(UIComponent* container, const Size& constraint)
{
    // Every in-flow child is measured as if anchored at the origin, so the preferred size covers
    // the widest and the tallest child, widened further by absolute style rectangles.
    Rect bounds;
    const std::vector<Component*> children = container->getChildren();
    for (Component* c : children) {
        UIComponent* k = asUI(c);
        if (!k)
            continue;
        if (isAbsolute(k)) {
            bounds.unite(k->computeStyleRect(constraint));
        } else {
            const Size s = k->computeSize(constraint);
            bounds.unite(Rect(0, 0, s.width, s.height));
        }
    }
    return unionSize(bounds, Rect());
}

void OverLayout::layoutChildren(UIComponent* container)
{
    const Rect content = contentRect(container);
    const std::vector<Component*> children = container->getChildren();
    for (Component* c : children) {
        UIComponent* k = asUI(c);
        if (!k)
            continue;
        if (isAbsolute(k))
            placeAbsolute(k, content);
        else
            placeChild(k, content);
    }
}

void OverLayout::placeChild(UIComponent* child, const Rect& content) const
{
    const Size avail(content.width, content.height);
    const Rect s = child->computeStyleRect(avail);
    const Insets m = child->getMargins(avail);
    // Each in-flow child treats the whole content area as its cell; its free space is split by
    // springs and then aligned as in the grid.
    const int32_t ow = add(add(s.width, m.left), m.right);
    const int32_t oh = add(add(s.height, m.top), m.bottom);
    const Insets sp = child->getSprings();
    Insets space;
    Insets stretch;
    splitFree(std::max(0, sub(avail.width, ow)), sp.left, sp.right, space.left, space.right, stretch.left,
              stretch.right);
    splitFree(std::max(0, sub(avail.height, oh)), sp.top, sp.bottom, space.top, space.bottom, stretch.top,
              stretch.bottom);
    const int32_t u = add(add(add(add(ow, space.left), space.right), stretch.left), stretch.right);
    const int32_t v = add(add(add(add(oh, space.top), space.bottom), stretch.top), stretch.bottom);
    int32_t x, f, y, g;
    alignIn(alignHor, avail.width, u, x, f);
    alignIn(alignVer, avail.height, v, y, g);
    // The applied size starts from the outer size, margins included, and adds the stretch shares
    // and the fill.
    child->applySize(Size(add(add(add(ow, stretch.left), stretch.right), f), add(add(add(oh, stretch.top), stretch.bottom), g)),
                     avail);
    // The position adds only the style offset and the alignment offset to the content corner.
    child->setPosition(add(add(content.x, s.x), x), add(add(content.y, s.y), y));
}

void OverLayout::getStretchAxes(int32_t* horizontal, int32_t* vertical)
{
    // Reports no stretch axis in either direction.
    if (horizontal)
        *horizontal = 0;
    if (vertical)
        *vertical = 0;
}

} // namespace nuvo::wui
