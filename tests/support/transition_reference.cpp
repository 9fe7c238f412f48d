/*
 * Computes the expected screen transition frames with plain pixel loops, for tests to compare
 * against. referenceTransitionStep wraps the before, after and display pictures and the owner size
 * in a Model, then, by kind, draws step s onto display: it copies rectangles of after (or before),
 * stretches, blacks out or shifts rows. referenceTransitionPaint instead places the whole before
 * and after pictures at offsets proportional to s / n. Every write is clipped to the owner
 * rectangle and to both pictures, so coordinates outside them are skipped rather than rejected. A
 * kind without a case leaves the target unchanged.
 */
#include "tests/support/transition_reference.h"

#include <cmath>
#include <cstdlib>

namespace testsupport {

namespace {

// Holds references to the caller's pictures, so a Model must not outlive the call. W and H are the
// owner's size, which may differ from the pictures' sizes.
struct Model {
    const RgbFrame& before;
    const RgbFrame& after;
    RgbFrame& display;
    int64_t W, H;

    // Pixel by pixel, inside the owner's rectangle and both pictures.
    void copy(const RgbFrame& src, int64_t dx, int64_t dy, int64_t w, int64_t h, int64_t sx, int64_t sy)
    {
        for (int64_t j = 0; j < h; ++j)
            for (int64_t i = 0; i < w; ++i) {
                const int64_t x = dx + i, y = dy + j;
                if (x < 0 || y < 0 || x >= W || y >= H || !display.inside(x, y) || !src.inside(sx + i, sy + j))
                    continue;
                display.set(int(x), int(y), src.at(int(sx + i), int(sy + j)));
            }
    }
    void newRect(int64_t x, int64_t y, int64_t w, int64_t h, int64_t sx, int64_t sy) { copy(after, x, y, w, h, sx, sy); }
    // Copies from the same coordinates of after.
    void newRect(int64_t x, int64_t y, int64_t w, int64_t h) { copy(after, x, y, w, h, x, y); }
    void oldRect(int64_t x, int64_t y, int64_t w, int64_t h, int64_t sx, int64_t sy) { copy(before, x, y, w, h, sx, sy); }
    // Clears only the overlap of the owner rectangle and display to 0. Pixels outside it are left
    // as they were.
    void black()
    {
        for (int64_t y = 0; y < H && y < display.height; ++y)
            for (int64_t x = 0; x < W && x < display.width; ++x)
                display.set(int(x), int(y), 0);
    }
    // Nearest stretch: destination (dx + i, dy + j) takes source
    // (sx + floor(i sw / dw), sy + floor(j sh / dh)).
    void stretch(const RgbFrame& src, int64_t dx, int64_t dy, int64_t dw, int64_t dh, int64_t sx, int64_t sy,
                 int64_t sw, int64_t sh)
    {
        if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
            return;
        for (int64_t j = 0; j < dh; ++j)
            for (int64_t i = 0; i < dw; ++i) {
                const int64_t x = dx + i, y = dy + j;
                // With dw = 4 and sw = 2, i = 0..3 takes source offsets 0, 0, 1, 1.
                const int64_t u = sx + i * sw / dw, v = sy + j * sh / dh;
                if (x < 0 || y < 0 || x >= W || y >= H || !display.inside(x, y) || !src.inside(u, v))
                    continue;
                display.set(int(x), int(y), src.at(int(u), int(v)));
            }
    }
    // A negative d moves the row left: with d = -3 and W = 10, source x 3..9 lands on 0..6. A
    // positive d moves it right. The uncovered pixels keep what display already held.
    void shiftedRow(const RgbFrame& src, int64_t y, int64_t d)
    {
        if (d < 0)
            copy(src, 0, y, W + d, 1, -d, y);
        else
            copy(src, d, y, W - d, 1, 0, y);
    }
};

// The dissolve's cell positions, one per step.
constexpr int kCell[16][2] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 1}, {3, 3}, {3, 1}, {1, 3},
                              {1, 0}, {3, 2}, {3, 0}, {1, 2}, {0, 1}, {2, 3}, {2, 1}, {0, 3}};

} // namespace

