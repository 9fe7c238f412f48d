// The current render target of a Direct3D 9 device read back the way an
// application does it: GetRenderTargetData into a system-memory copy of
// the same size and format, locked read-only.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "compat/testing/d3d9.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace testsupport {

// Rows top to bottom, packed (no pitch); each step is checked.
inline compat::testing::Pixels renderTargetData(IDirect3DDevice9* device)
{
    compat::testing::Pixels out;
    IDirect3DSurface9* target = nullptr;
    EXPECT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    if (target == nullptr)
        return out;
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(
        device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    if (copy == nullptr) {
        target->Release();
        return out;
    }
    EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    out.width = desc.Width;
    out.height = desc.Height;
    out.format = desc.Format;
    const size_t rowBytes = out.offset(0, 1);
    out.bytes.resize(rowBytes * desc.Height);
    if (locked.pBits != nullptr)
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(out.bytes.data() + y * rowBytes,
                        static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, rowBytes);
    copy->UnlockRect();
    copy->Release();
    target->Release();
    return out;
}

} // namespace testsupport
