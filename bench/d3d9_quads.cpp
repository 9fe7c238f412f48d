// The 2D screen's load through the device: 2000 textured, blended screen
// quads a frame (two-triangle fans, a texture change every 100), beside a
// plain OpenGL 3.3 loop drawing the same quads with one program and one
// streaming buffer, in the same run: compare BM_CompatQuads with
// BM_PlainGlQuads (items are quads per second of wall time: the rendering
// runs on the driver's threads too). Also SetRenderState with an unchanged
// value, and a 60-bone, 4000-vertex four-weight skinned mesh drawn once.
#include "bench/d3d9_rig.h"
#include "bench/plain_gl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kWidth = 640, kHeight = 480;
constexpr int kQuads = 2000;
// 2000 / 100 gives 20 textures, one for every 100 quads.
constexpr int kTextures = kQuads / 100;

// The field order matches XYZRHW, DIFFUSE and TEX1 and takes 28 bytes. The OpenGL attributes read
// it at offsets 0, 16 and 20.
struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

void quad(int i, Vertex out[4])
{
    // The moduli keep each 32 x 32 quad on screen. The largest x is 599 + 31.5 and the largest y
    // is 439 + 31.5. For i = 1 the corner is at (37, 53).
    const float x = static_cast<float>((i * 37) % 600), y = static_cast<float>((i * 53) % 440);
    // White at half alpha, so every quad blends with what lies under it.
    const DWORD colour = 0x80FFFFFFu;
    // The -0.5 shift lines pre-transformed pixel corners up with texel centres under Direct3D 9
    // rules. The four corners go round for a two-triangle fan.
    out[0] = {x - 0.5f, y - 0.5f, 0.5f, 1, colour, 0, 0};
    out[1] = {x + 31.5f, y - 0.5f, 0.5f, 1, colour, 1, 0};
    out[2] = {x + 31.5f, y + 31.5f, 0.5f, 1, colour, 1, 1};
    out[3] = {x - 0.5f, y + 31.5f, 0.5f, 1, colour, 0, 1};
}

// The device on a window of the frame's size.
struct CompatRig : d3d9bench::DeviceRig {
    bool open() { return DeviceRig::open(kWidth, kHeight); }
};

void BM_CompatQuads(benchmark::State& state)
{
    CompatRig rig;
    if (!rig.open()) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice9* device = rig.device;
    std::vector<DWORD> texels(32 * 32, 0xFF8040C0u);
    for (int t = 0; t < kTextures; ++t) {
        IDirect3DTexture9* texture = nullptr;
        // Managed textures can be locked with no flags for this one-time fill.
        device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 32; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, texels.data() + y * 32, 128);
        texture->UnlockRect(0);
        rig.textures.push_back(texture);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Modulate multiplies texture alpha by the vertex's 0x80, so the half-transparent blend
    // actually happens.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // The first draw makes the program.
    device->BeginScene();
    Vertex first[4];
    quad(0, first);
    device->SetTexture(0, rig.textures[0]);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, first, sizeof(Vertex));
    device->EndScene();
    for (auto _ : state) {
        device->BeginScene();
        for (int i = 0; i < kQuads; ++i) {
            // This makes 20 texture changes per frame, using indices 0 to 19.
            if (i % 100 == 0)
                device->SetTexture(0, rig.textures[static_cast<size_t>(i / 100)]);
            Vertex v[4];
            quad(i, v);
            // Two primitives in a fan use the four vertices.
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Vertex));
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // The texture is unbound before the rig is torn down.
    device->SetTexture(0, nullptr);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_CompatQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adding 0.5 undoes the half-pixel shift. For x = -0.5, ndc is 0 * 2 / 640 - 1 = -1. Multiplying
// by w = 1 / rhw cancels the later perspective divide, and z is mapped from 0..1 to -1..1.
const char* kPlainVertex = R"(#version 330 core
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_tex;
uniform vec2 u_size;
out vec4 v_colour;
out vec2 v_tex;
void main()
{
    float w = 1.0 / a_position.w;
    vec2 ndc = (a_position.xy + 0.5) * 2.0 / u_size - 1.0;
    gl_Position = vec4(ndc * w, (a_position.z * 2.0 - 1.0) * w, w);
    v_colour = a_colour;
    v_tex = a_tex;
}
)";

// Sampling times the vertex colour plays the part of the modulate stage.
const char* kPlainFragment = R"(#version 330 core
in vec4 v_colour;
in vec2 v_tex;
uniform sampler2D u_texture;
out vec4 o_colour;
void main() { o_colour = texture(u_texture, v_tex) * v_colour; }
)";

