// The render states and drawing operations of the Direct3D device: each one a
// direct translation into Direct3D calls, without any shadow copy of states.
#include "render3d/D3DReport.h"
#include "render3d/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nuvo::d3d {

namespace {

// Copies the 16 floats byte for byte, in the same element order and without transposing. The
// static_assert stops the build if the element array of Matrix4 ever differs in size from
// D3DMATRIX::m.
D3DMATRIX toD3DMatrix(const Matrix4& m)
{
    D3DMATRIX out;
    static_assert(sizeof(out.m) == sizeof(m.m));
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}

// Packs the colour as A8R8G8B8, with w as alpha and x, y, z as red, green and blue. Each channel
// is clamped to [0,1], scaled by 255 and floored, so 1.0 gives 255, 0.5 gives 127 (floor of
// 127.5), and -0.2 or 1.7 give 0 and 255.
D3DCOLOR toD3DColor(const Vector4& c)
{
    const auto channel = [](float v) {
        const float clamped = std::clamp(v, 0.0f, 1.0f);
        return static_cast<DWORD>(std::floor(clamped * 255.0f));
    };
    return channel(c.w) << 24 | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
}

// Unlike toD3DColor, this keeps the floats unclamped and maps x, y, z, w to r, g, b, a.
D3DCOLORVALUE toColorValue(const Vector4& c) { return D3DCOLORVALUE{c.x, c.y, c.z, c.w}; }

// Float render states such as fog start, end and density are passed through a DWORD argument, so
// the float's bit pattern is copied unchanged. For example, 1.0f becomes 0x3F800000. memcpy keeps
// this clear of strict-aliasing problems.
DWORD floatBits(float v)
{
    DWORD bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// Weight counts 0 to 3 map to the matching D3DVBF value. Any other count, including negative
// values or 4, disables vertex blending.
DWORD toVertexBlend(int32_t weights)
{
    switch (weights) {
    case 0: return D3DVBF_0WEIGHTS;
    case 1: return D3DVBF_1WEIGHTS;
    case 2: return D3DVBF_2WEIGHTS;
    case 3: return D3DVBF_3WEIGHTS;
    default: return D3DVBF_DISABLE;
    }
}

// The codes are 1 for linear, 2 for exp and 3 for exp2, and anything else means no fog.
// setFogValues relies on the same codes to choose which values to write.
DWORD toFogMode(int32_t mode)
{
    switch (mode) {
    case 1: return D3DFOG_LINEAR;
    case 2: return D3DFOG_EXP;
    case 3: return D3DFOG_EXP2;
    default: return D3DFOG_NONE;
    }
}

// Pairs with the fixed arguments set in setTextureStageOps, where arg1 is the texture and arg2 is
// diffuse. Both flags give their product, diffuse alone selects arg2, and every other case,
// including neither flag set, selects the texture.
DWORD stageOp(bool texture, bool diffuse)
{
    if (texture && diffuse)
        return D3DTOP_MODULATE;
    if (diffuse)
        return D3DTOP_SELECTARG2;
    return D3DTOP_SELECTARG1;
}

// v & -v isolates the lowest set bit, which equals v only when a single bit is set. For example,
// 64 & -64 = 64 is true and 96 & -96 = 32 is false. Zero also passes, because 0 & 0 == 0.
bool isPowerOfTwo(int64_t v) { return (v & -v) == v; }

// Screen-space vertex: position with rhw, colour, texture coordinates.
struct ScreenVertex {
    // Field order must follow the order Direct3D expects for kScreenFVF: position with rhw, then
    // diffuse, then one set of texture coordinates.
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};
// 28 is the stride hard-coded in drawScreenQuadsTextured, so this assertion keeps the two in step.
static_assert(sizeof(ScreenVertex) == 28);

// Matches D3DFVF_XYZ | D3DFVF_DIFFUSE: 12 bytes of position plus a 4-byte colour.
struct LineVertex {
    float x, y, z;
    DWORD color;
};
static_assert(sizeof(LineVertex) == 16);

// XYZRHW vertices are already transformed, so they bypass the world, view and projection
// transforms and lighting, and their x and y are pixel coordinates.
constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

} // namespace

// Codes 2 to 11 equal the D3DBLEND values from D3DBLEND_ONE to D3DBLEND_SRCALPHASAT and pass
// through unchanged, so 5 becomes D3DBLEND_SRCALPHA. Any other code, including 1, 0 or 12, becomes
// D3DBLEND_ZERO.
DWORD toD3DBlend(int32_t factor) { return factor >= 2 && factor <= 11 ? static_cast<DWORD>(factor) : D3DBLEND_ZERO; }

// Mode 0 asks for wrap and mode 1 asks for clamp. If the request is unsupported, or the mode is
// any other value, the first mode the device supports is taken in the order below. For example,
// mode 1 on a device with only WRAP and MIRROR yields wrap. With no address caps at all, the
// result is wrap.
DWORD chooseTextureAddressMode(int32_t mode, const D3DCAPS9& caps)
{
    const DWORD allowed = caps.TextureAddressCaps;
    if (mode == 0 && (allowed & D3DPTADDRESSCAPS_WRAP))
        return D3DTADDRESS_WRAP;
    if (mode == 1 && (allowed & D3DPTADDRESSCAPS_CLAMP))
        return D3DTADDRESS_CLAMP;
    static const std::pair<DWORD, DWORD> order[] = {
        {D3DPTADDRESSCAPS_WRAP, D3DTADDRESS_WRAP},
        {D3DPTADDRESSCAPS_CLAMP, D3DTADDRESS_CLAMP},
        {D3DPTADDRESSCAPS_MIRROR, D3DTADDRESS_MIRROR},
        {D3DPTADDRESSCAPS_MIRRORONCE, D3DTADDRESS_MIRRORONCE},
        {D3DPTADDRESSCAPS_BORDER, D3DTADDRESS_BORDER},
    };
    for (const auto& [cap, value] : order)
        if (allowed & cap)
            return value;
    return D3DTADDRESS_WRAP;
}

// ---- fixed vertex formats ----

bool RenderDevice::drawTriangleFanPositionColor(const void* vertices, uint32_t primitiveCount)
{
    // The stride is 16 bytes: XYZ (12) plus DIFFUSE (4). A stride that disagrees with the FVF
    // would make Direct3D misread every vertex after the first.
    return drawTriangleFan(vertices, primitiveCount, D3DFVF_XYZ | D3DFVF_DIFFUSE, 16);
}

bool RenderDevice::drawTriangleFanPositionNormalTex(const void* vertices, uint32_t primitiveCount)
{
    // The stride is 32 bytes: XYZ (12), NORMAL (12) and one TEX1 pair (8).
    return drawTriangleFan(vertices, primitiveCount, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32);
}

bool RenderDevice::drawTriangleListPositionNormalTex(const void* vertices, uint32_t primitiveCount)
{
    return drawTriangleList(vertices, primitiveCount, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32);
}

bool RenderDevice::drawTriangleListPositionColorTex(const void* vertices, uint32_t primitiveCount)
{
    // The stride is 24 bytes: XYZ (12), DIFFUSE (4) and TEX1 (8).
    return drawTriangleList(vertices, primitiveCount, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24);
}

bool RenderDeviceD3D::drawScreenQuadsTextured(const void* vertices, uint32_t primitiveCount)
{
    // This is a triangle fan, so n primitives read n + 2 vertices that all share the first one. A
    // count of 2 draws one quad from 4 vertices, which is how fillRect and drawTextureRect use it.
    return drawTriangleFan(vertices, primitiveCount, kScreenFVF, 28);
}

// ---- transforms ----

void RenderDeviceD3D::setViewTransform(const Matrix4& matrix)
{
    // Like the other setters here, this does nothing while there is no device, and it reports
    // nothing.
    if (device_ == nullptr)
        return;
    const D3DMATRIX m = toD3DMatrix(matrix);
    device_->SetTransform(D3DTS_VIEW, &m);
}

void RenderDeviceD3D::setWorldTransform(const Matrix4& matrix, uint32_t index)
{
    // D3DTS_WORLDMATRIX can address only 256 world matrices, so an index above 255 is ignored
    // instead of landing on some other transform state.
    if (device_ == nullptr || index > 255)
        return;
    const D3DMATRIX m = toD3DMatrix(matrix);
    device_->SetTransform(D3DTS_WORLDMATRIX(index), &m);
}

void RenderDeviceD3D::setProjectionTransform(const Matrix4& matrix)
{
    if (device_ == nullptr)
        return;
    const D3DMATRIX m = toD3DMatrix(matrix);
    device_->SetTransform(D3DTS_PROJECTION, &m);
}

namespace {

// The output is reset first, so with no device, or when GetTransform fails, the caller receives a
// default-constructed Matrix4 rather than stale contents. Returning the same reference lets
// getters be used inline.
Matrix4& readTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE state, Matrix4& matrix)
{
    matrix = Matrix4{};
    D3DMATRIX m{};
    if (device != nullptr && SUCCEEDED(device->GetTransform(state, &m)))
        std::memcpy(matrix.m, m.m, sizeof(matrix.m));
    return matrix;
}

} // namespace

