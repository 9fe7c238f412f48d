/*
 * Draws a transition between two snapshots of one owner component into a third image that the
 * owner paints while frozen. A component acquires the effector, and freeze hides its children and
 * makes it opaque. The old picture is captured or blackened, and after the scene changes
 * captureAfter takes the new one. begin picks a step count from the kind, draws step 0 and
 * schedules a fixed-rate timer whose run calls step. step redraws the display image in drawFrame,
 * or for crossfades and slides lets paint compose at paint time. finish cancels the timer, copies
 * the new picture over, unfreezes, drops the owner and calls the finished callback.
 */
#include "scene/ImageEffector.h"

#include "image/ImageMemory.h"
#include "ui/compo/Component.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qel {

namespace {

using nuvo::image::Image;
using nuvo::math::Rect;

constexpr uint32_t kBlack = 0x000000;
// Time-based kinds advance every 4 ms, with one step per elapsed millisecond.
constexpr int32_t kTimeBasedIntervalMs = 4;
// Interval for kinds with no steps, which end on their first step.
constexpr int32_t kNoStepIntervalMs = 10;

// a * b / n in 32 bits: the product wraps instead of overflowing, as the
// frame tables are computed unsigned. a, b >= 0 and n > 0 in every use.
int32_t mulDiv(int32_t a, int32_t b, int32_t n)
{
    return int32_t(uint32_t(a) * uint32_t(b) / uint32_t(n));
}

// Wrapping addition and subtraction, for sums of sizes or steps that could pass the int32_t range.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// The C library generator as 0 to 32767.
int32_t random15() { return std::rand() & 0x7FFF; }

// Pixel positions of the 4 x 4 dither cell, one per step of kinds 1 and 101.
constexpr uint32_t kDissolvePatterns[16] = {
    0x88000000, 0x00002200, 0x22000000, 0x00008800, 0x00440000, 0x00000011, 0x00110000, 0x00000044,
    0x44000000, 0x00001100, 0x11000000, 0x00004400, 0x00880000, 0x00000022, 0x00220000, 0x00000088,
};

// Offsets for kind 202, indexed by step modulo 6.
constexpr int32_t kShakeX[6] = {-16, 16, 0, -16, -16, 0};
constexpr int32_t kShakeY[6] = {-16, 0, -16, -16, 0, -16};
// Step at which each ring of the 8 x 8 spiral starts: the rings have 28, 20, 12 and 4 tiles, 64 in
// all.
constexpr int32_t kSpiralRingStart[4] = {0, 28, 48, 60};
constexpr double kWavePhaseStep = 0.03490658503888889;

} // namespace

// The three pictures share one size; the display image is what a frozen owner shows.
ImageEffector::ImageEffector(int32_t width, int32_t height)
    : beforeImage_(nuvo::image::createImageBRGB(width, height)),
      afterImage_(nuvo::image::createImageBRGB(width, height)),
      displayImage_(nuvo::image::createImageBRGB(width, height))
{
}

// Cancels the timer so run is never called on a destroyed effector.
ImageEffector::~ImageEffector() { nuvo::core::cancelTimerTask(this); }

// A free effector is taken by the first owner; the result is true only when the given owner holds
// it, so a null owner always fails.
bool ImageEffector::acquire(nuvo::imagecompo::Component* owner)
{
    if (!component_)
        component_ = owner;
    return owner && component_ == owner;
}

// Only the holder can release; the owner is unfrozen before it is dropped.
void ImageEffector::release(nuvo::imagecompo::Component* owner)
{
    if (!owner || component_ != owner)
        return;
    unfreeze();
    component_ = nullptr;
}

// While capturing_ is set, paintOwner draws nothing, so the owner paints its real children into
// the image instead of the frozen picture. A frozen owner's children are shown for the capture and
// hidden again after. The image is cleared to black first, so uncovered parts capture black.
bool ImageEffector::captureComponent(Image& image, bool& ready)
{
    if (!component_)
        return false;
    capturing_ = true;
    if (frozen_)
        component_->childrenVisible = savedChildrenVisible_;
    image.clipRect = Rect(0, 0, image.width, image.height);
    image.originX = 0;
    image.originY = 0;
    image.fillRectOpaque(0, 0, image.width, image.height, kBlack);
    nuvo::imagecompo::Component* start = nullptr;
    component_->paintTree(image, start);
    image.originX = 0;
    image.originY = 0;
    if (frozen_)
        component_->childrenVisible = false;
    ready = true;
    capturing_ = false;
    return true;
}

