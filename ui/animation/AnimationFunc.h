// Value-over-time functions of the property animation: key values at key
// times, interpolated in discrete steps, linear segments or cubic Bezier
// segments. Times are signed nanoseconds from the start of a task's active
// part; values are doubles.
#pragma once

#include <cstdint>
#include <vector>

namespace nuvo::animation {

class AnimationFunc {
public:
    virtual ~AnimationFunc() = default;
    virtual double valueAt(int64_t t) = 0;
    // Called when the current key interval changes.
    virtual void update() = 0;
};

// Keys and the current interval; the base of the three functions.
class AnimationFuncMultiInterval : public AnimationFunc {
public:
    // Before the first key: the first value; at or after the last key or
    // outside the interpolated intervals: the last value; no values: 0.
    double valueAt(int64_t t) override;

    // Moves the current index to the interval holding t: -1 before the first
    // key, the last index at or after the last key, else times[i] <= t <
    // times[i + 1]. A move runs the update hook.
    void seek(int64_t t);
    // Replaces the first value; an index on the first interval is reset, so
    // the next seek recomputes it.
    void setFirstValue(double x);

    int32_t getCurrentIndex() const { return currentIndex; }

    std::vector<double> values;
    std::vector<int64_t> times;

protected:
    // Whether interval i (both keys present) is interpolated, and how.
    virtual bool interpolates(int32_t i) const;
    virtual double interpolate(int32_t i, int64_t t) = 0;

    int32_t currentIndex = -1;
};

class AnimationFuncDiscrete : public AnimationFuncMultiInterval {
public:
    void update() override {}

protected:
    double interpolate(int32_t i, int64_t t) override;
};

class AnimationFuncLinear : public AnimationFuncMultiInterval {
public:
    void update() override;

protected:
    // In extended precision (x87 long double on x86-64).
    double interpolate(int32_t i, int64_t t) override;

private:
    double valueDiff_ = 0;
    long double timeDiff_ = 0;
};

// The two inner control points of an interval's cubic Bezier curve, as
// fractions of its time span (x) and value span (y).
struct AnimationTangent {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

class AnimationFuncSpline : public AnimationFuncMultiInterval {
public:
    void update() override;

    // The curve parameter s of the last evaluation that converged (0 at first).
    double getLastSolution() const { return lastSolution_; }

    std::vector<AnimationTangent> tangents;

protected:
    bool interpolates(int32_t i) const override;
    // Solves the time polynomial for s by Newton's method from 0.5 (at most
    // 50 steps, tolerance 1e-7); without convergence the last solution is
    // used. The value polynomial at s is the result.
    double interpolate(int32_t i, int64_t t) override;

private:
    double t0_ = 0;
    double c0_ = 0, c1_ = 0, c2_ = 0, c3_ = 0;
    double k3_ = 0, a2_ = 0, a1_ = 0;
    // A time polynomial whose cubic term vanishes (inner points at one and
    // two thirds of the span) is solved as k2 s^2 + k1 s + (t0 - t).
    bool quadratic_ = false;
    double k2_ = 0, k1_ = 0;
    double newtonStart_ = 0.5;
    double constant_ = 0;
    double lastSolution_ = 0;
};

} // namespace nuvo::animation
