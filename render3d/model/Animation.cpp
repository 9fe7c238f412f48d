/*
 * Evaluates keyframe animations of scale, rotation (a quaternion in a Vector4) and translation,
 * and combines the values they produce. KeyFrameAnimationSRT keeps three key lists sorted by time.
 * evaluate makes the time relative to the start time, then wraps it, clamps it or rejects it when
 * it falls outside [0, length). It then interpolates each list, linearly for vectors and by slerp
 * for rotations, into an AnimationValueSRT. Values combine by summing SRT parts or by multiplying
 * matrices, and AnimationSet forwards evaluation by index. Adding keys leaves length_ unchanged,
 * so updateLength has to run before evaluate.
 */
#include "render3d/model/Animation.h"

#include "render3d/model/Bone.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvo::d3d {

using math::vecmath::Matrix4;
using math::vecmath::Vector3;
using math::vecmath::Vector4;

AnimationValue::~AnimationValue() = default;
Animation::~Animation() = default;

// Every component is scaled, the quaternion included, so a weighted rotation is no longer of unit
// length. Weighted values summed by combine form a blend that toMatrix passes on as it is.
void AnimationValueSRT::scale(float factor)
{
    if (factor == 1.0f)
        return;
    scale_ = scale_ * factor;
    rotation_ = {rotation_.x * factor, rotation_.y * factor, rotation_.z * factor, rotation_.w * factor};
    translation_ = translation_ * factor;
}

Matrix4 AnimationValueSRT::toMatrix() const
{
    // A rotation scaled to zero, for example by a weight of 0, is replaced by the identity
    // quaternion.
    const Vector4 rotation = math::vecmath::lengthSquared(rotation_) > 0.0f ? rotation_ : Vector4{0, 0, 0, 1};
    return Matrix4::makeScaleRotationTranslation(scale_, rotation, translation_);
}

// Two SRT values are summed part by part in place, and self is returned. Mixed with a matrix
// value, the result is a new matrix value holding this SRT's matrix times the other's. It takes
// the other's relative-to-rest flag, this value's blend order and the product of both weights. Any
// other type leaves self unchanged.
std::shared_ptr<AnimationValue> AnimationValueSRT::combine(const std::shared_ptr<AnimationValue>& self,
                                                           const std::shared_ptr<AnimationValue>& other)
{
    if (auto srt = std::dynamic_pointer_cast<AnimationValueSRT>(other)) {
        scale_ += srt->scale_;
        rotation_ = {rotation_.x + srt->rotation_.x, rotation_.y + srt->rotation_.y, rotation_.z + srt->rotation_.z,
                     rotation_.w + srt->rotation_.w};
        translation_ += srt->translation_;
        return self;
    }
    if (auto matrix = std::dynamic_pointer_cast<AnimationValueMatrix>(other))
        return std::make_shared<AnimationValueMatrix>(math::vecmath::mul(toMatrix(), matrix->getMatrix()),
                                                      matrix->isRelativeToRest(), blendOrder_,
                                                      weight_ * matrix->getWeight());
    return self;
}

// All sixteen entries are scaled, the last row and column included.
void AnimationValueMatrix::scale(float factor)
{
    if (factor == 1.0f)
        return;
    for (auto& row : matrix_.m)
        for (float& v : row)
            v *= factor;
}

// The product is always this matrix times the other value, in that order, computed in place.
// Values of other types are ignored.
std::shared_ptr<AnimationValue> AnimationValueMatrix::combine(const std::shared_ptr<AnimationValue>& self,
                                                              const std::shared_ptr<AnimationValue>& other)
{
    if (auto srt = std::dynamic_pointer_cast<AnimationValueSRT>(other))
        matrix_ = math::vecmath::mul(matrix_, srt->toMatrix());
    else if (auto matrix = std::dynamic_pointer_cast<AnimationValueMatrix>(other))
        matrix_ = math::vecmath::mul(matrix_, matrix->getMatrix());
    return self;
}

