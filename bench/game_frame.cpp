// One frame of the busiest stand-in stage (field 90) five seconds into play:
// one model step and one field-view render into the 800 x 600 window on the
// headless device, through the render manager (BM_GameFrame; the counter
// "step_share" is the model step's share of the frame). Beside it, in the
// same run, a plain OpenGL 3.3 loop (BM_PlainGlFrame) draws what the view
// drew in one frame: every draw of that frame is caught on a recording
// device by a second view of the same model and camera, with its vertex
// arrays, indices, texture, blend, depth and alpha-test states and
// matrices, and drawn again one call per drawing unit into a framebuffer
// object of the same size, copied to the window and swapped. Its counter
// "ratio" is the game frame's time over the plain frame's: the target is at
// most 1.5. The plain loop neither lights nor blends vertices (world matrix
// 0 only), which leaves it the cheaper side.
#include "bench/game_stage.h"
#include "bench/plain_gl.h"
#include "bench/render_stage.h"

#include "compat/testing/display.h"
#include "compat/testing/headless.h"
#include "compat/windows.h"
#include "field/FieldManager.h"
#include "field/FieldView.h"
#include "game/objects/PlayerSide.h"
#include "platform/core/Window.h"
#include "platform/util/ContentContext.h"
#include "render3d/Buffers.h"
#include "render3d/RenderManager.h"
#include "render3d/Texture.h"
#include "tests/support/null_render_device.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using nuvo::math::vecmath::Matrix4;
using nuvo::math::vecmath::Vector3;

constexpr int kWidth = 800, kHeight = 600;
// Step-and-render frames run in open() before anything is caught or timed.
constexpr int kPlaySteps = 300;

// ---- one frame as the view draws it ----

struct CaughtTexture : nuvo::d3d::Texture {
    // A texture that keeps only its size and the image it was given. The plain side uploads that
    // image, or white where there is none.
    explicit CaughtTexture(nuvo::math::Size s, nuvo::image::ImagePtr i = {}) : size(s), image(std::move(i)) {}
    nuvo::math::Size getSize() override { return size; }
    nuvo::math::Size getContentSize() override { return size; }
    nuvo::math::Size getActualSize(int32_t) override { return size; }
    bool hasAlpha() override { return true; }
    bool setData(const nuvo::image::ImagePtr& i) override
    {
        image = i;
        return true;
    }
    bool setDataStretch(const nuvo::image::ImagePtr& i) override { return setData(i); }
    nuvo::image::ImagePtr getData() override { return {}; }
    bool restoreContent() override { return true; }
    nuvo::math::Size size;
    nuvo::image::ImagePtr image;
};
// Buffers that keep only their containers, so a recorded draw can later read their bytes, format
// and stride.
struct CaughtVertices : nuvo::d3d::VertexBuffer {
    std::shared_ptr<nuvo::d3d::VertexContainerFreeFormat> container;
};
struct CaughtIndices : nuvo::d3d::IndexBuffer {
    std::shared_ptr<nuvo::d3d::IndexContainerFreeFormat> container;
};

// One draw call with the states it was drawn with.
struct Unit {
    // The defaults stand for a device with no state set: triangles, no blending, depth test and
    // depth write on.
    GLenum mode = GL_TRIANGLES;
    GLsizei count = 0;
    // Vertices from memory (copied) or from a buffer.
    std::vector<uint8_t> vertices;
    // Set only for indexed draws. Draws from memory leave it null and fill vertices instead.
    std::shared_ptr<nuvo::d3d::VertexContainerFreeFormat> buffer;
    std::shared_ptr<nuvo::d3d::IndexContainerFreeFormat> indices;
    // The first index to draw, counted in indices rather than bytes.
    uint32_t startIndex = 0;
    uint32_t fvf = 0;
    uint32_t stride = 0;
    std::shared_ptr<CaughtTexture> texture;
    bool blend = false;
    // Through blendFactor these defaults give GL_ONE and GL_ZERO.
    int32_t source = 2, destination = 1;
    bool depthTest = true, depthWrite = true, alphaTest = false;
    // World times view times projection, as they stood when the draw was made.
    Matrix4 worldViewProjection;
};