Matrix4& RenderDeviceD3D::getViewTransform(Matrix4& matrix) { return readTransform(device_, D3DTS_VIEW, matrix); }

Matrix4& RenderDeviceD3D::getWorldTransform(Matrix4& matrix, uint32_t index)
{
    return readTransform(device_, D3DTS_WORLDMATRIX(index), matrix);
}

Matrix4& RenderDeviceD3D::getProjectionTransform(Matrix4& matrix)
{
    return readTransform(device_, D3DTS_PROJECTION, matrix);
}

// ---- blending, depth, vertex processing ----

void RenderDeviceD3D::setAlphaBlendEnable(bool enable)
{
    if (device_ != nullptr)
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, enable ? 1u : 0u);
}

// Alpha testing is used only when the device can compare with GREATEREQUAL. Otherwise even a
// disable call is ignored. When enabled, with the reference at 1, only pixels whose alpha is 0 are
// discarded. Disabling also resets the function to ALWAYS.
void RenderDeviceD3D::setAlphaTestEnable(bool enable)
{
    if (device_ == nullptr || !(caps_.AlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL))
        return;
    if (enable) {
        device_->SetRenderState(D3DRS_ALPHAREF, 1);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    } else {
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    }
}

void RenderDeviceD3D::setBlendFactors(int32_t source, int32_t destination)
{
    if (device_ == nullptr)
        return;
    // Both factors go through toD3DBlend, so unknown codes become D3DBLEND_ZERO.
    device_->SetRenderState(D3DRS_SRCBLEND, toD3DBlend(source));
    device_->SetRenderState(D3DRS_DESTBLEND, toD3DBlend(destination));
}

