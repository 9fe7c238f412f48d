// The field view's frame: 200 sprite units and 50 model units (a lit cube)
// collected, sorted and drawn into the 800 x 600 offscreen target with the
// heads-up display, copied to the screen and presented, through the render
// manager. Beside it, in the same run, a plain OpenGL 3.3 loop drawing the
// same quads and cubes with the same matrices into a framebuffer object of
// the same size, copied to the screen and swapped: compare BM_FieldViewFrame
// with BM_PlainGlFrame (items are frames; the view should reach at least 60%
// of the plain loop's frames per second). Also the screenshot of the last
// frame (BM_FieldViewScreenShot) against glReadPixels of the same
// framebuffer with the same conversion to a 24-bit image
// (BM_PlainGlReadPixels): at most 1.25 times its time.
#include "bench/plain_gl.h"
#include "bench/render_stage.h"
#include "field/FieldView.h"
#include "image/ImageBRGB.h"
#include "image/ImageMemory.h"
#include "platform/util/ContentContext.h"
#include "tests/field/view_fixtures.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using lumo::FieldView;
using nuvo::math::vecmath::Matrix4;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

// Times a field view frame of 200 sprites and 50 lit cubes, drawn through the render manager,
// against a plain OpenGL 3.3 loop that draws the same scene. It also times the view's screenshot
// against a plain read-back of the framebuffer. ViewRig writes the view's resources into a
// temporary directory, attaches a view with a theme and an effect that adds the scene's units
// every frame, and renders one frame before timing. PlainRig takes the same camera and billboard
// matrices from a detached FieldView, builds its buffers and a sprite atlas once, and redraws them
// each frame. Each benchmark skips if its rig fails to open.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kSprites = 200, kModels = 50;
// Shared by the theme's directional light and the plain shader's u_light uniform, so both sides
// light the cubes from one direction.
const Vector3 kLightDirection{0.1710f, -0.9397f, 0.2962f};

// The scene both sides draw.
Vector3 spritePosition(int i)
{
    // Lays sprites on a 20-column grid, with x from (0-10)*0.7 = -7 to (19-10)*0.7 = 6.3, ten rows
    // with y from -1 to 3.5, and z cycling from -2 to 4. For i = 45: x = (5-10)*0.7 = -3.5, y =
    // 2*0.5-1 = 0, z = 3-2 = 1.
    return {static_cast<float>(i % 20 - 10) * 0.7f, static_cast<float>(i / 20) * 0.5f - 1.0f,
            static_cast<float>(i % 7) - 2.0f};
}
// Ten cubes per row and five rows for the 50 models. For j = 23: x = (3-5)*1.4 = -2.8, y = 2*1.1-2
// = 0.2, z = 3+1 = 4. The same point is the cube's translation and the low corner of its bounds.
Vector3 cubePosition(int j)
{
    return {static_cast<float>(j % 10 - 5) * 1.4f, static_cast<float>(j / 10) * 1.1f - 2.0f,
            static_cast<float>(j % 5) + 1.0f};
}
// A 5 x 7 sprite about one unit wide, as the game's effects are.
constexpr float kSpriteSize = 0.2f;
// Cycles through the ten ids 3 to 12. The plain loop subtracts 3 to find the digit's column in its
// atlas, which holds spriteEntry(3 + d) at column d * 6.
int spriteId(int i) { return 3 + i % 10; }

