// Grid, flow and over layouts placing test widgets of fixed preferred sizes.
#include "ui/wui/Layouts.h"
#include "wui_test_kit.h"

#include <memory>
#include <vector>

using namespace wuitest;
using nuvo::wui::FlowLayout;
using nuvo::wui::GridLayout;
using nuvo::wui::Layout;
using nuvo::wui::OverLayout;

namespace {

// One child's specification: preferred size, four springs, and whether it is placed absolutely at
// left and top instead of by the layout.
struct Kid {
    int32_t w = 10;
    int32_t h = 10;
    // Springs in the order the cases use: {1, 0, 3, 0} is a left spring of 1 and a right one of 3.
    Insets springs{};
    bool absolute = false;
    int32_t left = 0;
    int32_t top = 0;
};

// A widget's position and size after a layout pass.
struct Placed {
    int32_t x, y, w, h;
    // Defaulted equality lets whole vectors of placements be compared at once; the stream operator
    // prints them in failure messages.
    friend bool operator==(const Placed&, const Placed&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Placed& p)
    {
        return os << "(" << p.x << ", " << p.y << ", " << p.w << " x " << p.h << ")";
    }
};

class Layouts : public StyleStoreTest {
protected:
    // A container of the given content size with the layout and the kids,
    // laid out once.
    std::vector<Placed> run(const boost::shared_ptr<Layout>& layout, Size area, const std::vector<Kid>& kids)
    {
        // The area is passed as both sizes given to applySize.
        build(layout, kids);
        box_->applySize(area, area);
        std::vector<Placed> out;
        // Placements come back in the order the kids were given, absolute ones included.
        for (auto& k : kids_)
            out.push_back({k->getX(), k->getY(), k->getRect().width, k->getRect().height});
        return out;
    }

    Size preferred(const boost::shared_ptr<Layout>& layout, Size constraint, const std::vector<Kid>& kids)
    {
        build(layout, kids);
        // Asks the layout itself rather than laying the box out, so no sizes are applied.
        return layout->getPreferredSize(box_.get(), constraint);
    }

    void build(const boost::shared_ptr<Layout>& layout, const std::vector<Kid>& kids)
    {
        // Old kids are destroyed before the box they are children of, the same order the
        // destructor keeps.
        kids_.clear();
        box_.reset();
        // The sheet is cleared and given one rule before the box is made, so the box takes this
        // layout and nothing else from it.
        nuvo::wui::getStyleSheet().clear();
        addRule(selector({{"Box", "", ""}}), properties({{"layout", layout}}));
        box_ = std::make_unique<TestWidget>(nullptr, "Box");
        for (const Kid& k : kids) {
            auto w = std::make_unique<TestWidget>(box_.get(), "Kid");
            w->preferred = Size(k.w, k.h);
            w->springLeft = integer(k.springs.left);
            w->springTop = integer(k.springs.top);
            w->springRight = integer(k.springs.right);
            w->springBottom = integer(k.springs.bottom);
            if (k.absolute) {
                // Absolute kids get a position property and pixel left and top; the cases expect
                // them at that place and outside the cells and lines.
                w->position = LayoutProperty(LayoutProperty::Position, 1);
                w->left = px(k.left);
                w->top = px(k.top);
            }
            kids_.push_back(std::move(w));
        }
    }

    ~Layouts() override
    {
        kids_.clear();
        box_.reset();
    }

    std::unique_ptr<TestWidget> box_;
    std::vector<std::unique_ptr<TestWidget>> kids_;
};

boost::shared_ptr<Layout> grid(int32_t rows, int32_t cols, bool vertical = false, int32_t alignHor = 0)
{
    auto g = boost::make_shared<GridLayout>();
    g->rows = rows;
    g->cols = cols;
    g->vertical = vertical;
    g->alignHor = alignHor;
    return g;
}

boost::shared_ptr<FlowLayout> flow(int32_t alignCol = 0, bool singleLine = true)
{
    auto f = boost::make_shared<FlowLayout>();
    f->alignCol = alignCol;
    f->singleLine = singleLine;
    return f;
}

// n kids of the default 10 x 10 with no springs.
std::vector<Kid> kids(int n) { return std::vector<Kid>(static_cast<size_t>(n)); }

} // namespace