void RenderDeviceD3D::setZEnable(bool enable)
{
    if (device_ != nullptr)
        device_->SetRenderState(D3DRS_ZENABLE, enable ? 1u : 0u);
}

void RenderDeviceD3D::setZWriteEnable(bool enable)
{
    if (device_ != nullptr)
        device_->SetRenderState(D3DRS_ZWRITEENABLE, enable ? 1u : 0u);
}

// Direct3D accepts this switch only on a device created with mixed vertex processing. This code
// also requires the hardware transform-and-lighting cap, and otherwise ignores the request.
void RenderDeviceD3D::setSoftwareVertexProcessing(bool enable)
{
    if (device_ != nullptr && (caps_.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) &&
        (behaviourFlags_ & D3DCREATE_MIXED_VERTEXPROCESSING))
        device_->SetSoftwareVertexProcessing(enable ? TRUE : FALSE);
}

void RenderDeviceD3D::setVertexBlend(bool enable, int32_t weights, bool indexed)
{
    if (device_ == nullptr)
        return;
    // Disabling clears both the weight count and indexed blending, whatever weights and indexed
    // say. Note that an enable request with an unsupported weight count also ends up disabled,
    // through toVertexBlend.
    if (!enable) {
        device_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        device_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
        return;
    }
    device_->SetRenderState(D3DRS_VERTEXBLEND, toVertexBlend(weights));
    device_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, indexed ? 1u : 0u);
}

// ---- texture stage 0 ----

void RenderDeviceD3D::setTextureStageModulate()
{
    if (device_ == nullptr)
        return;
    // Colour becomes texture times current, and alpha comes from the texture alone. At stage 0,
    // D3DTA_CURRENT is the diffuse colour. ARG0 matters only to three-argument operations and is
    // set to current here.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_CURRENT);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_CURRENT);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

void RenderDeviceD3D::setTextureStageOps(bool textureAlpha, bool diffuseAlpha, bool textureColor, bool diffuseColor)
{
    if (device_ == nullptr)
        return;
    // The arguments are fixed as texture and diffuse, so stageOp only chooses between them. For
    // example, textureAlpha false with diffuseAlpha true gives SELECTARG2, so alpha comes from
    // diffuse.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, stageOp(textureAlpha, diffuseAlpha));
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, stageOp(textureColor, diffuseColor));
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

void RenderDeviceD3D::setDiffuseMaterialSource(int32_t source)
{
    if (device_ == nullptr)
        return;
    // Code 1 takes the vertex diffuse colour, 2 takes the vertex specular colour, and any other
    // value takes the material's diffuse.
    const DWORD value = source == 1 ? D3DMCS_COLOR1 : source == 2 ? D3DMCS_COLOR2 : D3DMCS_MATERIAL;
    device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, value);
}