// Records draws instead of making them. State setters write into state, each draw snapshots it
// through current() into units, and the remaining calls report success.
struct CatchingDevice : nuvo::d3d::testing::NullDevice {
    bool clear(bool, bool, nuvo::image::Color) override { return true; }
    bool beginScene() override { return true; }
    bool endScene() override { return true; }
    bool isWaiting() override { return false; }
    HANDLE getWaitHandle() override { return nullptr; }
    uint32_t getSceneCount() override { return 0; }
    bool isDeviceLost() override { return false; }
    void restoreLostDevice() override {}
    void addDeviceListener(nuvo::d3d::DeviceListener*) override {}
    void removeDeviceListener(nuvo::d3d::DeviceListener*) override {}

    void setViewTransform(const Matrix4& m) override { view = m; }
    void setWorldTransform(const Matrix4& m, uint32_t index) override
    {
        // Only world matrix 0 is kept and other indices are dropped, so the plain loop never sees
        // vertex blending.
        if (index == 0)
            world = m;
    }
    void setProjectionTransform(const Matrix4& m) override { projection = m; }
    Matrix4& getViewTransform(Matrix4& m) override { return m = view; }
    // Returns world matrix 0 whatever index is asked for.
    Matrix4& getWorldTransform(Matrix4& m, uint32_t) override { return m = world; }
    Matrix4& getProjectionTransform(Matrix4& m) override { return m = projection; }
    void setAlphaBlendEnable(bool e) override { state.blend = e; }
    void setAlphaTestEnable(bool e) override { state.alphaTest = e; }
    void setBlendFactors(int32_t s, int32_t d) override
    {
        state.source = s;
        state.destination = d;
    }
    void setZEnable(bool e) override { state.depthTest = e; }
    void setZWriteEnable(bool e) override { state.depthWrite = e; }
    void setTexture(const std::shared_ptr<nuvo::d3d::Texture>& t, uint32_t stage) override
    {
        // Only stage 0 is recorded. A texture not made by this device casts to null, and the unit
        // then draws untextured.
        if (stage == 0)
            state.texture = std::dynamic_pointer_cast<CaughtTexture>(t);
    }
    std::shared_ptr<nuvo::d3d::Texture> createTextureFromImage(const nuvo::image::ImagePtr& image, int32_t) override
    {
        if (!image)
            return {};
        return std::make_shared<CaughtTexture>(nuvo::math::Size{image->width, image->height}, image);
    }
    std::shared_ptr<nuvo::d3d::Texture> createDynamicTexture(nuvo::math::Size size, int32_t, int32_t,
                                                             std::function<void()> onCreated) override
    {
        auto t = std::make_shared<CaughtTexture>(size);
        return t;
    }
    std::shared_ptr<nuvo::d3d::Texture> createRenderableTexture(nuvo::math::Size size, int32_t, int32_t,
                                                                std::function<void()>) override
    {
        return std::make_shared<CaughtTexture>(size);
    }
    std::shared_ptr<nuvo::d3d::VertexBuffer>
    createVertexBuffer(const std::shared_ptr<nuvo::d3d::VertexContainerFreeFormat>& container, bool) override
    {
        auto b = std::make_shared<CaughtVertices>();
        b->container = container;
        return b;
    }
    std::shared_ptr<nuvo::d3d::IndexBuffer>
    createIndexBuffer(const std::shared_ptr<nuvo::d3d::IndexContainerFreeFormat>& container, bool) override
    {
        auto b = std::make_shared<CaughtIndices>();
        b->container = container;
        return b;
    }
    void setVertexBuffer(const std::shared_ptr<nuvo::d3d::VertexBuffer>& b) override
    {
        // A buffer not made by this device casts to null, and drawIndexed then records nothing.
        vertexBuffer = std::dynamic_pointer_cast<CaughtVertices>(b);
    }
    void setIndexBuffer(const std::shared_ptr<nuvo::d3d::IndexBuffer>& b) override
    {
        indexBuffer = std::dynamic_pointer_cast<CaughtIndices>(b);
    }
    bool setRenderTargetTexture(const std::shared_ptr<nuvo::d3d::Texture>&) override { return true; }
    nuvo::math::Rect getViewport() override { return {0, 0, kWidth, kHeight}; }
    bool setViewport(const nuvo::math::Rect&) override { return true; }

