// One frame of the 2D screen's road through the device: a 640 x 480 dynamic
// texture written whole under D3DLOCK_DISCARD, then a Present; beside it, in
// the same run, a plain OpenGL loop doing the same upload and copy to its own
// hidden window. Compare BM_Compat with BM_PlainGl.
#include "bench/d3d9_rig.h"
#include "bench/plain_gl.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

void fill(uint8_t* bits, size_t pitch, uint32_t frame)
{
    for (UINT y = 0; y < kHeight; ++y) {
        // The row address comes from the pitch, which can be larger than 640 * 4 bytes for the
        // locked texture.
        auto* row = reinterpret_cast<uint32_t*>(bits + y * pitch);
        for (UINT x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | ((x + frame) & 0xFF) << 16 | (y & 0xFF) << 8 | (frame & 0xFF);
    }
}

void BM_Compat(benchmark::State& state)
{
    d3d9bench::DeviceRig rig;
    IDirect3DTexture9* texture = nullptr;
    // A failed open or texture creation skips the run. D3DLOCK_DISCARD locks need a dynamic
    // texture.
    if (!rig.open(kWidth, kHeight) ||
        rig.device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                  nullptr) != D3D_OK) {
        state.SkipWithError("no device");
        return;
    }
    // The texture is added to the rig's texture list, as the quads benchmark does with its
    // textures.
    rig.textures.push_back(texture);
    uint32_t frame = 0;
    for (auto _ : state) {
        D3DLOCKED_RECT locked{};
        // DISCARD says the whole contents will be replaced, which fill does.
        texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
        fill(static_cast<uint8_t*>(locked.pBits), static_cast<size_t>(locked.Pitch), frame++);
        texture->UnlockRect(0);
        rig.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // Items are frames.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Compat)->Unit(benchmark::kMillisecond);

void BM_PlainGl(benchmark::State& state)
{
    plaingl::Screen screen;
    if (!screen.open(static_cast<int>(kWidth), static_cast<int>(kHeight))) {
        state.SkipWithError("no context");
        return;
    }
    plaingl::Gl& gl = screen.gl;
    GLuint textures[2], framebuffer;
    gl.GenTextures(2, textures);
    for (GLuint t : textures) {
        gl.BindTexture(GL_TEXTURE_2D, t);
        // Both textures are allocated at 640 x 480 with no data. BGRA with 8_8_8_8_REV reads the
        // little-endian 0xAARRGGBB words that fill writes.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    }
    gl.GenFramebuffers(1, &framebuffer);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t frame = 0;
    for (auto _ : state) {
        // The packed pitch is 640 * 4 = 2560 bytes.
        fill(pixels.data(), kWidth * 4, frame++);
        gl.BindTexture(GL_TEXTURE_2D, textures[0]);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // The second texture is attached to the read framebuffer as the blit source.
        gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The destination y runs from 480 to 0, which flips the image to match OpenGL's
        // bottom-left origin.
        gl.BlitFramebuffer(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        screen.swap();
    }
    state.SetItemsProcessed(state.iterations());
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteTextures(2, textures);
}
BENCHMARK(BM_PlainGl)->Unit(benchmark::kMillisecond);

} // namespace