void RenderDeviceD3D::setNormalizeNormals(bool enable)
{
    if (device_ != nullptr)
        device_->SetRenderState(D3DRS_NORMALIZENORMALS, enable ? 1u : 0u);
}

// ---- drawing ----

bool RenderDeviceD3D::drawUserPrimitives(D3DPRIMITIVETYPE type, const void* vertices, uint32_t primitiveCount,
                                         uint32_t fvf, uint32_t stride)
{
    // The FVF is set before every user-memory draw because the previous draw may have used another
    // vertex layout. The result is false without a device or when DrawPrimitiveUP fails.
    if (device_ == nullptr)
        return false;
    device_->SetFVF(fvf);
    return SUCCEEDED(device_->DrawPrimitiveUP(type, primitiveCount, vertices, stride));
}

bool RenderDeviceD3D::drawTriangleList(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride)
{
    return drawUserPrimitives(D3DPT_TRIANGLELIST, vertices, primitiveCount, fvf, stride);
}

bool RenderDeviceD3D::drawTriangleFan(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride)
{
    return drawUserPrimitives(D3DPT_TRIANGLEFAN, vertices, primitiveCount, fvf, stride);
}

bool RenderDeviceD3D::drawTriangleStrip(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride)
{
    return drawUserPrimitives(D3DPT_TRIANGLESTRIP, vertices, primitiveCount, fvf, stride);
}

bool RenderDeviceD3D::drawLineStrip(const void* vertices, uint32_t primitiveCount, uint32_t fvf, uint32_t stride)
{
    return drawUserPrimitives(D3DPT_LINESTRIP, vertices, primitiveCount, fvf, stride);
}

void RenderDeviceD3D::drawIndexed(int32_t kind, uint32_t startIndex, uint32_t indexCount, uint32_t minVertexIndex,
                                  uint32_t vertexCount)
{
    // Converts the index count into a primitive count for each type. For 12 indices, a triangle
    // list gives 4 triangles, a triangle strip 10, a line list 6, a line strip 11, and a point
    // list 12. Any other kind, such as a fan, draws nothing. The base vertex index is always 0.
    uint32_t count;
    switch (kind) {
    case D3DPT_POINTLIST: count = indexCount; break;
    case D3DPT_LINELIST: count = indexCount / 2; break;
    case D3DPT_LINESTRIP: count = indexCount - 1; break;
    case D3DPT_TRIANGLELIST: count = indexCount / 3; break;
    case D3DPT_TRIANGLESTRIP: count = indexCount - 2; break;
    default: return;
    }
    if (device_ == nullptr)
        return;
    const HRESULT hr = device_->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(kind), 0, minVertexIndex,
                                                     vertexCount, startIndex, count);
    if (FAILED(hr))
        reportD3D("D3DERR:DrawIndexedPrimitive failed in RenderDeviceD3D::drawIndexed. hr=%x",
                  static_cast<unsigned>(hr));
}

void RenderDeviceD3D::drawLine(const Vector3& from, const Vector3& to, image::Color color)
{
    // The two vertices are in world space, so the current world, view and projection transforms
    // apply. One line-list primitive is drawn.
    const LineVertex vertices[2] = {{from.x, from.y, from.z, color.getARGB()}, {to.x, to.y, to.z, color.getARGB()}};
    drawUserPrimitives(D3DPT_LINELIST, vertices, 1, D3DFVF_XYZ | D3DFVF_DIFFUSE, sizeof(LineVertex));
}

void RenderDeviceD3D::fillRect(const math::Rect& rect, image::Color color)
{
    // Pretransformed edges are shifted by half a pixel so the quad covers exactly the rectangle's
    // pixels. For example, x 10, y 20, width 30, height 40 gives corners (9.5, 19.5) and (39.5,
    // 59.5). The sums are done in int64 so x plus width cannot overflow int32.
    const float left = static_cast<float>(rect.x) - 0.5f;
    const float top = static_cast<float>(rect.y) - 0.5f;
    const float right = static_cast<float>(static_cast<int64_t>(rect.x) + rect.width) - 0.5f;
    const float bottom = static_cast<float>(static_cast<int64_t>(rect.y) + rect.height) - 0.5f;
    const DWORD c = color.getARGB();
    // The order goes around the rectangle, so the fan forms the triangles (0,1,2) and (0,2,3).
    const ScreenVertex vertices[4] = {
        {left, top, 0.0f, 1.0f, c, 0.0f, 0.0f},
        {right, top, 0.0f, 1.0f, c, 1.0f, 0.0f},
        {right, bottom, 0.0f, 1.0f, c, 1.0f, 1.0f},
        {left, bottom, 0.0f, 1.0f, c, 0.0f, 1.0f},
    };
    drawScreenQuadsTextured(vertices, 2);
}

