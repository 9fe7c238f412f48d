/*
 * Evaluates key-framed curves. seek moves a cached interval index from its last position to the
 * one holding t, and calls the update hook only when the index moves. Subclasses cache
 * per-interval data in update, and interpolate reads it. Linear segments are computed in long
 * double; spline segments solve a cubic Bezier's time polynomial for its parameter by Newton's
 * method, then evaluate the value polynomial there.
 */
#include "ui/animation/AnimationFunc.h"

#include <cmath>

namespace nuvo::animation {

// ---- keys and the current interval ----

void AnimationFuncMultiInterval::seek(int64_t t)
{
    const int32_t count = static_cast<int32_t>(times.size());
    int32_t i = currentIndex;
    bool moved = false;
    // Walks one key at a time from the cached index, so evaluating at increasing times stays
    // cheap. With times {0, 100, 200}, index -1 and t = 150, the forward walk stops at 1 because
    // times[2] > 150.
    if (i >= 0 && i < count && t < times[i]) {
        while (i >= 0 && t < times[i])
            --i;
        moved = true;
    } else if (i >= -1 && i < count - 1 && times[i + 1] <= t) {
        while (i < count - 1 && times[i + 1] <= t)
            ++i;
        moved = true;
    }
    if (!moved)
        return;
    currentIndex = i;
    update();
}

bool AnimationFuncMultiInterval::interpolates(int32_t i) const
{
    return i >= 0 && static_cast<size_t>(i) + 1 < values.size() && static_cast<size_t>(i) + 1 < times.size();
}

double AnimationFuncMultiInterval::valueAt(int64_t t)
{
    seek(t);
    const int32_t i = currentIndex;
    if (interpolates(i))
        return interpolate(i, t);
    if (values.empty())
        return 0.0;
    // Index -1 means t lies before the first key. Any other index without an interpolated interval
    // means t lies at or beyond the last one.
    return i >= 0 ? values.back() : values.front();
}

void AnimationFuncMultiInterval::setFirstValue(double x)
{
    if (values.empty())
        return;
    values[0] = x;
    // Resetting to -1 makes the next seek walk forward and run update again, so data cached from
    // the old first value, such as the linear value difference, is recomputed.
    if (currentIndex == 0 || currentIndex == -1) {
        currentIndex = -1;
        update();
    }
}

// ---- discrete ----

double AnimationFuncDiscrete::interpolate(int32_t i, int64_t)
{
    return values[i];
}

// ---- linear ----

void AnimationFuncLinear::update()
{
    const int32_t i = currentIndex;
    if (!interpolates(i))
        return;
    valueDiff_ = values[i + 1] - values[i];
    // Exact in the 64-bit mantissa, whatever the key times.
    timeDiff_ = static_cast<long double>(times[i + 1]) - static_cast<long double>(times[i]);
}

double AnimationFuncLinear::interpolate(int32_t i, int64_t t)
{
    // seek keeps times[i] <= t < times[i + 1], so the time difference is positive.
    const long double elapsed = static_cast<long double>(t) - static_cast<long double>(times[i]);
    // With keys (0, 10) and (100, 30), t = 25 gives 25 * 20 / 100 + 10 = 15.
    const long double x = elapsed * static_cast<long double>(valueDiff_) / timeDiff_ +
                          static_cast<long double>(values[i]);
    return static_cast<double>(x);
}

// ---- cubic Bezier ----

bool AnimationFuncSpline::interpolates(int32_t i) const
{
    return AnimationFuncMultiInterval::interpolates(i) && static_cast<size_t>(i) < tangents.size();
}

void AnimationFuncSpline::update()
{
    newtonStart_ = 0.5;
    const int32_t i = currentIndex;
    if (!interpolates(i))
        return;
    const AnimationTangent& k = tangents[i];
    const double t0 = static_cast<double>(times[i]);
    const double t1 = static_cast<double>(times[i + 1]);
    const double v0 = values[i];
    const double v1 = values[i + 1];
    // The curve runs from (t0, v0) to (t1, v1), with the inner points scaled by the tangent
    // fractions. The c and k values are the power-basis coefficients of its value and its time in
    // the parameter s.
    const double dt = t1 - t0;
    const double dv = v1 - v0;
    const double p1t = t0 + dt * k.x1;
    const double p1v = v0 + dv * k.y1;
    const double p2t = t0 + dt * k.x2;
    const double p2v = v0 + dv * k.y2;
    t0_ = t0;
    c0_ = v0;
    c1_ = 3 * (p1v - v0);
    c2_ = 3 * (v0 - 2 * p1v + p2v);
    c3_ = v1 + 3 * (p1v - p2v) - v0;
    k3_ = t1 + 3 * (p1t - p2t) - t0;
    k2_ = 3 * (t0 - 2 * p1t + p2t);
    k1_ = 3 * (p1t - t0);
    // k3 equals dt times (1 + 3 x1 - 3 x2), so it vanishes when x2 - x1 is one third. Otherwise
    // the time cubic is divided by k3 to make it monic.
    quadratic_ = std::fabs(k3_) <= 1e-9 * dt;
    if (quadratic_) {
        a2_ = 0;
        a1_ = 0;
    } else {
        a2_ = k2_ / k3_;
        a1_ = k1_ / k3_;
    }
}

double AnimationFuncSpline::interpolate(int32_t, int64_t t)
{
    constexpr int kSteps = 50;
    constexpr double kTolerance = 1e-7;
    const double delta = t0_ - static_cast<double>(t);
    double s = newtonStart_;
    bool converged = false;
    if (quadratic_) {
        // With x1 = 1/3 and x2 = 2/3 over times 0..90, k2 is 0 and k1 is 90. For t = 45, f is 0 at
        // s = 0.5, so the first step converges.
        constant_ = delta;
        for (int step = 1; step < kSteps; ++step) {
            const double f = (k2_ * s + k1_) * s + constant_;
            double slope = 2 * k2_ * s + k1_;
            // A zero derivative is replaced by 1 so the Newton step stays finite.
            if (slope == 0)
                slope = 1;
            const double next = s - f / slope;
            if (std::fabs(next - s) <= kTolerance) {
                s = next;
                converged = true;
                break;
            }
            s = next;
        }
    } else {
        constant_ = delta / k3_;
        for (int step = 1; step < kSteps; ++step) {
            const double f = ((s + a2_) * s + a1_) * s + constant_;
            double slope = (3 * s + 2 * a2_) * s + a1_;
            if (slope == 0)
                slope = 1;
            const double next = s - f / slope;
            if (std::fabs(next - s) <= kTolerance) {
                s = next;
                converged = true;
                break;
            }
            s = next;
        }
    }
    if (converged)
        lastSolution_ = s;
    else
        s = lastSolution_;
    return ((c3_ * s + c2_) * s + c1_) * s + c0_;
}

} // namespace nuvo::animation
