// Device settings: what the machine offers (adapters, display modes, device
// types and the usable combinations of formats and window mode), filtered by
// an environment condition, and the choice and build of the setting closest
// to a desired one. Also the text forms written to the log.
#pragma once

#include "compat/d3d9/d3d9.h"

#include <string>
#include <vector>

namespace nuvo::d3d {

struct DeviceSetting {
    UINT adapter = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    DWORD behaviourFlags = 0;
    D3DPRESENT_PARAMETERS presentParameters{};
};

// One usable combination of adapter format, back-buffer format and window
// mode of one device type.
struct DeviceCombo {
    UINT ordinal = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool windowed = false;
    std::vector<D3DFORMAT> depthStencilFormats;
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
    std::vector<DWORD> multiSampleQualities;
    DWORD presentIntervals = 0;
};

struct DeviceInfo {
    UINT ordinal = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    std::vector<DeviceCombo> combos;
};

struct AdapterInfo {
    UINT ordinal = 0;
    D3DADAPTER_IDENTIFIER9 identifier{};
    std::vector<D3DDISPLAYMODE> displayModes;
    std::vector<D3DFORMAT> adapterFormats;
    std::vector<DeviceInfo> devices;
};

// A filter on what the machine offers.
class EnvironmentCondition {
public:
    virtual ~EnvironmentCondition() = default;
    virtual bool acceptsDisplayMode(const D3DDISPLAYMODE& mode) = 0;
    virtual bool acceptsDevice(IDirect3D9* direct3d, const D3DCAPS9& caps, const DeviceCombo& combo) = 0;
};

// The game's minimum: display modes of at least the content size, textures
// of 1024 x 1024, and one texture format with alpha and one without.
class EnvDefaultCondition : public EnvironmentCondition {
public:
    EnvDefaultCondition(UINT minWidth, UINT minHeight) : minWidth(minWidth), minHeight(minHeight) {}
    bool acceptsDisplayMode(const D3DDISPLAYMODE& mode) override;
    bool acceptsDevice(IDirect3D9* direct3d, const D3DCAPS9& caps, const DeviceCombo& combo) override;

    UINT minWidth;
    UINT minHeight;
};

class DeviceEnumeration {
public:
    void enumerate(IDirect3D9* direct3d);

    std::vector<AdapterInfo> adapters;
    EnvironmentCondition* condition = nullptr; // not owned; none accepts everything

private:
    void enumerateCombos(IDirect3D9* direct3d, const AdapterInfo& adapter, DeviceInfo& device);
};

UINT getColorChannelBits(D3DFORMAT format);
UINT getDepthBits(D3DFORMAT format);
UINT getStencilBits(D3DFORMAT format);

// The score of a combo against a normalised desired setting (its depth
// format in presentParameters.AutoDepthStencilFormat).
int rankDeviceCombo(const DeviceCombo& combo, const DeviceInfo& device, const AdapterInfo& adapter,
                    const DeviceSetting& desired);

// The back-buffer size a combo gets for the desired width and height.
void adjustBackBufferSize(const DeviceCombo& combo, const AdapterInfo& adapter, UINT& width, UINT& height);

// The best combo built into a full setting; false when none qualifies.
bool findValidDeviceSetting(IDirect3D9* direct3d, const DeviceEnumeration& enumeration, const DeviceSetting& desired,
                            DeviceSetting& out);

std::string formatDeviceSetting(const DeviceSetting& setting);
std::string getD3DFormatName(D3DFORMAT format);
std::string getPresentIntervalName(UINT interval);

} // namespace nuvo::d3d