TEST_F(Layouts, GridDimensionsFollowRowsAndColumns)
{
    struct Case {
        int32_t rows, cols, children;
        std::pair<int32_t, int32_t> dims;
    };
    // Pairs are (columns, rows). With columns given, rows = ceil(children / columns): 5 in 2
    // columns give 3 rows, and a given 7 rows is ignored. With only rows, columns come out the
    // same way; with neither, one column; no children in 3 columns, 0 rows.
    const Case cases[] = {{0, 2, 5, {2, 3}}, {2, 0, 5, {3, 2}}, {0, 0, 5, {1, 5}}, {7, 2, 5, {2, 3}}, {0, 3, 0, {3, 0}}};
    for (const Case& c : cases) {
        auto g = boost::make_shared<GridLayout>();
        g->rows = c.rows;
        g->cols = c.cols;
        std::vector<Kid> list = kids(c.children);
        // Every case adds one absolute kid; the expected pairs match the counts without it.
        list.push_back(Kid{.absolute = true}); // never counted
        build(g, list);
        EXPECT_EQ(g->getGridDimensions(box_.get()), c.dims) << c.rows << " rows, " << c.cols << " cols";
    }
}

TEST_F(Layouts, GridPlacesCells)
{
    const Kid wide{.w = 100};
    struct Case {
        const char* what;
        boost::shared_ptr<Layout> layout;
        std::vector<Kid> kids;
        std::vector<Placed> placed;
    };
    // In 300 x 300, 10 x 10 cells sit 15 apart across and 20 apart down, gaps of 5 and 10. In one
    // column the 100-wide kid sets the width, leaving 70 beside a 30-wide one: springs 1 and 3
    // split it 1 : 3, 17 on the left, and alignment 1 centres it at (100 - 30) / 2 = 35.
    const std::vector<Case> cases = {
        {"row by row", grid(0, 2), kids(3), {{0, 0, 10, 10}, {15, 0, 10, 10}, {0, 20, 10, 10}}},
        {"column by column",
         grid(0, 2, true),
         kids(5),
         {{0, 0, 10, 10}, {0, 20, 10, 10}, {0, 40, 10, 10}, {15, 0, 10, 10}, {15, 20, 10, 10}}},
        {"springs 1 and 3 give space", grid(0, 1), {wide, {.w = 30, .springs = {1, 0, 3, 0}}},
         {{0, 0, 100, 10}, {17, 20, 30, 10}}},
        {"springs -1 and 0 stretch", grid(0, 1), {wide, {.w = 30, .springs = {-1, 0, 0, 0}}},
         {{0, 0, 100, 10}, {0, 20, 100, 10}}},
        {"centred", grid(0, 1, false, 1), {wide, {.w = 30}}, {{0, 0, 100, 10}, {35, 20, 30, 10}}},
        {"filled", grid(0, 1, false, 3), {wide, {.w = 30}}, {{0, 0, 100, 10}, {0, 20, 100, 10}}},
        {"absolute child at its left and top",
         grid(0, 2),
         {{}, {.w = 5, .h = 6, .absolute = true, .left = 7, .top = 9}, {}},
         {{0, 0, 10, 10}, {7, 9, 5, 6}, {15, 0, 10, 10}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.layout, Size(300, 300), c.kids), c.placed) << c.what;
}

TEST_F(Layouts, GridPreferredSize)
{
    EXPECT_EQ(preferred(grid(0, 2), Size(300, 300), {}), Size(0, 0));
    // Columns 30 and 40 wide (the third kid shares the first), rows 10 and 25 high: 30 + 5 + 40 =
    // 75 by 10 + 10 + 25 = 45.
    EXPECT_EQ(preferred(grid(0, 2), Size(300, 300), {{.w = 30}, {.w = 40}, {.h = 25}}), Size(75, 45));
    // The absolute 10 x 10 kid at (100, 80) pushes the size out to its far corner, 110 x 90.
    EXPECT_EQ(preferred(grid(0, 2), Size(300, 300), {{}, {.w = 10, .h = 10, .absolute = true, .left = 100, .top = 80}}),
              Size(110, 90));
}

TEST_F(Layouts, FlowPlacesLines)
{
    auto left = flow();
    left->flowDir = 2;
    auto stretchLine = flow();
    stretchLine->alignLine = 3;
    auto centreLine = flow();
    centreLine->alignLine = 1;
    struct Case {
        const char* what;
        boost::shared_ptr<Layout> layout;
        std::vector<Kid> kids;
        std::vector<Placed> placed;
    };
    // 30 + 40 + 50 plus two gaps of 5 make 130, so in 200 the centred line starts at 35.
    // Remainders: kids and gaps take 90 of 100, and the free 10 over three left springs of 1 goes
    // as 3, 3 and 4, the leftover carried to the last.
    const std::vector<Case> cases = {
        {"centred line of 130", flow(1), {{.w = 30}, {.w = 40}, {.w = 50}},
         {{35, 0, 30, 10}, {70, 0, 40, 10}, {115, 0, 50, 10}}},
        {"wraps below", flow(0, false), {{.w = 60, .h = 20}, {.w = 50}}, {{0, 0, 60, 20}, {0, 30, 50, 10}}},
        {"negative spring stretches by the free length", flow(), {{.w = 30, .springs = {0, 0, -1, 0}}},
         {{0, 0, 100, 10}}},
        {"springs 1 and 1 give space both sides", flow(), {{.w = 30, .springs = {1, 0, 1, 0}}}, {{35, 0, 30, 10}}},
        {"remainders carried", flow(),
         {{.w = 20, .springs = {1, 0, 0, 0}}, {.w = 20, .springs = {1, 0, 0, 0}}, {.w = 40, .springs = {1, 0, 0, 0}}},
         {{3, 0, 20, 10}, {31, 0, 20, 10}, {60, 0, 40, 10}}},
        {"to the left", left, {{.w = 30}, {.w = 20}}, {{70, 0, 30, 10}, {45, 0, 20, 10}}},
        {"line stretch", stretchLine, {{.h = 20}, {.h = 40}}, {{0, 0, 10, 40}, {15, 0, 10, 40}}},
        {"line centre", centreLine, {{.h = 20}, {.h = 40}}, {{0, 10, 10, 20}, {15, 0, 10, 40}}},
        {"absolute child", flow(), {{.w = 5, .h = 6, .absolute = true, .left = 7, .top = 9}, {}},
         {{7, 9, 5, 6}, {0, 0, 10, 10}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.layout, Size(c.what == std::string("centred line of 130") ? 200 : 100, 100), c.kids), c.placed)
            << c.what;
}

TEST_F(Layouts, FlowPreferredSizeCoversLinesAndAbsoluteChildren)
{
    EXPECT_EQ(preferred(flow(), Size(100, 100), {}), Size(0, 0));
    // One line: 30 + 5 + 40 wide and as high as its tallest kid.
    EXPECT_EQ(preferred(flow(), Size(100, 100), {{.w = 30, .h = 20}, {.w = 40}}), Size(75, 20));
    // 60 + 5 + 50 exceeds 100, so the second kid wraps: the wider line's width, height 20 + 10 +
    // 10.
    EXPECT_EQ(preferred(flow(0, false), Size(100, 100), {{.w = 60, .h = 20}, {.w = 50}}), Size(60, 40));
    auto down = flow();
    down->flowDir = 1;
    // flowDir 1 stacks downward: 20 + 5 + 10 high and as wide as the widest kid.
    EXPECT_EQ(preferred(down, Size(100, 100), {{.w = 30, .h = 20}, {.w = 40}}), Size(40, 35));
    EXPECT_EQ(preferred(flow(), Size(100, 100), {{.w = 30, .h = 20}, {.absolute = true, .left = 100, .top = 80}}),
              Size(110, 90));
}

TEST_F(Layouts, OverLayoutAlignsEachChild)
{
    auto centre = boost::make_shared<OverLayout>();
    centre->alignHor = 1;
    centre->alignVer = 2;
    auto fill = boost::make_shared<OverLayout>();
    fill->alignHor = 3;
    // Space from springs counts in the used width but does not move the child itself.
    EXPECT_EQ(run(centre, Size(100, 50), {{.w = 30}, {.w = 20, .springs = {1, 0, 1, 0}}}),
              (std::vector<Placed>{{35, 40, 30, 10}, {0, 40, 20, 10}}));
    EXPECT_EQ(run(fill, Size(100, 50), {{.w = 30}}), (std::vector<Placed>{{0, 0, 100, 10}}));
    // The preferred size is the largest width and the largest height among the kids, not their
    // sum.
    EXPECT_EQ(preferred(centre, Size(100, 50), {{.w = 30}, {.h = 25}}), Size(30, 25));
}

TEST_F(Layouts, StretchAxes)
{
    struct Case {
        boost::shared_ptr<Layout> layout;
        int32_t h, v;
    };
    auto up = flow();
    up->flowDir = 3;
    // Grids report the axis they fill along, flows theirs with flowDir 3 giving -1 vertically, and
    // the over layout neither.
    const Case cases[] = {{grid(0, 2), 1, 0}, {grid(0, 2, true), 0, 1}, {flow(), 1, 0}, {up, 0, -1},
                          {boost::make_shared<OverLayout>(), 0, 0}};
    for (const Case& c : cases) {
        // Both start at 9 so a value the layout left unwritten shows up.
        int32_t h = 9, v = 9;
        c.layout->getStretchAxes(&h, &v);
        EXPECT_EQ(std::make_pair(h, v), std::make_pair(c.h, c.v));
        // Null outputs must be accepted.
        c.layout->getStretchAxes(nullptr, nullptr);
    }
}
