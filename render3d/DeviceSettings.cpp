/*
 * Enumerates each adapter's display modes, device types and usable format combinations, then picks
 * the combination closest to a desired setting and derives the rest of the setting from it.
 * DeviceEnumeration::enumerate walks adapters, modes and device types and hands each device to
 * enumerateCombos, with the optional condition filtering modes and combos; findValidDeviceSetting
 * only reads that result, so enumeration must come first. The choice scores every combo with
 * rankDeviceCombo, then picks size, multisampling, depth format, refresh rate and interval by
 * nearest match. The name helpers turn a setting into log text.
 */
#include "render3d/DeviceSettings.h"

#include "compat/windows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>

namespace nuvo::d3d {

namespace {

// Only modes in these three formats are enumerated, so only they can become adapter formats.
constexpr D3DFORMAT kDisplayModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
// Device types are tried in this order, which fixes the order of devices within an adapter and so
// which one wins a tied score.
constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
// Each is tried against every adapter format, in both fullscreen and windowed form.
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
// Depth formats are kept in this order, so on an equal bit distance the earlier one is chosen.
constexpr D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D16,   D3DFMT_D15S1,   D3DFMT_D24X8,
                                              D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
// Multisample types 0 to 16 inclusive are checked.
constexpr DWORD kMaxMultiSampleType = 16;

// When a request sets none of these, findValidDeviceSetting adds one itself.
constexpr DWORD kVertexProcessingBits =
    D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;

// Only single named intervals count; a combination of bits or an unknown value does not.
bool isNamedInterval(UINT interval)
{
    return interval == D3DPRESENT_INTERVAL_ONE || interval == D3DPRESENT_INTERVAL_TWO ||
           interval == D3DPRESENT_INTERVAL_THREE || interval == D3DPRESENT_INTERVAL_FOUR ||
           interval == D3DPRESENT_INTERVAL_IMMEDIATE;
}

bool intervalUsable(UINT interval, DWORD mask)
{
    // DEFAULT passes whatever the mask; any other interval must be named and have its bit in the
    // mask, so windowed combos, whose mask lacks TWO to FOUR, reject those.
    return interval == D3DPRESENT_INTERVAL_DEFAULT || (isNamedInterval(interval) && (mask & interval) != 0);
}

int formatScore(D3DFORMAT a, D3DFORMAT b)
{
    // A format scores 1000 against itself and loses 200 per bit of channel difference: X8R8G8B8
    // against A8R8G8B8 gives 900, R5G6B5 against X8R8G8B8 gives 900-600 = 300, a 10-bit against a
    // 5-bit format gives 0. Two different formats unknown to getColorChannelBits both count 0 bits
    // and score 900.
    if (a == b)
        return 1000;
    const int diff = std::abs(static_cast<int>(getColorChannelBits(a)) - static_cast<int>(getColorChannelBits(b)));
    return std::max(900 - 200 * diff, 0);
}

// Absolute difference of unsigned values, subtracted in the order that cannot wrap.
uint32_t distance(UINT a, UINT b) { return a > b ? a - b : b - a; }

// The desired setting as the scoring reads it.
DeviceSetting normalise(IDirect3D9* direct3d, const DeviceSetting& desired)
{
    DeviceSetting d = desired;
    // An adapter ordinal past the last present adapter falls back to 0.
    if (d.adapter >= direct3d->GetAdapterCount())
        d.adapter = 0;
    // Any nonzero Windowed becomes TRUE, so it compares equal with the TRUE or FALSE made from a
    // combo's flag.
    d.presentParameters.Windowed = d.presentParameters.Windowed ? TRUE : FALSE;
    // The requested depth format is ignored for scoring: back buffers under 8 bits per channel,
    // including unknown formats at 0, look for D16, all others for D32.
    d.presentParameters.AutoDepthStencilFormat =
        getColorChannelBits(d.presentParameters.BackBufferFormat) < 8 ? D3DFMT_D16 : D3DFMT_D32;
    return d;
}

} // namespace

// ---- bit counts -------------------------------------------------------------

UINT getColorChannelBits(D3DFORMAT format)
{
    // For uneven layouts the smallest color channel counts, so R5G6B5 gives 5 and R3G3B2 gives 2;
    // unlisted formats give 0.
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8: return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2: return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 10;
    case D3DFMT_A16B16G16R16: return 16;
    default: return 0;
    }
}

