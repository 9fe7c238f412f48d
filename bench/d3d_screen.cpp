// The 2D screen per frame: transfer of the whole screen image into its
// dynamic texture, the render manager's frame (clear, the screen quad) and the
// present, at 640 x 480 and 1280 x 960. Beside it, in the same run, a plain
// OpenGL 3.3 loop doing the same work with nothing between it and the driver
// (glTexSubImage2D of the same pixels, one quad, swap): compare
// BM_ScreenElementFrame with BM_PlainGlFrame at the same size (items are
// frames).
#include "compat/testing/display.h"
#include "compat/testing/headless.h"
#include "compat/windows.h"
#include "image/ImageMemory.h"
#include "platform/core/Window.h"
#include "render3d/RenderManager.h"
#include "render3d/Screen2DByRenderElement.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Keeps the video system up while the plain loop makes its own window.
HWND makeWindow()
{
    static bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "d3d screen bench";
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "d3d screen bench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           nullptr, nullptr);
}

void bigDesktop()
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, 1920, 1200};
    m.work = m.bounds;
    m.modes = {{640, 480, 32, 60}, {1280, 960, 32, 60}, {1920, 1200, 32, 60}};
    m.desktop = {1920, 1200, 32, 60};
    compat::testing::setMonitors({m});
}

// The same picture for both sides: a gradient with varying alpha.
void fill(uint8_t* pixels, int pitch, int width, int height, int frame)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(x + frame);
            row[x * 4 + 1] = static_cast<uint8_t>(y);
            row[x * 4 + 2] = static_cast<uint8_t>(x ^ y);
            row[x * 4 + 3] = static_cast<uint8_t>(255 - (x + y) % 128);
        }
    }
}

struct ClearElement : nuvo::d3d::RenderElement {
    void render(nuvo::d3d::RenderDevice& device) override { device.clear(true, true, nuvo::image::Color(0xFF000000u)); }
};

void BM_ScreenElementFrame(benchmark::State& state)
{
    compat::testing::enableHeadless();
    bigDesktop();
    const int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
    auto window = std::make_shared<nuvo::core::Window>();
    window->setContentSize(width, height);
    if (!window->create()) {
        state.SkipWithError("no window");
        return;
    }
    {
        nuvo::d3d::RenderDeviceD3D device(window);
        if (!device.create()) {
            state.SkipWithError("no device");
            return;
        }
        nuvo::d3d::RenderManager manager(&device);
        auto screen = std::make_shared<nuvo::d3d::Screen2DByRenderElement>(nuvo::math::Rect{0, 0, width, height},
                                                                           &manager, 0, true);
        manager.addElement(std::make_shared<ClearElement>(), -9999999);
        manager.addElement(screen, 10000);
        if (!screen->createTexture(device)) {
            state.SkipWithError("no texture");
            return;
        }
        auto image = screen->getImage();
        fill(image->getPixelAddress(0, 0), image->getPitch(), width, height, 0);
        int frame = 0;
        for (auto _ : state) {
            // One changed pixel per frame: the transfer still copies the whole image.
            image->getPixelAddress(frame % width, 0)[0] ^= 1;
            screen->transfer();
            screen->present();
            manager.onLoop();
            ++frame;
        }
        state.SetItemsProcessed(state.iterations());
    }
    compat::testing::setMonitors({});
}
BENCHMARK(BM_ScreenElementFrame)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 a_position;
out vec2 v_tex;
uniform vec2 u_scale;
void main()
{
    v_tex = vec2((a_position.x + 1.0) * 0.5, (1.0 - a_position.y) * 0.5) * u_scale;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec2 v_tex;
uniform sampler2D u_texture;
out vec4 o_colour;
void main() { o_colour = texture(u_texture, v_tex); }
)";