void ImageEffector::clearBeforeToBlack()
{
    Image& image = *beforeImage_;
    image.clipRect = Rect(0, 0, image.width, image.height);
    image.originX = 0;
    image.originY = 0;
    image.fillRectOpaque(0, 0, image.width, image.height, kBlack);
    beforeReady_ = true;
}

// Gives a frozen owner the old picture to show until the first frame is drawn.
void ImageEffector::showBefore()
{
    if (!beforeReady_)
        return;
    displayImage_->clipRect = Rect(0, 0, displayImage_->width, displayImage_->height);
    displayImage_->draw(beforeImage_.get(), 0, 0, 0, 0, beforeImage_->width, beforeImage_->height);
}

// Saves opaque and childrenVisible before changing them so unfreeze can restore them; a second
// freeze keeps the first saved values.
void ImageEffector::freeze()
{
    if (!component_ || frozen_)
        return;
    savedOpaque_ = component_->opaque;
    component_->opaque = true;
    savedChildrenVisible_ = component_->childrenVisible;
    component_->setChildrenVisible(false);
    frozen_ = true;
    component_->invalidate();
}

void ImageEffector::unfreeze()
{
    if (!frozen_)
        return;
    // frozen_ is cleared even without an owner, so a later freeze saves fresh values.
    frozen_ = false;
    if (!component_)
        return;
    component_->opaque = savedOpaque_;
    component_->setChildrenVisible(savedChildrenVisible_);
}

void ImageEffector::setRuleImage(const nuvo::image::ImagePtr& image, int32_t softness)
{
    // A null image keeps the previous rule image; the mask is allocated at the rule image's size.
    if (!image)
        return;
    ruleImage_ = image;
    ruleMask_ = nuvo::image::createImageBS(image->width, image->height);
    softness_ = softness;
}

// Returns a fixed step count, -1 for time-based kinds, or 0 for kinds that end at once. Sizes come
// from the owner, or from the last run's size when there is none. Example: width 640 gives 319
// steps for kind 5 and 640 / 16 + 15 = 55 for kind 33.
int32_t ImageEffector::getFixedStepCount(int32_t kind) const
{
    const int32_t w = component_ ? component_->getRect().width : width_;
    const int32_t h = component_ ? component_->getRect().height : height_;
    switch (kind) {
    case 1: case 2: case 3: case 101: case 102: case 103: return 15;
    case 5: case 105: return w < 3 ? 0 : w / 2 - 1;
    case 6: case 106: return h < 3 ? 0 : h / 2 - 1;
    case 9: case 109: return 64;
    case 33: case 34: case 133: case 134: return add(w / 16, 15);
    case 35: case 36: case 135: case 136: return add(h / 16, 15);
    case 200: case 201: return 2;
    case 202: return 6;
    case 4: case 8: case 104: case 108: case 203: case 300: return -1;
    default: break;
    }
    // Kinds 10 to 32 and 110 to 132 not listed above are time-based.
    if ((kind >= 10 && kind <= 32) || (kind >= 110 && kind <= 132))
        return -1;
    return 0;
}

void ImageEffector::startSteps(int32_t kind, int32_t timedSteps)
{
    // Without both pictures ready, active_ is left as it is; when it is false, the first step
    // reports the end at once.
    if (!component_ || !beforeReady_ || !afterReady_)
        return;
    active_ = true;
    kind_ = kind;
    currentStep_ = previousStep_ = 0;
    // A negative size (a corrupt saved rectangle) has no area.
    width_ = std::max(component_->getRect().width, 0);
    height_ = std::max(component_->getRect().height, 0);
    paintTime_ = false;
    const int32_t fixed = getFixedStepCount(kind);
    stepCount_ = fixed < 0 ? timedSteps : fixed;
}