    // Copies count * stride bytes, so the caller's vertices need not outlive the call.
    bool fromMemory(GLenum mode, GLsizei count, const void* data, uint32_t fvf, uint32_t stride)
    {
        Unit u = current(mode, count);
        const auto* p = static_cast<const uint8_t*>(data);
        u.vertices.assign(p, p + static_cast<size_t>(count) * stride);
        u.fvf = fvf;
        u.stride = stride;
        units.push_back(std::move(u));
        return true;
    }
    bool drawTriangleList(const void* v, uint32_t n, uint32_t fvf, uint32_t stride) override
    {
        // Turns primitive counts into vertex counts: a list needs 3n, a fan or strip n + 2, a line
        // strip n + 1. For example, two fan triangles take 4 vertices.
        return fromMemory(GL_TRIANGLES, static_cast<GLsizei>(3 * n), v, fvf, stride);
    }
    bool drawTriangleFan(const void* v, uint32_t n, uint32_t fvf, uint32_t stride) override
    {
        return fromMemory(GL_TRIANGLE_FAN, static_cast<GLsizei>(n + 2), v, fvf, stride);
    }
    bool drawTriangleStrip(const void* v, uint32_t n, uint32_t fvf, uint32_t stride) override
    {
        return fromMemory(GL_TRIANGLE_STRIP, static_cast<GLsizei>(n + 2), v, fvf, stride);
    }
    bool drawLineStrip(const void* v, uint32_t n, uint32_t fvf, uint32_t stride) override
    {
        return fromMemory(GL_LINE_STRIP, static_cast<GLsizei>(n + 1), v, fvf, stride);
    }
    void drawIndexed(int32_t kind, uint32_t startIndex, uint32_t indexCount, uint32_t, uint32_t) override
    {
        static const GLenum modes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
        // Kinds 1 to 5 index modes[kind - 1]. Any other kind, or a missing vertex or index buffer,
        // is skipped without a record.
        if (kind < 1 || kind > 5 || !vertexBuffer || !indexBuffer)
            return;
        Unit u = current(modes[kind - 1], static_cast<GLsizei>(indexCount));
        u.buffer = vertexBuffer->container;
        u.indices = indexBuffer->container;
        u.startIndex = startIndex;
        // The format and stride come from the vertex container, the same object
        // PlainRig::staticBuffer uses as its key.
        u.fvf = u.buffer->fvf;
        u.stride = u.buffer->stride;
        units.push_back(std::move(u));
    }
    // Screen rectangles as the device draws them: four transformed vertices
    // with colour and texture coordinates, as a fan.
    void screenQuad(const nuvo::math::Rect& r, uint32_t colour, const nuvo::math::Rect& source,
                    const std::shared_ptr<CaughtTexture>& texture)
    {
        struct V {
            float x, y, z, rhw;
            uint32_t c;
            float u, v;
        };
        // Texture coordinates are the source rectangle divided by the texture's size: a source at
        // x 16 with width 32 on a 64-wide texture gives u from 0.25 to 0.75. Without a texture, w
        // and h are 1.
        const float w = texture ? static_cast<float>(texture->size.width) : 1.0f;
        const float h = texture ? static_cast<float>(texture->size.height) : 1.0f;
        const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
        const float x1 = x0 + static_cast<float>(r.width), y1 = y0 + static_cast<float>(r.height);
        const float u0 = static_cast<float>(source.x) / w, v0 = static_cast<float>(source.y) / h;
        const float u1 = static_cast<float>(source.x + source.width) / w;
        const float v1 = static_cast<float>(source.y + source.height) / h;
        const V quad[4] = {{x0, y0, 0, 1, colour, u0, v0},
                           {x1, y0, 0, 1, colour, u1, v0},
                           {x1, y1, 0, 1, colour, u1, v1},
                           {x0, y1, 0, 1, colour, u0, v1}};
        // The quad's texture replaces the recorded stage-0 texture for this unit only, and the
        // saved one is put back afterwards.
        const auto saved = state.texture;
        state.texture = texture;
        // Read by layoutOf, 0x144 means a four-float screen position, colour at byte 16 and
        // texture coordinates at byte 20, matching V.
        fromMemory(GL_TRIANGLE_FAN, 4, quad, 0x144, sizeof(V));
        state.texture = saved;
    }
    void fillRect(const nuvo::math::Rect& r, nuvo::image::Color c) override
    {
        // Untextured, with an empty source rectangle, so every u and v is 0.
        screenQuad(r, c.getARGB(), {}, nullptr);
    }
    void drawTextureRect(const nuvo::math::Rect& d, const std::shared_ptr<nuvo::d3d::Texture>& t,
                         const nuvo::math::Rect& s) override
    {
        screenQuad(d, 0xFFFFFFFFu, s, std::dynamic_pointer_cast<CaughtTexture>(t));
    }
    void drawLine(const Vector3& from, const Vector3& to, nuvo::image::Color c) override
    {
        struct V {
            float x, y, z;
            uint32_t c;
        };
        const V line[2] = {{from.x, from.y, from.z, c.getARGB()}, {to.x, to.y, to.z, c.getARGB()}};
        // Read by layoutOf, 0x42 means a three-float position with colour at byte 12 and no
        // texture coordinates, matching V.
        fromMemory(GL_LINES, 2, line, 0x42, sizeof(V));
    }