// A unit cube from (0, 0, 0) to (1, 1, 1): 24 vertices of position and
// normal, 36 indices.
struct CubeVertex {
    // Six floats, position then normal, in the order cubeModel writes them and the plain side's
    // attribute offsets 0 and 12 read them.
    float x, y, z, nx, ny, nz;
};
void cubeGeometry(std::vector<CubeVertex>& vertices, std::vector<uint16_t>& indices)
{
    // One outward normal per face. Each face pushes its own four vertices, so every corner carries
    // its face's normal instead of a shared one.
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : faces) {
        // axis is the one nonzero component of the normal, and u and v are the other two taken
        // cyclically. For +x: axis 0, u 1, v 2.
        const int axis = n[0] != 0 ? 0 : n[1] != 0 ? 1 : 2;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        // This face's indices are offsets from the vertices already pushed, so after six faces
        // they run from 0 to 23, well within uint16_t.
        const uint16_t base = static_cast<uint16_t>(vertices.size());
        for (int k = 0; k < 4; ++k) {
            float p[3];
            // The face lies on the 1 or 0 plane of its axis, by the normal's sign. k walks the
            // corners (0,0), (1,0), (0,1), (1,1) in u and v. For +x and k = 2: p = (1, 0, 1).
            p[axis] = n[axis] > 0 ? 1.0f : 0.0f;
            p[u] = static_cast<float>(k & 1);
            p[v] = static_cast<float>(k >> 1);
            vertices.push_back({p[0], p[1], p[2], n[0], n[1], n[2]});
        }
        // Two triangles over corners 0-1-2 and 2-1-3, which share the diagonal from corner 1 to
        // corner 2.
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            indices.push_back(static_cast<uint16_t>(base + i));
    }
}

// Encodes the unit cube as a model file through the test-support encoder. The view loads it from
// mesh/cube.vmd and hands it out through getCubeModel.
std::string cubeModel()
{
    using namespace testsupport::vmdobj;
    std::vector<CubeVertex> vertices;
    std::vector<uint16_t> indices;
    cubeGeometry(vertices, indices);
    testsupport::VmdBody body;
    // The body repeats the CubeVertex fields in order for each of the 24 vertices.
    for (const auto& v : vertices)
        body.f32(v.x).f32(v.y).f32(v.z).f32(v.nx).f32(v.ny).f32(v.nz);
    // The one index count sizes both the index buffer and the single subset, which spans all
    // vertices.
    const auto count = static_cast<uint32_t>(indices.size());
    return file({version(9), model(1, testsupport::kVmdNone,
                                   {vertexBuffer(2, 0x012, 24, static_cast<uint32_t>(vertices.size()),
                                                 byteArray(3, body.bytes)),
                                    indexBuffer(4, 2, count, byteArray(5, indices16(indices))), material(6, "cube"),
                                    mesh(7, "cube", 2, 4, testsupport::kVmdNone,
                                         {subset(8, 4, 0, count, 0, static_cast<uint32_t>(vertices.size()), 6)})})})
        .encode();
}

// A theme that loads nothing and draws no ground or fog, leaving the frame to the clear, the lit
// cubes, the sprites and the display.
struct BenchTheme : lumo::FieldVisualTheme {
    bool loadResources(nuvo::d3d::RenderDevice&, FieldView&) override { return true; }
    Vector3 getLightDirection() const override { return kLightDirection; }
    void setUpLights(nuvo::d3d::RenderDevice& device, const Vector3& direction) override
    {
        device.setLightingEnable(true);
        // Ambient 0.3 plus a white directional light. The plain fragment shader computes 0.3 +
        // max(dot(n, -light), 0) to match.
        device.setAmbientLight({0.3f, 0.3f, 0.3f, 1.0f});
        device.setDirectionalLight(0, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, direction);
        device.setLightEnable(0, true);
    }
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView&) override
    {
        // Clears colour only. The plain loop clears to 0.125, 0.1875 and 0.25, which are the bytes
        // 0x20, 0x30 and 0x40 of this colour divided by 256.
        device.clear(true, false, nuvo::image::Color(0xFF203040u));
    }
    void drawPlain(nuvo::d3d::RenderDevice&, FieldView&, const boost::shared_ptr<lumo::FieldPlain>&) override {}
    void beginFog(nuvo::d3d::RenderDevice&, FieldView&) override {}
    void endFog(nuvo::d3d::RenderDevice&, FieldView&) override {}
};

