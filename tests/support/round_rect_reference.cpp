/*
 * Reference drawings of a filled rounded rectangle and a rounded frame, built from the coverage of
 * a quarter circle over unit cells. buildCornerCoverage lists the partly covered cells of one
 * quadrant, row by row. fillRoundRect mirrors those cells into the four corners and fills the
 * fully covered spans. drawRoundRectFrame subtracts the coverage of an inner quarter circle from
 * the outer one to get the ring. All pixels are drawn through the image's blendPixel and fillRect.
 */
#include "tests/support/round_rect_reference.h"

#include <algorithm>
#include <cmath>

namespace testsupport::ref {

using nuvo::image::CornerCell;
using nuvo::image::Image;

// e[i] is the circle's extent at height i, and row j lies between e[j+1] and e[j]. Cells below
// floor(e[j+1]) are fully covered and left out. Cells from hi-1 down to lo are listed in that
// order, each with an area estimate from straight segments between the e values. For r 2 the cells
// are (1,0) 0.866, then (1,1) 0.268 and (0,1) 0.866. A negative radius or a radius of 0 gives no
// cells.
void buildCornerCoverage(int r, std::vector<CornerCell>& cells)
{
    cells.clear();
    if (r < 0) {
        return;
    }
    std::vector<float> e(size_t(r) + 2, 0.0f);
    for (int i = 0; i <= r; ++i) {
        e[i] = std::sqrt(static_cast<float>(int64_t(r) * r - int64_t(i) * i));
    }
    for (int j = 0; j < r; ++j) {
        const int lo = static_cast<int>(std::floor(e[j + 1]));
        const int hi = static_cast<int>(std::ceil(e[j]));
        const float fj = static_cast<float>(j);
        // Both ends fall on the same integer, so this row has no partly covered cell.
        if (lo == hi) {
            continue;
        }
        if (hi - lo == 1) {
            cells.push_back({lo, j, ((e[j] - lo) + (e[j + 1] - lo)) / 2});
            continue;
        }
        // The outermost cell covers only the triangle under the circle.
        cells.push_back({hi - 1, j, (e[hi - 1] - fj) * (e[j] - static_cast<float>(hi - 1)) / 2});
        for (int k = hi - 2; k >= lo + 1; --k) {
            cells.push_back({k, j, ((e[k + 1] - fj) + (e[k] - fj)) / 2});
        }
        // The innermost cell is whole except for the triangle above the circle.
        cells.push_back(
            {lo, j, 1 - (static_cast<float>(j + 1) - e[lo + 1]) * (static_cast<float>(lo + 1) - e[j + 1]) / 2});
    }
}

void fillRoundRect(Image& image, int x, int y, int w, int h, int radius, uint32_t argb)
{
    const uint32_t rgb = argb & 0xFFFFFF;
    const int A = static_cast<int>(argb >> 24);
    // Narrow shapes and non-positive radii become a plain rectangle.
    if (w < 2 || h < 2 || radius <= 0) {
        image.fillRect(x, y, w, h, rgb, A);
        return;
    }
    // The radius is capped at half the shorter side.
    const int r = std::min(radius, std::min(w, h) / 2);
    std::vector<CornerCell> cells;
    testsupport::ref::buildCornerCoverage(r, cells);
    const int right = x + w, bottom = y + h;
    for (size_t i = 0; i < cells.size(); ++i) {
        const CornerCell& c = cells[i];
        // Coverage is scaled into the colour's alpha: coverage 0.866 with A 255 gives 220.
        const int a = static_cast<int>(std::floor(c.coverage * 255)) * A / 255;
        const uint32_t col = rgb | uint32_t(a) << 24;
        // Cell (cx, cy) lands at right - r + cx on the right and is mirrored to x + r - cx - 1 on
        // the left; rows are mirrored the same way.
        image.blendPixel(right - r + c.x, bottom - r + c.y, col);
        image.blendPixel(x + r - c.x - 1, bottom - r + c.y, col);
        image.blendPixel(x + r - c.x - 1, y + r - c.y - 1, col);
        image.blendPixel(right - r + c.x, y + r - c.y - 1, col);
        // After the last cell of a row, which is its innermost cell lo, the span between the left
        // and right corners is filled. With x 0, w 10 and r 2, row 1 has lo 0 and fills x 2 to 7,
        // and row 0 has lo 1 and fills x 1 to 8.
        if (i + 1 == cells.size() || cells[i + 1].y != c.y) {
            const int cl = c.x;
            const int from = x + r - cl, width = (right - r + cl) - from;
            image.fillRect(from, y + r - c.y - 1, width, 1, rgb, A);
            image.fillRect(from, bottom - r + c.y, width, 1, rgb, A);
        }
    }
    // Rows y + r to bottom - r - 1 form the straight middle band.
    image.fillRect(x, y + r, w, h - 2 * r, rgb, A);
}

void drawRoundRectFrame(Image& image, int x, int y, int w, int h, int radius, int lineWidth,
                        const uint32_t colours[8])
{
    // Nothing is drawn for degenerate sizes or for a zero radius or line width.
    if (w <= 1 || h <= 1 || radius <= 0 || lineWidth <= 0) {
        return;
    }
    const int r = std::min(radius, std::min(w, h) / 2);
    // Capping lw at r keeps the inner radius r - lw from going negative. An lw equal to r gives an
    // inner radius of 0 with no cells, and so a full quarter ring.
    const int lw = std::min(lineWidth, r);
    std::vector<CornerCell> outer, inner;
    testsupport::ref::buildCornerCoverage(r, outer);
    testsupport::ref::buildCornerCoverage(r - lw, inner);
    const int right = x + w, bottom = y + h;
    // colours holds the eight parts in this order: top-left, top, top-right, left, right,
    // bottom-left, bottom, bottom-right.
    const uint32_t tl = colours[0], tr = colours[2], bl = colours[5], br = colours[7];
    auto withCoverage = [](uint32_t c, int v) {
        return (c & 0xFFFFFF) | uint32_t((c >> 24) * uint32_t(std::clamp(v, 0, 255)) / 255) << 24;
    };
    auto plot = [&](int q, int n, int v) {
        image.blendPixel(x + r - q - 1, y + r - n - 1, withCoverage(tl, v));
        image.blendPixel(x + r - q - 1, bottom - r + n, withCoverage(bl, v));
        image.blendPixel(right - r + q, y + r - n - 1, withCoverage(tr, v));
        image.blendPixel(right - r + q, bottom - r + n, withCoverage(br, v));
    };
    auto fillIn = [&](uint32_t c, int fx, int fy, int fw) { image.fillRect(fx, fy, fw, 1, c & 0xFFFFFF, int(c >> 24)); };
    size_t oi = 0, ii = 0;
    for (int n = 0; n < r; ++n) {
        int qo = -1;
        for (; oi < outer.size() && outer[oi].y == n; ++oi) {
            const CornerCell& c = outer[oi];
            int v = static_cast<int>(c.coverage * 255);
            // Where an inner cell shares the outer cell's position, the ring covers the outer
            // coverage minus the inner one.
            if (ii < inner.size() && inner[ii].y == n && inner[ii].x == c.x) {
                v += static_cast<int>(-inner[ii].coverage * 255);
                ++ii;
            }
            plot(c.x, n, v);
            qo = c.x;
        }
        if (qo < 0) {
            // No outer cell in this row: only the inner cells below.
        } else if (ii < inner.size() && inner[ii].y == n) {
            // Cells strictly between the row's innermost outer cell and the first unmatched inner
            // cell lie wholly in the ring, so they are filled as spans of k pixels.
            const int qi = inner[ii].x;
            const int k = qo - qi - 1;
            if (k > 0) {
                fillIn(tl, x + r - qo, y + r - n - 1, k);
                fillIn(bl, x + r - qo, bottom - r + n, k);
                fillIn(tr, right - r + qi + 1, y + r - n - 1, k);
                fillIn(br, right - r + qi + 1, bottom - r + n, k);
            }
        } else if (qo > 0) {
            // In rows beyond the inner radius, the ring runs from column 0 up to the outer cells.
            fillIn(tl, x + r - qo, y + r - n - 1, qo);
            fillIn(bl, x + r - qo, bottom - r + n, qo);
            fillIn(tr, right - r, y + r - n - 1, qo);
            fillIn(br, right - r, bottom - r + n, qo);
        }
        for (; ii < inner.size() && inner[ii].y == n; ++ii) {
            // Inner cells not shared with an outer cell lie wholly inside the outer circle, so the
            // ring covers whatever the inner circle leaves.
            plot(inner[ii].x, n, static_cast<int>((1 - inner[ii].coverage) * 255));
        }
    }
    const uint32_t top = colours[1], left = colours[3], rightC = colours[4], bottomC = colours[6];
    // The straight edges between the corners, lw pixels thick.
    image.fillRect(x + r, y, w - 2 * r, lw, top & 0xFFFFFF, int(top >> 24));
    image.fillRect(x + r, bottom - lw, w - 2 * r, lw, bottomC & 0xFFFFFF, int(bottomC >> 24));
    image.fillRect(x, y + r, lw, h - 2 * r, left & 0xFFFFFF, int(left >> 24));
    image.fillRect(right - lw, y + r, lw, h - 2 * r, rightC & 0xFFFFFF, int(rightC >> 24));
}

} // namespace testsupport::ref
