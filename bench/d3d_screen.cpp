// The 2D screen per frame: transfer of the whole screen image into its
// dynamic texture, the render manager's frame (clear, the screen quad) and the
// present, at 640 x 480 and 1280 x 960. Beside it, in the same run, a plain
// OpenGL 3.3 loop doing the same work with nothing between it and the driver
// (glTexSubImage2D of the same pixels, one quad, swap): compare
// BM_ScreenElementFrame with BM_PlainGlFrame at the same size (items are
// frames).
#include "bench/plain_gl.h"
#include "compat/testing/display.h"
#include "compat/testing/headless.h"
#include "compat/windows.h"
#include "image/ImageMemory.h"
#include "platform/core/Window.h"
#include "render3d/RenderManager.h"
#include "render3d/Screen2DByRenderElement.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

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

void BM_PlainGlFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
    plaingl::Screen screen;
    if (!screen.open(width, height)) {
        state.SkipWithError("no context");
        return;
    }
    plaingl::Gl& gl = screen.gl;
    const GLuint program = gl.program(kVertex, plaingl::kCopyFragment);
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    gl.UseProgram(program);
    // The texture has the screen's power-of-two-free size; the quad shows all of it.
    gl.Uniform2f(gl.GetUniformLocation(program, "u_scale"), 1.0f, 1.0f);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    fill(pixels.data(), width * 4, width, height, 0);
    GLuint texture;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const float quad[] = {-1, 1, 1, 1, 1, -1, -1, -1};
    GLuint vao, buffer;
    gl.quad(quad, vao, buffer);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Viewport(0, 0, width, height);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    int frame = 0;
    for (auto _ : state) {
        pixels[static_cast<size_t>(frame % width) * 4] ^= 1;
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
        screen.swap();
        ++frame;
    }
    state.SetItemsProcessed(state.iterations());
    gl.DeleteBuffers(1, &buffer);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteTextures(1, &texture);
    gl.DeleteProgram(program);
}
BENCHMARK(BM_PlainGlFrame)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

} // namespace
