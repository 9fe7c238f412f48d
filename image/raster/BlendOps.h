// Per-pixel blend operators for RGB and ARGB destinations.
//
// Pixels are raw bytes: an RGB pixel is B, G, R; an ARGB pixel is B, G, R, A
// with straight (not premultiplied) colour. One operator type exists per
// destination format, source format, blend mode and opacity variant; rows
// instantiate their loop once per operator type, so the pixel loops hold no
// mode or format test.
#pragma once

#include "image/PixelOps.h"

#include <cstdint>
#include <cstring>

namespace nuvo::image {

// The values callers pass as blend mode.
enum class BlendMode : int32_t {
    Normal = 0,
    Add = 1,
    Multiply = 2,
    Screen = 3,
    Overlay = 4,
    SoftLight = 5,
    HardLight = 6,
    ColorDodge = 7,
    ColorBurn = 8,
    Darken = 9,
    Lighten = 10,
    Difference = 11,
    Exclusion = 12,
    AddScaled = 20,
};

// Pixel format tags.
struct PixelRgb {
    static constexpr int kSize = 3;
    static constexpr bool kHasAlpha = false;
};
struct PixelArgb {
    static constexpr int kSize = 4;
    static constexpr bool kHasAlpha = true;
};

// Full: the opacity's low byte is 255. Partial: 1 to 254 (0 is defined too).
enum class OpacityVariant { Full, Partial };

// ---------------------------------------------------------------------------
// Channel kernels.

// Chosen by the first argument; exactly 128 gives the second argument itself.
inline int blendChannelOverlay(int a, int b)
{
    if (a < 128)
        return 2 * a * b / 255;
    if (a == 128)
        return b;
    return 255 - 2 * (255 - a) * (255 - b) / 255;
}

inline int blendChannelHardLight(int a, int b)
{
    return blendChannelOverlay(b, a);
}

// 255 * (a / 255) ^ (b / 255) in single precision, truncated; the low byte.
int powChannel(int a, int b);

// The SoftLight channel function for every (d, s), filled once from powChannel.
struct SoftLightTable {
    uint8_t value[256][256];
    SoftLightTable();
};
inline const SoftLightTable& softLightTable()
{
    static const SoftLightTable table;
    return table;
}

// The channel function f(d, s) of modes 1 to 12 (Normal gives s).
template <BlendMode M>
inline int blendChannel(int d, int s)
{
    if constexpr (M == BlendMode::Normal) {
        return s;
    } else if constexpr (M == BlendMode::Add) {
        int v = d + s;
        return v > 255 ? 255 : v;
    } else if constexpr (M == BlendMode::Multiply) {
        return d * s / 255;
    } else if constexpr (M == BlendMode::Screen) {
        return 255 - (255 - d) * (255 - s) / 255;
    } else if constexpr (M == BlendMode::Overlay) {
        return blendChannelOverlay(d, s);
    } else if constexpr (M == BlendMode::SoftLight) {
        return softLightTable().value[d][s];
    } else if constexpr (M == BlendMode::HardLight) {
        return blendChannelHardLight(d, s);
    } else if constexpr (M == BlendMode::ColorDodge) {
        if (s == 255)
            return d == 0 ? 0 : 255;
        return d < 255 - s ? d * 255 / (255 - s) : 255;
    } else if constexpr (M == BlendMode::ColorBurn) {
        if (s == 0)
            return d == 255 ? 255 : 0;
        return 255 - d < s ? 255 - (255 - d) * 255 / s : 0;
    } else if constexpr (M == BlendMode::Darken) {
        return d < s ? d : s;
    } else if constexpr (M == BlendMode::Lighten) {
        return d > s ? d : s;
    } else if constexpr (M == BlendMode::Difference) {
        return d > s ? d - s : s - d;
    } else if constexpr (M == BlendMode::Exclusion) {
        return (255 - d) * s / 255 + (255 - s) * d / 255;
    } else {
        static_assert(M == BlendMode::Normal, "no channel function for this mode");
        return 0;
    }
}

// The SoftLight channel function evaluated straight from powChannel.
inline int softLightChannel(int d, int s)
{
    if (s < 128)
        return powChannel(d, 2 * (255 - s));
    if (s == 128)
        return d;
    return powChannel(d, 32640 / s);
}

// Weighted channel forms of SoftLight, ColorDodge, ColorBurn and Exclusion.
template <BlendMode M>
struct BlendChannelWeighted {
    static_assert(M == BlendMode::SoftLight || M == BlendMode::ColorDodge ||
                  M == BlendMode::ColorBurn || M == BlendMode::Exclusion);
    // (f(d, s) * w1 + d * w2) / 255
    static int destinationWeighted(int d, int s, int w1, int w2)
    {
        return (blendChannel<M>(d, s) * w1 + d * w2) / 255;
    }
    // (f(d, s) * w1 + s * w2) / 255
    static int sourceWeighted(int d, int s, int w1, int w2)
    {
        return (blendChannel<M>(d, s) * w1 + s * w2) / 255;
    }
};

// (s * ws + d * wd) / total
inline int mixChannels(int d, int s, int ws, int wd, int total)
{
    return (s * ws + d * wd) / total;
}

// (f(d, s) * wf + s * ws + d * wd) / total, for SoftLight, ColorDodge, ColorBurn, Exclusion.
template <BlendMode M>
inline int mixChannels(int d, int s, int wf, int ws, int wd, int total)
{
    static_assert(M == BlendMode::SoftLight || M == BlendMode::ColorDodge ||
                  M == BlendMode::ColorBurn || M == BlendMode::Exclusion);
    return (blendChannel<M>(d, s) * wf + s * ws + d * wd) / total;
}

// The Normal operator of ARGB destinations: exact compositing of colour s
// (B, G, R) with coverage a over the ARGB pixel d, into out.
inline void compositeNormalArgb(uint8_t* out, const uint8_t* d, const uint8_t* s, int a)
{
    std::memcpy(out, d, 4);
    compositeExact(out, s[0], s[1], s[2], a);
}

// ---------------------------------------------------------------------------
// Operators.

namespace detail {

constexpr bool isModeWithChannel(BlendMode m)
{
    return static_cast<int>(m) >= 1 && static_cast<int>(m) <= 12;
}

constexpr bool usesChannelHelpers(BlendMode m)
{
    return m == BlendMode::SoftLight || m == BlendMode::ColorDodge || m == BlendMode::ColorBurn ||
           m == BlendMode::Exclusion;
}

}  // namespace detail

// Called with (out, dst, src): dst and src are only read; the result (B, G, R,
// and A for an ARGB destination) goes to out, which is returned. Only the
// partial variant reads `opacity`.
template <class D, class S, BlendMode M, OpacityVariant V>
struct BlendPixelOp {
    uint8_t opacity = 0;

