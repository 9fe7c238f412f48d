// The device side of the Direct3D 9 benchmarks: a window of the back
// buffer's size with a windowed device on it (X8R8G8B8, one back buffer,
// presented at once), and the textures a benchmark makes, released with it.
#pragma once

#include "bench/plain_gl.h"
#include "compat/d3d9/d3d9.h"
#include "compat/testing/headless.h"
#include "compat/windows.h"
#include "tests/support/d3d9_present.h"

#include <vector>

namespace d3d9bench {

struct DeviceRig {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<IDirect3DTexture9*> textures;

    bool open(UINT width, UINT height)
    {
        compat::testing::enableHeadless();
        window = plaingl::makeBenchWindow(static_cast<int>(width), static_cast<int>(height));
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = testsupport::windowedParameters(width, height, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN);
        return d3d && d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device) ==
                          D3D_OK;
    }

    DeviceRig() = default;
    DeviceRig(const DeviceRig&) = delete;
    DeviceRig& operator=(const DeviceRig&) = delete;
    ~DeviceRig()
    {
        for (IDirect3DTexture9* t : textures)
            t->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (window)
            DestroyWindow(window);
    }
};

} // namespace d3d9bench
