// Helpers shared by the device, its textures and its buffers.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "image/Image.h"

namespace nuvo::d3d {

// Reports at level 3 the translated text, formatted with the arguments.
void reportD3D(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a text without arguments held in a variable.
void reportD3DText(const char* text);

// A 24-bit picture of a render-target surface, read through a system-memory
// copy; empty when a step fails or the surface format cannot be read. The
// texture's read-back reports each failing step and falls back to a
// system-memory texture; the device's is silent. With `kept`, the
// system-memory surface is kept there for the next read of the same size and
// format (a kept one of another size is replaced); the caller releases it.
image::ImagePtr readSurfaceToImage(IDirect3DDevice9* device, IDirect3DSurface9* source, const D3DSURFACE_DESC& desc,
                                   bool reporting, IDirect3DSurface9** kept = nullptr);

} // namespace nuvo::d3d
