// Layouts of a container's children: a grid of rows and columns, a flow of
// lines that wraps and shares free space by springs, and children laid over
// one another. Each is an immutable style value; every call works on its own
// temporaries. Sums of sizes are 32-bit and wrap.
#pragma once

#include "platform/math/Rect.h"
#include "ui/wui/Layout.h"
#include "ui/wui/LayoutProperty.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nuvo::wui {

class GridLayout : public Layout {
public:
    // Rows and columns beyond this many are not recorded.
    static constexpr int32_t kMaxCells = 256;

    struct CellTable {
        std::array<int32_t, kMaxCells> colWidths{};
        std::array<int32_t, kMaxCells> rowHeights{};
        int32_t colCount = 0;
        int32_t rowCount = 0;
        nuvo::math::Rect absoluteBounds;

        void recordCell(int32_t row, int32_t col, int32_t width, int32_t height);
        int32_t totalWidth(int32_t gapCol) const;
        int32_t totalHeight(int32_t gapRow) const;
    };

    nuvo::math::Size getPreferredSize(UIComponent* container, const nuvo::math::Size& constraint) override;
    void layoutChildren(UIComponent* container) override;
    void getStretchAxes(int32_t* horizontal, int32_t* vertical) override;

    // (columns, rows) for the container's children in the grid.
    std::pair<int32_t, int32_t> getGridDimensions(UIComponent* container) const;
    static int32_t countGridChildren(UIComponent* container);
    void measure(UIComponent* container, const nuvo::math::Size& constraint, CellTable& table) const;
    void placeChild(UIComponent* child, const nuvo::math::Rect& content, const CellTable& table, int32_t row,
                    int32_t col) const;

    int32_t rows = 0;
    int32_t cols = 0;
    int32_t gapRow = 10;
    int32_t gapCol = 5;
    bool vertical = false;
    int32_t alignHor = 0;
    int32_t alignVer = 0;
};

class FlowLayout : public Layout {
public:
    struct Item {
        UIComponent* child = nullptr;
        nuvo::math::Rect style;
        Insets margins;
        Insets springs;
        Insets space;
        Insets stretch;
    };
    struct Line {
        std::vector<Item> items;
        int32_t used = 0;
        int32_t thickness = 0;
        int32_t length = 0;
    };
    struct State {
        std::vector<Line> lines;
        std::vector<Item> absolutes;
        int32_t gapCol = 0;
        int32_t gapLine = 0;
        int32_t flowDir = 0;
        bool singleLine = true;
        int32_t availWidth = 0;
        int32_t availHeight = 0;
        nuvo::math::Point base;
        int32_t mainAvail = 0;
    };

    nuvo::math::Size getPreferredSize(UIComponent* container, const nuvo::math::Size& constraint) override;
    void layoutChildren(UIComponent* container) override;
    void getStretchAxes(int32_t* horizontal, int32_t* vertical) override;

    void collect(UIComponent* container, State& state) const;
    void distribute(State& state) const;

    int32_t gapCol = 5;
    int32_t gapLine = 10;
    int32_t flowDir = 0;
    int32_t alignCol = 0;
    int32_t alignLine = 0;
    bool singleLine = true;
};

class OverLayout : public Layout {
public:
    nuvo::math::Size getPreferredSize(UIComponent* container, const nuvo::math::Size& constraint) override;
    void layoutChildren(UIComponent* container) override;
    void getStretchAxes(int32_t* horizontal, int32_t* vertical) override;

    void placeChild(UIComponent* child, const nuvo::math::Rect& content) const;

    int32_t alignHor = 0;
    int32_t alignVer = 0;
};

} // namespace nuvo::wui