// Formats without depth give 0.
UINT getDepthBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D16: return 16;
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8: return 24;
    default: return 0;
    }
}

// Formats without stencil, D24X8 among them, give 0.
UINT getStencilBits(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
    }
}

// ---- condition --------------------------------------------------------------

bool EnvDefaultCondition::acceptsDisplayMode(const D3DDISPLAYMODE& mode)
{
    // Both bounds are inclusive: a mode exactly minWidth by minHeight passes.
    return mode.Width >= minWidth && mode.Height >= minHeight;
}

bool EnvDefaultCondition::acceptsDevice(IDirect3D9* direct3d, const D3DCAPS9& caps, const DeviceCombo& combo)
{
    // A device is refused outright when either texture size limit is under 1024.
    if (caps.MaxTextureWidth < 1024 || caps.MaxTextureHeight < 1024)
        return false;
    // True when at least one listed format is usable as a plain texture on the combo's adapter
    // format.
    auto anyTexture = [&](std::initializer_list<D3DFORMAT> formats) {
        for (D3DFORMAT f : formats)
            if (SUCCEEDED(direct3d->CheckDeviceFormat(combo.ordinal, combo.deviceType, combo.adapterFormat, 0,
                                                      D3DRTYPE_TEXTURE, f)))
                return true;
        return false;
    };
    // The device needs one alpha texture format and one opaque one.
    return anyTexture({D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}) &&
           anyTexture({D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X4R4G4B4});
}

// ---- enumeration ------------------------------------------------------------

void DeviceEnumeration::enumerate(IDirect3D9* direct3d)
{
    // Rebuilds from scratch, so a second call drops earlier results.
    adapters.clear();
    const UINT count = direct3d->GetAdapterCount();
    adapters.reserve(count);
    for (UINT ordinal = 0; ordinal < count; ++ordinal) {
        AdapterInfo adapter;
        adapter.ordinal = ordinal;
        // An adapter whose identifier cannot be read is left out; list positions then stop
        // matching ordinals, which each entry keeps.
        if (FAILED(direct3d->GetAdapterIdentifier(ordinal, 0, &adapter.identifier)))
            continue;
        for (D3DFORMAT format : kDisplayModeFormats) {
            const UINT modes = direct3d->GetAdapterModeCount(ordinal, format);
            for (UINT i = 0; i < modes; ++i) {
                D3DDISPLAYMODE mode{};
                if (FAILED(direct3d->EnumAdapterModes(ordinal, format, i, &mode)))
                    continue;
                // With no condition every mode is kept.
                if (condition == nullptr || condition->acceptsDisplayMode(mode))
                    adapter.displayModes.push_back(mode);
            }
        }
        // Modes end up ordered by width, height, format and refresh rate; since nearest-mode
        // searches keep the first best, the smaller mode wins a tie.
        std::stable_sort(adapter.displayModes.begin(), adapter.displayModes.end(),
                         [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                             return std::tie(a.Width, a.Height, a.Format, a.RefreshRate) <
                                    std::tie(b.Width, b.Height, b.Format, b.RefreshRate);
                         });
        // Adapter formats are the distinct formats of the kept modes; an adapter with no kept mode
        // gets none, hence no combos, and is dropped below.
        for (const D3DDISPLAYMODE& mode : adapter.displayModes)
            adapter.adapterFormats.push_back(mode.Format);
        std::sort(adapter.adapterFormats.begin(), adapter.adapterFormats.end());
        adapter.adapterFormats.erase(std::unique(adapter.adapterFormats.begin(), adapter.adapterFormats.end()),
                                     adapter.adapterFormats.end());
        for (D3DDEVTYPE type : kDeviceTypes) {
            DeviceInfo device;
            device.ordinal = ordinal;
            device.deviceType = type;
            // A device type whose caps cannot be read, or that yields no combo, is not listed.
            if (FAILED(direct3d->GetDeviceCaps(ordinal, type, &device.caps)))
                continue;
            enumerateCombos(direct3d, adapter, device);
            if (!device.combos.empty())
                adapter.devices.push_back(std::move(device));
        }
        // Only adapters with at least one device are kept.
        if (!adapter.devices.empty())
            adapters.push_back(std::move(adapter));
    }
}

