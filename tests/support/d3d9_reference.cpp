/*
 * Evaluates the fixed-function formulas on float colours: packing to and from ARGB, lighting by
 * directional lights, fog, blend factors, stage operations, point-sampled texture addressing,
 * transforms and vertex blending. The functions are independent except that blend builds on
 * blendFactor and skin on transformPoint.
 */
#include "tests/support/d3d9_reference.h"

#include <algorithm>
#include <cmath>

namespace d3dref {

Colour fromArgb(DWORD c)
{
    // Red, green and blue come from bits 16, 8 and 0 and alpha from bits 24 up, each divided by
    // 255.
    return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}

DWORD toArgb(const Colour& c)
{
    // Clamped first, then rounded half away from zero, so 0.5 gives 128.
    auto q = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (q(c[3]) << 24) | (q(c[0]) << 16) | (q(c[1]) << 8) | q(c[2]);
}

Lit light(const LightingInput& in)
{
    D3DVECTOR n = in.normal;
    // With no normal, every light's N·L is 0, so only ambient and emissive terms remain.
    if (!in.hasNormal)
        n = {0, 0, 0};
    if (in.normalize) {
        float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A zero-length normal is left at zero.
        if (len > 0)
            n = {n.x / len, n.y / len, n.z / len};
    }
    float amb[3] = {in.globalAmbient[0], in.globalAmbient[1], in.globalAmbient[2]};
    float dif[3] = {0, 0, 0}, spe[3] = {0, 0, 0};
    for (const Light& l : in.lights) {
        float len = std::sqrt(l.direction.x * l.direction.x + l.direction.y * l.direction.y +
                              l.direction.z * l.direction.z);
        // L points toward the light, the negated unit direction.
        D3DVECTOR L{-l.direction.x / len, -l.direction.y / len, -l.direction.z / len};
        // Every light's ambient adds in before the facing test, so lights behind the surface still
        // add ambient.
        for (int c = 0; c < 3; ++c)
            amb[c] += l.ambient[c];
        float nl = n.x * L.x + n.y * L.y + n.z * L.z;
        // Lights at or beyond 90 degrees give neither diffuse nor specular.
        if (nl <= 0)
            continue;
        for (int c = 0; c < 3; ++c)
            dif[c] += l.diffuse[c] * nl;
        if (in.specularEnable) {
            // The half vector toEye + L is normalised by dividing the dot product by its length. A
            // negative cosine counts as 0.
            D3DVECTOR h{in.toEye.x + L.x, in.toEye.y + L.y, in.toEye.z + L.z};
            float hl = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
            float nh = std::max(0.0f, (n.x * h.x + n.y * h.y + n.z * h.z) / hl);
            for (int c = 0; c < 3; ++c)
                spe[c] += l.specular[c] * std::pow(nh, in.material.Power);
        }
    }
    Lit out{};
    for (int c = 0; c < 3; ++c) {
        // Ambient 0.2 with source 1, plus diffuse 0.5 with source 0.8, gives 0.2 + 0.4 = 0.6
        // before emissive, then a clamp to 0..1.
        out.diffuse[c] = std::clamp(in.ambientSource[c] * amb[c] + in.diffuseSource[c] * dif[c] +
                                        in.emissiveSource[c],
                                    0.0f, 1.0f);
        out.specular[c] = std::clamp(in.specularSource[c] * spe[c], 0.0f, 1.0f);
    }
    // Alphas are not lit; they come from the diffuse and specular sources.
    out.diffuse[3] = std::clamp(in.diffuseSource[3], 0.0f, 1.0f);
    out.specular[3] = std::clamp(in.specularSource[3], 0.0f, 1.0f);
    return out;
}

float fogFactor(DWORD mode, float start, float end, float density, float d)
{
    float f = 1.0f;
    // Linear with start 10, end 20 at distance 15 gives 0.5. Exp with density 0.1 at 10 gives
    // e^-1, about 0.37. Unknown modes give 1, which is no fog.
    if (mode == D3DFOG_LINEAR)
        f = (end - d) / (end - start);
    else if (mode == D3DFOG_EXP)
        f = std::exp(-density * d);
    else if (mode == D3DFOG_EXP2)
        f = std::exp(-(density * d) * (density * d));
    return std::clamp(f, 0.0f, 1.0f);
}

Colour fog(const Colour& c, const Colour& fogColour, float f)
{
    Colour out = c;
    for (int i = 0; i < 3; ++i)
        out[i] = f * c[i] + (1 - f) * fogColour[i];
    return out;
}

Colour blendFactor(DWORD factor, const Colour& s, const Colour& d)
{
    auto all = [](float v) { return Colour{v, v, v, v}; };
    switch (factor) {
    case D3DBLEND_ZERO: return all(0);
    case D3DBLEND_ONE: return all(1);
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return {1 - s[0], 1 - s[1], 1 - s[2], 1 - s[3]};
    case D3DBLEND_SRCALPHA: return all(s[3]);
    case D3DBLEND_INVSRCALPHA: return all(1 - s[3]);
    case D3DBLEND_DESTALPHA: return all(d[3]);
    case D3DBLEND_INVDESTALPHA: return all(1 - d[3]);
    case D3DBLEND_DESTCOLOR: return d;
    case D3DBLEND_INVDESTCOLOR: return {1 - d[0], 1 - d[1], 1 - d[2], 1 - d[3]};
    case D3DBLEND_SRCALPHASAT: {
        // For source alpha 0.8 and destination alpha 0.5 the factor is 0.5 on colour and 1 on
        // alpha.
        float f = std::min(s[3], 1 - d[3]);
        return {f, f, f, 1};
    }
    // Unknown factors act as ONE.
    default: return all(1);
    }
}

Colour blend(DWORD sf, DWORD df, const Colour& s, const Colour& d)
{
    Colour a = blendFactor(sf, s, d), b = blendFactor(df, s, d), out{};
    for (int i = 0; i < 4; ++i)
        out[i] = std::clamp(s[i] * a[i] + d[i] * b[i], 0.0f, 1.0f);
    return out;
}

Colour stageOp(DWORD op, const Colour& a, const Colour& b)
{
    Colour out{};
    for (int i = 0; i < 4; ++i) {
        switch (op) {
        case D3DTOP_SELECTARG1: out[i] = a[i]; break;
        case D3DTOP_SELECTARG2: out[i] = b[i]; break;
        case D3DTOP_MODULATE: out[i] = a[i] * b[i]; break;
        case D3DTOP_ADD: out[i] = std::min(1.0f, a[i] + b[i]); break;
        // Unknown operations act as MODULATE. ADD saturates at 1.
        default: out[i] = a[i] * b[i]; break;
        }
    }
    return out;
}

int addressTexel(DWORD mode, float u, int size)
{
    float t = u;
    switch (mode) {
    // For u 1.25 the fraction is 0.25, which is texel 1 of 4.
    case D3DTADDRESS_WRAP: t = u - std::floor(u); break;
    case D3DTADDRESS_MIRROR: {
        float period = u - 2.0f * std::floor(u / 2.0f); // 0..2
        // For u 1.25, period 1.25 folds to 0.75, which is texel 3 of 4.
        t = period <= 1.0f ? period : 2.0f - period;
        break;
    }
    case D3DTADDRESS_CLAMP: t = std::clamp(u, 0.0f, 1.0f); break;
    case D3DTADDRESS_MIRRORONCE: t = std::clamp(std::fabs(u), 0.0f, 1.0f); break;
    case D3DTADDRESS_BORDER:
        // Outside 0..1 the border is sampled, shown as -1. Inside, u is used as is.
        if (u < 0.0f || u > 1.0f)
            return -1;
        break;
    default: break;
    }
    // t = 1 would index size, so it is clamped to the last texel.
    return std::clamp(static_cast<int>(std::floor(t * static_cast<float>(size))), 0, size - 1);
}

D3DVECTOR transformPoint(const D3DVECTOR& p, const D3DMATRIX& m)
{
    // The point is multiplied as a row vector with w 1, so the fourth row translates.
    // transformNormal leaves that row out.
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

D3DVECTOR transformNormal(const D3DVECTOR& n, const D3DMATRIX& m)
{
    return {n.x * m._11 + n.y * m._21 + n.z * m._31, n.x * m._12 + n.y * m._22 + n.z * m._32,
            n.x * m._13 + n.y * m._23 + n.z * m._33};
}

D3DVECTOR skin(const D3DVECTOR& p, const std::vector<float>& weights, const std::vector<D3DMATRIX>& matrices)
{
    D3DVECTOR out{0, 0, 0};
    // The last matrix takes 1 minus the other weights: weights {0.3} with two matrices give 0.3
    // and 0.7. weights must hold at least matrices.size() - 1 entries, and no matrices gives the
    // origin.
    float last = 1.0f;
    for (size_t k = 0; k < matrices.size(); ++k) {
        float w = k + 1 < matrices.size() ? weights[k] : last;
        if (k + 1 < matrices.size())
            last -= weights[k];
        D3DVECTOR t = transformPoint(p, matrices[k]);
        out.x += w * t.x;
        out.y += w * t.y;
        out.z += w * t.z;
    }
    return out;
}

} // namespace d3dref
