// Flexible vertex formats: where each element of a vertex sits.
#pragma once

#include "compat/d3d9/d3d9.h"

namespace compat::d3d9 {

struct VertexLayout {
    DWORD fvf = 0;
    UINT size = 0;             // bytes of one vertex
    bool transformed = false;  // XYZRHW: screen positions, no transform or lighting
    UINT blendValues = 0;      // floats after XYZ (XYZB1..XYZB5), the last one maybe the indices
    UINT weights = 0;          // float weights among them
    bool indexed = false;      // the last of them holds four UBYTE4 matrix indices
    int normal = -1;           // byte offsets, -1 when absent
    int diffuse = -1;
    int specular = -1;
    UINT texCount = 0;
    int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    UINT texSize[8] = {};      // floats of each coordinate set
};

// False for bits the pipeline does not know (XYZW, D3DCOLOR betas, more
// than eight coordinate sets, no position, size bits of absent sets).
bool decodeFvf(DWORD fvf, VertexLayout& layout);

} // namespace compat::d3d9
