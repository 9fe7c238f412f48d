#include "image/RoundRect.h"

#include <algorithm>
#include <cmath>

namespace nuvo::image {

namespace {

// The circle's x at height i (and its height at x = i) for radius r; 0 beyond r.
float circleAt(int64_t r, int64_t i)
{
    if (i > r) {
        return 0.0f;
    }
    return std::sqrt(static_cast<float>(r * r - i * i));
}

// Row j of a quarter circle of radius r: its partly covered cells run from
// x = hi - 1 down to lo; none when lo = hi.
struct CornerRow {
    int64_t r = 0, j = 0, lo = 0, hi = 0;
    float ej = 0.0f, ej1 = 0.0f;
    bool empty() const { return lo >= hi; }
    int64_t top() const { return hi - 1; }
};

CornerRow cornerRow(int64_t r, int64_t j)
{
    CornerRow row;
    row.r = r;
    row.j = j;
    row.ej = circleAt(r, j);
    row.ej1 = circleAt(r, j + 1);
    row.lo = static_cast<int64_t>(std::floor(row.ej1));
    row.hi = static_cast<int64_t>(std::ceil(row.ej));
    return row;
}

// The coverage of the cell at x = k of a row that is not empty, lo <= k < hi.
float cellCoverage(const CornerRow& row, int64_t k)
{
    const float fj = static_cast<float>(row.j);
    const float flo = static_cast<float>(row.lo);
    if (row.hi - row.lo == 1) {
        return ((row.ej - flo) + (row.ej1 - flo)) / 2;
    }
    if (k == row.hi - 1) {
        return (circleAt(row.r, row.hi - 1) - fj) * (row.ej - static_cast<float>(row.hi - 1)) / 2;
    }
    if (k == row.lo) {
        return 1 - (static_cast<float>(row.j + 1) - circleAt(row.r, row.lo + 1)) *
                       (static_cast<float>(row.lo + 1) - row.ej1) / 2;
    }
    return ((circleAt(row.r, k + 1) - fj) + (circleAt(row.r, k) - fj)) / 2;
}

// Inclusive bounds; empty when lo > hi.
struct Span {
    int64_t lo = 1, hi = 0;
    bool empty() const { return lo > hi; }
};

Span intersect(Span a, Span b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// Calls f for each value of the union of a and b once, in increasing or
// decreasing order.
template <class F>
void forEachOf(Span a, Span b, bool increasing, F&& f)
{
    if (a.empty()) {
        std::swap(a, b);
    }
    if (a.empty()) {
        return;
    }
    if (!b.empty() && b.lo <= a.hi + 1 && a.lo <= b.hi + 1) {
        a = {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
        b = {};
    }
    if (!b.empty() && (increasing ? b.lo < a.lo : b.hi > a.hi)) {
        std::swap(a, b);
    }
    for (const Span& s : {a, b}) {
        if (s.empty()) {
            continue;
        }
        if (increasing) {
            for (int64_t v = s.lo; v <= s.hi; ++v) {
                f(v);
            }
        } else {
            for (int64_t v = s.hi; v >= s.lo; --v) {
                f(v);
            }
        }
    }
}

// The area writes may reach, relative to the image's origin, as half-open
// bounds. Every loop below walks only the rows and columns that can reach
// it, so the work follows the visible part, not the rectangle or the radius.
struct Area {
    int64_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    bool holds(int64_t px, int64_t py) const { return px >= x0 && px < x1 && py >= y0 && py < y1; }
};

Area visibleArea(const Image& image)
{
    const nuvo::math::Rect w = image.writableRect();
    const int64_t x0 = int64_t(w.x) - image.originX, y0 = int64_t(w.y) - image.originY;
    return {x0, y0, x0 + std::max(0, w.width), y0 + std::max(0, w.height)};
}

// The corner geometry of a rounded rectangle with radius r: row j of the
// corners lies at top + r - j - 1 and bottom - r + j, the cell at x = k in
// the columns left + r - k - 1 and right - r + k.
struct CornerFrame {
    int64_t left, top, right, bottom, r;
    Span rowsA, rowsB, colsA, colsB;

    CornerFrame(int x, int y, int w, int h, int64_t radius, const Area& v)
        : left(x), top(y), right(int64_t(x) + w), bottom(int64_t(y) + h), r(radius)
    {
        const Span rows{0, r - 1};
        rowsA = intersect(rows, {top + r - v.y1, top + r - 1 - v.y0});
        rowsB = intersect(rows, {v.y0 - bottom + r, v.y1 - 1 - bottom + r});
        colsA = {left + r - v.x1, left + r - 1 - v.x0};
        colsB = {v.x0 - right + r, v.x1 - 1 - right + r};
    }

    // The cells from lo to hi whose columns can be visible, from the largest x.
    template <class F>
    void forEachCell(int64_t lo, int64_t hi, F&& f) const
    {
        const Span cells{lo, hi};
        forEachOf(intersect(cells, colsA), intersect(cells, colsB), false, f);
    }
};

void plotPixel(Image& image, const Area& v, int64_t px, int64_t py, uint32_t argb)
{
    if (v.holds(px, py)) {
        image.blendPixel(static_cast<int>(px), static_cast<int>(py), argb);
    }
}

// fillRect of the half-open rectangle (x0, y0) .. (x1, y1), limited to the
// visible area first so that every coordinate fits.
void fillVisible(Image& image, const Area& v, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t rgb, int alpha)
{
    x0 = std::max(x0, v.x0);
    y0 = std::max(y0, v.y0);
    x1 = std::min(x1, v.x1);
    y1 = std::min(y1, v.y1);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    image.fillRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), rgb,
                   alpha);
}

} // namespace

void buildCornerCoverage(int r, std::vector<CornerCell>& cells)
{
    cells.clear();
    for (int j = 0; j < r; ++j) {
        const CornerRow row = cornerRow(r, j);
        for (int64_t k = row.top(); !row.empty() && k >= row.lo; --k) {
            cells.push_back({static_cast<int>(k), j, cellCoverage(row, k)});
        }
    }
}

void fillRoundRect(Image& image, int x, int y, int w, int h, int radius, uint32_t argb)
{
    const uint32_t rgb = argb & 0xFFFFFF;
    const int A = static_cast<int>(argb >> 24);
    if (w < 2 || h < 2 || radius <= 0) {
        image.fillRect(x, y, w, h, rgb, A);
        return;
    }
    const Area v = visibleArea(image);
    if (v.empty()) {
        return;
    }
    const CornerFrame f(x, y, w, h, std::min(radius, std::min(w, h) / 2), v);
    const int64_t r = f.r;
    forEachOf(f.rowsA, f.rowsB, true, [&](int64_t j) {
        const CornerRow row = cornerRow(r, j);
        if (row.empty()) {
            return;
        }
        const int64_t upper = f.top + r - j - 1, lower = f.bottom - r + j;
        f.forEachCell(row.lo, row.top(), [&](int64_t k) {
            const int a = static_cast<int>(std::floor(cellCoverage(row, k) * 255)) * A / 255;
            const uint32_t col = rgb | uint32_t(a) << 24;
            plotPixel(image, v, f.right - r + k, lower, col);
            plotPixel(image, v, f.left + r - k - 1, lower, col);
            plotPixel(image, v, f.left + r - k - 1, upper, col);
            plotPixel(image, v, f.right - r + k, upper, col);
        });
        // The fully covered pixels between the two corners of the row.
        const int64_t from = f.left + r - row.lo, to = f.right - r + row.lo;
        fillVisible(image, v, from, upper, to, upper + 1, rgb, A);
        fillVisible(image, v, from, lower, to, lower + 1, rgb, A);
    });
    fillVisible(image, v, f.left, f.top + r, f.right, f.bottom - r, rgb, A);
}

void drawRoundRectFrame(Image& image, int x, int y, int w, int h, int radius, int lineWidth,
                        const uint32_t colours[8])
{
    if (w <= 1 || h <= 1 || radius <= 0 || lineWidth <= 0) {
        return;
    }
    const Area v = visibleArea(image);
    if (v.empty()) {
        return;
    }
    const CornerFrame f(x, y, w, h, std::min(radius, std::min(w, h) / 2), v);
    const int64_t r = f.r;
    const int64_t lw = std::min<int64_t>(lineWidth, r);
    const int64_t ri = r - lw;
    const uint32_t tl = colours[0], tr = colours[2], bl = colours[5], br = colours[7];
    auto withCoverage = [](uint32_t c, int cv) {
        return (c & 0xFFFFFF) | uint32_t((c >> 24) * uint32_t(std::clamp(cv, 0, 255)) / 255) << 24;
    };
    forEachOf(f.rowsA, f.rowsB, true, [&](int64_t n) {
        const int64_t upper = f.top + r - n - 1, lower = f.bottom - r + n;
        auto plot = [&](int64_t q, int cv) {
            plotPixel(image, v, f.left + r - q - 1, upper, withCoverage(tl, cv));
            plotPixel(image, v, f.left + r - q - 1, lower, withCoverage(bl, cv));
            plotPixel(image, v, f.right - r + q, upper, withCoverage(tr, cv));
            plotPixel(image, v, f.right - r + q, lower, withCoverage(br, cv));
        };
        auto fillIn = [&](uint32_t c, int64_t fx, int64_t fy, int64_t fw) {
            fillVisible(image, v, fx, fy, fx + fw, fy + 1, c & 0xFFFFFF, int(c >> 24));
        };
        const CornerRow outer = cornerRow(r, n);
        const CornerRow inner = n < ri ? cornerRow(ri, n) : CornerRow{};
        // Walking the outer cells from the largest x, a cursor on the inner
        // cells of the row pairs each inner cell with the outer cell of the
        // same x: it starts at the inner row's first cell and moves on only
        // while the outer walk meets its x.
        Span paired;
        bool cursorInRow = !inner.empty();
        int64_t cursor = inner.top();
        if (!outer.empty() && !inner.empty() && inner.top() <= outer.top() && inner.top() >= outer.lo) {
            paired = {std::max(outer.lo, inner.lo), inner.top()};
            cursor = paired.lo - 1;
            cursorInRow = cursor >= inner.lo;
        }
        if (!outer.empty()) {
            f.forEachCell(outer.lo, outer.top(), [&](int64_t q) {
                int cv = static_cast<int>(cellCoverage(outer, q) * 255);
                if (q >= paired.lo && q <= paired.hi) {
                    cv += static_cast<int>(-cellCoverage(inner, q) * 255);
                }
                plot(q, cv);
            });
            const int64_t qo = outer.lo;
            if (cursorInRow) {
                const int64_t qi = cursor;
                const int64_t k = qo - qi - 1;
                if (k > 0) {
                    fillIn(tl, f.left + r - qo, upper, k);
                    fillIn(bl, f.left + r - qo, lower, k);
                    fillIn(tr, f.right - r + qi + 1, upper, k);
                    fillIn(br, f.right - r + qi + 1, lower, k);
                }
            } else if (qo > 0) {
                fillIn(tl, f.left + r - qo, upper, qo);
                fillIn(bl, f.left + r - qo, lower, qo);
                fillIn(tr, f.right - r, upper, qo);
                fillIn(br, f.right - r, lower, qo);
            }
        }
        if (cursorInRow) {
            f.forEachCell(inner.lo, cursor,
                          [&](int64_t q) { plot(q, static_cast<int>((1 - cellCoverage(inner, q)) * 255)); });
        }
    });
    const uint32_t top = colours[1], left = colours[3], rightC = colours[4], bottomC = colours[6];
    fillVisible(image, v, f.left + r, f.top, f.right - r, f.top + lw, top & 0xFFFFFF, int(top >> 24));
    fillVisible(image, v, f.left + r, f.bottom - lw, f.right - r, f.bottom, bottomC & 0xFFFFFF, int(bottomC >> 24));
    fillVisible(image, v, f.left, f.top + r, f.left + lw, f.bottom - r, left & 0xFFFFFF, int(left >> 24));
    fillVisible(image, v, f.right - lw, f.top + r, f.right, f.bottom - r, rightC & 0xFFFFFF, int(rightC >> 24));
}

void drawRoundRectFrame(Image& image, int x, int y, int w, int h, int radius, int lineWidth, uint32_t topLeft,
                        uint32_t top, uint32_t topRight, uint32_t left, uint32_t right, uint32_t bottomLeft,
                        uint32_t bottom, uint32_t bottomRight)
{
    const uint32_t colours[8] = {topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight};
    drawRoundRectFrame(image, x, y, w, h, radius, lineWidth, colours);
}

void mixColorsArgb(uint32_t& out, uint32_t first, uint32_t second, int t)
{
    t = std::clamp(t, 0, 255);
    if (t == 0) {
        out = first;
        return;
    }
    if (t == 255) {
        out = second;
        return;
    }
    const uint32_t a1 = first >> 24, a2 = second >> 24;
    if (a1 == 0 && a2 == 0) {
        out &= 0xFFFFFF;
        return;
    }
    const uint32_t w1 = a1 * uint32_t(255 - t), w2 = a2 * uint32_t(t), total = w1 + w2;
    uint32_t result = (total / 255) << 24;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c1 = (first >> (8 * k)) & 0xFF, c2 = (second >> (8 * k)) & 0xFF;
        result |= ((c1 * w1 + c2 * w2) / total) << (8 * k);
    }
    out = result;
}

void buildRampTable(uint8_t* table, int length, int lo, int hi, int start, int end)
{
    int i = 0;
    for (; i <= start && i < length; ++i) {
        table[i] = static_cast<uint8_t>(lo);
    }
    for (; i < end && i < length; ++i) {
        table[i] = static_cast<uint8_t>(lo + (int64_t(i) - start) * (int64_t(hi) - lo) / (int64_t(end) - start));
    }
    for (; i < length; ++i) {
        table[i] = static_cast<uint8_t>(hi);
    }
}

} // namespace nuvo::image