void RenderDeviceD3D::drawTextureRect(const math::Rect& destination, const std::shared_ptr<Texture>& texture,
                                      const math::Rect& source)
{
    // A null texture draws nothing and leaves stage 0 as it was.
    if (!texture)
        return;
    // The texture is bound before the size check, so stage 0 holds it even when nothing is drawn.
    setTexture(texture, 0);
    const math::Size actual = texture->getActualSize(0);
    // A texture that lost its Direct3D texture has no size: coordinates
    // would be infinite, so nothing is drawn.
    if (actual.width <= 0 || actual.height <= 0)
        return;
    const float texW = static_cast<float>(actual.width);
    const float texH = static_cast<float>(actual.height);
    const float left = static_cast<float>(destination.x) - 0.5f;
    const float top = static_cast<float>(destination.y) - 0.5f;
    const float right = static_cast<float>(static_cast<int64_t>(destination.x) + destination.width) - 0.5f;
    const float bottom = static_cast<float>(static_cast<int64_t>(destination.y) + destination.height) - 0.5f;
    // Source pixels are divided by the texture's actual size, so u and v are fractions of the
    // whole texture. For example, x 32 and width 64 on a texture 128 wide gives u from 0.25 to
    // 0.75. Only the positions get the half-pixel shift, not the texture coordinates.
    const float uLeft = static_cast<float>(source.x) / texW;
    const float vTop = static_cast<float>(source.y) / texH;
    const float uRight = static_cast<float>(static_cast<int64_t>(source.x) + source.width) / texW;
    const float vBottom = static_cast<float>(static_cast<int64_t>(source.y) + source.height) / texH;
    // With a white diffuse colour, a modulating stage shows the texture's colours unchanged.
    const DWORD white = 0xFFFFFFFFu;
    const ScreenVertex vertices[4] = {
        {left, top, 0.0f, 1.0f, white, uLeft, vTop},
        {right, top, 0.0f, 1.0f, white, uRight, vTop},
        {right, bottom, 0.0f, 1.0f, white, uRight, vBottom},
        {left, bottom, 0.0f, 1.0f, white, uLeft, vBottom},
    };
    drawScreenQuadsTextured(vertices, 2);
}

// ---- lighting and material ----

void RenderDeviceD3D::setLightingEnable(bool enable)
{
    if (device_ != nullptr)
        device_->SetRenderState(D3DRS_LIGHTING, enable ? 1u : 0u);
}

void RenderDeviceD3D::setAmbientLight(const Vector4& color)
{
    // The colour is clamped and packed by toD3DColor. For example, (0.2, 0.2, 0.2, 1) becomes
    // 0xFF333333.
    if (device_ != nullptr)
        device_->SetRenderState(D3DRS_AMBIENT, toD3DColor(color));
}

void RenderDeviceD3D::setSpecularEnable(bool enable)
{
    if (device_ != nullptr)
        device_->SetRenderState(D3DRS_SPECULARENABLE, enable ? 1u : 0u);
}

// Only directional lights are built. Position, range and attenuation stay zero from
// value-initialisation because a directional light does not use them. Without a device, this
// returns D3DERR_INVALIDCALL so the caller can tell.
HRESULT RenderDeviceD3D::setDirectionalLight(uint32_t index, const Vector4& diffuse, const Vector4& specular,
                                             const Vector4& ambient, const Vector3& direction)
{
    if (device_ == nullptr)
        return D3DERR_INVALIDCALL;
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = toColorValue(diffuse);
    light.Specular = toColorValue(specular);
    light.Ambient = toColorValue(ambient);
    light.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
    return device_->SetLight(index, &light);
}

void RenderDeviceD3D::setLightEnable(uint32_t index, bool enable)
{
    if (device_ != nullptr)
        device_->LightEnable(index, enable ? TRUE : FALSE);
}

