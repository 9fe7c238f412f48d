// One frame of the 2D screen's road through the device: a 640 x 480 dynamic
// texture written whole under D3DLOCK_DISCARD, then a Present; beside it, in
// the same run, a plain OpenGL loop doing the same upload and copy to its own
// hidden window. Compare BM_Compat with BM_PlainGl.
#include "compat/d3d9/d3d9.h"
#include "compat/testing/headless.h"
#include "compat/windows.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

void fill(uint8_t* bits, size_t pitch, uint32_t frame)
{
    for (UINT y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + y * pitch);
        for (UINT x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | ((x + frame) & 0xFF) << 16 | (y & 0xFF) << 8 | (frame & 0xFF);
    }
}

LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

HWND makeWindow()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "d3d9 bench";
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "d3d9 bench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(kWidth),
                           static_cast<int>(kHeight), nullptr, nullptr, nullptr, nullptr);
}

void BM_Compat(benchmark::State& state)
{
    compat::testing::enableHeadless();
    HWND window = makeWindow();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device) != D3D_OK ||
        device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture,
                              nullptr) != D3D_OK) {
        state.SkipWithError("no device");
    } else {
        uint32_t frame = 0;
        for (auto _ : state) {
            D3DLOCKED_RECT locked{};
            texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
            fill(static_cast<uint8_t*>(locked.pBits), static_cast<size_t>(locked.Pitch), frame++);
            texture->UnlockRect(0);
            device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        state.SetItemsProcessed(state.iterations());
    }
    if (texture)
        texture->Release();
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
    DestroyWindow(window);
}
BENCHMARK(BM_Compat)->Unit(benchmark::kMillisecond);

void BM_PlainGl(benchmark::State& state)
{
    compat::testing::enableHeadless();
    HWND keepVideoUp = makeWindow(); // SDL's video comes up with the first window
    SDL_Window* window = SDL_CreateWindow("plain", 0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no context");
    } else {
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);
        auto load = [](const char* name) { return SDL_GL_GetProcAddress(name); };
        auto genTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(load("glGenTextures"));
        auto bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(load("glBindTexture"));
        auto texImage = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(load("glTexImage2D"));
        auto texSubImage = reinterpret_cast<PFNGLTEXSUBIMAGE2DPROC>(load("glTexSubImage2D"));
        auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(load("glGenFramebuffers"));
        auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(load("glBindFramebuffer"));
        auto attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(load("glFramebufferTexture2D"));
        auto blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(load("glBlitFramebuffer"));
        auto deleteTextures = reinterpret_cast<PFNGLDELETETEXTURESPROC>(load("glDeleteTextures"));
        auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(load("glDeleteFramebuffers"));
        GLuint textures[2], framebuffer;
        genTextures(2, textures);
        for (GLuint t : textures) {
            bindTexture(GL_TEXTURE_2D, t);
            texImage(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        }
        genFramebuffers(1, &framebuffer);
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
        uint32_t frame = 0;
        for (auto _ : state) {
            fill(pixels.data(), kWidth * 4, frame++);
            bindTexture(GL_TEXTURE_2D, textures[0]);
            texSubImage(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
            bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
            attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
            bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            blit(0, 0, kWidth, kHeight, 0, kHeight, kWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            SDL_GL_SwapWindow(window);
        }
        state.SetItemsProcessed(state.iterations());
        deleteFramebuffers(1, &framebuffer);
        deleteTextures(2, textures);
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context);
    }
    if (window)
        SDL_DestroyWindow(window);
    DestroyWindow(keepVideoUp);
}
BENCHMARK(BM_PlainGl)->Unit(benchmark::kMillisecond);

} // namespace