    Unit current(GLenum mode, GLsizei count) const
    {
        // Copies the current states, then sets the mode, the count and the combined matrix.
        Unit u = state;
        u.mode = mode;
        u.count = count;
        u.worldViewProjection = nuvo::math::vecmath::mul(nuvo::math::vecmath::mul(world, view), projection);
        return u;
    }

    Matrix4 world, view, projection;
    Unit state;
    std::shared_ptr<CaughtVertices> vertexBuffer;
    std::shared_ptr<CaughtIndices> indexBuffer;
    std::vector<Unit> units;
};

// What the plain loop draws, caught in BM_GameFrame; and that frame's wall
// clock and process CPU times.
std::vector<Unit> caughtFrame;
// BM_GameFrame's wall and process CPU seconds per iteration, read by BM_PlainGlFrame for its
// ratios. Both stay 0 until BM_GameFrame finishes.
double gameFrameSeconds = 0.0;
double gameFrameCpuSeconds = 0.0;

// Process CPU time summed over all threads, so work on other threads counts too.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Field 90 on the headless device, through the field manager, as the game
// scene runs it.
struct FrameStage {
    benchstage::RenderStage stage;
    std::unique_ptr<lumo::FieldManager> field;

    bool open()
    {
        if (!stage.open(kWidth, kHeight))
            return false;
        const std::filesystem::path& assets = gamebench::standInAssets();
        if (assets.empty())
            return false;
        ro2::registerPlayerSide();
        field = std::make_unique<lumo::FieldManager>();
        lumo::FieldManager::OpenParams params;
        params.fieldNumber = gamebench::kBusiestField;
        params.randomSeed = 1;
        params.invincible = true;
        params.defaultThemeName = "Base";
        params.resourceBase = assets.string() + "/";
        params.renderDevice = stage.device;
        params.renderManager = stage.manager;
        if (!field->open(params))
            return false;
        field->placePlayer(0);
        field->prepareView();
        field->getModel()->startPlay();
        for (int i = 0; i < kPlaySteps; ++i)
            frame();
        return true;
    }
    void step() { field->getModel()->step(); }
    void render() { stage.render(); }
    void frame()
    {
        step();
        render();
    }
    // A second view of the same model and camera on the catching device draws
    // the current step once.
    std::vector<Unit> catchFrame()
    {
        // Lives only for this call. The view and its resources are declared after it, so they are
        // destroyed before it.
        CatchingDevice catcher;
        auto loader = std::make_shared<nuvo::util::ContentContext>();
        const std::string base = gamebench::standInAssets().string() + "/";
        nuvo::util::addLoadPath(loader.get(), base + "sysres");
        nuvo::util::addLoadPath(loader.get(), base + "sysres/texture");
        // The no-op deleter makes the context borrow the stack device without owning it.
        loader->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(&catcher, [](auto*) {}));
        auto resources = std::make_shared<nuvo::util::ContentContext>(loader);
        // No render manager is given; render is called on the catcher directly.
        lumo::FieldView view(nullptr, resources);
        view.setFieldModel(field->getModel(), gamebench::kBusiestField, "Base");
        if (!view.loadResources(catcher))
            return {};
        // Copying the live camera makes the caught matrices those of the frame the game just drew.
        view.getCamera() = field->getView()->getCamera();
        view.render(catcher);
        // Detaches the shared model before this view is destroyed.
        view.setFieldModel(nullptr, -1, std::string());
        // Returns an empty vector when resources fail to load, which makes BM_PlainGlFrame skip.
        return std::move(catcher.units);
    }
};

