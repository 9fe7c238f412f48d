// Direct3D 9's fixed-function formulas written straight from their
// definitions, for tests of the device's drawing: lighting of one vertex by
// directional lights, fog factors, blend factors, texture stage operations,
// texture addressing and vertex blending. Colours are 0..1 floats.
#pragma once

#include "compat/d3d9/d3d9.h"

#include <array>
#include <vector>

namespace d3dref {

using Colour = std::array<float, 4>; // r, g, b, a

Colour fromArgb(DWORD argb);
DWORD toArgb(const Colour& c); // rounded, clamped

struct Light {
    D3DVECTOR direction; // camera space, as the light shines
    Colour diffuse, specular, ambient;
};

struct LightingInput {
    D3DVECTOR normal;   // camera space, as transformed (not normalised)
    bool hasNormal = true;
    bool normalize = false;
    D3DVECTOR toEye{0, 0, -1}; // unit vector from the vertex to the eye
    bool specularEnable = false;
    Colour globalAmbient{};
    D3DMATERIAL9 material{};
    // Material sources resolved: the colour each takes.
    Colour diffuseSource, ambientSource, specularSource, emissiveSource;
    std::vector<Light> lights;
};

struct Lit {
    Colour diffuse, specular;
};
Lit light(const LightingInput& in);

// Fog factor (1 = no fog) of a mode at a distance.
float fogFactor(DWORD mode, float start, float end, float density, float distance);
Colour fog(const Colour& colour, const Colour& fogColour, float factor);

// One blend factor applied to (source, destination).
Colour blendFactor(DWORD factor, const Colour& source, const Colour& destination);
Colour blend(DWORD sourceFactor, DWORD destinationFactor, const Colour& source, const Colour& destination);

// Stage operation over two arguments.
Colour stageOp(DWORD op, const Colour& arg1, const Colour& arg2);

// Texel index (0..size-1) a coordinate reads under an addressing mode with
// point sampling; -1 for the border.
int addressTexel(DWORD mode, float u, int size);

// Row-vector transform of a point and of a direction.
D3DVECTOR transformPoint(const D3DVECTOR& p, const D3DMATRIX& m);
D3DVECTOR transformNormal(const D3DVECTOR& n, const D3DMATRIX& m);
// Vertex blending: `weights` for all but the last matrix, which takes the
// rest of 1; `matrices` the world matrices used in order.
D3DVECTOR skin(const D3DVECTOR& p, const std::vector<float>& weights, const std::vector<D3DMATRIX>& matrices);

} // namespace d3dref