void ImageEffector::begin(int32_t kind, int32_t durationMs)
{
    if (state_ != kIdle)
        return;
    // A duration under 1 ms becomes kind 0, which has no steps and ends on the first step.
    if (durationMs < 1) {
        durationMs = 0;
        kind = 0;
    }
    const int32_t n = getFixedStepCount(kind);
    int32_t steps;
    if (n < 0) {
        steps = durationMs;
        intervalMs_ = kTimeBasedIntervalMs;
        stepBased_ = false;
    } else if (n == 0) {
        steps = 0;
        intervalMs_ = kNoStepIntervalMs;
        stepBased_ = true;
    } else {
        steps = n;
        // Spreads the duration over the fixed steps: 1000 ms over 15 steps gives 66 ms each.
        intervalMs_ = durationMs / n;
        stepBased_ = true;
    }
    startSteps(kind, steps);
    state_ = kRunning;
    elapsedMs_ = 0;
    // Step 0 is drawn at once; when it already ends the run, finish is called and no timer is
    // scheduled.
    if (step(0)) {
        finish();
        return;
    }
    nuvo::core::scheduleTimerTaskFixedRate(this, uint32_t(intervalMs_), uint32_t(intervalMs_));
}

void ImageEffector::run()
{
    if (state_ != kRunning)
        return;
    // elapsedMs_ grows by the nominal interval per run, not by measured time, so a slow timer
    // stretches the transition.
    elapsedMs_ = add(elapsedMs_, intervalMs_);
    bool ended;
    // Step-based kinds advance one step per run. Time-based kinds jump to the step equal to the
    // elapsed milliseconds, for example step 400 of 1000 at 400 ms.
    if (stepBased_) {
        ended = step(-1);
    } else {
        // A run late by a whole period draws nothing; the time still counts,
        // and the end is never put off by lateness.
        const bool late = getElapsedTicks() >= uint64_t(uint32_t(intervalMs_)) * 1000000u;
        ended = late && elapsedMs_ < stepCount_ ? false : step(elapsedMs_);
    }
    if (ended)
        finish();
}

// Index -1 means the next step. Reaching stepCount_ stops the run and returns true; any other step
// is drawn and returns false. previousStep_ keeps the step drawn before, for the wipes that draw
// only the new band.
bool ImageEffector::step(int32_t index)
{
    if (!active_)
        return true;
    if (!component_) {
        stop();
        return true;
    }
    displayImage_->clipRect = Rect(0, 0, width_, height_);
    previousStep_ = currentStep_;
    if (index < 0)
        index = add(currentStep_, 1);
    if (index >= stepCount_) {
        stop();
        return true;
    }
    currentStep_ = index;
    drawFrame();
    return false;
}

// Leaves the whole new picture in the display image, so pixels a kind never reached, such as those
// of skipped steps, are right at the end. Both pictures stop being ready, so another transition
// needs new captures.
void ImageEffector::stop()
{
    if (!active_)
        return;
    ruleImage_.reset();
    ruleMask_.reset();
    displayImage_->clipRect = Rect(0, 0, width_, height_);
    unfreeze();
    beforeReady_ = afterReady_ = active_ = paintTime_ = false;
    kind_ = -1;
    currentStep_ = stepCount_ = 0;
    displayImage_->draw(afterImage_.get(), 0, 0, 0, 0, width_, height_);
    invalidateOwner();
}

void ImageEffector::finish()
{
    if (state_ == kIdle)
        return;
    nuvo::core::cancelTimerTask(this);
    stop();
    unfreeze();
    component_ = nullptr;
    state_ = kIdle;
    // The callback is moved out and the state is idle before it runs, so it may begin another
    // transition or set a new callback without losing it.
    if (onFinished_) {
        std::function<void()> callback = std::move(onFinished_);
        onFinished_ = nullptr;
        callback();
    }
}

// Pausing only cancels the timer; resume schedules it again with the same interval, and elapsedMs_
// does not grow in between.
void ImageEffector::pause()
{
    if (state_ != kRunning)
        return;
    state_ = kPaused;
    nuvo::core::cancelTimerTask(this);
}

void ImageEffector::resume()
{
    if (state_ != kPaused)
        return;
    state_ = kRunning;
    nuvo::core::scheduleTimerTaskFixedRate(this, uint32_t(intervalMs_), uint32_t(intervalMs_));
}