void BM_GameFrame(benchmark::State& state)
{
    FrameStage stage;
    if (!stage.open()) {
        state.SkipWithError("the busiest stage did not open on the headless device");
        return;
    }
    // Caught once before timing, from the state left by open's 300 frames rather than the steps
    // timed below.
    caughtFrame = stage.catchFrame();
    using Clock = std::chrono::steady_clock;
    Clock::duration stepping{};
    const Clock::time_point start = Clock::now();
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        const Clock::time_point t = Clock::now();
        stage.step();
        // Only the step is timed on its own; the two clock reads are included in the total.
        stepping += Clock::now() - t;
        stage.render();
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    // Keeps the divisor at least 1 when there are zero iterations.
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    gameFrameSeconds = total / n;
    gameFrameCpuSeconds = (processCpuSeconds() - cpuStart) / n;
    // The step's share of wall time; for example, 2 ms of step in a 10 ms frame gives 0.2.
    state.counters["step_share"] =
        total > 0 ? std::chrono::duration<double>(stepping).count() / total : 0.0;
    state.counters["units"] = static_cast<double>(caughtFrame.size());
}
// 600 fixed iterations, the same count the plain side runs.
BENCHMARK(BM_GameFrame)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the plain OpenGL 3.3 side ----

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec2 a_tex;
uniform mat4 u_worldViewProjection;
uniform int u_screen;
uniform int u_coloured;
out vec4 v_colour;
out vec2 v_tex;
void main()
{
    if (u_screen != 0) {
        gl_Position = vec4(a_position.x / 400.0 - 1.0, 1.0 - a_position.y / 300.0, a_position.z, 1.0);
    } else {
        gl_Position = u_worldViewProjection * vec4(a_position.xyz, 1.0);
        gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
    }
    v_colour = u_coloured != 0 ? a_colour : vec4(1.0);
    v_tex = a_tex;
}
)";

// Multiplies the vertex colour by the texel when textured, and discards nearly transparent
// fragments only when the unit had alpha test on.
const char* kFragment = R"(#version 330 core
in vec4 v_colour;
in vec2 v_tex;
uniform sampler2D u_texture;
uniform int u_textured;
uniform int u_alphaTest;
out vec4 o_colour;
void main()
{
    vec4 c = v_colour;
    if (u_textured != 0)
        c *= texture(u_texture, v_tex);
    if (u_alphaTest != 0 && c.a < 1.0 / 255.0)
        discard;
    o_colour = c;
}
)";

// Maps the device's numbered factors to the OpenGL factors listed. 1, and any number not listed,
// becomes GL_ZERO.
GLenum blendFactor(int32_t f)
{
    switch (f) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
    }
}

// Where the parts of a vertex of the format lie.
struct Layout {
    // Set for pre-transformed screen vertices, which skip the matrix and the depth test.
    bool screen = false;
    int positionSize = 3;
    // Byte offsets within a vertex, or -1 when the format has no colour or no texture coordinates.
    int colour = -1;
    int tex = -1;
};
Layout layoutOf(uint32_t fvf)
{
    Layout l;
    int offset = 0;
    // The position comes from bits 1 to 3. 0x004 gives four floats and 0x002 three; other values
    // give three floats plus 4-byte weights, so 0x006 takes 12 + 4 = 16 bytes.
    switch (fvf & 0x00E) {
    case 0x004: // transformed: x, y, z, rhw
        l.screen = true;
        l.positionSize = 4;
        offset = 16;
        break;
    case 0x002:
        offset = 12;
        break;
    default: // x, y, z and blend weights
        offset = 12 + 4 * static_cast<int>(((fvf & 0x00E) - 0x004) / 2);
        break;
    }
    // 0x010 and 0x020 add 12 and 4 bytes before the colour, and 0x080 adds 4 after it. Only the
    // offset of the first set of texture coordinates is kept, whatever count bits 8 to 11 hold.
    if (fvf & 0x010)
        offset += 12;
    if (fvf & 0x020)
        offset += 4;
    if (fvf & 0x040) {
        l.colour = offset;
        offset += 4;
    }
    if (fvf & 0x080)
        offset += 4;
    if ((fvf >> 8) & 0xF)
        l.tex = offset;
    return l;
}

