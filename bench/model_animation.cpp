// Model animation: three blended tracks over a 60-bone skeleton per frame,
// loading a model from a vmd file of about 2 MB in memory, and drawing a skinned
// 60-bone model of 10000 vertices through the OpenGL-backed device. Beside the
// draw, in the same run, a plain OpenGL 3.3 loop skins the same vertices on
// the processor, uploads and draws them: compare BM_DrawSkinnedSixtyBones with
// BM_PlainGlSkinnedSixtyBones (items are frames).
#include "bench/plain_gl.h"
#include "platform/core/Window.h"
#include "platform/io/MemoryInputStream.h"
#include "render3d/RenderDevice.h"
#include "render3d/model/AnimationComposition.h"
#include "render3d/model/Model.h"
#include "render3d/model/VmdObjects.h"
#include "tests/support/vmd_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

using namespace nuvo::d3d;
using nuvo::math::vecmath::Matrix4;

// Both skeletons have this many bones, and the grid vertices take bone indices from 0 to 59.
constexpr int kBones = 60;

// Each bone gets 31 rotation and 31 translation keys, at times 0, 2, ..., 60, turning about y by
// 0.05 per key from the given phase, plus a single scale key. updateLength runs after all keys are
// added.
std::shared_ptr<AnimationSet> makeSet(const std::vector<std::shared_ptr<Bone>>& bones, float phase)
{
    auto set = std::make_shared<AnimationSet>("set");
    for (const auto& bone : bones) {
        auto a = std::make_shared<KeyFrameAnimationSRT>(bone);
        for (int k = 0; k <= 30; ++k) {
            const double t = k * 2.0;
            const float angle = 0.05f * static_cast<float>(k) + phase;
            a->addRotationKey(t, {0, std::sin(angle), 0, std::cos(angle)});
            a->addTranslationKey(t, {0, 0.1f * static_cast<float>(k), 1});
        }
        a->addScaleKey(0, {1, 1, 1});
        a->updateLength();
        set->addAnimation(a);
    }
    return set;
}

void BM_ComposeThreeTracksOverSixtyBones(benchmark::State& state)
{
    std::vector<std::shared_ptr<Bone>> bones;
    for (int i = 0; i < kBones; ++i) {
        bones.push_back(std::make_shared<Bone>("b", Matrix4::makeTranslation(0, 1, 0)));
        // The parent index (i - 1) / 2 makes a binary tree: bones 1 and 2 sit under 0, and 3 and 4
        // under 1, so the depth stays small.
        if (i > 0)
            bones.back()->setParent(*bones[static_cast<size_t>(i - 1) / 2]);
    }
    AnimationComposition composition;
    composition.setBlendMode(1);
    for (int t = 0; t < 3; ++t) {
        auto track = std::make_shared<AnimationTrack>(makeSet(bones, 0.3f * static_cast<float>(t)));
        track->setLoop(true);
        // Tracks differ in phase by 0.3 and carry weights of 0.2, 0.5 and 0.8.
        track->setWeight(0.2f + 0.3f * static_cast<float>(t));
        composition.addTrack(track);
    }
    for (auto _ : state) {
        composition.advanceTime(1.0);
        composition.evaluate();
        for (const auto& bone : bones) {
            const auto& value = composition.getTargetValue(bone);
            // A bone with an SRT value takes that value's matrix; any other value falls back to
            // the bind matrix.
            if (auto srt = std::dynamic_pointer_cast<AnimationValueSRT>(value))
                bone->setCurrentMatrix(srt->toMatrix(), false);
            else
                bone->setCurrentMatrix(bone->getBindMatrix(), true);
        }
        benchmark::DoNotOptimize(bones.back()->getCurrentMatrix());
    }
}
BENCHMARK(BM_ComposeThreeTracksOverSixtyBones);

