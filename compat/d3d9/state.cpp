/*
 * Holds Direct3D 9's fixed-function device state in fixed tables indexed by the API's own state
 * numbers, plus two maps for lights. Each setter first checks its number against a list or a range
 * (isRenderState, samplerIndex, transformIndex and the like), then stores the value and raises
 * dirty. Each getter runs the same check and answers false instead of reading out of range. reset
 * writes Direct3D 9's defaults into every table and the constructor runs it, so a fresh object
 * already matches a newly created device. Float-valued render states are stored as the raw bits of
 * the float.
 */
#include "compat/d3d9/state.h"

#include <cstring>

namespace compat::d3d9 {
namespace {

// Copies the float's bit pattern into a DWORD, which is how float render states such as fog start
// or point size travel through the DWORD tables. memcpy avoids reading a float through a DWORD
// pointer. Example: bits(1.0f) gives 0x3F800000.
DWORD bits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Render state numbers Direct3D 9 defines.
constexpr DWORD kValidRenderStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,
    38,  48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136,
    137, 139, 140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161,
    162, 163, 165, 166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184,
    185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206,
    207, 208, 209};

// Texture stage state numbers that isTextureStageState accepts; each is below
// kTextureStageStateCount, so it can index a stage row directly.
constexpr DWORD kValidStageStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};

// The light that enableLight installs for an index that was never set: directional, white diffuse,
// pointing along +z, everything else zero.
D3DLIGHT9 defaultLight()
{
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    l.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    return l;
}

} // namespace

// Value-initialisation zeroes all sixteen entries, so only the diagonal needs writing.
D3DMATRIX identityMatrix()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Linear scan of the list; every listed number is below kRenderStateCount, so a true answer also
// means render_[state] is in range. Numbers missing from the list, such as 10, answer false even
// though they would fit the table.
bool DeviceState::isRenderState(DWORD state)
{
    for (DWORD s : kValidRenderStates)
        if (s == state)
            return true;
    return false;
}

bool DeviceState::isTextureStageState(DWORD type)
{
    for (DWORD s : kValidStageStates)
        if (s == type)
            return true;
    return false;
}

// Sampler state types run from 1 to kSamplerStateCount - 1 (13); 0 is rejected, so slot 0 of a
// sampler row is never written through the setters.
bool DeviceState::isSamplerState(DWORD type) { return type >= 1 && type < kSamplerStateCount; }

// Maps the sixteen pixel samplers to rows 0..15, and the displacement-map sampler through the last
// vertex sampler to the five rows after them, matching the kSamplers + 5 table. Example:
// D3DVERTEXTEXTURESAMPLER1, which is D3DDMAPSAMPLER + 2, lands on row 18. Anything else, such as
// 16, gives -1.
int DeviceState::samplerIndex(DWORD sampler)
{
    if (sampler < kSamplers)
        return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(kSamplers + (sampler - D3DDMAPSAMPLER));
    return -1;
}

// Packs the sparse transform numbers into one dense table: view and projection take rows 0 and 1,
// the eight texture transforms rows 2..9, and the world matrices numbered from 256 take rows 10
// onward. Example: world matrix 3 (state 259) maps to 10 + 3 = 13; state 256 + 256 is past
// kWorldMatrices and gives -1.
int DeviceState::transformIndex(DWORD state)
{
    if (state == D3DTS_VIEW || state == D3DTS_PROJECTION)
        return static_cast<int>(state - D3DTS_VIEW);
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        return static_cast<int>(2 + state - D3DTS_TEXTURE0);
    if (state >= 256 && state < 256 + kWorldMatrices)
        return static_cast<int>(10 + state - 256);
    return -1;
}