struct PlainUnit {
    // Points into caughtFrame, which must not change while the rig is in use.
    const Unit* unit = nullptr;
    GLuint vao = 0;
    GLuint stream = 0; // the buffer refilled each frame (vertices from memory)
    GLuint texture = 0;
    Layout layout;
};

struct PlainRig {
    plaingl::Context context;
    plaingl::Gl& gl = context.gl;
    GLuint program = 0;
    // Looked up once in open; frame_ looks up u_texture by name itself.
    GLint uMatrix = -1, uScreen = -1, uColoured = -1, uTextured = -1, uAlphaTest = -1;
    // Keyed by container address, so a container shared by several units is uploaded only once.
    std::map<const void*, GLuint> buffers;
    std::map<const CaughtTexture*, GLuint> textures;
    std::vector<PlainUnit> units;

    bool open(const std::vector<Unit>& frame)
    {
        if (!context.open(kWidth, kHeight))
            return false;
        program = gl.program(kVertex, kFragment);
        if (!program)
            return false;
        uMatrix = gl.GetUniformLocation(program, "u_worldViewProjection");
        uScreen = gl.GetUniformLocation(program, "u_screen");
        uColoured = gl.GetUniformLocation(program, "u_coloured");
        uTextured = gl.GetUniformLocation(program, "u_textured");
        uAlphaTest = gl.GetUniformLocation(program, "u_alphaTest");

        // One unit per caught draw, built once; frame_ only sets states and draws.
        for (const Unit& u : frame)
            units.push_back(makeUnit(u));

        // One untimed frame before the loop.
        frame_();
        return true;
    }

    // On a hit the buffer is only bound, which in makeUnit records it in the bound vertex array.
    // The bytes are read only on the first request.
    GLuint staticBuffer(GLenum target, const void* key, const std::vector<uint8_t>& bytes)
    {
        auto it = buffers.find(key);
        if (it != buffers.end()) {
            gl.BindBuffer(target, it->second);
            return it->second;
        }
        GLuint b = 0;
        gl.GenBuffers(1, &b);
        gl.BindBuffer(target, b);
        gl.BufferData(target, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
        buffers[key] = b;
        return b;
    }

    GLuint texture(const std::shared_ptr<CaughtTexture>& t)
    {
        if (!t)
            return 0;
        auto it = textures.find(t.get());
        if (it != textures.end())
            return it->second;
        // Sizes below 1 become 1, so the texture is never empty. Texels not covered by an image
        // stay opaque white, so the vertex colour shows through unchanged.
        const int w = std::max(1, t->size.width), h = std::max(1, t->size.height);
        std::vector<uint32_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFFFFFFFFu);
        if (t->image)
            for (int y = 0; y < std::min(h, t->image->height); ++y)
                for (int x = 0; x < std::min(w, t->image->width); ++x)
                    texels[static_cast<size_t>(y * w + x)] =
                        (t->image->getPixel(x, y) & 0xFFFFFFu) | uint32_t(t->image->getAlpha(x, y)) << 24;
        GLuint id = 0;
        gl.GenTextures(1, &id);
        gl.BindTexture(GL_TEXTURE_2D, id);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        textures[t.get()] = id;
        return id;
    }