// Returns true when it painted the owner's content: the live composite for paint-time kinds,
// otherwise the display image while frozen. While a capture is in progress it paints nothing.
bool ImageEffector::paintOwner(Image& target)
{
    if (capturing_)
        return false;
    if (paintTime_) {
        paint(target);
        return true;
    }
    if (frozen_) {
        Image::drawImageAt(target, displayImage_.get(), 0, 0);
        return true;
    }
    return false;
}

void ImageEffector::paint(Image& target)
{
    const int32_t w = width_, h = height_, s = currentStep_, n = stepCount_;
    // A step count of 0 or less returns here, so no division by zero happens. The crossfade weight
    // is s * 255 / n; step 5 of 15 gives 85.
    if (n <= 0)
        return;
    switch (kind_) {
    case 4:
    case 104: target.crossfade(afterImage_.get(), beforeImage_.get(), 0, 0, 0, 0, 0, 0, w, h, mulDiv(s, 255, n)); break;
    // Slide: at step 500 of 1000 on a 640-wide area, b is 320, so the old picture is drawn at x
    // 320 and the new one at -320, pushing the old one out to the right.
    case 29: {
        const int32_t b = mulDiv(s, w, n);
        target.draw(beforeImage_.get(), b, 0, 0, 0, w, h);
        target.draw(afterImage_.get(), sub(b, w), 0, 0, 0, w, h);
        break;
    }
    // The same slide leftwards: the old picture at -b and the new one at w - b.
    case 30: {
        const int32_t b = mulDiv(s, w, n);
        target.draw(beforeImage_.get(), sub(0, b), 0, 0, 0, w, h);
        target.draw(afterImage_.get(), sub(w, b), 0, 0, 0, w, h);
        break;
    }
    // Vertical versions of kinds 29 and 30.
    case 31: {
        const int32_t b = mulDiv(s, h, n);
        target.draw(beforeImage_.get(), 0, b, 0, 0, w, h);
        target.draw(afterImage_.get(), 0, sub(b, h), 0, 0, w, h);
        break;
    }
    case 32: {
        const int32_t b = mulDiv(s, h, n);
        target.draw(beforeImage_.get(), 0, sub(0, b), 0, 0, w, h);
        target.draw(afterImage_.get(), 0, sub(h, b), 0, 0, w, h);
        break;
    }
    default: break;
    }
}

void ImageEffector::invalidateOwner()
{
    if (component_)
        component_->invalidate();
}

void ImageEffector::invalidateOwner(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Empty rectangles are not invalidated.
    if (component_ && w > 0 && h > 0)
        component_->invalidate(Rect(x, y, w, h));
}

void ImageEffector::drawNew(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy)
{
    // Copies a w by h block of the new picture from (sx, sy) to (x, y) and invalidates only that
    // block; drawOld does the same from the old picture.
    displayImage_->draw(afterImage_.get(), x, y, sx, sy, w, h);
    invalidateOwner(x, y, w, h);
}

void ImageEffector::drawOld(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy)
{
    displayImage_->draw(beforeImage_.get(), x, y, sx, sy, w, h);
    invalidateOwner(x, y, w, h);
}

void ImageEffector::drawBlack()
{
    displayImage_->fillRectOpaque(0, 0, width_, height_, kBlack);
    invalidateOwner();
}

void ImageEffector::stretchFrom(const Image* src, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                                int32_t sy, int32_t sw, int32_t sh)
{
    // Scales the source rectangle onto the destination rectangle at full alpha, then invalidates
    // the whole owner.
    displayImage_->stretchDraw(src, dx, dy, dw, dh, sx, sy, sw, sh, 255);
    invalidateOwner();
}

// Draws row y shifted by d. A negative d takes the row from x = -d and places it at 0, so d -10 on
// width 640 copies 630 pixels from x 10; a positive d places pixels from x 0 at d.
void ImageEffector::drawShiftedRow(bool fromNew, int32_t y, int32_t d)
{
    auto draw = [&](int32_t x, int32_t w, int32_t sx) {
        if (fromNew)
            drawNew(x, y, w, 1, sx, y);
        else
            drawOld(x, y, w, 1, sx, y);
    };
    if (d < 0)
        draw(0, add(width_, d), sub(0, d));
    else
        draw(d, sub(width_, d), 0);
}

