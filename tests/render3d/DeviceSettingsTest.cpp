/*
 * Tests how the device settings code turns the render device's wished setting into a valid one on
 * the fake Direct3D. The tests cover enumeration of adapters, modes and combos, the fallback order
 * of depth formats, back buffer sizing, how each wished field is kept or mended, software vertex
 * processing, and the names used in setting text. The fixture sets a profile with all six depth
 * formats and a 1024 x 768 desktop. choose() follows the render device's order: a condition of the
 * wished size, enumeration under it, then findValidDeviceSetting.
 */
#include "render3d/DeviceSettings.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/display.h"
#include "tests/support/d3d9_present.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace nuvo::d3d;
using compat::testing::D3DProfile;
using compat::testing::DisplayModeSpec;
using compat::testing::MonitorSpec;

namespace {

// The work area equals the bounds, and the desktop mode is 32 bit at 60 Hz.
MonitorSpec monitor(DWORD width, DWORD height, std::vector<DisplayModeSpec> modes)
{
    MonitorSpec m{};
    m.bounds = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    m.work = m.bounds;
    m.modes = std::move(modes);
    m.desktop = {width, height, 32, 60};
    return m;
}

// The render device's wish: adapter 0, HAL, X8R8G8B8, mixed vertex
// processing, two back buffers of the content size, DISCARD, D32.
DeviceSetting desiredSetting(UINT width, UINT height, bool windowed)
{
    DeviceSetting d;
    d.adapter = 0;
    d.deviceType = D3DDEVTYPE_HAL;
    d.adapterFormat = D3DFMT_X8R8G8B8;
    d.behaviourFlags = D3DCREATE_MIXED_VERTEXPROCESSING;
    D3DPRESENT_PARAMETERS& p = d.presentParameters;
    // Starts from the shared windowed parameters, then overrides the count, window mode, flags and
    // interval.
    p = testsupport::windowedParameters(width, height, D3DFMT_X8R8G8B8, D3DFMT_D32);
    p.BackBufferCount = 2;
    p.Windowed = windowed ? TRUE : FALSE;
    p.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return d;
}

// Every depth format the profile may offer; tests remove entries to force fallbacks.
const std::vector<D3DFORMAT> kAllDepths{D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4,
                                        D3DFMT_D32};

// A 1024 x 768 X8R8G8B8 desktop with 32-bit modes up to it and one 16-bit mode.
struct SettingsFixture : ::testing::Test {
    void SetUp() override
    {
        D3DProfile profile;
        profile.depthFormats = kAllDepths;
        compat::testing::setD3DProfile(profile);
        compat::testing::clearForcedD3DResults();
        // Two 800 x 600 32-bit modes (60 and 75 Hz) serve the refresh-rate case, and the 16-bit
        // mode adds a second adapter format.
        setDisplay(1024, 768, {{640, 480, 32, 60}, {800, 600, 32, 60}, {800, 600, 32, 75}, {1024, 768, 32, 60},
                               {800, 600, 16, 60}});
    }
    void TearDown() override
    {
        // The IDirect3D9 object is released before the monitors and profile are cleared.
        if (d3d)
            d3d->Release();
        compat::testing::setMonitors({});
        compat::testing::resetD3DProfile();
        compat::testing::clearForcedD3DResults();
    }
    void setDisplay(DWORD w, DWORD h, std::vector<DisplayModeSpec> modes)
    {
        compat::testing::setMonitors({monitor(w, h, std::move(modes))});
        // Each call releases the previous IDirect3D9 object and makes a new one after the monitor
        // change.
        if (d3d)
            d3d->Release();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    // The render device's way: a condition of the content size, then the choice.
    bool choose(const DeviceSetting& desired, DeviceSetting& out)
    {
        // The condition comes from the wished back buffer size, so it also limits which modes and
        // formats enumerate.
        EnvDefaultCondition condition(desired.presentParameters.BackBufferWidth,
                                      desired.presentParameters.BackBufferHeight);
        DeviceEnumeration enumeration;
        enumeration.condition = &condition;
        enumeration.enumerate(d3d);
        return findValidDeviceSetting(d3d, enumeration, desired, out);
    }

    IDirect3D9* d3d = nullptr;
};

TEST_F(SettingsFixture, TheDefaultWishGivesTheWindowedHalDeviceInTheDesktopFormat)
{
    DeviceSetting s;
    ASSERT_TRUE(choose(desiredSetting(640, 480, true), s));
    EXPECT_EQ(formatDeviceSetting(s),
              "DeviceSetting(adapter=0:D3DFMT_X8R8G8B8, devtype=HAL, bb=(640x480:D3DFMT_X8R8G8B8)x2, WINDOW, "
              "ds=true:D3DFMT_D32, ms=0:0, bf=128, pf=2, pi=DEFAULT, rr=0, se=DISCARD, hwnd=0");
    // The chosen setting carries no device window.
    EXPECT_EQ(s.presentParameters.hDeviceWindow, nullptr);
}

TEST_F(SettingsFixture, DepthFormatsFallBackInOrderOfBitDistance)
{
    const D3DFORMAT expected[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D15S1};
    D3DProfile profile;
    profile.depthFormats = kAllDepths;
    // Each pass removes the format just chosen, so the next pass shows the next fallback: D32
    // first, then D24X8, D24X4S4, D16, D24S8 and D15S1.
    for (D3DFORMAT want : expected) {
        compat::testing::setD3DProfile(profile);
        DeviceSetting s;
        ASSERT_TRUE(choose(desiredSetting(640, 480, true), s));
        EXPECT_EQ(getD3DFormatName(s.presentParameters.AutoDepthStencilFormat), getD3DFormatName(want));
        EXPECT_TRUE(s.presentParameters.EnableAutoDepthStencil);
        std::erase(profile.depthFormats, want);
    }
    // With no depth format at all no combo is usable.
    compat::testing::setD3DProfile(profile);
    DeviceSetting s;
    EXPECT_FALSE(choose(desiredSetting(640, 480, true), s));
}

TEST_F(SettingsFixture, NothingQualifiesBelowTheGamesMinimum)
{
    DeviceSetting s;
    // No display mode reaches the content size: no adapter formats, no combos.
    setDisplay(800, 600, {{640, 480, 32, 60}, {800, 600, 32, 60}});
    // With no mode of at least 1024 x 768, the enumeration keeps no adapter, so the choice fails.
    EXPECT_FALSE(choose(desiredSetting(1024, 768, true), s));
    DeviceEnumeration enumeration;
    EnvDefaultCondition condition(1024, 768);
    enumeration.condition = &condition;
    enumeration.enumerate(d3d);
    EXPECT_TRUE(enumeration.adapters.empty());

    // Textures limited to 512.
    setDisplay(1024, 768, {{1024, 768, 32, 60}});
    D3DProfile small;
    small.maxTextureSize = 512;
    compat::testing::setD3DProfile(small);
    // Even a fitting display fails when textures are limited to 512.
    EXPECT_FALSE(choose(desiredSetting(640, 480, true), s));
}

TEST_F(SettingsFixture, ASixteenBitDesktopGivesASixteenBitWindow)
{
    D3DProfile profile;
    profile.desktop16Bit = true;
    compat::testing::setD3DProfile(profile);
    setDisplay(1024, 768, {{640, 480, 32, 60}, {1024, 768, 32, 60}});
    DeviceSetting s;
    ASSERT_TRUE(choose(desiredSetting(640, 480, true), s));
    // A 16-bit desktop makes a window use R5G6B5 even though 32-bit modes exist.
    EXPECT_EQ(s.adapterFormat, D3DFMT_R5G6B5);
    EXPECT_TRUE(s.presentParameters.Windowed);
}

// A window of 1000 x 700 keeps its width (1024 - 20 = 1004) but its height is clamped to 768 - 80
// = 688. For 900 x 650 full screen, 800 x 600 would be only 150 away, yet 1024 x 768 (124 + 118 =
// 242 away) is expected. Only modes no smaller than the wish compete, since the condition comes
// from that size.
TEST_F(SettingsFixture, BackBufferSizes)
{
    struct Case {
        const char* what;
        UINT w, h;
        bool windowed;
        UINT expectW, expectH;
    } cases[] = {
        {"window of the content size", 640, 480, true, 640, 480},
        {"window clamped to the desktop less 20 x 80", 1000, 700, true, 1000, 688},
        {"full screen on an exact mode", 800, 600, false, 800, 600},
        {"full screen on the nearest mode", 700, 500, false, 800, 600},
        {"full screen, nearest per |dw| + |dh|", 900, 650, false, 1024, 768},
    };
    for (const auto& c : cases) {
        DeviceSetting s;
        ASSERT_TRUE(choose(desiredSetting(c.w, c.h, c.windowed), s)) << c.what;
        EXPECT_EQ(s.presentParameters.BackBufferWidth, c.expectW) << c.what;
        EXPECT_EQ(s.presentParameters.BackBufferHeight, c.expectH) << c.what;
        EXPECT_EQ(s.presentParameters.Windowed, c.windowed ? TRUE : FALSE) << c.what;
    }
}

// Called directly, with no condition. 720 x 540 is 80 + 60 = 140 from both 640 x 480 and 800 x
// 600, and the first listed wins. Modes of another adapter format are ignored: R5G6B5 finds only
// its 800 x 600, and a format with no mode leaves the size unchanged.
TEST(AdjustBackBufferSize, FullScreenTakesTheFirstOfEqualDistances)
{
    AdapterInfo adapter;
    adapter.displayModes = {{640, 480, 60, D3DFMT_X8R8G8B8},
                            {800, 600, 60, D3DFMT_R5G6B5},
                            {800, 600, 60, D3DFMT_X8R8G8B8},
                            {800, 600, 75, D3DFMT_X8R8G8B8}};
    DeviceCombo combo;
    combo.adapterFormat = D3DFMT_X8R8G8B8;
    combo.windowed = false;
    UINT w = 720, h = 540; // 140 from both modes
    adjustBackBufferSize(combo, adapter, w, h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    w = 790, h = 600;
    combo.adapterFormat = D3DFMT_R5G6B5;
    adjustBackBufferSize(combo, adapter, w, h);
    EXPECT_EQ(w, 800u);
    combo.adapterFormat = D3DFMT_X1R5G5B5; // no mode of the format: unchanged
    w = 123, h = 45;
    adjustBackBufferSize(combo, adapter, w, h);
    EXPECT_EQ(w, 123u);
    EXPECT_EQ(h, 45u);
}

// Each case starts from the default wish, changes one field, chooses and checks the result. The
// counts are clamped to 1..3. An interval missing from window combos becomes DEFAULT. The adapter
// falls back to 0 as only one exists. 70 Hz on 800 x 600 takes 75 Hz, 5 away, over 60 Hz, 10 away.
TEST_F(SettingsFixture, TheBuildKeepsOrMendsEachWish)
{
    struct Case {
        const char* what;
        std::function<void(DeviceSetting&)> change;
        std::function<void(const DeviceSetting&)> check;
    } cases[] = {
        {"no back buffers becomes one", [](DeviceSetting& d) { d.presentParameters.BackBufferCount = 0; },
         [](const DeviceSetting& s) { EXPECT_EQ(s.presentParameters.BackBufferCount, 1u); }},
        {"more than three becomes three", [](DeviceSetting& d) { d.presentParameters.BackBufferCount = 9; },
         [](const DeviceSetting& s) { EXPECT_EQ(s.presentParameters.BackBufferCount, 3u); }},
        {"an unknown swap effect becomes DISCARD", [](DeviceSetting& d) { d.presentParameters.SwapEffect = 7; },
         [](const DeviceSetting& s) { EXPECT_EQ(s.presentParameters.SwapEffect, D3DSWAPEFFECT_DISCARD); }},
        {"COPY is kept", [](DeviceSetting& d) { d.presentParameters.SwapEffect = D3DSWAPEFFECT_COPY; },
         [](const DeviceSetting& s) { EXPECT_EQ(s.presentParameters.SwapEffect, D3DSWAPEFFECT_COPY); }},
        {"multisampling falls to the nearest offered type",
         [](DeviceSetting& d) {
             d.presentParameters.MultiSampleType = 4;
             d.presentParameters.MultiSampleQuality = 3;
         },
         [](const DeviceSetting& s) {
             EXPECT_EQ(s.presentParameters.MultiSampleType, 0u);
             EXPECT_EQ(s.presentParameters.MultiSampleQuality, 0u);
         }},
        {"an interval the window lacks becomes DEFAULT",
         [](DeviceSetting& d) { d.presentParameters.PresentationInterval = D3DPRESENT_INTERVAL_TWO; },
         [](const DeviceSetting& s) {
             EXPECT_EQ(s.presentParameters.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
         }},
        {"no vertex processing asked: mixed with hardware T&L", [](DeviceSetting& d) { d.behaviourFlags = 0; },
         [](const DeviceSetting& s) { EXPECT_EQ(s.behaviourFlags, DWORD(D3DCREATE_MIXED_VERTEXPROCESSING)); }},
        {"present flags keep the wish's and add the depth discard",
         [](DeviceSetting& d) { d.presentParameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER; },
         [](const DeviceSetting& s) {
             EXPECT_EQ(s.presentParameters.Flags,
                       DWORD(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL));
         }},
        {"an adapter beyond the last is adapter 0", [](DeviceSetting& d) { d.adapter = 5; },
         [](const DeviceSetting& s) { EXPECT_EQ(s.adapter, 0u); }},
        {"a window never has a refresh rate",
         [](DeviceSetting& d) { d.presentParameters.FullScreen_RefreshRateInHz = 75; },
         [](const DeviceSetting& s) { EXPECT_EQ(s.presentParameters.FullScreen_RefreshRateInHz, 0u); }},
        {"full screen takes the nearest refresh rate of the mode",
         [](DeviceSetting& d) {
             d.presentParameters.Windowed = FALSE;
             d.presentParameters.BackBufferWidth = 800;
             d.presentParameters.BackBufferHeight = 600;
             d.presentParameters.FullScreen_RefreshRateInHz = 70;
         },
         [](const DeviceSetting& s) { EXPECT_EQ(s.presentParameters.FullScreen_RefreshRateInHz, 75u); }},
    };
    for (const auto& c : cases) {
        // The case name labels any failure inside the check.
        SCOPED_TRACE(c.what);
        DeviceSetting d = desiredSetting(640, 480, true);
        c.change(d);
        DeviceSetting s;
        ASSERT_TRUE(choose(d, s));
        c.check(s);
    }
}

TEST_F(SettingsFixture, WithoutHardwareTransformVertexProcessingIsSoftware)
{
    D3DProfile profile;
    profile.hardwareTransformAndLight = false;
    compat::testing::setD3DProfile(profile);
    DeviceSetting s;
    ASSERT_TRUE(choose(desiredSetting(640, 480, true), s));
    // Without hardware transform and light, even a mixed wish gets software vertex processing.
    EXPECT_EQ(s.behaviourFlags, DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
}

// With no condition, all five modes enumerate, sorted by width, height, format and rate. The
// 16-bit mode adds R5G6B5 as a second adapter format. Every combo has a depth format and one
// quality entry per multisample type.
TEST_F(SettingsFixture, EnumerationSortsModesAndDropsFailingCandidates)
{
    DeviceEnumeration enumeration;
    enumeration.enumerate(d3d);
    ASSERT_EQ(enumeration.adapters.size(), 1u);
    const AdapterInfo& a = enumeration.adapters[0];
    ASSERT_EQ(a.displayModes.size(), 5u);
    for (size_t i = 1; i < a.displayModes.size(); ++i) {
        const auto& p = a.displayModes[i - 1];
        const auto& q = a.displayModes[i];
        EXPECT_LE(std::tie(p.Width, p.Height, p.Format, p.RefreshRate),
                  std::tie(q.Width, q.Height, q.Format, q.RefreshRate));
    }
    EXPECT_EQ(a.adapterFormats, (std::vector<D3DFORMAT>{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}));
    ASSERT_EQ(a.devices.size(), 1u); // only HAL has caps
    for (const DeviceCombo& c : a.devices[0].combos) {
        if (c.windowed) {
            EXPECT_EQ(c.presentIntervals & (D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                                            D3DPRESENT_INTERVAL_FOUR),
                      0u);
        }
        EXPECT_FALSE(c.depthStencilFormats.empty());
        EXPECT_EQ(c.multiSampleTypes.size(), c.multiSampleQualities.size());
    }

    // An adapter whose identifier cannot be read is skipped.
    compat::testing::forceD3DResult("GetAdapterIdentifier", D3DERR_INVALIDCALL);
    enumeration.enumerate(d3d);
    EXPECT_TRUE(enumeration.adapters.empty());
    // An adapter whose current mode cannot be read is never chosen.
    enumeration.enumerate(d3d);
    compat::testing::forceD3DResult("GetAdapterDisplayMode", D3DERR_INVALIDCALL);
    DeviceSetting s;
    EXPECT_FALSE(findValidDeviceSetting(d3d, enumeration, desiredSetting(640, 480, true), s));
}

TEST(DeviceSettingText, NamesOfFormatsIntervalsAndTypes)
{
    EXPECT_EQ(getD3DFormatName(D3DFMT_X8R8G8B8), "D3DFMT_X8R8G8B8");
    EXPECT_EQ(getD3DFormatName(D3DFMT_UNKNOWN), "D3DFMT_UNKNOWN");
    EXPECT_EQ(getD3DFormatName(D3DFMT_D24X4S4), "D3DFMT_D24X4S4");
    EXPECT_EQ(getD3DFormatName(D3DFMT_DXT5), "D3DFMT_DXT5");
    EXPECT_EQ(getD3DFormatName(D3DFMT_FORCE_DWORD), "D3DFMT_FORCE_DWORD");
    // Values outside the named formats, such as 999 and 42, get the same placeholder; interval 3
    // is not a named interval.
    EXPECT_EQ(getD3DFormatName(999), "(unknown format)");
    EXPECT_EQ(getD3DFormatName(42), "(unknown format)");
    EXPECT_EQ(getPresentIntervalName(D3DPRESENT_INTERVAL_IMMEDIATE), "IMMEDIATE");
    EXPECT_EQ(getPresentIntervalName(D3DPRESENT_INTERVAL_THREE), "THREE");
    EXPECT_EQ(getPresentIntervalName(3), "(unknown interval)");

    DeviceSetting s;
    s.deviceType = D3DDEVTYPE_SW;
    s.presentParameters.SwapEffect = 9;
    s.presentParameters.hDeviceWindow = reinterpret_cast<HWND>(uintptr_t{0xBEEF});
    // The window handle prints as bare lowercase hex, and the default setting is full screen. The
    // SW device type keeps a trailing space, while an unknown type (9) prints a placeholder.
    EXPECT_EQ(formatDeviceSetting(s),
              "DeviceSetting(adapter=0:D3DFMT_UNKNOWN, devtype=SW , bb=(0x0:D3DFMT_UNKNOWN)x0, FULSCR, "
              "ds=false:D3DFMT_UNKNOWN, ms=0:0, bf=0, pf=0, pi=DEFAULT, rr=0, se=(unknown swapeffect), hwnd=beef");
    s.deviceType = 9;
    EXPECT_NE(formatDeviceSetting(s).find("devtype=(unknown devtype),"), std::string::npos);
}

} // namespace