// Adds the scene's units in every frame.
struct SceneEffect : lumo::EffectObject {
    SceneEffect() : EffectObject(1.0f) {}
    // Never finishes, so the view keeps the effect and calls buildDrawingUnits on every frame.
    bool isFinished() const override { return false; }
    void update(float) override {}
    void buildDrawingUnits(FieldView& view) override
    {
        for (int i = 0; i < kSprites; ++i)
            view.drawSprite(spriteId(i), spritePosition(i), kSpriteSize, 0, {1, 1, 1, 1}, 0.0f);
        for (int j = 0; j < kModels; ++j) {
            const Vector3 p = cubePosition(j);
            // The bounds run from the cube's corner p to p + 1 on each axis, matching the unit
            // cube translated to p.
            view.drawModel(view.getCubeModel(), {p.x, p.y, p.z, p.x + 1, p.y + 1, p.z + 1},
                           Matrix4::makeTranslation(p.x, p.y, p.z), 1.0f, false, false);
        }
    }
};

// Owns the resource directory, the render stage and the view. Members are destroyed in reverse
// order, so the model and the view go before the stage and the directory.
struct ViewRig {
    testsupport::TempDir dir;
    benchstage::RenderStage stage;
    std::shared_ptr<FieldView> view;
    boost::shared_ptr<lumo::FieldModel> model;

    // Must return true before frame() is called. On any failure the rig is left partly built and
    // the benchmark skips.
    bool open()
    {
        if (!stage.open(kWidth, kHeight))
            return false;
        // The fixtures and the cube model are written before the load path points at the directory
        // and before loadResources reads from it.
        fieldfixtures::writeViewResources(dir.path());
        testsupport::writeFile(dir / "mesh/cube.vmd", cubeModel());
        auto context = std::make_shared<nuvo::util::ContentContext>();
        // The context gets a shared_ptr with a no-op deleter. The stage keeps ownership of the
        // device, so the view must not outlive the stage.
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(stage.device.get(), [](auto*) {}));
        nuvo::util::addLoadPath(context.get(), dir.path().string());
        model = boost::shared_ptr<lumo::FieldModel>(new lumo::FieldModel(nullptr));
        view = std::make_shared<FieldView>(stage.manager.get(), context);
        view->setFieldModel(model, 7, "");
        view->setTheme(std::make_shared<BenchTheme>());
        // Without a loaded cube model SceneEffect has nothing to pass to drawModel, so a missing
        // model fails the open.
        if (!view->loadResources(*stage.device) || !view->getCubeModel())
            return false;
        // The plain side snaps its camera the same way before reading its matrices, so both sides
        // draw from one camera state.
        view->getCamera().snap();
        view->addEffect(std::make_shared<SceneEffect>());
        stage.manager->addElement(view, FieldView::kRenderOrder);
        // One untimed frame, so timing starts after a frame has already been drawn and the
        // screenshot benchmark has a frame to capture.
        frame();
        return true;
    }
    void frame() { stage.render(); }
    // Removes the view from the manager while the stage, which holds the manager, still exists.
    // The check skips removal when either pointer is null.
    ~ViewRig()
    {
        if (stage.manager && view)
            stage.manager->removeElement(view);
        view.reset();
    }
};