    uint8_t* operator()(uint8_t* out, const uint8_t* dst, const uint8_t* src) const
    {
        constexpr bool kFull = V == OpacityVariant::Full;
        if constexpr (!D::kHasAlpha) {
            // RGB destination: the source weight w.
            if constexpr (!S::kHasAlpha && kFull) {
                for (int k = 0; k < 3; ++k) {
                    if constexpr (M == BlendMode::AddScaled) {
                        int v = dst[k] + src[k];
                        out[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
                    } else {
                        out[k] = static_cast<uint8_t>(blendChannel<M>(dst[k], src[k]));
                    }
                }
            } else {
                int w;
                if constexpr (!S::kHasAlpha)
                    w = opacity;
                else if constexpr (kFull)
                    w = src[3];
                else
                    w = src[3] * opacity / 255;
                for (int k = 0; k < 3; ++k) {
                    const int d = dst[k];
                    const int s = src[k];
                    int v;
                    if constexpr (M == BlendMode::Normal) {
                        v = d + ((s - d) * w >> 8);
                    } else if constexpr (M == BlendMode::AddScaled) {
                        v = d + s * w / 255;
                        if (v > 255)
                            v = 255;
                    } else if constexpr (detail::usesChannelHelpers(M)) {
                        v = BlendChannelWeighted<M>::destinationWeighted(d, s, w, 255 - w);
                    } else {
                        v = (blendChannel<M>(d, s) * w + d * (255 - w)) / 255;
                    }
                    out[k] = static_cast<uint8_t>(v);
                }
            }
        } else {
            // ARGB destination.
            const int dA = dst[3];
            if constexpr (!S::kHasAlpha && kFull) {
                if constexpr (M == BlendMode::Normal) {
                    out[0] = src[0];
                    out[1] = src[1];
                    out[2] = src[2];
                } else if constexpr (M == BlendMode::AddScaled) {
                    for (int k = 0; k < 3; ++k) {
                        int v = dst[k] * dA / 255 + src[k];
                        out[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
                    }
                } else if constexpr (detail::usesChannelHelpers(M)) {
                    for (int k = 0; k < 3; ++k)
                        out[k] = static_cast<uint8_t>(
                            BlendChannelWeighted<M>::sourceWeighted(dst[k], src[k], dA, 255 - dA));
                } else {
                    for (int k = 0; k < 3; ++k)
                        out[k] = static_cast<uint8_t>(
                            (blendChannel<M>(dst[k], src[k]) * dA + src[k] * (255 - dA)) / 255);
                }
                out[3] = 255;
            } else {
                int a;
                if constexpr (!S::kHasAlpha)
                    a = opacity;
                else if constexpr (kFull)
                    a = src[3];
                else
                    a = src[3] * opacity / 255;
                if constexpr (M == BlendMode::Normal) {
                    compositeNormalArgb(out, dst, src, a);
                } else if constexpr (M == BlendMode::AddScaled) {
                    for (int k = 0; k < 3; ++k) {
                        int v = dst[k] * dA / 255 + src[k] * a / 255;
                        out[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
                    }
                    out[3] = 255;
                } else {
                    const int c = (255 - a) * dA / 255;
                    const int total = a + c;
                    if (total == 0) {
                        std::memset(out, 0, 4);
                        return out;
                    }
                    const int ws = (255 - dA) * a / 255;
                    const int wf = a * dA / 255;
                    for (int k = 0; k < 3; ++k) {
                        const int d = dst[k];
                        const int s = src[k];
                        int v;
                        if constexpr (detail::usesChannelHelpers(M))
                            v = mixChannels<M>(d, s, wf, ws, c, total);
                        else
                            v = (blendChannel<M>(d, s) * wf + s * ws + d * c) / total;
                        out[k] = static_cast<uint8_t>(v);
                    }
                    out[3] = static_cast<uint8_t>(total);
                }
            }
        }
        return out;
    }
};

// Full-opacity operators between RGB pixels that rewrite the destination
// pixel itself: Multiply, Overlay, HardLight, Darken, Lighten, and Difference
// (used by the projective spans). Both pixels are read whole before the first
// byte is written.
template <BlendMode M>
struct BlendPixelOpInPlace {
    static_assert(M == BlendMode::Multiply || M == BlendMode::Overlay || M == BlendMode::HardLight ||
                  M == BlendMode::Darken || M == BlendMode::Lighten || M == BlendMode::Difference);

    void operator()(uint8_t* dst, const uint8_t* src) const
    {
        const int d0 = dst[0], d1 = dst[1], d2 = dst[2];
        const int s0 = src[0], s1 = src[1], s2 = src[2];
        dst[0] = static_cast<uint8_t>(blendChannel<M>(d0, s0));
        dst[1] = static_cast<uint8_t>(blendChannel<M>(d1, s1));
        dst[2] = static_cast<uint8_t>(blendChannel<M>(d2, s2));
    }
};

// The same in-place form for the modes the rows compute inline between RGB
// images at full opacity (Add, Screen, Difference and the rest).
template <BlendMode M>
struct BlendChannelInPlace {
    void operator()(uint8_t* dst, const uint8_t* src) const
    {
        const int d0 = dst[0], d1 = dst[1], d2 = dst[2];
        const int s0 = src[0], s1 = src[1], s2 = src[2];
        dst[0] = static_cast<uint8_t>(blendChannel<M>(d0, s0));
        dst[1] = static_cast<uint8_t>(blendChannel<M>(d1, s1));
        dst[2] = static_cast<uint8_t>(blendChannel<M>(d2, s2));
    }
};

}  // namespace nuvo::image
