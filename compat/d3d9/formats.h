// Surface formats: their sizes and the OpenGL formats that hold them.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "compat/d3d9/gl.h"

namespace compat::d3d9 {

struct FormatInfo {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT bytesPerPixel = 0;
    GLenum internalFormat = 0; // 0: no OpenGL form
    GLenum glFormat = 0;
    GLenum glType = 0;
    bool colour = false;        // a texture, plain surface and back-buffer format
    bool renderable = false;    // may be a render target
    bool depth = false;         // a depth-stencil format
    bool stencil = false;
    bool hasAlpha = false;
};

// The format's entry; null for formats this module does not know.
const FormatInfo* formatInfo(D3DFORMAT format);

// Bytes from one row of a locked surface to the next: whole rows rounded up
// to 4 bytes.
UINT rowPitch(const FormatInfo& info, UINT width);

} // namespace compat::d3d9