void DeviceEnumeration::enumerateCombos(IDirect3D9* direct3d, const AdapterInfo& adapter, DeviceInfo& device)
{
    const UINT ordinal = adapter.ordinal;
    const D3DDEVTYPE type = device.deviceType;
    for (D3DFORMAT adapterFormat : adapter.adapterFormats) {
        for (D3DFORMAT backBufferFormat : kBackBufferFormats) {
            for (const bool windowed : {false, true}) {
                // The format pairing must first pass CheckDeviceType for that window mode.
                if (FAILED(direct3d->CheckDeviceType(ordinal, type, adapterFormat, backBufferFormat,
                                                     windowed ? TRUE : FALSE)))
                    continue;
                DeviceCombo combo;
                combo.ordinal = ordinal;
                combo.deviceType = type;
                combo.adapterFormat = adapterFormat;
                combo.backBufferFormat = backBufferFormat;
                combo.windowed = windowed;
                // A depth format counts when it can be a depth-stencil surface on the adapter
                // format and matches this back buffer format.
                for (D3DFORMAT depth : kDepthStencilFormats) {
                    if (SUCCEEDED(direct3d->CheckDeviceFormat(ordinal, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                              D3DRTYPE_SURFACE, depth)) &&
                        SUCCEEDED(direct3d->CheckDepthStencilMatch(ordinal, type, adapterFormat, backBufferFormat,
                                                                   depth)))
                        combo.depthStencilFormats.push_back(depth);
                }
                // Each accepted type is stored with its quality-level count at the same index, so
                // the two lists stay in step.
                for (DWORD ms = 0; ms <= kMaxMultiSampleType; ++ms) {
                    DWORD qualities = 0;
                    if (SUCCEEDED(direct3d->CheckDeviceMultiSampleType(ordinal, type, backBufferFormat,
                                                                       windowed ? TRUE : FALSE, ms, &qualities))) {
                        combo.multiSampleTypes.push_back(ms);
                        combo.multiSampleQualities.push_back(qualities);
                    }
                }
                combo.presentIntervals = device.caps.PresentationIntervals;
                if (windowed)
                    combo.presentIntervals &=
                        ~(D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR);
                // Combos with no multisample type or no depth format are dropped, so every kept
                // combo has both.
                if (combo.multiSampleTypes.empty() || combo.depthStencilFormats.empty())
                    continue;
                // The back buffer format must also support post-pixel-shader blending as a
                // texture.
                if (FAILED(direct3d->CheckDeviceFormat(ordinal, type, adapterFormat,
                                                       D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE,
                                                       backBufferFormat)))
                    continue;
                if (condition != nullptr && !condition->acceptsDevice(direct3d, device.caps, combo))
                    continue;
                device.combos.push_back(std::move(combo));
            }
        }
    }
}

// ---- scoring and choice -----------------------------------------------------