// Step s picks ring c of the 8 x 8 grid, whose sides are b = 7 - 2c tiles long, then the side and
// position walked clockwise from the ring's top-left. Example: s 30 lies in ring 1, which starts
// at 28, b is 5 and k is 2, so side 0 gives the tile at column 3, row 1.
void ImageEffector::drawSpiralTile(int32_t s)
{
    int32_t ring = 3;
    while (ring > 0 && s < kSpiralRingStart[ring])
        --ring;
    const int32_t c = ring, b = 7 - 2 * ring;
    const int32_t k = s - kSpiralRingStart[ring], side = k / b, pos = k % b;
    int32_t col, row;
    switch (side) {
    case 0: col = c + pos; row = c; break;
    case 1: col = c + b; row = c + pos; break;
    case 2: col = c + b - pos; row = c + b; break;
    default: col = c; row = c + b - pos; break;
    }
    const int32_t x0 = mulDiv(width_, col, 8), x1 = mulDiv(width_, col + 1, 8);
    const int32_t y0 = mulDiv(height_, row, 8), y1 = mulDiv(height_, row + 1, 8);
    drawNew(x0, y0, x1 - x0, y1 - y0);
}

// Draws up to 16 lines spaced dx apart starting at x, skipping those outside the area.
void ImageEffector::drawStripes(int32_t x, int32_t dx, bool columns)
{
    const int32_t limit = columns ? width_ : height_;
    for (int32_t i = 0; i < 16; ++i, x = add(x, dx)) {
        if (x < 0 || x >= limit)
            continue;
        if (columns)
            drawNew(x, 0, 1, height_);
        else
            drawNew(0, x, width_, 1);
    }
}