// Each iteration renders one frame through the stage. Items are frames, so items per second is the
// frame rate to compare with BM_PlainGlFrame.
void BM_FieldViewFrame(benchmark::State& state)
{
    ViewRig rig;
    if (!rig.open()) {
        state.SkipWithError("no view");
        return;
    }
    for (auto _ : state)
        rig.frame();
    state.SetItemsProcessed(state.iterations());
}
// Uses wall-clock time rather than the thread's CPU time, so waits on the GPU are counted.
BENCHMARK(BM_FieldViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Captures the frame drawn in open() again and again. No frame is rendered inside the loop, so
// only the capture is timed.
void BM_FieldViewScreenShot(benchmark::State& state)
{
    ViewRig rig;
    if (!rig.open()) {
        state.SkipWithError("no view");
        return;
    }
    for (auto _ : state) {
        auto shot = rig.view->getScreenShot();
        benchmark::DoNotOptimize(shot);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldViewScreenShot)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the plain OpenGL 3.3 side ----

const char* kSceneFragment = R"(#version 330 core
in vec3 v_normal;
in vec2 v_tex;
uniform sampler2D u_texture;
uniform int u_textured;
uniform vec3 u_light;
uniform vec4 u_colour;
out vec4 o_colour;
void main()
{
    float lit = 0.3 + max(dot(normalize(v_normal), -u_light), 0.0);
    vec4 c = vec4(u_colour.rgb * lit, u_colour.a);
    if (u_textured != 0) {
        c = texture(u_texture, v_tex) * u_colour;
        if (c.a < 1.0 / 255.0)
            discard;
    }
    o_colour = c;
}
)";

struct SpriteVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// The plain loop's window, context, programs, buffers and the 800 x 600
// framebuffer; the same matrices and sprite texels as the view's.
struct PlainRig {
    plaingl::Context target;
    // Refers to target's function table, so it is declared after target, which is therefore
    // constructed first.
    plaingl::Gl& gl = target.gl;
    GLuint scene = 0;
    GLuint sceneVao = 0, cubeVao = 0;
    GLuint spriteBuffer = 0, cubeBuffer = 0, cubeIndices = 0;
    GLuint spriteTexture = 0;
    GLsizei cubeIndexCount = 0;
    // The view matrix times the projection, in the order mul is used here. It is uploaded each
    // frame as u_viewProjection.
    Matrix4 viewProjection;
    // One billboard matrix per sprite and one translation per cube, computed once in open() and
    // reused every frame.
    std::vector<Matrix4> billboards;
    std::vector<Matrix4> cubeWorlds;

    bool open()
    {
        if (!target.open(kWidth, kHeight))
            return false;

        // The view's camera and projection for the same model.
        FieldView camera;
        auto model = boost::shared_ptr<lumo::FieldModel>(new lumo::FieldModel(nullptr));
        camera.setModel(model);
        camera.getCamera().snap();
        // The aspect is passed as height over width, 600 / 800 = 0.75, with near plane 1 and far
        // plane 200.
        const Matrix4 projection = Matrix4::makePerspectiveFovLH(camera.getCamera().getFieldOfView(),
                                                                 static_cast<float>(kHeight) / kWidth, 1.0f, 200.0f);
        viewProjection = nuvo::math::vecmath::mul(camera.getCamera().getViewMatrix(), projection);
        for (int i = 0; i < kSprites; ++i)
            billboards.push_back(camera.makeBillboardMatrix(spritePosition(i), kSpriteSize));
        for (int j = 0; j < kModels; ++j) {
            const Vector3 p = cubePosition(j);
            cubeWorlds.push_back(Matrix4::makeTranslation(p.x, p.y, p.z));
        }
        // Detaches the model before camera is destroyed at the end of open().
        camera.setModel(nullptr);

        // kWorldVertex comes from plain_gl.h. A zero program fails the open.
        scene = gl.program(plaingl::kWorldVertex, kSceneFragment);
        if (!scene)
            return false;

        // Sprite texels: the archive's ten digit sprites side by side.
        std::vector<uint32_t> texels(64 * 8, 0);
        // Packs the ten digit sprites into a 64 x 8 atlas: digit d fills columns d*6 to d*6+4,
        // with one empty column between digits. For d = 2 the last column is 16.
        for (int d = 0; d < 10; ++d) {
            const auto e = fieldfixtures::spriteEntry(3 + d);
            for (int y = 0; y < fieldfixtures::kSpriteHeight; ++y)
                for (int x = 0; x < 5; ++x) {
                    // Source pixels are three bytes each. Byte 0 goes to the blue channel, byte 2
                    // to red, and alpha is 0xFF. Texels outside the sprites stay 0, so their alpha
                    // is 0 and the shader discards them.
                    const uint8_t* p = e.pixels.data() + (y * 5 + x) * 3;
                    texels[static_cast<size_t>(y * 64 + d * 6 + x)] =
                        0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
                }
        }
        gl.GenTextures(1, &spriteTexture);
        gl.BindTexture(GL_TEXTURE_2D, spriteTexture);
        // GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV reads each uint32_t as 0xAARRGGBB, whatever the
        // byte order.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 8, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        // Sprites: one streaming buffer of position, normal, texture.
        gl.GenVertexArrays(1, &sceneVao);
        gl.BindVertexArray(sceneVao);
        gl.GenBuffers(1, &spriteBuffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, spriteBuffer);
        // 1 << 20 bytes is 1 MiB. 200 quads of four 32-byte vertices take 25,600 bytes.
        gl.BufferData(GL_ARRAY_BUFFER, 1 << 20, nullptr, GL_STREAM_DRAW);
        // The pointers are recorded in sceneVao, which is bound together with the sprite buffer at
        // this point.
        attributes(sizeof(SpriteVertex), true);

        // The cube: static buffers.
        std::vector<CubeVertex> vertices;
        std::vector<uint16_t> indices;
        cubeGeometry(vertices, indices);
        cubeIndexCount = static_cast<GLsizei>(indices.size());
        gl.GenVertexArrays(1, &cubeVao);
        gl.BindVertexArray(cubeVao);
        gl.GenBuffers(1, &cubeBuffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, cubeBuffer);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(CubeVertex)), vertices.data(),
                      GL_STATIC_DRAW);
        gl.GenBuffers(1, &cubeIndices);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, cubeIndices);
        // Two bytes per uint16_t index.
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                      GL_STATIC_DRAW);
        // Recorded in cubeVao, which also keeps the element buffer binding made above.
        attributes(sizeof(CubeVertex), false);

        frame();
        return true;
    }
    // Sets attribute 0 as position, 1 as the normal at byte 12, and 2 as the texture coordinate at
    // byte 24 for sprites only. These apply to whichever vertex array and array buffer are bound.
    void attributes(GLsizei stride, bool textured)
    {
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(1);
        if (textured) {
            gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
            gl.EnableVertexAttribArray(2);
        }
    }
    void frame()
    {
        target.begin(0.125f, 0.1875f, 0.25f);
        gl.Enable(GL_DEPTH_TEST);
        gl.UseProgram(scene);
        // Uniform locations are looked up by name on every frame, and that lookup is part of the
        // measured time.
        gl.UniformMatrix4fv(gl.GetUniformLocation(scene, "u_viewProjection"), 1, GL_FALSE, &viewProjection.m[0][0]);
        gl.Uniform3f(gl.GetUniformLocation(scene, "u_light"), kLightDirection.x, kLightDirection.y,
                     kLightDirection.z);
        const GLint world = gl.GetUniformLocation(scene, "u_world");
        const GLint textured = gl.GetUniformLocation(scene, "u_textured");
        const GLint tint = gl.GetUniformLocation(scene, "u_colour");

        // Opaque cubes first, then the blended sprites, as the sorted units.
        gl.Disable(GL_BLEND);
        // Cubes are untextured and tinted orange, lit by the shader, and drawn without blending.
        gl.Uniform1i(textured, 0);
        gl.Uniform4f(tint, 1.0f, 0.5f, 0.25f, 1.0f);
        gl.BindVertexArray(cubeVao);
        for (const Matrix4& m : cubeWorlds) {
            gl.UniformMatrix4fv(world, 1, GL_FALSE, &m.m[0][0]);
            gl.DrawElements(GL_TRIANGLES, cubeIndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Uniform1i(textured, 1);
        gl.Uniform4f(tint, 1, 1, 1, 1);
        gl.BindTexture(GL_TEXTURE_2D, spriteTexture);
        gl.BindVertexArray(sceneVao);
        gl.BindBuffer(GL_ARRAY_BUFFER, spriteBuffer);
        // Reallocates the stream buffer each frame, before the per-sprite uploads.
        gl.BufferData(GL_ARRAY_BUFFER, 1 << 20, nullptr, GL_STREAM_DRAW);
        for (int i = 0; i < kSprites; ++i) {
            // Atlas coordinates start at the digit's column. For spriteId 7, u = 24/64 = 0.375 and
            // u + du = 29/64. dv = 7/8 covers seven of the eight texel rows.
            const float u = static_cast<float>((spriteId(i) - 3) * 6) / 64.0f, du = 5.0f / 64.0f, dv = 7.0f / 8.0f;
            // A 5 x 7 quad in sprite texels, with its top edge at v = 0. The billboard matrix
            // places it in the scene.
            const SpriteVertex quad[4] = {{0, 7, 0, 0, 0, -1, u, 0},
                                          {5, 7, 0, 0, 0, -1, u + du, 0},
                                          {5, 0, 0, 0, 0, -1, u + du, dv},
                                          {0, 0, 0, 0, 0, -1, u, dv}};
            // Each sprite takes its own 128-byte slot at i * sizeof quad, and DrawArrays starts at
            // vertex i * 4 to match.
            gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(i * sizeof quad), sizeof quad, quad);
            gl.UniformMatrix4fv(world, 1, GL_FALSE, &billboards[static_cast<size_t>(i)].m[0][0]);
            gl.DrawArrays(GL_TRIANGLE_FAN, i * 4, 4);
        }

        target.present();
    }
    // The target's pixels, as the screenshot gives them: a new 24-bit image,
    // rows top to bottom.
    nuvo::image::ImagePtr readBack(std::vector<uint8_t>& pixels)
    {
        // Reads from the target's framebuffer rather than the window, then restores the default
        // read binding.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        auto image = nuvo::image::createImageBRGB(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            // ReadPixels returns the bottom row first, so image row y comes from row kHeight - 1 -
            // y; for example, row 0 comes from row 599.
            const uint8_t* from = pixels.data() + static_cast<size_t>(kHeight - 1 - y) * kWidth * 4;
            uint8_t* to = image->getPixelAddress(0, y);
            for (int x = 0; x < kWidth; ++x) {
                // The BGRA bytes keep their order, and the alpha byte is dropped for the 3-byte
                // image.
                to[x * 3 + 0] = from[x * 4 + 0];
                to[x * 3 + 1] = from[x * 4 + 1];
                to[x * 3 + 2] = from[x * 4 + 2];
            }
        }
        return image;
    }
    ~PlainRig()
    {
        // Makes the context current so the deletes reach it. glDelete calls ignore any zero names
        // left by a partial open.
        if (target.context) {
            SDL_GL_MakeCurrent(target.window, target.context);
            gl.DeleteTextures(1, &spriteTexture);
            GLuint buffers[] = {spriteBuffer, cubeBuffer, cubeIndices};
            gl.DeleteBuffers(3, buffers);
            GLuint arrays[] = {sceneVao, cubeVao};
            gl.DeleteVertexArrays(2, arrays);
            if (scene)
                gl.DeleteProgram(scene);
        }
    }
};

// Items are frames, so items per second is the plain loop's frame rate.
void BM_PlainGlFrame(benchmark::State& state)
{
    PlainRig rig;
    if (!rig.open()) {
        state.SkipWithError("no context");
        return;
    }
    for (auto _ : state)
        rig.frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainGlReadPixels(benchmark::State& state)
{
    PlainRig rig;
    if (!rig.open()) {
        state.SkipWithError("no context");
        return;
    }
    // Allocated once. readBack fills it, and a new 24-bit image is made on each iteration.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        auto image = rig.readBack(pixels);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainGlReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