void BM_PlainGlFrame(benchmark::State& state)
{
    compat::testing::enableHeadless();
    const int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
    HWND keepVideoUp = makeWindow();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* window =
        SDL_CreateWindow("plain", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no context");
    } else {
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(0);
#define LOAD(type, name) auto name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name))
        LOAD(PFNGLGENTEXTURESPROC, GenTextures);
        LOAD(PFNGLBINDTEXTUREPROC, BindTexture);
        LOAD(PFNGLTEXIMAGE2DPROC, TexImage2D);
        LOAD(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D);
        LOAD(PFNGLTEXPARAMETERIPROC, TexParameteri);
        LOAD(PFNGLDELETETEXTURESPROC, DeleteTextures);
        LOAD(PFNGLCREATESHADERPROC, CreateShader);
        LOAD(PFNGLSHADERSOURCEPROC, ShaderSource);
        LOAD(PFNGLCOMPILESHADERPROC, CompileShader);
        LOAD(PFNGLCREATEPROGRAMPROC, CreateProgram);
        LOAD(PFNGLATTACHSHADERPROC, AttachShader);
        LOAD(PFNGLLINKPROGRAMPROC, LinkProgram);
        LOAD(PFNGLUSEPROGRAMPROC, UseProgram);
        LOAD(PFNGLDELETEPROGRAMPROC, DeleteProgram);
        LOAD(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation);
        LOAD(PFNGLUNIFORM2FPROC, Uniform2f);
        LOAD(PFNGLGENBUFFERSPROC, GenBuffers);
        LOAD(PFNGLBINDBUFFERPROC, BindBuffer);
        LOAD(PFNGLBUFFERDATAPROC, BufferData);
        LOAD(PFNGLDELETEBUFFERSPROC, DeleteBuffers);
        LOAD(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays);
        LOAD(PFNGLBINDVERTEXARRAYPROC, BindVertexArray);
        LOAD(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays);
        LOAD(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer);
        LOAD(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray);
        LOAD(PFNGLDRAWARRAYSPROC, DrawArrays);
        LOAD(PFNGLENABLEPROC, Enable);
        LOAD(PFNGLBLENDFUNCPROC, BlendFunc);
        LOAD(PFNGLVIEWPORTPROC, Viewport);
        LOAD(PFNGLCLEARCOLORPROC, ClearColor);
        LOAD(PFNGLCLEARPROC, Clear);
        LOAD(PFNGLPIXELSTOREIPROC, PixelStorei);
#undef LOAD
        GLuint program = CreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
            GLuint shader = CreateShader(type);
            ShaderSource(shader, 1, &text, nullptr);
            CompileShader(shader);
            AttachShader(program, shader);
        }
        LinkProgram(program);
        UseProgram(program);
        // The texture has the screen's power-of-two-free size; the quad shows all of it.
        Uniform2f(GetUniformLocation(program, "u_scale"), 1.0f, 1.0f);
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        fill(pixels.data(), width * 4, width, height, 0);
        GLuint texture;
        GenTextures(1, &texture);
        BindTexture(GL_TEXTURE_2D, texture);
        TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const float quad[] = {-1, 1, 1, 1, 1, -1, -1, -1};
        GLuint vao, buffer;
        GenVertexArrays(1, &vao);
        BindVertexArray(vao);
        GenBuffers(1, &buffer);
        BindBuffer(GL_ARRAY_BUFFER, buffer);
        BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        EnableVertexAttribArray(0);
        Enable(GL_BLEND);
        BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        Viewport(0, 0, width, height);
        PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        int frame = 0;
        for (auto _ : state) {
            pixels[static_cast<size_t>(frame % width) * 4] ^= 1;
            TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                          pixels.data());
            ClearColor(0, 0, 0, 1);
            Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            DrawArrays(GL_TRIANGLE_FAN, 0, 4);
            SDL_GL_SwapWindow(window);
            ++frame;
        }
        state.SetItemsProcessed(state.iterations());
        DeleteBuffers(1, &buffer);
        DeleteVertexArrays(1, &vao);
        DeleteTextures(1, &texture);
        DeleteProgram(program);
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context);
    }
    if (window)
        SDL_DestroyWindow(window);
    if (keepVideoUp)
        DestroyWindow(keepVideoUp);
}
BENCHMARK(BM_PlainGlFrame)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

} // namespace