void ImageEffector::drawFrame()
{
    const int32_t W = width_, H = height_, s = currentStep_, p = previousStep_, N = stepCount_;
    const Image* after = afterImage_.get();
    const Image* before = beforeImage_.get();
    const int32_t r = sub(N, s); // steps left
    // Rows and columns past the pictures would draw nothing: row loops stop
    // there, so a huge owner costs no more than the screen.
    const int32_t rows = std::min(H, displayImage_->height), columns = std::min(W, displayImage_->width);
    switch (kind_) {
    // Each of the 15 steps copies the new picture through one 4 x 4 pattern from the table; stop
    // completes whatever the patterns leave.
    case 1:
    case 101:
        displayImage_->copyPattern(after, 1, 0, 1, 0, W, H, kDissolvePatterns[s & 15]);
        invalidateOwner();
        break;
    case 2:
    case 102:
        // Step s draws every 16th column starting at column s.
        for (int32_t x = s; x < columns; x = add(x, 16))
            drawNew(x, 0, 1, H);
        break;
    case 3:
    case 103:
        for (int32_t y = s; y < rows; y = add(y, 16))
            drawNew(0, y, W, 1);
        break;
    case 4:
    case 104:
    case 29:
    case 30:
    case 31:
    case 32:
        // These kinds draw nothing here: paintTime_ makes paintOwner compose them in paint.
        paintTime_ = true;
        invalidateOwner();
        break;
    case 5:
    case 105:
    case 6:
    case 106: {
        // Two lines per step close in from both edges at a = 2s and b = size - 2s - 1, so width
        // 640 draws columns 0 and 639 at step 0, then 2 and 637 at step 1. An odd size copies its
        // last line at step 0 and works on the even part.
        const bool columns = kind_ == 5 || kind_ == 105;
        const int32_t size = columns ? W : H;
        int32_t w = size;
        if (size & 1) {
            if (s == 0)
                columns ? drawNew(W - 1, 0, 1, H) : drawNew(0, H - 1, W, 1);
            w = size - 1;
        }
        const int32_t a = add(s, s), b = sub(sub(w, a), 1);
        if (columns) {
            drawNew(a, 0, 1, H);
            drawNew(b, 0, 1, H);
        } else {
            drawNew(0, a, W, 1);
            drawNew(0, b, W, 1);
        }
        break;
    }
    case 8: {
        // Rows slide in from alternate sides, a = s * W / N wide: even rows show the new picture's
        // right part at the left edge, odd rows its left part at the right edge.
        const int32_t a = mulDiv(s, W, N);
        for (int32_t y = 0; y < rows; ++y) {
            if ((y & 1) == 0)
                drawNew(0, y, a, 1, W - a, y);
            else
                drawNew(W - a, y, a, 1, 0, y);
        }
        break;
    }
    case 9:
    case 109: drawSpiralTile(s); break;
    case 10:
    case 11:
    case 12:
    case 13: {
        // Zooms whose size cw by ch grows with the step, centred by cx and cy. Kind 10 grows the
        // new picture from the centre, and 11 stretches a centred source window that grows with
        // the step over the whole area. Kinds 12 and 13 do the same anchored at the top-left.
        const int32_t cw = mulDiv(s, W, N), ch = mulDiv(s, H, N);
        const int32_t cx = sub(W, cw) / 2, cy = sub(H, ch) / 2;
        if (kind_ == 10)
            stretchFrom(after, cx, cy, cw, ch, 0, 0, W, H);
        else if (kind_ == 11)
            stretchFrom(after, 0, 0, W, H, cx, cy, cw, ch);
        else if (kind_ == 12)
            stretchFrom(after, 0, 0, cw, ch, 0, 0, W, H);
        else
            stretchFrom(after, 0, 0, W, H, 0, 0, cw, ch);
        break;
    }
    case 14: {
        // Wipes 14 to 17 slide a growing strip of the new picture in from one edge; 14 takes the
        // strip from the new picture's right end.
        const int32_t a = mulDiv(s, W, N);
        drawNew(0, 0, a, H, W - a, 0);
        break;
    }
    case 15: {
        const int32_t a = mulDiv(s, W, N);
        drawNew(W - a, 0, a, H, 0, 0);
        break;
    }
    case 16: {
        const int32_t a = mulDiv(s, H, N);
        drawNew(0, 0, W, a, 0, H - a);
        break;
    }
    case 17: {
        const int32_t a = mulDiv(s, H, N);
        drawNew(0, H - a, W, a, 0, 0);
        break;
    }
    case 18: {
        // Two strips from the new picture's centre, b = s * W / N / 2 wide each, open in from the
        // left and right edges.
        const int32_t b = mulDiv(W, s, N) / 2;
        drawNew(0, 0, b, H, W / 2 - b, 0);
        drawNew(W - b, 0, b, H, W / 2, 0);
        break;
    }
    case 19: {
        const int32_t b = mulDiv(H, s, N) / 2;
        drawNew(0, 0, W, b, 0, H / 2 - b);
        drawNew(0, H - b, W, b, 0, H / 2);
        break;
    }
    case 20:
    case 120: {
        // Kind 20 opens four quarters of the new picture inward from the corners. Kind 120 shrinks
        // the old picture's quarters back into the corners over black, using the remaining steps
        // r.
        const bool fromNew = kind_ == 20;
        const int32_t d = fromNew ? mulDiv(s, W, N) / 2 : mulDiv(W, r, N) / 2;
        const int32_t e = fromNew ? mulDiv(s, H, N) / 2 : mulDiv(r, H, N) / 2;
        if (!fromNew)
            drawBlack();
        auto quarter = [&](int32_t x, int32_t y, int32_t sx, int32_t sy) {
            if (fromNew)
                drawNew(x, y, d, e, sx, sy);
            else
                drawOld(x, y, d, e, sx, sy);
        };
        quarter(0, 0, W / 2 - d, H / 2 - e);
        quarter(0, H - e, W / 2 - d, H / 2);
        quarter(W - d, 0, W / 2, H / 2 - e);
        quarter(W - d, H - e, W / 2, H / 2);
        break;
    }
    case 21: {
        // The jitter amplitude falls with the square of the remaining steps: with W 640 and r half
        // of N, amp is 160, and each row is shifted by a random amount from -80 to 79.
        const int32_t amp = mulDiv(mulDiv(r, W, N), r, N);
        if (amp > 0)
            for (int32_t y = 0; y < rows; ++y)
                drawShiftedRow(true, y, random15() % amp - amp / 2);
        break;
    }
    case 22: {
        // A sine wave over the rows whose half-amplitude shrinks the same way; the starting phase
        // moves with the step.
        const int32_t half = mulDiv(mulDiv(r, W, N), r, N) / 2;
        if (half > 0) {
            double phase = s * 18.849555921 / N;
            for (int32_t y = 0; y < rows; ++y) {
                drawShiftedRow(true, y, int32_t(std::sin(phase) * half));
                phase += kWavePhaseStep;
            }
        }
        break;
    }
    case 23:
    case 123: {
        // Bands of height a close in from top and bottom and strips d / 2 wide from the sides,
        // each copying the new picture in place.
        const int32_t a = mulDiv(s, H, N) / 2, d = mulDiv(s, W, N);
        drawNew(0, 0, W, a);
        drawNew(0, H - a, W, a);
        drawNew(0, a, d / 2, sub(H, add(a, a)));
        drawNew(W - d / 2, a, d / 2, sub(H, add(a, a)));
        break;
    }
    case 24:
    case 124: {
        const int32_t d = mulDiv(W, s, N), c = mulDiv(s, H, N);
        drawNew((W - d) / 2, (H - c) / 2, d, c);
        break;
    }
    case 25:
    // Only the band between the previous and current steps is copied: W 640, N 1000, p 496 and s
    // 500 copy columns 317 to 319. Because time-based steps can jump, the band covers every column
    // passed since the last frame.
    case 125: drawNew(mulDiv(W, p, N), 0, mulDiv(W, s, N) - mulDiv(W, p, N), H); break;
    case 26:
    case 126: {
        const int32_t c = mulDiv(W, s, N);
        drawNew(W - c, 0, c - mulDiv(W, p, N), H);
        break;
    }
    case 27:
    case 127: drawNew(0, mulDiv(H, p, N), W, mulDiv(H, s, N) - mulDiv(H, p, N)); break;
    case 28:
    case 128: {
        const int32_t c = mulDiv(H, s, N);
        drawNew(0, H - c, W, c - mulDiv(H, p, N));
        break;
    }
    case 33:
    // Step s draws columns 16s, 16s - 15 and so on for 16 lines; step 1, for example, draws
    // columns 16 and 1 and skips the rest as negative.
    case 133: drawStripes(int32_t(uint32_t(s) * 16u), -15, true); break;
    case 34:
    case 134: drawStripes(sub(sub(W, int32_t(uint32_t(s) * 16u)), 1), 15, true); break;
    case 35:
    case 135: drawStripes(int32_t(uint32_t(s) * 16u), -15, false); break;
    case 36:
    case 136: drawStripes(sub(sub(H, int32_t(uint32_t(s) * 16u)), 1), 15, false); break;
    case 108: {
        // The old picture's interlaced rows withdraw over black, kind 8 reversed with the
        // remaining steps.
        drawBlack();
        const int32_t a = mulDiv(r, W, N);
        for (int32_t y = 0; y < rows; ++y) {
            if ((y & 1) == 0)
                drawOld(0, y, a, 1, W - a, y);
            else
                drawOld(W - a, y, a, 1, 0, y);
        }
        break;
    }
    case 110:
    case 111:
    case 112:
    case 113: {
        // Old-picture zooms over black, with the size d by b shrinking with the remaining steps r.
        const int32_t d = mulDiv(W, r, N), b = mulDiv(r, H, N);
        drawBlack();
        if (kind_ == 110)
            stretchFrom(before, 0, 0, W, H, (W - d) / 2, (H - b) / 2, d, b);
        else if (kind_ == 111)
            stretchFrom(before, (W - d) / 2, (H - b) / 2, d, b, 0, 0, W, H);
        else if (kind_ == 112)
            stretchFrom(before, 0, 0, W, H, 0, 0, d, b);
        else
            stretchFrom(before, 0, 0, d, b, 0, 0, W, H);
        break;
    }
    case 114:
    case 129: {
        // The old picture slides out to the right over black: its left a columns are drawn at the
        // right edge.
        const int32_t a = mulDiv(r, W, N);
        drawBlack();
        drawOld(W - a, 0, a, H, 0, 0);
        break;
    }
    case 115:
    case 130: {
        const int32_t a = mulDiv(r, W, N);
        drawBlack();
        drawOld(0, 0, a, H, W - a, 0);
        break;
    }
    case 116:
    case 131: {
        const int32_t a = mulDiv(r, H, N);
        drawBlack();
        drawOld(0, H - a, W, a, 0, 0);
        break;
    }
    case 117:
    case 132: {
        const int32_t a = mulDiv(r, H, N);
        drawBlack();
        drawOld(0, 0, W, a, 0, H - a);
        break;
    }
    case 118: {
        // The old picture splits, and its halves retreat to the left and right edges over black.
        const int32_t a = mulDiv(r, W, N) / 2;
        drawBlack();
        drawOld(0, 0, a, H, W / 2 - a, 0);
        drawOld(W - a, 0, a, H, W / 2, 0);
        break;
    }
    case 119: {
        const int32_t a = mulDiv(r, H, N) / 2;
        drawBlack();
        drawOld(0, 0, W, a, 0, H / 2 - a);
        drawOld(0, H - a, W, a, 0, H / 2);
        break;
    }
    case 121: {
        // Row jitter on the old picture that grows with the step; nothing is drawn until the range
        // reaches 1.
        const int32_t range = mulDiv(s, W, N);
        if (range >= 1) {
            drawBlack();
            for (int32_t y = 0; y < rows; ++y)
                drawShiftedRow(false, y, random15() % range - range / 2);
        }
        break;
    }
    case 122: {
        const int32_t half = mulDiv(s, W, N) / 2;
        if (half >= 1) {
            drawBlack();
            double phase = s * 12.566370614 / N;
            for (int32_t y = 0; y < rows; ++y) {
                drawShiftedRow(false, y, int32_t(std::sin(phase) * half));
                phase += kWavePhaseStep;
            }
        }
        break;
    }
    case 200:
    case 201: {
        // Two steps draw the new picture 16 pixels up then down (200), or left then right (201).
        // The 16-pixel band each shift uncovers is filled black.
        const int32_t d = s == 0 ? -16 : 16;
        if (kind_ == 200) {
            drawNew(0, d, W, H, 0, 0);
            const int32_t y = s == 0 ? H - 16 : 0;
            displayImage_->fillRectOpaque(0, y, W, 16, kBlack);
            invalidateOwner(0, y, W, 16);
        } else {
            drawNew(d, 0, W, H, 0, 0);
            const int32_t x = s == 0 ? W - 16 : 0;
            displayImage_->fillRectOpaque(x, 0, 16, H, kBlack);
            invalidateOwner(x, 0, 16, H);
        }
        break;
    }
    case 202:
        // Six offsets from kShakeX and kShakeY over black.
        drawBlack();
        drawNew(kShakeX[s % 6], kShakeY[s % 6], W, H, 0, 0);
        break;
    case 203: {
        // Time-based: x follows a sine rising to 12 pixels halfway through the run, shifting even
        // rows right and odd rows left.
        const int32_t x = int32_t(std::sin(s * 3.1415926535 / N) * 12.0);
        for (int32_t y = 0; y < rows; ++y) {
            if ((y & 1) == 0)
                drawNew(x, y, W - x, 1, 0, y);
            else
                drawNew(-x, y, W - x, 1, 0, y);
        }
        break;
    }
    case 300:
        if (ruleImage_ && ruleMask_) {
            // The window passed to mapLevels rises with the step: b = (softness_ + 255) * s / N,
            // and the window runs from b - softness_ to b. With softness 64 at step 500 of 1000, b
            // is 159 and the window is 95 to 159.
            const int32_t b = mulDiv(add(softness_, 255), s, N);
            ruleMask_->mapLevels(ruleImage_.get(), 0, 0, 0, 0, W, H, 0, 255, sub(b, softness_), b);
            // Composed here rather than at paint time: the library reads the
            // mask at the destination's pixel positions, and only the display
            // picture has the owner's top-left corner at (0, 0). Where the
            // rule image does not reach, the old picture stays.
            displayImage_->crossfadeMasked(before, after, 0, 0, 0, 0, 0, 0, W, H, ruleMask_.get());
            invalidateOwner();
        }
        break;
    default: break;
    }
}

} // namespace qel