void RenderDeviceD3D::setMaterial(const Vector4& diffuse, const Vector4& ambient, const Vector4& specular,
                                  const Vector4& emissive, float power)
{
    if (device_ == nullptr)
        return;
    // The colours go through unclamped, and power is the specular exponent. A failure is reported
    // but not returned.
    const D3DMATERIAL9 material{toColorValue(diffuse), toColorValue(ambient), toColorValue(specular),
                                toColorValue(emissive), power};
    const HRESULT hr = device_->SetMaterial(&material);
    if (FAILED(hr))
        reportD3D("D3DERR:SetMaterial failed in RenderDeviceD3D::setMaterial. hr=%x", static_cast<unsigned>(hr));
}

// ---- fog ----

void RenderDeviceD3D::setFogValues(const FogParameters& fog)
{
    // This does not check device_, so callers must already have done so, as setPixelFog and
    // setVertexFog do. Linear fog writes start and end, exp and exp2 write density, and any other
    // mode writes nothing.
    if (fog.mode == 1) {
        device_->SetRenderState(D3DRS_FOGSTART, floatBits(fog.start));
        device_->SetRenderState(D3DRS_FOGEND, floatBits(fog.end));
    } else if (fog.mode == 2 || fog.mode == 3) {
        device_->SetRenderState(D3DRS_FOGDENSITY, floatBits(fog.density));
    }
}

// Table fog needs the table-fog cap.
void RenderDeviceD3D::setPixelFog(FogParameters fog)
{
    // Table (pixel) fog needs the table-fog cap.
    if (device_ == nullptr || !(caps_.RasterCaps & D3DPRASTERCAPS_FOGTABLE))
        return;
    setFogEnable(true);
    device_->SetRenderState(D3DRS_FOGCOLOR, fog.color.getARGB());
    // Pixel fog selects its formula through the table mode. The vertex path below writes only
    // colour and values and leaves the fog mode states unchanged.
    device_->SetRenderState(D3DRS_FOGTABLEMODE, toFogMode(fog.mode));
    setFogValues(fog);
}

void RenderDeviceD3D::setVertexFog(FogParameters fog)
{
    // Either the W-fog or the Z-fog raster cap is enough for vertex fog.
    if (device_ == nullptr || !(caps_.RasterCaps & (D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG)))
        return;
    setFogEnable(true);
    device_->SetRenderState(D3DRS_FOGCOLOR, fog.color.getARGB());
    setFogValues(fog);
}

void RenderDeviceD3D::setFogEnable(bool enable)
{
    if (device_ == nullptr)
        return;
    const HRESULT hr = device_->SetRenderState(D3DRS_FOGENABLE, enable ? 1u : 0u);
    if (FAILED(hr))
        reportD3D("D3DERR:SetRenderState(D3DRS_FOGENABLE) failed in RenderDeviceD3D::setFogEnable(). hr=%x",
                  static_cast<unsigned>(hr));
}

// A missing device is handled like a failed query: it is reported and the result is false.
bool RenderDeviceD3D::getFogEnable()
{
    DWORD value = 0;
    const HRESULT hr = device_ != nullptr ? device_->GetRenderState(D3DRS_FOGENABLE, &value) : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        reportD3D("D3DERR:GetRenderState(D3DRS_FOGENABLE) failed in RenderDeviceD3D::getFogEnable(). hr=%x",
                  static_cast<unsigned>(hr));
        return false;
    }
    return value != 0;
}

// ---- samplers and textures ----

void RenderDeviceD3D::setTextureAddressMode(uint32_t stage, int32_t u, int32_t v)
{
    if (device_ == nullptr)
        return;
    // Each axis is resolved independently against the caps, so u and v can end up with different
    // modes.
    device_->SetSamplerState(stage, D3DSAMP_ADDRESSU, chooseTextureAddressMode(u, caps_));
    device_->SetSamplerState(stage, D3DSAMP_ADDRESSV, chooseTextureAddressMode(v, caps_));
}

void RenderDeviceD3D::setTextureFilter(uint32_t stage, int32_t magnification, int32_t minification)
{
    if (device_ == nullptr)
        return;
    const DWORD filters = caps_.TextureFilterCaps;
    // Code 1 requests linear filtering and gets it only when the cap allows. Anything else falls
    // back to point. The mip filter is left untouched.
    device_->SetSamplerState(stage, D3DSAMP_MAGFILTER,
                             magnification == 1 && (filters & D3DPTFILTERCAPS_MAGFLINEAR) ? D3DTEXF_LINEAR
                                                                                          : D3DTEXF_POINT);
    device_->SetSamplerState(stage, D3DSAMP_MINFILTER,
                             minification == 1 && (filters & D3DPTFILTERCAPS_MINFLINEAR) ? D3DTEXF_LINEAR
                                                                                         : D3DTEXF_POINT);
}