std::string twoMegabyteModel()
{
    using namespace testsupport;
    using namespace testsupport::vmdobj;
    // 40000 vertices of 40 bytes make 1.6 MB, the bulk of the file; the 60000 16-bit indices add
    // 120 KB.
    constexpr uint32_t kVertices = 40000; // stride 40: position, normal, diffuse, one texture pair
    std::string vertices(static_cast<size_t>(kVertices) * 40, '\0');
    std::vector<uint16_t> indices;
    // 20000 triangles of consecutive indices taken modulo 40000, which keeps each index within the
    // vertex count and the 16-bit range.
    for (uint32_t i = 0; i + 2 < 60000; i += 3)
        indices.insert(indices.end(), {static_cast<uint16_t>(i % 40000), static_cast<uint16_t>((i + 1) % 40000),
                                       static_cast<uint16_t>((i + 2) % 40000)});
    std::vector<VmdNode> children = {
        vertexBuffer(2, 0x152, 40, kVertices, byteArray(3, vertices)),
        indexBuffer(4, 2, static_cast<uint32_t>(indices.size()), byteArray(5, indices16(indices))),
        material(6, "skin")};
    // Bones are numbered from 100 up, with the same binary-tree parents as in the composition
    // benchmark; the root has none.
    for (uint32_t b = 0; b < kBones; ++b)
        children.push_back(bone(100 + b, "bone", Matrix4::identity(), b == 0 ? kVmdNone : 100 + (b - 1) / 2));
    std::vector<VmdNode> subsets;
    // 20 subsets of 3000 indices each cover all 60000 indices in order.
    for (uint32_t s = 0; s < 20; ++s)
        subsets.push_back(subset(1000 + s, 4, s * 3000, 3000, 0, kVertices, 6));
    children.push_back(mesh(7, "body", 2, 4, 100, subsets));
    std::vector<VmdNode> animations;
    for (uint32_t b = 0; b < kBones; ++b) {
        VmdKeys keys;
        // 60 keys per bone, one per time unit, with rotation left at identity and translation
        // along z.
        for (int k = 0; k < 60; ++k) {
            keys.rotation.push_back({static_cast<double>(k), {0, 0, 0, 1}});
            keys.translation.push_back({static_cast<double>(k), {0, 0, static_cast<float>(k)}});
        }
        animations.push_back(animation(5000 + b, 100 + b, keys));
    }
    return file({version(9000), model(1, 100, children), animationSet(9001, "Walk", animations)}).encode();
}

