/*
 * Maps Direct3D 9 formats to their OpenGL upload format and type, byte size and capability flags
 * through a fixed table. formatInfo is the single lookup the Check methods and resource code use;
 * formats not in the table are unsupported everywhere. rowPitch gives the byte pitch of a row in
 * locked memory for a table entry.
 */
#include "compat/d3d9/formats.h"

namespace compat::d3d9 {
namespace {

// Locked memory has Direct3D's layouts (multi-byte pixels are little-endian
// words); each OpenGL format and type below reads those bytes as they are.
const FormatInfo table[] = {
    // format, bytes, internal, format, type, colour, renderable, depth, stencil, alpha
    {D3DFMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, true, false, false, true},
    {D3DFMT_X8R8G8B8, 4, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, true, false, false, false},
    {D3DFMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, true, false, false, false},
    {D3DFMT_X1R5G5B5, 2, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, false, false, false, false},
    {D3DFMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, true, false, false, true},
    {D3DFMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, true, false, false, true},
    {D3DFMT_X4R4G4B4, 2, GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, false, false, false, false},
    {D3DFMT_A2R10G10B10, 4, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, true, true, false, false, true},
    {D3DFMT_D16, 2, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, false, true, false, false},
    {D3DFMT_D24X8, 4, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, false, true, false, false},
    {D3DFMT_D24S8, 4, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false, true, true, false},
    {D3DFMT_D32, 4, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, false, true, false, false},
    {D3DFMT_D15S1, 2, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false, true, true, false},
    {D3DFMT_D24X4S4, 4, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false, true, true, false},
};

} // namespace

// Linear search over the table; returns null for any format not listed, which callers treat as
// unsupported.
const FormatInfo* formatInfo(D3DFORMAT format)
{
    for (const FormatInfo& f : table)
        if (f.format == format)
            return &f;
    return nullptr;
}

// Rounds each row up to a multiple of 4 bytes. Example: 3 pixels of R5G6B5 take 6 bytes, padded to
// 8.
UINT rowPitch(const FormatInfo& info, UINT width) { return (width * info.bytesPerPixel + 3u) & ~3u; }

} // namespace compat::d3d9
