// The device's fixed-function state as Direct3D 9 keeps it: render states,
// texture stage and sampler states, transforms, lights, material, viewport
// and the vertex format. Plain storage with Direct3D 9's defaults and its
// range checks; the drawing pipeline reads it, nothing here touches OpenGL.
#pragma once

#include "compat/d3d9/d3d9.h"

#include <array>
#include <map>

namespace compat::d3d9 {

inline constexpr DWORD kRenderStateCount = 210;
inline constexpr DWORD kTextureStages = 8;
inline constexpr DWORD kTextureStageStateCount = 33;
inline constexpr DWORD kSamplers = 16;
inline constexpr DWORD kSamplerStateCount = 14;
inline constexpr DWORD kWorldMatrices = 256;

class DeviceState {
public:
    // Defaults for a device whose automatic depth-stencil is on or off.
    explicit DeviceState(bool autoDepthStencil = false) { reset(autoDepthStencil); }
    void reset(bool autoDepthStencil);

    static bool isRenderState(DWORD state);
    static bool isTextureStageState(DWORD type);
    static bool isSamplerState(DWORD type);
    // Index into the sampler table of a sampler number (0..15, the
    // displacement-map sampler and the four vertex samplers), or -1.
    static int samplerIndex(DWORD sampler);
    // Index into the transform table, or -1.
    static int transformIndex(DWORD state);

    // Each answers false for a state number out of range, changing nothing.
    bool setRenderState(DWORD state, DWORD value);
    bool renderState(DWORD state, DWORD& value) const;
    bool setTextureStageState(DWORD stage, DWORD type, DWORD value);
    bool textureStageState(DWORD stage, DWORD type, DWORD& value) const;
    bool setSamplerState(DWORD sampler, DWORD type, DWORD value);
    bool samplerState(DWORD sampler, DWORD type, DWORD& value) const;
    bool setTransform(DWORD state, const D3DMATRIX& matrix);
    bool transform(DWORD state, D3DMATRIX& matrix) const;

    bool setLight(DWORD index, const D3DLIGHT9& light);
    bool light(DWORD index, D3DLIGHT9& light) const;
    // Enabling a light never set gives it the default directional light.
    void enableLight(DWORD index, bool enable);
    bool lightEnabled(DWORD index, bool& enabled) const;
    // Every light set or enabled, and which of them are on.
    const std::map<DWORD, D3DLIGHT9>& lights() const { return lights_; }
    const std::map<DWORD, bool>& enabledLights() const { return lightEnabled_; }

    D3DMATERIAL9 material{};
    D3DVIEWPORT9 viewport{};
    DWORD fvf = 0;
    bool softwareVertexProcessing = false;
    // The height of the target when it is the window, drawn top down (its
    // viewport and scissor rows count from the bottom); 0 otherwise.
    int32_t windowHeight = 0;

    // Raised by every change; the drawing pipeline clears it once it has
    // applied the state.
    bool dirty = true;

private:
    std::array<DWORD, kRenderStateCount> render_{};
    std::array<std::array<DWORD, kTextureStageStateCount>, kTextureStages> stages_{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplers + 5> samplers_{};
    std::array<D3DMATRIX, 2 + 8 + kWorldMatrices> transforms_{};
    std::map<DWORD, D3DLIGHT9> lights_;
    std::map<DWORD, bool> lightEnabled_;
};

D3DMATRIX identityMatrix();

} // namespace compat::d3d9
