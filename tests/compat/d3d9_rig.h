// What the Direct3D 9 drawing tests share: a plain window class, the
// one-mode 1024 x 768 desktop, windowed present parameters and the render
// target read back through GetRenderTargetData.
#pragma once

#include "compat/d3d9/d3d9.h"
#include "compat/testing/display.h"
#include "compat/windows.h"
#include "tests/support/d3d9_present.h"
#include "tests/support/d3d9_readback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace d3d9rig {

inline LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A plain window of the tests' own class (registered once).
inline HWND makeWindow(const char* title, int width, int height)
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(WNDCLASSEXA);
        wc.lpfnWndProc = plainProc;
        wc.lpszClassName = "d3d9 drawing test window";
        return RegisterClassExA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "d3d9 drawing test window", title, WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

// A 1024 x 768 desktop with that one mode.
inline void oneModeDesktop()
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, 1024, 768};
    m.work = m.bounds;
    m.modes = {{1024, 768, 32, 60}};
    m.desktop = {1024, 768, 32, 60};
    compat::testing::setMonitors({m});
}

using testsupport::windowedParameters;

// The device's render target through GetRenderTargetData, rows top to
// bottom; a target without alpha reads alpha 0xFF.
inline std::vector<DWORD> targetPixels(IDirect3DDevice9* d)
{
    const compat::testing::Pixels p = testsupport::renderTargetData(d);
    std::vector<DWORD> out(static_cast<size_t>(p.width) * p.height);
    EXPECT_EQ(p.bytes.size(), out.size() * 4) << "not a 32-bit target";
    std::memcpy(out.data(), p.bytes.data(), std::min(p.bytes.size(), out.size() * 4));
    if (p.format == D3DFMT_X8R8G8B8)
        for (DWORD& px : out)
            px |= 0xFF000000u;
    return out;
}

} // namespace d3d9rig