void RenderDeviceD3D::setTexture(const std::shared_ptr<Texture>& texture, uint32_t stage)
{
    if (device_ == nullptr)
        return;
    // A null texture unbinds the stage.
    if (!texture) {
        const HRESULT hr = device_->SetTexture(stage, nullptr);
        if (FAILED(hr))
            reportD3D("D3DERR:SetTexture(NULL) failed in RenderDeviceD3D. hr=%x", static_cast<unsigned>(hr));
        return;
    }
    // Under conditional non-power-of-two support, such textures need clamp addressing and no
    // coordinate wrapping. This overrides any earlier setTextureAddressMode for the stage. For
    // example, 640x480 is forced to clamp, while 256x128 is left as it is.
    if (caps_.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) {
        const math::Size actual = texture->getActualSize(0);
        if (!(isPowerOfTwo(actual.width) && isPowerOfTwo(actual.height))) {
            device_->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            device_->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            device_->SetSamplerState(stage, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
            // D3DRS_WRAP0 to WRAP7 form one contiguous block and WRAP8 to WRAP15 another. Stages
            // from 16 up have no wrap state.
            if (stage < 8)
                device_->SetRenderState(D3DRS_WRAP0 + stage, 0);
            else if (stage < 16)
                device_->SetRenderState(D3DRS_WRAP8 + (stage - 8), 0);
        }
    }
    // A texture from another implementation is reported and not bound, but the clamp states above
    // may already have been applied.
    auto* d3dTexture = dynamic_cast<TextureD3D*>(texture.get());
    if (d3dTexture == nullptr) {
        reportD3D("D3DERR:Unexpected error occurred in RenderDeviceD3D. Texture object is not for Direct3D "
                  "implementation.");
        return;
    }
    const HRESULT hr = device_->SetTexture(stage, d3dTexture->getD3DTexture());
    if (FAILED(hr))
        reportD3D("D3DERR:SetTexture failed in RenderDeviceD3D. hr=%x", static_cast<unsigned>(hr));
}

std::shared_ptr<Texture> RenderDeviceD3D::createTextureFromImage(const image::ImagePtr& image, int32_t levels)
{
    // On failure the result is an empty pointer rather than a texture without a Direct3D resource.
    auto texture = std::make_shared<TextureConstImageD3D>();
    texture->assignImage(image, nullptr, levels);
    if (!texture->create(this))
        return {};
    return texture;
}

std::shared_ptr<Texture> RenderDeviceD3D::createDynamicTexture(math::Size size, int32_t alphaClass, int32_t levels,
                                                               std::function<void()> onCreated)
{
    auto texture = std::make_shared<TextureDynamicD3D>();
    texture->releaseTexture();
    texture->setRequirements(size, alphaClass, levels, TextureD3D::kDynamic);
    if (!texture->create(this))
        return {};
    // Kept only now, so it runs on re-creations only.
    texture->setOnCreated(std::move(onCreated));
    return texture;
}

std::shared_ptr<Texture> RenderDeviceD3D::createRenderableTexture(math::Size size, int32_t alphaClass,
                                                                  int32_t levels, std::function<void()> onCreated)
{
    auto texture = std::make_shared<TextureRenderableD3D>();
    texture->releaseTexture();
    texture->setRequirements(size, alphaClass, levels, TextureD3D::kRenderTarget);
    if (!texture->create(this))
        return {};
    texture->setOnCreated(std::move(onCreated));
    return texture;
}

// ---- buffers ----

void RenderDeviceD3D::setVertexBuffer(const std::shared_ptr<VertexBuffer>& buffer)
{
    // The type check comes before the device check, so a foreign buffer is reported even without a
    // device. Only stream 0 at offset 0 is bound. A zero FVF leaves the previously set vertex
    // format in place.
    auto* d3dBuffer = dynamic_cast<VertexBufferD3D*>(buffer.get());
    if (d3dBuffer == nullptr) {
        reportD3D("D3DERR:Unexpected error occurred in RenderDeviceD3D::setVertexBuffer(). Vertex buffer object is "
                  "not for Direct3D implementation.");
        return;
    }
    if (device_ == nullptr)
        return;
    HRESULT hr = device_->SetStreamSource(0, d3dBuffer->getD3DBuffer(), 0, d3dBuffer->getStride());
    if (FAILED(hr))
        reportD3D("D3DERR:Error in RenderDeviceD3D::setVertexBuffer(). SetStreamSource failed. hr=%x",
                  static_cast<unsigned>(hr));
    const uint32_t fvf = d3dBuffer->getFVF();
    if (fvf != 0) {
        hr = device_->SetFVF(fvf);
        if (FAILED(hr))
            reportD3D("D3DERR:Error in RenderDeviceD3D::setVertexBuffer(). SetFVF failed. hr=%x",
                      static_cast<unsigned>(hr));
    }
}

std::shared_ptr<VertexBuffer>
RenderDeviceD3D::createVertexBuffer(const std::shared_ptr<VertexContainerFreeFormat>& container,
                                    bool softwareProcessing)
{
    // Returns null when createBuffer fails, so callers never receive an unusable buffer.
    auto buffer = std::make_shared<VertexBufferConstD3D>(container, softwareProcessing);
    if (!buffer->createBuffer(this))
        return {};
    return buffer;
}

void RenderDeviceD3D::setIndexBuffer(const std::shared_ptr<IndexBuffer>& buffer)
{
    auto* d3dBuffer = dynamic_cast<IndexBufferD3D*>(buffer.get());
    if (d3dBuffer == nullptr) {
        reportD3D("D3DERR:Error in RenderDeviceD3D::setIndexBuffer(). Index buffer object is not for Direct3D "
                  "implementation.");
        return;
    }
    if (device_ == nullptr)
        return;
    const HRESULT hr = device_->SetIndices(d3dBuffer->getD3DBuffer());
    if (FAILED(hr))
        reportD3D("D3DERR:Error in RenderDeviceD3D::setIndexBuffer(). SetIndices failed. hr=%x",
                  static_cast<unsigned>(hr));
}

std::shared_ptr<IndexBuffer>
RenderDeviceD3D::createIndexBuffer(const std::shared_ptr<IndexContainerFreeFormat>& container,
                                   bool softwareProcessing)
{
    auto buffer = std::make_shared<IndexBufferConstD3D>(container, softwareProcessing);
    if (!buffer->createBuffer(this))
        return {};
    return buffer;
}

// ---- render targets and viewport ----

bool RenderDeviceD3D::setRenderTargetTexture(const std::shared_ptr<Texture>& texture)
{
    // This needs a renderable texture and a saved default target. The depth surface is replaced
    // only when the texture has one. The result is true even if SetRenderTarget fails.
    auto* target = dynamic_cast<TextureRenderableD3D*>(texture.get());
    if (target == nullptr || !saveDefaultRenderTarget())
        return false;
    if (IDirect3DSurface9* depth = target->getDepthStencil())
        device_->SetDepthStencilSurface(depth);
    if (IDirect3DSurface9* surface = target->getSurface()) {
        device_->SetRenderTarget(0, surface);
        // SetRenderTarget takes the device's own reference, so this Release only drops the one the
        // returned surface came with.
        surface->Release();
    }
    return true;
}

image::ImagePtr RenderDeviceD3D::getRenderTargetImage()
{
    if (device_ == nullptr)
        return {};
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget adds a reference, which is released below on every path once it succeeds.
    // The result is empty without a device, on failure, or when GetDesc fails.
    if (FAILED(device_->GetRenderTarget(0, &target)) || target == nullptr)
        return {};
    image::ImagePtr result;
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(target->GetDesc(&desc)))
        result = readSurfaceToImage(device_, target, desc, false);
    target->Release();
    return result;
}

math::Rect RenderDeviceD3D::getViewport()
{
    D3DVIEWPORT9 viewport{};
    // A missing device or a failed query gives an empty rect. The depth range is not reported.
    if (device_ == nullptr || FAILED(device_->GetViewport(&viewport)))
        return {};
    return {static_cast<int32_t>(viewport.X), static_cast<int32_t>(viewport.Y), static_cast<int32_t>(viewport.Width),
            static_cast<int32_t>(viewport.Height)};
}

bool RenderDeviceD3D::setViewport(const math::Rect& rect)
{
    if (device_ == nullptr)
        return false;
    // The depth range is always 0 to 1. Returns false without a device or when SetViewport fails.
    const D3DVIEWPORT9 viewport{static_cast<DWORD>(rect.x), static_cast<DWORD>(rect.y), static_cast<DWORD>(rect.width),
                                static_cast<DWORD>(rect.height), 0.0f, 1.0f};
    return SUCCEEDED(device_->SetViewport(&viewport));
}

void RenderDeviceD3D::setDialogBoxMode(bool enable)
{
    if (device_ != nullptr)
        device_->SetDialogBoxMode(enable ? TRUE : FALSE);
}

} // namespace nuvo::d3d