namespace {

// lower_bound places the new key before existing keys of equal time. With keys at 0, 1, 1, 2, a
// new key at 1 goes to index 1.
template <class Key, class Value>
void insertKey(std::vector<Key>& keys, double time, const Value& value)
{
    auto at = std::lower_bound(keys.begin(), keys.end(), time,
                               [](const Key& key, double t) { return key.time < t; });
    keys.insert(at, Key{time, value});
}

// New keys go before existing keys of equal time, and among themselves the
// later first: a stable sort of the new keys reversed, then the existing ones.
template <class Key>
void mergeKeys(std::vector<Key>& keys, std::vector<Key> added)
{
    // Example: existing {1:A} and added {1:B, 1:C} become C, B, A.
    std::reverse(added.begin(), added.end());
    added.insert(added.end(), keys.begin(), keys.end());
    std::stable_sort(added.begin(), added.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    keys = std::move(added);
}

// The pair of keys around u: (earlier, later), both the same key at the ends.
template <class Key>
std::pair<const Key*, const Key*> keyPair(const std::vector<Key>& keys, double u)
{
    // The first key whose time is greater than u. With keys at 0, 2 and 4, u=2 gives (2, 4) and
    // u=5 gives (4, 4). The list must not be empty, which both callers check.
    auto later = std::upper_bound(keys.begin(), keys.end(), u, [](double t, const Key& key) { return t < key.time; });
    if (later == keys.end())
        return {&keys.back(), &keys.back()};
    if (later == keys.begin())
        return {&*later, &*later};
    return {&*(later - 1), &*later};
}

template <class Key>
double keyFraction(const Key& a, const Key& b, double u)
{
    // Only called for distinct keys, and the earlier key's time is at most u while the later one's
    // is greater. So the divisor is always positive.
    return (u - a.time) / (b.time - a.time);
}

Vector3 interpolateVectors(const std::vector<KeyFrameAnimationSRT::VectorKey>& keys, double u, const Vector3& dflt)
{
    if (keys.empty())
        return dflt;
    auto [a, b] = keyPair(keys, u);
    if (a == b)
        return a->value;
    const double s = keyFraction(*a, *b, u);
    auto lerp = [s](float p, float q) { return static_cast<float>((1.0 - s) * p + s * q); };
    return {lerp(a->value.x, b->value.x), lerp(a->value.y, b->value.y), lerp(a->value.z, b->value.z)};
}

Vector4 interpolateRotations(const std::vector<KeyFrameAnimationSRT::RotationKey>& keys, double u)
{
    if (keys.empty())
        return {0, 0, 0, 1};
    auto [a, b] = keyPair(keys, u);
    if (a == b)
        return a->value;
    return slerpRotation(a->value, b->value, keyFraction(*a, *b, u));
}

// u moved into [0, length) by whole lengths, in double precision. A length
// that cannot be divided by (0 or not finite) or a time that does not wrap to
// a finite value gives the start.
double wrapTime(double u, double length)
{
    if (!(length > 0.0) || !std::isfinite(length))
        return 0.0;
    // Example: u=-1 and length 4 give floor(-0.25) = -1, so r = -1 + 4 = 3. The later checks catch
    // rounding that lands on or past length.
    double r = u - std::floor(u / length) * length;
    if (!std::isfinite(r) || r < 0.0)
        return 0.0;
    if (r >= length)
        r -= length;
    return r < 0.0 || r >= length ? 0.0 : r;
}

} // namespace

Vector4 slerpRotation(const Vector4& a, const Vector4& bIn, double s)
{
    double b[4] = {bIn.x, bIn.y, bIn.z, bIn.w};
    const double q[4] = {a.x, a.y, a.z, a.w};
    // The dot product is clamped so that acos stays defined. A negative dot flips b, so the
    // shorter arc is taken.
    double d = q[0] * b[0] + q[1] * b[1] + q[2] * b[2] + q[3] * b[3];
    if (d > 1.0)
        d = 1.0;
    if (d < -1.0)
        d = -1.0;
    if (d < 0.0) {
        for (double& c : b)
            c = -c;
        d = -d;
    }
    double r[4];
    // For nearly equal rotations, sin(theta) is close to zero. A normalized linear blend replaces
    // the division in that case. Example: d=0 and s=0.5 give theta = pi/2, and each weight is
    // sin(pi/4) ≈ 0.707.
    if (std::fabs(d) < static_cast<double>(0.99999f)) {
        const double theta = std::acos(d);
        const double sinTheta = std::sin(theta);
        const double wa = std::sin((1.0 - s) * theta) / sinTheta;
        const double wb = std::sin(s * theta) / sinTheta;
        for (int i = 0; i < 4; ++i)
            r[i] = q[i] * wa + b[i] * wb;
        return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                static_cast<float>(r[3])};
    }
    for (int i = 0; i < 4; ++i)
        r[i] = q[i] * (1.0 - s) + b[i] * s;
    return math::vecmath::normalize(Vector4{static_cast<float>(r[0]), static_cast<float>(r[1]),
                                            static_cast<float>(r[2]), static_cast<float>(r[3])});
}