void DeviceState::reset(bool autoDepthStencil)
{
    // Zeroing first means any render state not listed below starts at 0.
    render_.fill(0);
    auto rs = [&](DWORD s, DWORD v) { render_[s] = v; };
    // Depth testing starts on only when the device was created with an automatic depth-stencil
    // buffer.
    rs(D3DRS_ZENABLE, autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
    rs(D3DRS_FILLMODE, D3DFILL_SOLID);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZWRITEENABLE, TRUE);
    rs(D3DRS_ALPHATESTENABLE, FALSE);
    rs(D3DRS_LASTPIXEL, TRUE);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_ALPHAREF, 0);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_FOGCOLOR, 0);
    rs(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    // Float states go through bits, so the table holds the float's bit pattern and not a converted
    // integer.
    rs(D3DRS_FOGSTART, bits(0.0f));
    rs(D3DRS_FOGEND, bits(1.0f));
    rs(D3DRS_FOGDENSITY, bits(1.0f));
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    rs(D3DRS_CLIPPING, TRUE);
    rs(D3DRS_LIGHTING, TRUE);
    rs(D3DRS_AMBIENT, 0);
    rs(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    rs(D3DRS_COLORVERTEX, TRUE);
    rs(D3DRS_LOCALVIEWER, TRUE);
    rs(D3DRS_NORMALIZENORMALS, FALSE);
    rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    rs(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    rs(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    rs(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    rs(D3DRS_POINTSIZE, bits(1.0f));
    rs(D3DRS_POINTSIZE_MIN, bits(1.0f));
    rs(D3DRS_POINTSCALE_A, bits(1.0f));
    rs(D3DRS_POINTSCALE_B, bits(0.0f));
    rs(D3DRS_POINTSCALE_C, bits(0.0f));
    rs(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    rs(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu);
    rs(D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE);
    rs(D3DRS_DEBUGMONITORTOKEN, 1);
    rs(D3DRS_POINTSIZE_MAX, bits(64.0f));
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    rs(D3DRS_TWEENFACTOR, bits(0.0f));
    rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    rs(D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC);
    rs(D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR);
    rs(D3DRS_MINTESSELLATIONLEVEL, bits(1.0f));
    rs(D3DRS_MAXTESSELLATIONLEVEL, bits(1.0f));
    rs(D3DRS_ADAPTIVETESS_Z, bits(1.0f));
    rs(D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_COLORWRITEENABLE1, 0xF);
    rs(D3DRS_COLORWRITEENABLE2, 0xF);
    rs(D3DRS_COLORWRITEENABLE3, 0xF);
    rs(D3DRS_BLENDFACTOR, 0xFFFFFFFFu);
    rs(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    rs(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    rs(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);

    for (DWORD stage = 0; stage < kTextureStages; ++stage) {
        auto& s = stages_[stage];
        s.fill(0);
        // Only stage 0 does anything by default, modulating texture by the current colour and
        // passing texture alpha; later stages start disabled.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set of its own number by default.
        s[D3DTSS_TEXCOORDINDEX] = stage;
        s[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        s[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // All 21 sampler rows, the displacement and vertex samplers included, get the same wrap
    // addressing, point filtering and no mipmapping.
    for (auto& s : samplers_) {
        s.fill(0);
        s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // Every transform, view, projection, texture and all world matrices, starts as identity.
    transforms_.fill(identityMatrix());
    lights_.clear();
    lightEnabled_.clear();
    material = D3DMATERIAL9{};
    viewport = D3DVIEWPORT9{};
    fvf = 0;
    softwareVertexProcessing = false;
    dirty = true;
}

bool DeviceState::setRenderState(DWORD state, DWORD value)
{
    if (!isRenderState(state))
        return false;
    // Setting the value already stored succeeds without raising dirty, so repeated identical calls
    // cost the drawing pipeline nothing; the other setters raise dirty unconditionally.
    if (render_[state] == value)
        return true;
    render_[state] = value;
    dirty = true;
    return true;
}

bool DeviceState::renderState(DWORD state, DWORD& value) const
{
    if (!isRenderState(state))
        return false;
    value = render_[state];
    return true;
}

// stage must be below kTextureStages; the value is stored as given, with no check of its meaning.
bool DeviceState::setTextureStageState(DWORD stage, DWORD type, DWORD value)
{
    if (stage >= kTextureStages || !isTextureStageState(type))
        return false;
    stages_[stage][type] = value;
    dirty = true;
    return true;
}

bool DeviceState::textureStageState(DWORD stage, DWORD type, DWORD& value) const
{
    if (stage >= kTextureStages || !isTextureStageState(type))
        return false;
    value = stages_[stage][type];
    return true;
}

// The sampler number goes through samplerIndex, so displacement and vertex samplers land in their
// extra rows; the type must pass isSamplerState.
bool DeviceState::setSamplerState(DWORD sampler, DWORD type, DWORD value)
{
    int i = samplerIndex(sampler);
    if (i < 0 || !isSamplerState(type))
        return false;
    samplers_[static_cast<size_t>(i)][type] = value;
    dirty = true;
    return true;
}

bool DeviceState::samplerState(DWORD sampler, DWORD type, DWORD& value) const
{
    int i = samplerIndex(sampler);
    if (i < 0 || !isSamplerState(type))
        return false;
    value = samplers_[static_cast<size_t>(i)][type];
    return true;
}

bool DeviceState::setTransform(DWORD state, const D3DMATRIX& matrix)
{
    int i = transformIndex(state);
    if (i < 0)
        return false;
    transforms_[static_cast<size_t>(i)] = matrix;
    dirty = true;
    return true;
}

bool DeviceState::transform(DWORD state, D3DMATRIX& matrix) const
{
    int i = transformIndex(state);
    if (i < 0)
        return false;
    matrix = transforms_[static_cast<size_t>(i)];
    return true;
}

// Any index is accepted, replacing an earlier light at that index; only the type is checked.
// Setting a light does not enable it.
bool DeviceState::setLight(DWORD index, const D3DLIGHT9& light)
{
    // Only the point, spot and directional types pass; anything else, including 0 from a zeroed
    // struct, fails with nothing stored.
    if (light.Type < D3DLIGHT_POINT || light.Type > D3DLIGHT_DIRECTIONAL)
        return false;
    lights_[index] = light;
    dirty = true;
    return true;
}

bool DeviceState::light(DWORD index, D3DLIGHT9& light) const
{
    auto it = lights_.find(index);
    if (it == lights_.end())
        return false;
    light = it->second;
    return true;
}

// Enabling or disabling an unknown index first creates it with defaultLight, so afterwards light()
// and lightEnabled() both find it.
void DeviceState::enableLight(DWORD index, bool enable)
{
    if (!lights_.count(index))
        lights_[index] = defaultLight();
    lightEnabled_[index] = enable;
    dirty = true;
}

// Answers false only for an index that was never set or enabled.
bool DeviceState::lightEnabled(DWORD index, bool& enabled) const
{
    if (!lights_.count(index))
        return false;
    auto it = lightEnabled_.find(index);
    // A light that was set but never passed to enableLight reads as off.
    enabled = it != lightEnabled_.end() && it->second;
    return true;
}

} // namespace compat::d3d9
