// Test control of the Direct3D-style device: what the adapters offer
// (profiles), results forced on named calls, device loss, read-back of
// textures, surfaces and the window, and the list of live objects.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "compat/testing/modules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace compat::testing {

// What every adapter's HAL device offers. The default profile is the one
// the program meets outside tests.
struct D3DProfile {
    DWORD maxTextureSize = 4096;
    // D3DPTEXTURECAPS_POW2, _SQUAREONLY and _NONPOW2CONDITIONAL, added to the
    // caps; POW2 makes CreateTexture refuse other sizes, SQUAREONLY non-square
    // ones (unless NONPOW2CONDITIONAL allows them with one level).
    DWORD textureSizeCaps = 0;
    DWORD alphaCmpCaps = 0xFF; // every D3DPCMPCAPS_ bit
    DWORD textureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                               D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    // The fog bits of RasterCaps (D3DPRASTERCAPS_FOGVERTEX, _FOGTABLE, _WFOG,
    // _ZFOG); the other raster caps are fixed.
    DWORD fogCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
    bool hardwareTransformAndLight = true;
    bool dynamicTextures = true;
    // Reports the desktop (and every mode of the adapters) as 16-bit R5G6B5.
    bool desktop16Bit = false;
    // Back-buffer formats offered, in this order.
    std::vector<D3DFORMAT> backBufferFormats{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    // Depth-stencil formats offered, any of the six; each is backed by the
    // nearest format OpenGL has (D15S1 and D24X4S4 by D24S8, D32 by 24 bits
    // where OpenGL refuses 32).
    std::vector<D3DFORMAT> depthFormats{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
};

// The profile of every IDirect3D9 from now on; resetD3DProfile() goes back to
// the default one.
void setD3DProfile(const D3DProfile& profile);
void resetD3DProfile();
D3DProfile d3dProfile();

// The next call of the named method ("CreateDevice", "Reset", "Present",
// "GetViewport", "CreateTexture", "LockRect", "TestCooperativeLevel", ...:
// the Direct3D method name, any interface) answers the result without doing
// anything. Results queue per name, first in first out. "Direct3DCreate9"
// makes the factory answer null when the forced result is a failure.
void forceD3DResult(const std::string& call, HRESULT result);
void clearForcedD3DResults();

// Device loss: the next Present fails with D3DERR_DEVICELOST; from then on
// TestCooperativeLevel answers D3DERR_DEVICELOST `lostAnswers` times, then
// D3DERR_DEVICENOTRESET until a Reset succeeds.
void loseDevice(IDirect3DDevice9* device, int lostAnswers = 1);
bool isDeviceLost(IDirect3DDevice9* device);

// Pixels in Direct3D's layout of the format, rows top to bottom, packed
// (pitch = width x bytes per pixel), as the device holds them now.
struct Pixels {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<uint8_t> bytes;
    // Byte offset of pixel (x, y).
    size_t offset(UINT x, UINT y) const;
};
// A texture level as the OpenGL texture (or system memory) holds it.
Pixels readTexture(IDirect3DTexture9* texture, UINT level);
// A surface: a texture level, a render target, the back buffer or a
// system-memory surface. Empty for depth-stencil surfaces.
Pixels readSurface(IDirect3DSurface9* surface);
// What the device's window shows now, in A8R8G8B8 (alpha 255), at the size
// of the window's drawable.
Pixels readWindow(IDirect3DDevice9* device);

// The device's settings as recorded: SetDialogBoxMode and the window state.
bool dialogBoxMode(IDirect3DDevice9* device);

// Every object of the module alive now: "Direct3D", "Device", "Texture",
// "Surface", "VertexBuffer", "IndexBuffer", each with its format, pool and
// size in a short description.
struct LiveD3DObject {
    std::string kind;
    std::string description;
};
std::vector<LiveD3DObject> liveD3DObjects();

// The drawing pipeline's cache of OpenGL state (on by default): off, every
// draw sets every state and uniform again. Images must not differ.
void setD3DStateCache(bool enabled);

// Drawing the back buffer straight into the window where it can (on by
// default): off, devices draw into the back buffer's own storage and copy it
// to the window at Present. Images must not differ.
void setD3DWindowDrawing(bool enabled);
// Whether the device's back buffer is in the window now (drawn there).
bool backBufferInWindow(IDirect3DDevice9* device);

} // namespace compat::testing