int rankDeviceCombo(const DeviceCombo& combo, const DeviceInfo& device, const AdapterInfo& adapter,
                    const DeviceSetting& d)
{
    const D3DPRESENT_PARAMETERS& p = d.presentParameters;
    const bool hwtl = (device.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // Weights keep a strict order: adapter (1,000,000) beats device type (100,000), which beats
    // window mode (10,000), which beats the sum of all other terms, at most 8300.
    int score = 0;
    if (combo.ordinal == d.adapter)
        score += 1000000;
    if (combo.deviceType == d.deviceType)
        score += 100000;
    if (combo.deviceType == D3DDEVTYPE_HAL)
        score += 100;
    if ((combo.windowed ? TRUE : FALSE) == p.Windowed)
        score += 10000;
    score += formatScore(combo.adapterFormat, d.adapterFormat);
    // Asking for hardware or mixed vertex processing earns 1000 only on a device with hardware
    // transform and lighting; such a device earns 100 more regardless.
    if ((d.behaviourFlags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) != 0 && hwtl)
        score += 1000;
    if (hwtl)
        score += 100;
    // Both checks scan the adapter's modes in the combo's format, windowed combos too; size and
    // refresh rate may match in different modes.
    bool sizeMode = false, refreshMode = false;
    for (const D3DDISPLAYMODE& mode : adapter.displayModes) {
        if (mode.Format != combo.adapterFormat)
            continue;
        sizeMode = sizeMode || (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight);
        refreshMode = refreshMode || mode.RefreshRate == p.FullScreen_RefreshRateInHz;
    }
    if (sizeMode)
        score += 1000;
    score += formatScore(combo.backBufferFormat, p.BackBufferFormat);
    if (combo.backBufferFormat == combo.adapterFormat)
        score += 100;
    for (size_t i = 0; i < combo.multiSampleTypes.size(); ++i) {
        // The type must match exactly and report at least as many quality levels as the requested
        // quality value.
        if (combo.multiSampleTypes[i] == p.MultiSampleType && combo.multiSampleQualities[i] >= p.MultiSampleQuality) {
            score += 1000;
            break;
        }
    }
    // This looks for the D16 or D32 that normalise put in, not the caller's format.
    if (std::find(combo.depthStencilFormats.begin(), combo.depthStencilFormats.end(), p.AutoDepthStencilFormat) !=
        combo.depthStencilFormats.end())
        score += 1000;
    if (refreshMode)
        score += 1000;
    if (intervalUsable(p.PresentationInterval, combo.presentIntervals))
        score += 1000;
    return score;
}

void adjustBackBufferSize(const DeviceCombo& combo, const AdapterInfo& adapter, UINT& width, UINT& height)
{
    // Fullscreen sizes snap to the mode in the adapter format with the smallest summed width and
    // height difference: asking 1000x700 among 800x600 (300) and 1024x768 (92) gives 1024x768; the
    // earlier mode wins a tie and an exact match ends the search.
    if (!combo.windowed) {
        const D3DDISPLAYMODE* best = nullptr;
        uint64_t bestDistance = 0;
        for (const D3DDISPLAYMODE& mode : adapter.displayModes) {
            if (mode.Format != combo.adapterFormat)
                continue;
            // Summed in 64 bits so two large differences cannot wrap.
            const uint64_t dist = uint64_t(distance(mode.Width, width)) + distance(mode.Height, height);
            if (best == nullptr || dist < bestDistance) {
                best = &mode;
                bestDistance = dist;
                if (dist == 0)
                    break;
            }
        }
        // With no mode in that format the size stays as requested.
        if (best != nullptr) {
            width = best->Width;
            height = best->Height;
        }
        return;
    }
    // Windowed sizes are capped at the desktop's registry size less 20 wide and 80 high, so a
    // 1920x1080 desktop allows at most 1900x1000; if that size cannot be read, the request stands.
    DEVMODEA desktop{};
    desktop.dmSize = sizeof(desktop);
    if (!EnumDisplaySettingsA(adapter.identifier.DeviceName, ENUM_REGISTRY_SETTINGS, &desktop))
        return;
    // A desktop narrower than its margins still leaves one pixel.
    const UINT maxWidth = desktop.dmPelsWidth > 21 ? desktop.dmPelsWidth - 20 : 1;
    const UINT maxHeight = desktop.dmPelsHeight > 81 ? desktop.dmPelsHeight - 80 : 1;
    width = std::min(width, maxWidth);
    height = std::min(height, maxHeight);
}

bool findValidDeviceSetting(IDirect3D9* direct3d, const DeviceEnumeration& enumeration, const DeviceSetting& desired,
                            DeviceSetting& out)
{
    const DeviceSetting normalised = normalise(direct3d, desired);
    const DeviceCombo* bestCombo = nullptr;
    const DeviceInfo* bestDevice = nullptr;
    const AdapterInfo* bestAdapter = nullptr;
    // Only a strictly higher score replaces the best, so the first combo in adapter, device and
    // combo order wins a tie, and a combo scoring 0 is never chosen.
    int bestScore = 0;
    for (const AdapterInfo& adapter : enumeration.adapters) {
        D3DDISPLAYMODE current{};
        // Adapters whose current display mode cannot be read are skipped.
        if (FAILED(direct3d->GetAdapterDisplayMode(adapter.ordinal, &current)))
            continue;
        for (const DeviceInfo& device : adapter.devices) {
            for (const DeviceCombo& combo : device.combos) {
                // Windowed combos must use the desktop's current format.
                if (combo.windowed && combo.adapterFormat != current.Format)
                    continue;
                const int score = rankDeviceCombo(combo, device, adapter, normalised);
                if (score > bestScore) {
                    bestScore = score;
                    bestCombo = &combo;
                    bestDevice = &device;
                    bestAdapter = &adapter;
                }
            }
        }
    }
    // With no candidate, `out` is left untouched.
    if (bestCombo == nullptr)
        return false;

    const DeviceCombo& combo = *bestCombo;
    // From here values come from the caller's request, not the normalised copy, so the requested
    // depth format, not normalise's D16 or D32, steers the depth choice.
    const D3DPRESENT_PARAMETERS& d = desired.presentParameters;
    DeviceSetting s;
    s.adapter = combo.ordinal;
    s.deviceType = combo.deviceType;
    s.adapterFormat = combo.adapterFormat;

    const bool hwtl = (bestDevice->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // Without hardware transform and lighting, hardware and mixed processing are replaced by
    // software; with none requested, mixed is chosen on a capable device and software otherwise.
    DWORD flags = desired.behaviourFlags;
    if (!hwtl) {
        flags &= ~(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
        flags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
    if ((flags & kVertexProcessingBits) == 0)
        flags |= hwtl ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    s.behaviourFlags = flags;

    D3DPRESENT_PARAMETERS& p = s.presentParameters;
    // Every field not set below stays zero.
    p = D3DPRESENT_PARAMETERS{};
    p.BackBufferFormat = combo.backBufferFormat;
    p.Windowed = combo.windowed ? TRUE : FALSE;
    p.BackBufferWidth = d.BackBufferWidth;
    p.BackBufferHeight = d.BackBufferHeight;
    adjustBackBufferSize(combo, *bestAdapter, p.BackBufferWidth, p.BackBufferHeight);
    // A count of 0 becomes 1 and 5 becomes 3.
    p.BackBufferCount = std::clamp<UINT>(d.BackBufferCount, 1, 3);

    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.MultiSampleQuality = 0;
    {
        int best = -1;
        uint32_t bestDistance = 0;
        // The nearest enumerated type wins, the earlier on a tie: asking 6 of {0, 2, 4, 8} gives
        // 4.
        for (size_t i = 0; i < combo.multiSampleTypes.size(); ++i) {
            const uint32_t dist = distance(combo.multiSampleTypes[i], d.MultiSampleType);
            if (best < 0 || dist < bestDistance) {
                best = static_cast<int>(i);
                bestDistance = dist;
                if (dist == 0)
                    break;
            }
        }
        if (best >= 0) {
            const DWORD levels = combo.multiSampleQualities[static_cast<size_t>(best)];
            p.MultiSampleType = combo.multiSampleTypes[static_cast<size_t>(best)];
            // The quality is capped at the last level: with 3 levels a request for 5 becomes 2,
            // and a count of 0 gives 0.
            p.MultiSampleQuality = std::min<DWORD>(d.MultiSampleQuality, levels > 0 ? levels - 1 : 0);
        }
    }
    // Unknown swap effects fall back to DISCARD.
    p.SwapEffect = (d.SwapEffect == D3DSWAPEFFECT_DISCARD || d.SwapEffect == D3DSWAPEFFECT_FLIP ||
                    d.SwapEffect == D3DSWAPEFFECT_COPY)
                       ? d.SwapEffect
                       : D3DSWAPEFFECT_DISCARD;
    // Direct3D 9 allows multisampling only with DISCARD, so other swap effects turn it off.
    if (p.SwapEffect != D3DSWAPEFFECT_DISCARD) {
        p.MultiSampleType = D3DMULTISAMPLE_NONE;
        p.MultiSampleQuality = 0;
    }

    {
        // The depth format nearest in depth plus stencil bits wins, earlier on a tie: asking D24S8
        // (24, 8) meets D16 at 16, D24X8 at 8, then D24S8 at 0 and stops.
        const D3DFORMAT* best = nullptr;
        uint32_t bestDistance = 0;
        const UINT wantDepth = getDepthBits(d.AutoDepthStencilFormat);
        const UINT wantStencil = getStencilBits(d.AutoDepthStencilFormat);
        for (const D3DFORMAT& f : combo.depthStencilFormats) {
            // An unknown requested format counts as 0 depth and 0 stencil bits, so the lowest
            // listed depth wins.
            const uint32_t dist = distance(getDepthBits(f), wantDepth) + distance(getStencilBits(f), wantStencil);
            if (best == nullptr || dist < bestDistance) {
                best = &f;
                bestDistance = dist;
                if (dist == 0)
                    break;
            }
        }
        p.EnableAutoDepthStencil = best != nullptr ? TRUE : FALSE;
        p.AutoDepthStencilFormat = best != nullptr ? *best : D3DFMT_UNKNOWN;
    }
    // The caller's present flags are kept, with discarding of depth-stencil content added when an
    // automatic depth buffer is on.
    p.Flags = d.Flags | (p.EnableAutoDepthStencil ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0);

    // 0 stays for windowed combos and when no rate is asked.
    p.FullScreen_RefreshRateInHz = 0;
    if (!combo.windowed && d.FullScreen_RefreshRateInHz != 0) {
        const D3DDISPLAYMODE* best = nullptr;
        uint32_t bestDistance = 0;
        // Only modes of the chosen format and adjusted size count; the nearest rate wins, and
        // finding none leaves 0.
        for (const D3DDISPLAYMODE& mode : bestAdapter->displayModes) {
            if (mode.Format != combo.adapterFormat || mode.Width != p.BackBufferWidth ||
                mode.Height != p.BackBufferHeight)
                continue;
            const uint32_t dist = distance(mode.RefreshRate, d.FullScreen_RefreshRateInHz);
            if (best == nullptr || dist < bestDistance) {
                best = &mode;
                bestDistance = dist;
                if (dist == 0)
                    break;
            }
        }
        if (best != nullptr)
            p.FullScreen_RefreshRateInHz = best->RefreshRate;
    }
    // An interval the combo cannot use becomes DEFAULT, as TWO to FOUR do in every windowed combo.
    p.PresentationInterval =
        intervalUsable(d.PresentationInterval, combo.presentIntervals) ? d.PresentationInterval
                                                                       : D3DPRESENT_INTERVAL_DEFAULT;
    p.hDeviceWindow = nullptr;
    out = s;
    return true;
}

// ---- text -------------------------------------------------------------------

std::string getPresentIntervalName(UINT interval)
{
    // Only exact single values have names; combined bits read as unknown.
    switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT: return "DEFAULT";
    case D3DPRESENT_INTERVAL_ONE: return "ONE";
    case D3DPRESENT_INTERVAL_TWO: return "TWO";
    case D3DPRESENT_INTERVAL_THREE: return "THREE";
    case D3DPRESENT_INTERVAL_FOUR: return "FOUR";
    case D3DPRESENT_INTERVAL_IMMEDIATE: return "IMMEDIATE";
    default: return "(unknown interval)";
    }
}

std::string getD3DFormatName(D3DFORMAT format)
{
// Each use expands to a case returning the constant's own name as text.
#define RO2_FORMAT_NAME(name)                                                                                         \
    case name: return #name;
    switch (format) {
        RO2_FORMAT_NAME(D3DFMT_UNKNOWN)
        RO2_FORMAT_NAME(D3DFMT_R8G8B8)
        RO2_FORMAT_NAME(D3DFMT_A8R8G8B8)
        RO2_FORMAT_NAME(D3DFMT_X8R8G8B8)
        RO2_FORMAT_NAME(D3DFMT_R5G6B5)
        RO2_FORMAT_NAME(D3DFMT_X1R5G5B5)
        RO2_FORMAT_NAME(D3DFMT_A1R5G5B5)
        RO2_FORMAT_NAME(D3DFMT_A4R4G4B4)
        RO2_FORMAT_NAME(D3DFMT_R3G3B2)
        RO2_FORMAT_NAME(D3DFMT_A8)
        RO2_FORMAT_NAME(D3DFMT_A8R3G3B2)
        RO2_FORMAT_NAME(D3DFMT_X4R4G4B4)
        RO2_FORMAT_NAME(D3DFMT_A2B10G10R10)
        RO2_FORMAT_NAME(D3DFMT_A8B8G8R8)
        RO2_FORMAT_NAME(D3DFMT_X8B8G8R8)
        RO2_FORMAT_NAME(D3DFMT_G16R16)
        RO2_FORMAT_NAME(D3DFMT_A2R10G10B10)
        RO2_FORMAT_NAME(D3DFMT_A16B16G16R16)
        RO2_FORMAT_NAME(D3DFMT_A8P8)
        RO2_FORMAT_NAME(D3DFMT_P8)
        RO2_FORMAT_NAME(D3DFMT_L8)
        RO2_FORMAT_NAME(D3DFMT_A8L8)
        RO2_FORMAT_NAME(D3DFMT_A4L4)
        RO2_FORMAT_NAME(D3DFMT_V8U8)
        RO2_FORMAT_NAME(D3DFMT_L6V5U5)
        RO2_FORMAT_NAME(D3DFMT_X8L8V8U8)
        RO2_FORMAT_NAME(D3DFMT_Q8W8V8U8)
        RO2_FORMAT_NAME(D3DFMT_V16U16)
        RO2_FORMAT_NAME(D3DFMT_A2W10V10U10)
        RO2_FORMAT_NAME(D3DFMT_D16_LOCKABLE)
        RO2_FORMAT_NAME(D3DFMT_D32)
        RO2_FORMAT_NAME(D3DFMT_D15S1)
        RO2_FORMAT_NAME(D3DFMT_D24S8)
        RO2_FORMAT_NAME(D3DFMT_D24X8)
        RO2_FORMAT_NAME(D3DFMT_D24X4S4)
        RO2_FORMAT_NAME(D3DFMT_D16)
        RO2_FORMAT_NAME(D3DFMT_L16)
        RO2_FORMAT_NAME(D3DFMT_D32F_LOCKABLE)
        RO2_FORMAT_NAME(D3DFMT_D24FS8)
        RO2_FORMAT_NAME(D3DFMT_VERTEXDATA)
        RO2_FORMAT_NAME(D3DFMT_INDEX16)
        RO2_FORMAT_NAME(D3DFMT_INDEX32)
        RO2_FORMAT_NAME(D3DFMT_Q16W16V16U16)
        RO2_FORMAT_NAME(D3DFMT_R16F)
        RO2_FORMAT_NAME(D3DFMT_G16R16F)
        RO2_FORMAT_NAME(D3DFMT_A16B16G16R16F)
        RO2_FORMAT_NAME(D3DFMT_R32F)
        RO2_FORMAT_NAME(D3DFMT_G32R32F)
        RO2_FORMAT_NAME(D3DFMT_A32B32G32R32F)
        RO2_FORMAT_NAME(D3DFMT_CxV8U8)
        RO2_FORMAT_NAME(D3DFMT_UYVY)
        RO2_FORMAT_NAME(D3DFMT_R8G8_B8G8)
        RO2_FORMAT_NAME(D3DFMT_YUY2)
        RO2_FORMAT_NAME(D3DFMT_G8R8_G8B8)
        RO2_FORMAT_NAME(D3DFMT_DXT1)
        RO2_FORMAT_NAME(D3DFMT_DXT2)
        RO2_FORMAT_NAME(D3DFMT_DXT3)
        RO2_FORMAT_NAME(D3DFMT_DXT4)
        RO2_FORMAT_NAME(D3DFMT_DXT5)
        RO2_FORMAT_NAME(D3DFMT_MULTI2_ARGB8)
        RO2_FORMAT_NAME(D3DFMT_FORCE_DWORD)
    default: return "(unknown format)";
    }
#undef RO2_FORMAT_NAME
}

std::string formatDeviceSetting(const DeviceSetting& s)
{
    const D3DPRESENT_PARAMETERS& p = s.presentParameters;
    // SW is padded to three letters like HAL and REF.
    const char* devtype = s.deviceType == D3DDEVTYPE_HAL   ? "HAL"
                          : s.deviceType == D3DDEVTYPE_REF ? "REF"
                          : s.deviceType == D3DDEVTYPE_SW  ? "SW "
                                                           : "(unknown devtype)";
    const char* swap = p.SwapEffect == D3DSWAPEFFECT_DISCARD ? "DISCARD"
                       : p.SwapEffect == D3DSWAPEFFECT_FLIP  ? "FLIP"
                       : p.SwapEffect == D3DSWAPEFFECT_COPY  ? "COPY"
                                                             : "(unknown swapeffect)";
    const std::string adapterFormat = getD3DFormatName(s.adapterFormat);
    const std::string backBufferFormat = getD3DFormatName(p.BackBufferFormat);
    const std::string depthFormat = getD3DFormatName(p.AutoDepthStencilFormat);
    const std::string interval = getPresentIntervalName(p.PresentationInterval);
    char text[1024];
    // wsprintfA writes at most 1024 characters, the size of the buffer; the window handle is
    // printed as its low 32 bits.
    wsprintfA(text,
              "DeviceSetting(adapter=%d:%s, devtype=%s, bb=(%dx%d:%s)x%d, %s, ds=%s:%s, ms=%d:%d, bf=%d, pf=%d, "
              "pi=%s, rr=%d, se=%s, hwnd=%x",
              s.adapter, adapterFormat.c_str(), devtype, p.BackBufferWidth, p.BackBufferHeight,
              backBufferFormat.c_str(), p.BackBufferCount, p.Windowed ? "WINDOW" : "FULSCR",
              p.EnableAutoDepthStencil ? "true" : "false", depthFormat.c_str(), p.MultiSampleType,
              p.MultiSampleQuality, s.behaviourFlags, p.Flags, interval.c_str(), p.FullScreen_RefreshRateInHz, swap,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.hDeviceWindow)));
    return text;
}

} // namespace nuvo::d3d