void BM_PlainGlQuads(benchmark::State& state)
{
    plaingl::Screen screen;
    if (!screen.open(static_cast<int>(kWidth), static_cast<int>(kHeight))) {
        state.SkipWithError("no context");
        return;
    }
    plaingl::Gl& gl = screen.gl;
    const GLuint program = gl.program(kPlainVertex, kPlainFragment);
    // A program that failed to compile or link skips the run.
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    gl.UseProgram(program);
    gl.Uniform2f(gl.GetUniformLocation(program, "u_size"), static_cast<float>(kWidth), static_cast<float>(kHeight));
    std::vector<GLuint> textures(kTextures);
    gl.GenTextures(kTextures, textures.data());
    std::vector<DWORD> texels(32 * 32, 0xFF8040C0u);
    for (GLuint t : textures) {
        gl.BindTexture(GL_TEXTURE_2D, t);
        // Each texture gets the same opaque texels as the Direct3D run.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    GLuint vao, buffer;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    // The buffer is 1 MiB. A quad takes 4 * 28 = 112 bytes, so 9362 quads fit before a refill,
    // about 4.7 frames of 2000.
    const size_t capacity = 1u << 20;
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    // Size GL_BGRA with normalised bytes reorders the 0xAARRGGBB DWORD into RGBA floats from 0 to
    // 1.
    gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(16));
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(20));
    for (GLuint i = 0; i < 3; ++i)
        gl.EnableVertexAttribArray(i);
    gl.Enable(GL_BLEND);
    // This is the same source-alpha blend the Direct3D run sets.
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Viewport(0, 0, kWidth, kHeight);
    size_t used = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) {
            if (i % 100 == 0)
                gl.BindTexture(GL_TEXTURE_2D, textures[static_cast<size_t>(i / 100)]);
            Vertex v[4];
            quad(i, v);
            // When the next quad would not fit, the store is re-specified with no data. The driver
            // can then hand over fresh memory instead of waiting on draws that read the old one.
            if (used + sizeof v > capacity) {
                gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
                used = 0;
            }
            gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(used), sizeof v, v);
            // used grows in whole quads of 112 bytes, so dividing by 28 gives an exact first
            // vertex index.
            gl.DrawArrays(GL_TRIANGLE_FAN, static_cast<GLint>(used / sizeof(Vertex)), 4);
            used += sizeof v;
        }
        screen.swap();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    gl.DeleteBuffers(1, &buffer);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteTextures(kTextures, textures.data());
    gl.DeleteProgram(program);
}
BENCHMARK(BM_PlainGlQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetRenderStateUnchanged(benchmark::State& state)
{
    CompatRig rig;
    if (!rig.open()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        rig.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetRenderStateUnchanged);

// Position, three float weights and four byte indices match XYZB4 with LASTBETA_UBYTE4, followed
// by the normal and the colour. That comes to 44 bytes.
struct SkinVertex {
    float x, y, z;
    float w[3];
    uint8_t index[4];
    float nx, ny, nz;
    DWORD diffuse;
};

void BM_SkinnedMesh(benchmark::State& state)
{
    CompatRig rig;
    if (!rig.open()) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice9* device = rig.device;
    // Matrix b rotates about z by 0.01 * b radians and moves 5 along z, so all 60 bone matrices
    // differ.
    for (DWORD b = 0; b < 60; ++b) {
        D3DMATRIX m{};
        const float a = 0.01f * static_cast<float>(b);
        m._11 = std::cos(a);
        m._12 = std::sin(a);
        m._21 = -std::sin(a);
        m._22 = std::cos(a);
        m._33 = m._44 = 1.0f;
        m._43 = 5.0f;
        device->SetTransform(D3DTS_WORLDMATRIX(b), &m);
    }
    std::vector<SkinVertex> mesh(4000);
    for (size_t i = 0; i < mesh.size(); ++i) {
        const float t = static_cast<float>(i) / 4000.0f;
        // Taking i % 57 keeps bone + 3 at most 59, inside the 60 matrices set. For i = 56 the
        // indices are 56 to 59.
        const auto bone = static_cast<uint8_t>(i % 57);
        // With three explicit weights of 0.4, 0.3 and 0.2, the fourth matrix gets what is left,
        // 0.1.
        mesh[i] = {t - 0.5f, std::sin(t * 20.0f) * 0.5f, 0.0f, {0.4f, 0.3f, 0.2f},
                   {bone, static_cast<uint8_t>(bone + 1), static_cast<uint8_t>(bone + 2), static_cast<uint8_t>(bone + 3)},
                   0, 0, -1, 0xFFFFFFFFu};
    }
    // Three weights plus the remaining one blend four matrices per vertex. The indexed form picks
    // them by the byte indices.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    device->BeginScene();
    // The first draw makes the program.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, mesh.data(), sizeof(SkinVertex));
    for (auto _ : state)
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(mesh.size() / 3), mesh.data(), sizeof(SkinVertex));
    device->EndScene();
    // Items are draws of the whole mesh.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkinnedMesh)->Unit(benchmark::kMicrosecond);

} // namespace
