/*
 * Turns a flexible-vertex-format code into a layout of byte offsets. Elements are taken in their
 * fixed order (position, blend values, normal, point size, diffuse, specular, coordinate sets),
 * and each element's size is added to a running offset. The running total becomes the vertex size.
 */
#include "compat/d3d9/fvf.h"

namespace compat::d3d9 {

bool decodeFvf(DWORD fvf, VertexLayout& out)
{
    // The layout is reset first, so offsets from an earlier decode never carry over.
    out = VertexLayout{};
    out.fvf = fvf;
    // The high 16 bits hold the 2-bit size codes of the coordinate sets. Any bit outside this mask
    // makes the code unknown.
    const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                        D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | 0xFFFF0000u;
    if (fvf & ~known)
        return false;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    UINT offset = 0;
    switch (position) {
    case D3DFVF_XYZ:
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
        offset = 16;
        out.transformed = true;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // The XYZB codes step by 2 from XYZRHW. For example, XYZB3 gives (10 - 4) / 2 = 3 floats,
        // so the next offset is 12 + 12 = 24.
        out.blendValues = (position - D3DFVF_XYZRHW) / 2u;
        offset = 12 + 4 * out.blendValues;
        break;
    default:
        return false; // none, XYZW
    }
    // UBYTE4 turns the last blend value into indices, so at least one blend value must exist.
    // XYZB2 with UBYTE4 leaves one weight.
    if (fvf & D3DFVF_LASTBETA_UBYTE4) {
        if (out.blendValues == 0)
            return false;
        out.indexed = true;
    }
    out.weights = out.blendValues - (out.indexed ? 1u : 0u);
    if (fvf & D3DFVF_NORMAL) {
        out.normal = static_cast<int>(offset);
        offset += 12;
    }
    // Point size takes room in the vertex but gets no recorded offset.
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        out.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        out.specular = static_cast<int>(offset);
        offset += 4;
    }
    out.texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (out.texCount > 8)
        return false;
    // Set i's size code sits at bits 16 + 2i. Codes 0, 1, 2 and 3 mean 2, 3, 4 and 1 floats. Sets
    // past texCount must keep code 0.
    for (UINT i = 0; i < 8; ++i) {
        const DWORD code = (fvf >> (16u + 2u * i)) & 3u;
        if (i >= out.texCount) {
            if (code != 0)
                return false;
            continue;
        }
        static constexpr UINT sizes[4] = {2, 3, 4, 1};
        out.tex[i] = static_cast<int>(offset);
        out.texSize[i] = sizes[code];
        offset += 4 * sizes[code];
    }
    out.size = offset;
    return true;
}

} // namespace compat::d3d9
