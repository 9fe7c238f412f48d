// Present parameters of a windowed Direct3D 9 device for the device tests
// and the benchmarks (no test framework here, so bench/ can use it too).
#pragma once

#include "compat/d3d9/d3d9.h"

namespace testsupport {

// Windowed, one back buffer, presented at once; the depth buffer made
// unless its format is D3DFMT_UNKNOWN.
inline D3DPRESENT_PARAMETERS windowedParameters(UINT width, UINT height, D3DFORMAT format = D3DFMT_X8R8G8B8,
                                                D3DFORMAT depth = D3DFMT_D24S8,
                                                D3DSWAPEFFECT swap = D3DSWAPEFFECT_DISCARD)
{
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = format;
    p.BackBufferCount = 1;
    p.SwapEffect = swap;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    p.AutoDepthStencilFormat = depth;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

} // namespace testsupport