void BM_ReadTwoMegabyteVmd(benchmark::State& state)
{
    const std::string bytes = twoMegabyteModel();
    for (auto _ : state) {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        // Passing the result to DoNotOptimize keeps the load from being dropped.
        benchmark::DoNotOptimize(nuvo::d3d::vmd::loadVmdModel(in, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadTwoMegabyteVmd)->Unit(benchmark::kMillisecond);

// ---- drawing ----

constexpr int kGrid = 100; // vertices per side

// 24 bytes: position, one weight, four bone index bytes of which two are used, and a packed
// colour. The static_assert keeps this layout in step with the stride given to the device.
struct SkinVertex {
    float x, y, z;
    float weight;
    uint8_t index[4];
    uint32_t colour;
};
static_assert(sizeof(SkinVertex) == 24);

std::vector<SkinVertex> skinVertices()
{
    std::vector<SkinVertex> out;
    for (int row = 0; row < kGrid; ++row)
        for (int col = 0; col < kGrid; ++col) {
            // Rows map to bones in bands: row 0 to bone 0, row 50 to bone 30, row 99 to bone 59.
            const int bone = (row * kBones) / kGrid;
            SkinVertex v{};
            v.x = -0.9f + 1.8f * static_cast<float>(col) / (kGrid - 1);
            v.y = -0.9f + 1.8f * static_cast<float>(row) / (kGrid - 1);
            v.z = 0.5f;
            // The weight goes from 0 in the left column to 1 in the right, blending this bone with
            // the next one.
            v.weight = static_cast<float>(col) / (kGrid - 1);
            v.index[0] = static_cast<uint8_t>(bone);
            // The second bone is the next one, held at 59 for the last band.
            v.index[1] = static_cast<uint8_t>(std::min(bone + 1, kBones - 1));
            // Alpha is 255, red comes from the row and green from the column (up to 198 each), and
            // blue is fixed at 128.
            v.colour = 0xFF000000u | static_cast<uint32_t>(row * 2) << 16 | static_cast<uint32_t>(col * 2) << 8 | 0x80u;
            out.push_back(v);
        }
    return out;
}

std::vector<uint16_t> skinIndices()
{
    std::vector<uint16_t> out;
    // Two triangles per grid cell: 99 * 99 cells give 58806 indices, the highest being 9999.
    for (int row = 0; row + 1 < kGrid; ++row)
        for (int col = 0; col + 1 < kGrid; ++col) {
            const auto v = static_cast<uint16_t>(row * kGrid + col);
            out.insert(out.end(), {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + kGrid),
                                   static_cast<uint16_t>(v + kGrid), static_cast<uint16_t>(v + 1),
                                   static_cast<uint16_t>(v + kGrid + 1)});
        }
    return out;
}

// A chain of 60 bones, each a small step up from its parent.
std::vector<std::shared_ptr<Bone>> chain()
{
    std::vector<std::shared_ptr<Bone>> bones;
    for (int i = 0; i < kBones; ++i) {
        // The root sits at the origin and each later bone is offset 0.01 in y. Unlike the
        // composition tree, this is one straight chain 60 deep.
        bones.push_back(std::make_shared<Bone>("b", Matrix4::makeTranslation(0, i == 0 ? 0.0f : 0.01f, 0)));
        if (i > 0)
            bones.back()->setParent(*bones[static_cast<size_t>(i - 1)]);
    }
    return bones;
}

// The pose of a frame: every bone turned a little about x.
void pose(const std::vector<std::shared_ptr<Bone>>& bones, int frame)
{
    // The angle repeats every 100 frames, rising from 0 to 0.198 radians.
    const float angle = 0.002f * static_cast<float>(frame % 100);
    for (const auto& bone : bones)
        bone->setCurrentMatrix(Matrix4::makeRotationX(angle), false);
}

void prepareDesktop()
{
    // Headless mode and a 640 x 480 desktop are set before any window is made.
    compat::testing::enableHeadless();
    plaingl::desktop(640, 480);
}

void BM_DrawSkinnedSixtyBones(benchmark::State& state)
{
    prepareDesktop();
    auto window = std::make_shared<nuvo::core::Window>();
    window->setContentSize(640, 480);
    if (!window->create()) {
        state.SkipWithError("no window");
        return;
    }
    {
        // The device lives in this block, so it is gone before the monitors are cleared at the
        // end.
        RenderDeviceD3D device(window);
        if (!device.create()) {
            state.SkipWithError("no device");
            return;
        }
        const auto bones = chain();
        Model model;
        for (const auto& bone : bones)
            model.addBone(bone);
        // Taken before any pose is applied, while every bone still has its construction matrix.
        model.computeBindPose();
        auto vertices = std::make_shared<VertexContainerFreeFormat>();
        vertices->fvf = 0x1000 | 0x008 | 0x040;
        vertices->stride = sizeof(SkinVertex);
        const auto source = skinVertices();
        vertices->bytes.resize(source.size() * sizeof(SkinVertex));
        std::memcpy(vertices->bytes.data(), source.data(), vertices->bytes.size());
        auto indices = std::make_shared<IndexContainerFreeFormat>();
        indices->indexSize = 2;
        const auto list = skinIndices();
        indices->bytes.resize(list.size() * 2);
        std::memcpy(indices->bytes.data(), list.data(), indices->bytes.size());
        auto mesh = std::make_shared<Mesh>("skin");
        mesh->setVertexContainer(vertices);
        mesh->setIndexContainer(indices);
        mesh->setBone(bones[0]);
        // The subset spans every index and all kGrid * kGrid vertices.
        mesh->addSubset({4, 0, static_cast<uint32_t>(list.size()), 0, kGrid * kGrid, nullptr});
        model.addMesh(mesh);
        int frame = 0;
        for (auto _ : state) {
            pose(bones, frame++);
            device.beginScene();
            device.clear(true, true, nuvo::image::Color(0xFF000000u));
            device.setLightingEnable(false);
            device.setZEnable(false);
            // Identity view and projection, as in the plain loop, whose shader passes positions
            // through unchanged.
            device.setViewTransform(Matrix4::identity());
            device.setProjectionTransform(Matrix4::identity());
            model.draw(&device, Matrix4::identity(), false);
            device.endScene();
        }
        // Items are frames, matching the plain loop, so the two rates compare directly.
        state.SetItemsProcessed(state.iterations());
    }
    compat::testing::setMonitors({});
}
BENCHMARK(BM_DrawSkinnedSixtyBones)->Unit(benchmark::kMillisecond);

// The shader does no bone transform: positions arrive already skinned, so all the skinning cost is
// on the processor.
const char* kSkinVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour;
out vec4 v_colour;
void main()
{
    v_colour = a_colour;
    gl_Position = vec4(a_position, 1.0);
}
)";

const char* kSkinFragment = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

// Skins the vertices on the processor each frame, uploads and draws them.
void drawPlainSkin(benchmark::State& state, plaingl::Screen& screen)
{
    plaingl::Gl& gl = screen.gl;
    const GLuint program = gl.program(kSkinVertex, kSkinFragment);
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    gl.UseProgram(program);
    const auto source = skinVertices();
    const auto list = skinIndices();
    struct Out {
        float x, y, z;
        uint32_t colour;
    };
    // 16 bytes per output vertex: the position, then the colour, which attribute 1 reads as four
    // normalised bytes at offset 12.
    std::vector<Out> skinned(source.size());
    GLuint vao, buffers[2];
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // Storage is allocated once with no data; each frame replaces its contents in full through
    // BufferSubData.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skinned.size() * sizeof(Out)), nullptr, GL_STREAM_DRAW);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Out), nullptr);
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Out), reinterpret_cast<void*>(12));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * 2), list.data(), GL_STATIC_DRAW);
    gl.Viewport(0, 0, 640, 480);

    const auto bones = chain();
    std::vector<Matrix4> inverseBind;
    // Taken before the first pose, so each inverse undoes a bone's rest world matrix.
    for (const auto& bone : bones)
        inverseBind.push_back(nuvo::math::vecmath::invert(bone->getWorldMatrix()));
    std::vector<Matrix4> palette(bones.size());
    int frame = 0;
    for (auto _ : state) {
        pose(bones, frame++);
        for (size_t i = 0; i < bones.size(); ++i)
            palette[i] = nuvo::math::vecmath::mul(inverseBind[i], bones[i]->getWorldMatrix());
        for (size_t v = 0; v < source.size(); ++v) {
            const SkinVertex& s = source[v];
            const Matrix4& a = palette[s.index[0]];
            const Matrix4& b = palette[s.index[1]];
            // wa belongs to index[0]. A vertex in column 0 has weight 0 and follows only index[1];
            // one in column 99 follows only index[0].
            const float wa = s.weight, wb = 1.0f - s.weight;
            float p[3];
            // Each output coordinate is the vertex as the row vector (x, y, z, 1) times column c
            // of the matrix.
            for (int c = 0; c < 3; ++c)
                p[c] = wa * (s.x * a.m[0][c] + s.y * a.m[1][c] + s.z * a.m[2][c] + a.m[3][c]) +
                       wb * (s.x * b.m[0][c] + s.y * b.m[1][c] + s.z * b.m[2][c] + b.m[3][c]);
            skinned[v] = {p[0], p[1], p[2], s.colour};
        }
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(skinned.size() * sizeof(Out)), skinned.data());
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.size()), GL_UNSIGNED_SHORT, nullptr);
        screen.swap();
    }
    state.SetItemsProcessed(state.iterations());
    // Released after the loop, outside the timed part.
    gl.DeleteBuffers(2, buffers);
    gl.DeleteVertexArrays(1, &vao);
    gl.DeleteProgram(program);
}

void BM_PlainGlSkinnedSixtyBones(benchmark::State& state)
{
    prepareDesktop();
    {
        plaingl::Screen screen;
        // If the context cannot be opened, the benchmark is skipped. The screen still closes at
        // the end of the block, before the monitors are cleared.
        if (screen.open(640, 480))
            drawPlainSkin(state, screen);
        else
            state.SkipWithError("no context");
    }
    compat::testing::setMonitors({});
}
BENCHMARK(BM_PlainGlSkinnedSixtyBones)->Unit(benchmark::kMillisecond);

} // namespace