void KeyFrameAnimationSRT::addScaleKey(double time, const Vector3& value) { insertKey(scaleKeys_, time, value); }
void KeyFrameAnimationSRT::addRotationKey(double time, const Vector4& value)
{
    insertKey(rotationKeys_, time, value);
}
void KeyFrameAnimationSRT::addTranslationKey(double time, const Vector3& value)
{
    insertKey(translationKeys_, time, value);
}

void KeyFrameAnimationSRT::addScaleKeys(std::vector<VectorKey> keys) { mergeKeys(scaleKeys_, std::move(keys)); }
void KeyFrameAnimationSRT::addRotationKeys(std::vector<RotationKey> keys)
{
    mergeKeys(rotationKeys_, std::move(keys));
}
void KeyFrameAnimationSRT::addTranslationKeys(std::vector<VectorKey> keys)
{
    mergeKeys(translationKeys_, std::move(keys));
}

// The last key of each sorted list gives that list's end. When all three lists are empty the
// length is 0.
void KeyFrameAnimationSRT::updateLength()
{
    double length = 0.0;
    if (!scaleKeys_.empty())
        length = std::max(length, scaleKeys_.back().time);
    if (!rotationKeys_.empty())
        length = std::max(length, rotationKeys_.back().time);
    if (!translationKeys_.empty())
        length = std::max(length, translationKeys_.back().time);
    length_ = length;
}

std::shared_ptr<AnimationValue> KeyFrameAnimationSRT::evaluate(double time, bool forceLoop, bool forceClamp) const
{
    // Example: start time 10, length 4, time 15 gives u=5. Looping wraps it to 1. Clamping sets it
    // to 3.99999, just inside the range. With neither, there is no value.
    double u = time - startTime_;
    const bool loops = loop_ || forceLoop;
    const bool clamps = clamp_ || forceClamp;
    if (u < 0.0) {
        if (loops)
            u = wrapTime(u, length_);
        else if (clamps)
            u = 0.0;
        else
            return nullptr;
    }
    if (u >= length_) {
        if (loops)
            u = wrapTime(u, length_);
        else if (clamps)
            u = length_ - 0.00001;
        else
            return nullptr;
    }
    // An empty scale or translation list gives 1,1,1 or 0,0,0 respectively.
    return std::make_shared<AnimationValueSRT>(interpolateVectors(scaleKeys_, u, {1, 1, 1}),
                                               interpolateRotations(rotationKeys_, u),
                                               interpolateVectors(translationKeys_, u, {0, 0, 0}));
}

// An index out of range or a null entry gives no target.
std::shared_ptr<AnimationTarget> AnimationSet::getTarget(size_t index) const
{
    if (index >= animations_.size() || !animations_[index])
        return nullptr;
    return animations_[index]->getTarget();
}

std::shared_ptr<AnimationValue> AnimationSet::evaluateAnimation(size_t index, double time, bool forceLoop,
                                                                bool forceClamp) const
{
    if (index >= animations_.size() || !animations_[index])
        return nullptr;
    return animations_[index]->evaluate(time, forceLoop, forceClamp);
}

double AnimationSet::getLength() const
{
    // Without any non-null animation the result is the smallest positive double, not 0.
    double length = std::numeric_limits<double>::min();
    for (const auto& animation : animations_)
        if (animation)
            length = std::max(length, animation->getStartTime() + animation->getLength());
    return length;
}

} // namespace nuvo::d3d