void referenceTransitionStep(int kind, const RgbFrame& before, const RgbFrame& after, RgbFrame& display, int w, int h,
                             int s, int p, int n)
{
    Model m{before, after, display, w, h};
    // R is the number of steps left. The values are widened to 64 bits so that products such as W
    // * P or R * W are computed in 64 bits.
    const int64_t W = w, H = h, S = s, P = p, N = n, R = N - S;
    switch (kind) {
    case 1:
    // Within every 4 x 4 cell, step s reveals the single pixel at kCell[s], so s indexes kCell
    // directly and must be 0..15.
    case 101:
        for (int64_t y = 0; y < H; ++y)
            for (int64_t x = 1; x < W; ++x)
                if (x % 4 == kCell[s][0] && y % 4 == kCell[s][1])
                    m.newRect(x, y, 1, 1);
        break;
    case 2:
    case 102:
        // Reveals one-pixel columns every 16 pixels starting at S: with S = 3 and W = 40, columns
        // 3, 19 and 35.
        for (int64_t x = S; x < W; x += 16)
            m.newRect(x, 0, 1, H);
        break;
    case 5:
    // Each step reveals one column from the left edge and its mirror from the right edge, both
    // moving inward two columns per step. With an odd width, the last column is revealed at step 0
    // and left out of the mirroring. For W = 9 and S = 1, the columns are 2 and 5.
    case 105: {
        int64_t ww = W;
        if (W % 2 == 1) {
            if (S == 0)
                m.newRect(W - 1, 0, 1, H);
            ww = W - 1;
        }
        m.newRect(2 * S, 0, 1, H);
        m.newRect(ww - 2 * S - 1, 0, 1, H);
        break;
    }
    case 9:
    // Walks an 8 x 8 grid in a spiral. Rings start at steps 0, 28, 48 and 60, ring c has sides of
    // b = 7 - 2c cells, and the sides go top, right, bottom, left. Example: s = 30 is in ring 1
    // with k = 2, giving column 3, row 1; for W = 80 and H = 64, that is x 30..40, y 8..16.
    case 109: {
        const int starts[4] = {0, 28, 48, 60};
        int ring = 0;
        while (ring < 3 && s >= starts[ring + 1])
            ++ring;
        const int c = ring, b = 7 - 2 * ring, k = s - starts[ring];
        const int side = k / b, pos = k % b;
        const int cols[4] = {c + pos, c + b, c + b - pos, c};
        const int rows[4] = {c, c + pos, c + b, c + b - pos};
        const int64_t col = cols[side], row = rows[side];
        const int64_t x0 = W * col / 8, x1 = W * (col + 1) / 8, y0 = H * row / 8, y1 = H * (row + 1) / 8;
        m.newRect(x0, y0, x1 - x0, y1 - y0);
        break;
    }
    case 21: {
        // The amplitude falls with the square of the steps left. For W = 100, N = 10 and S = 5,
        // amp = (5 * 100 / 10) * 5 / 10 = 25, so rows shift by -12..12. When amp reaches 0,
        // nothing is drawn.
        const int64_t amp = (R * W / N) * R / N;
        if (amp > 0)
            for (int64_t y = 0; y < H; ++y)
                m.shiftedRow(after, y, int64_t(std::rand() & 0x7FFF) % amp - amp / 2);
        break;
    }
    case 25:
    // Reveals the strip between the previous step's edge and this step's edge: for W = 100, N =
    // 10, P = 2 and S = 5, that is x 20..50.
    case 125: m.newRect(W * P / N, 0, W * S / N - W * P / N, H); break;
    case 110: {
        // A centred d x b part of before is stretched over the blacked owner. For W = 100, H = 60,
        // N = 4 and S = 1, the source is 75 x 45 at (12, 7). At S = N the size is 0, stretch
        // returns early, and the frame stays black.
        const int64_t d = W * R / N, b = R * H / N;
        m.black();
        m.stretch(before, 0, 0, W, H, (W - d) / 2, (H - b) / 2, d, b);
        break;
    }
    case 200: {
        // Step 0 draws after shifted up by 16 and blacks the bottom 16 rows. Every other step
        // draws it shifted down by 16 and blacks the top 16 rows.
        m.newRect(0, S == 0 ? -16 : 16, W, H, 0, 0);
        const int64_t y = S == 0 ? H - 16 : 0;
        for (int64_t j = y; j < y + 16; ++j)
            for (int64_t x = 0; x < W; ++x)
                if (j >= 0 && j < H && display.inside(x, j))
                    display.set(int(x), int(j), 0);
        break;
    }
    case 202: {
        // s indexes these six offsets directly, so s must be 0..5. Each frame is blacked first and
        // then gets after at the offset for s.
        const int xs[6] = {-16, 16, 0, -16, -16, 0}, ys[6] = {-16, 0, -16, -16, 0, -16};
        m.black();
        m.newRect(xs[s], ys[s], W, H, 0, 0);
        break;
    }
    default: break;
    }
}

void referenceTransitionPaint(int kind, const RgbFrame& before, const RgbFrame& after, RgbFrame& target, int w, int h,
                              int s, int n)
{
    // Copies the whole w x h source picture with its top-left corner at (ox, oy), clipped to the
    // target.
    auto place = [&](const RgbFrame& src, int64_t ox, int64_t oy) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                if (target.inside(ox + x, oy + y) && src.inside(x, y))
                    target.set(int(ox + x), int(oy + y), src.at(int(x), int(y)));
    };
    const int64_t W = w, H = h;
    switch (kind) {
    case 29: {
        // b is rounded down and n must not be zero. For W = 100, n = 4 and s = 1, before sits at x
        // = 25 and after at x = -75, so after comes in from the left.
        const int64_t b = int64_t(s) * W / n;
        place(before, b, 0);
        place(after, b - W, 0);
        break;
    }
    case 30: {
        // The mirror of kind 29: before leaves to the left while after enters from the right edge.
        const int64_t b = int64_t(s) * W / n;
        place(before, -b, 0);
        place(after, W - b, 0);
        break;
    }
    case 31: {
        // The vertical form of kind 29, with after coming in from above.
        const int64_t b = int64_t(s) * H / n;
        place(before, 0, b);
        place(after, 0, b - H);
        break;
    }
    case 32: {
        const int64_t b = int64_t(s) * H / n;
        place(before, 0, -b);
        place(after, 0, H - b);
        break;
    }
    default: break;
    }
}

} // namespace testsupport