    PlainUnit makeUnit(const Unit& u)
    {
        PlainUnit p;
        p.unit = &u;
        p.layout = layoutOf(u.fvf);
        p.texture = texture(u.texture);
        gl.GenVertexArrays(1, &p.vao);
        gl.BindVertexArray(p.vao);
        if (u.buffer) {
            staticBuffer(GL_ARRAY_BUFFER, u.buffer.get(), u.buffer->bytes);
            // The vertex array bound above keeps this element buffer binding.
            staticBuffer(GL_ELEMENT_ARRAY_BUFFER, u.indices.get(), u.indices->bytes);
        } else {
            gl.GenBuffers(1, &p.stream);
            gl.BindBuffer(GL_ARRAY_BUFFER, p.stream);
            // Sized for the unit's vertices and refilled in full each frame.
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(u.vertices.size()), nullptr, GL_STREAM_DRAW);
        }
        const auto stride = static_cast<GLsizei>(u.stride);
        gl.VertexAttribPointer(0, p.layout.positionSize, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.EnableVertexAttribArray(0);
        if (p.layout.colour >= 0) {
            // Size GL_BGRA takes the four colour bytes in BGRA order and normalises them to 0..1.
            gl.VertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                   reinterpret_cast<const void*>(static_cast<intptr_t>(p.layout.colour)));
            gl.EnableVertexAttribArray(1);
        }
        if (p.layout.tex >= 0) {
            gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                   reinterpret_cast<const void*>(static_cast<intptr_t>(p.layout.tex)));
            gl.EnableVertexAttribArray(2);
        }
        // Leaves no vertex array bound between units.
        gl.BindVertexArray(0);
        return p;
    }

    void frame_()
    {
        context.begin(0.0f, 0.0f, 0.0f);
        gl.UseProgram(program);
        gl.Uniform1i(gl.GetUniformLocation(program, "u_texture"), 0);
        for (const PlainUnit& p : units) {
            const Unit& u = *p.unit;
            if (u.blend) {
                gl.Enable(GL_BLEND);
                gl.BlendFunc(blendFactor(u.source), blendFactor(u.destination));
            } else {
                gl.Disable(GL_BLEND);
            }
            // Screen-space units are never depth tested, whatever the recorded state says.
            if (u.depthTest && !p.layout.screen)
                gl.Enable(GL_DEPTH_TEST);
            else
                gl.Disable(GL_DEPTH_TEST);
            gl.DepthMask(u.depthWrite ? GL_TRUE : GL_FALSE);
            // Texture 0 unbinds, and u_textured 0 then turns sampling off.
            gl.BindTexture(GL_TEXTURE_2D, p.texture);
            gl.Uniform1i(uTextured, p.texture ? 1 : 0);
            gl.Uniform1i(uAlphaTest, u.alphaTest ? 1 : 0);
            gl.Uniform1i(uScreen, p.layout.screen ? 1 : 0);
            gl.Uniform1i(uColoured, p.layout.colour >= 0 ? 1 : 0);
            // Row vectors: the transpose of OpenGL's column layout.
            gl.UniformMatrix4fv(uMatrix, 1, GL_FALSE, &u.worldViewProjection.m[0][0]);
            gl.BindVertexArray(p.vao);
            if (u.buffer) {
                // The index type follows the container's index size, and the offset is in bytes;
                // for example, start index 30 with 2-byte indices starts at byte 60.
                const GLenum type = u.indices->indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
                gl.DrawElements(u.mode, u.count, type,
                                reinterpret_cast<const void*>(static_cast<intptr_t>(u.startIndex * u.indices->indexSize)));
            } else {
                gl.BindBuffer(GL_ARRAY_BUFFER, p.stream);
                // Each frame re-sends the unit's caught vertices, as a draw from memory does.
                gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(u.vertices.size()), u.vertices.data());
                gl.DrawArrays(u.mode, 0, u.count);
            }
        }
        gl.BindVertexArray(0);
        context.present();
    }
};

void BM_PlainGlFrame(benchmark::State& state)
{
    // caughtFrame is filled by BM_GameFrame, so this benchmark run on its own skips.
    if (caughtFrame.empty()) {
        state.SkipWithError("no frame was caught (BM_GameFrame runs first)");
        return;
    }
    PlainRig rig;
    if (!rig.open(caughtFrame)) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
        rig.frame_();
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double plain = total / n;
    const double plainCpu = (processCpuSeconds() - cpuStart) / n;
    // A 12 ms game frame over an 8 ms plain frame gives 1.5.
    const double ratio = plain > 0 ? gameFrameSeconds / plain : 0.0;
    const double cpuRatio = plainCpu > 0 ? gameFrameCpuSeconds / plainCpu : 0.0;
    state.counters["units"] = static_cast<double>(caughtFrame.size());
    state.counters["ratio"] = ratio;
    state.counters["cpu_ratio"] = cpuRatio;
    std::printf("game frame %.3f ms (process CPU %.3f ms), plain frame %.3f ms (process CPU %.3f ms): "
                "ratio %.2f, CPU ratio %.2f (target at most 1.5), %zu drawing units\n",
                gameFrameSeconds * 1e3, gameFrameCpuSeconds * 1e3, plain * 1e3, plainCpu * 1e3, ratio, cpuRatio,
                caughtFrame.size());
}
// The same 600 iterations as BM_GameFrame.
BENCHMARK(BM_PlainGlFrame)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
