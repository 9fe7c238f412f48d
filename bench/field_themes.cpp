// One frame of the generated demo course in each of the twelve visual
// themes, opened through the field manager with the generated models and
// textures (the stand-in assets, bench/stand_in_assets.h), two seconds into
// play: every visible block, the backgrounds, Galaxy's 3000
// stars, MoonNight's 1000 with its moon and clouds, DuskSky's 300 clouds,
// drawn by the view through the render manager into its 800 x 600 target,
// copied to the screen and presented (BM_ThemeFrame).
//
// Beside it, in the same run, a plain OpenGL 3.3 loop draws the same
// triangles with the same textures into a framebuffer object of the same
// size, copied and swapped (BM_PlainGlThemeFrame): the background model's
// triangles, the stars and clouds projected and placed on the CPU each frame
// as the view does and drawn in one call per layer, and one draw per visible
// block (a textured cube, or Forest's block model). Items are frames; the
// view should reach at least 60% of the plain loop's frames per second for
// every theme.
#include "bench/plain_gl.h"
#include "bench/render_stage.h"
#include "bench/stand_in_assets.h"
#include "field/BlockCell.h"
#include "field/FieldManager.h"
#include "field/themes/FieldVisualThemes.h"
#include "field/themes/ThemeBackground.h"
#include "game/objects/PlayerSide.h"
#include "image/IarReader.h"
#include "render3d/ResourceLoading.h"
#include "render3d/model/Model.h"
#include "tests/render3d/RecordingDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumo::FieldManager;
using lumo::FieldView;
using nuvo::math::vecmath::Matrix4;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

// Both rigs share the 800 x 600 target; the 120 steps before timing are the two seconds of play.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kField = 1;
constexpr int kSteps = 120;

// What each theme draws, by resource name ("" for none).
struct ThemeLook {
    const char* name;
    const char* back;       // background model, lit with its materials
    const char* sky;        // sky dome texture on "mesh/sky_sphere", unlit
    const char* block;      // block texture; none for Forest's block models
    const char* stars;
    const char* moon;
    const char* clouds;
    // Only Island sets this, so its background is alpha-blended in the plain loop; every other
    // background overwrites what is behind it.
    bool blendedBack;
};

// Both benchmarks index this array with DenseRange(0, 11), so it must keep exactly twelve entries
// in that order. Black has neither a back model nor a sky, so the plain loop draws no background
// for it.
const ThemeLook kLooks[] = {
    {"Black", "", "", "vt_sea_block_stone1", "", "", "", false},
    {"MoonNight", "", "vt_moonnight_sky", "vt_moonnight_block_woodbox", "vt_moonnight_stars", "vt_moonnight_moon",
     "vt_moonnight_cloud", false},
    {"Sea", "vt_sea_back", "", "vt_sea_block_stone1", "", "", "", false},
    {"Cyber", "vt_cyber_back", "", "vt_cyber_block", "", "", "", false},
    {"Desert", "vt_desert_back", "", "vt_desert_block", "", "", "", false},
    {"Castle", "vt_castle_back", "", "vt_castle_block", "", "", "", false},
    {"CloudSeaBlue", "vt_cloudseablue_back", "", "vt_cloudseablue_block", "", "", "", false},
    {"Forest", "vt_forest_back", "", "", "", "", "", false},
    {"Galaxy", "", "vt_galaxy_sky", "vt_galaxy_block", "vt_galaxy_stars", "", "", false},
    {"BlueSky", "vt_bluesky_back", "", "vt_bluesky_block", "", "", "vt_bluesky_cloud", false},
    {"DuskSky", "vt_dusksky_back", "", "vt_dusksky_block", "", "", "vt_dusksky_cloud", false},
    {"Island", "vt_island_back", "", "vt_island_block", "", "", "vt_island_cloud", true},
};

// The stage opened on the device, the player at its entrance, the theme's
// sky made from the view's first seed, two seconds of play.
std::unique_ptr<FieldManager> openStage(const std::shared_ptr<nuvo::d3d::RenderDevice>& device,
                                        const std::shared_ptr<nuvo::d3d::RenderManager>& renderManager,
                                        const char* theme)
{
    // Returns null if the manager fails to open or the theme's resources fail to load, and each
    // caller turns that into a skipped run.
    ro2::registerPlayerSide();
    auto manager = std::make_unique<FieldManager>();
    FieldManager::OpenParams params;
    params.fieldNumber = kField;
    params.randomSeed = 7u;
    params.resourceBase = gamebench::standInAssets().string() + "/";
    params.renderDevice = device;
    params.renderManager = renderManager;
    if (!manager->open(params))
        return nullptr;
    FieldView& view = *manager->getView();
    view.setVisualTheme(theme);
    // Seeding with a fixed value after the theme is set and before its resources load gives the
    // same stars and clouds on every run, in both rigs.
    view.getRandomEngine().seed(5489u);
    if (!view.getTheme()->loadResources(*device, view))
        return nullptr;
    // The player is placed and the view prepared before play starts, and the camera is snapped so
    // it sits at its target before the 120 steps.
    manager->placePlayer(0);
    manager->prepareView();
    manager->getModel()->startPlay();
    view.getCamera().snap();
    for (int i = 0; i < kSteps; ++i)
        manager->getModel()->step();
    return manager;
}

// ---- the field view ----

struct ViewRig {
    benchstage::RenderStage stage;
    std::unique_ptr<FieldManager> field;

    // Fails if either the render stage or the field won't open. One frame is rendered before
    // returning, so first-frame costs fall outside the timed loop.
    bool open(const char* theme)
    {
        if (!stage.open(kWidth, kHeight))
            return false;
        field = openStage(stage.device, stage.manager, theme);
        if (!field)
            return false;
        frame();
        return true;
    }
    void frame() { stage.render(); }
};

// The benchmark argument picks the theme from kLooks, and its name becomes the label. Items are
// frames, so the items rate reads as frames per second.
void BM_ThemeFrame(benchmark::State& state)
{
    const ThemeLook& look = kLooks[state.range(0)];
    state.SetLabel(look.name);
    ViewRig rig;
    if (!rig.open(look.name)) {
        state.SkipWithError("no view");
        return;
    }
    for (auto _ : state)
        rig.frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThemeFrame)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the plain OpenGL 3.3 loop ----

const char* const kFragment = R"(#version 330 core
in vec3 v_normal;
in vec2 v_tex;
uniform sampler2D u_texture;
uniform int u_textured;
uniform int u_lit;
uniform vec3 u_light;
uniform vec4 u_colour;
uniform int u_alphaTest;
out vec4 o_colour;
void main()
{
    vec4 c = u_colour;
    if (u_lit != 0)
        c.rgb *= clamp(0.5 + 0.8 * max(dot(normalize(v_normal), -u_light), 0.0), 0.0, 1.0);
    if (u_textured != 0)
        c *= texture(u_texture, v_tex);
    if (u_alphaTest != 0 && c.a < 1.0 / 255.0)
        discard;
    o_colour = c;
}
)";

// 32 bytes: position, normal and texture coordinates at byte offsets 0, 12 and 24. These offsets
// match the attribute pointers in upload and the eight floats modelTriangles reads from each model
// vertex.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Triangles in one vertex array object, drawn by ranges.
struct Geometry {
    // A slice of the element buffer, with a start and a count in indices, drawn with its own
    // colour uniform.
    struct Range {
        GLsizei start = 0, count = 0;
        Vector4 colour{1, 1, 1, 1};
    };
    // indices stays 0 for unindexed geometry such as the quad buffer, and the destructor skips
    // deleting it then.
    GLuint vao = 0, vertices = 0, indices = 0;
    std::vector<Range> ranges;
};

// Builds a unit cube spanning 0 to 1 on each axis: four vertices per face, 24 in all, and 36
// indices appended to the caller's vector. For face (1,0,0), axis is 0, u is 1 and v is 2. Then k
// = 3 gives the vertex (1,1,1) with texture coordinates (1,1).
std::vector<Vertex> cubeVertices(std::vector<uint32_t>& indices)
{
    std::vector<Vertex> out;
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : faces) {
        const int axis = n[0] != 0 ? 0 : n[1] != 0 ? 1 : 2;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const auto base = static_cast<uint32_t>(out.size());
        for (int k = 0; k < 4; ++k) {
            float p[3];
            p[axis] = n[axis] > 0 ? 1.0f : 0.0f;
            p[u] = static_cast<float>(k & 1);
            p[v] = static_cast<float>(k >> 1);
            out.push_back({p[0], p[1], p[2], n[0], n[1], n[2], static_cast<float>(k & 1), static_cast<float>(k >> 1)});
        }
        // Two triangles per face over its four corners, offset by the face's first vertex.
        for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u})
            indices.push_back(base + i);
    }
    return out;
}

// A model's triangles in its own space: each mesh placed by its bone, one
// range per subset with its material's diffuse colour.
void modelTriangles(const nuvo::d3d::Model& model, std::vector<Vertex>& vertices, std::vector<uint32_t>& indices,
                    std::vector<Geometry::Range>& ranges)
{
    // Meshes without vertex or index data, or with a stride under 32 bytes, are skipped, because
    // every vertex is read as eight floats. A larger stride is stepped over and its extra bytes
    // are ignored.
    for (size_t m = 0; m < model.getMeshCount(); ++m) {
        const auto mesh = model.getMesh(m);
        const auto& vc = mesh->getVertexContainer();
        const auto& ic = mesh->getIndexContainer();
        if (!vc || !ic || vc->stride < 32)
            continue;
        // Meshes without a bone are left in model space.
        const Matrix4 bone = mesh->getBone() ? mesh->getBone()->getWorldMatrix() : Matrix4::identity();
        const auto base = static_cast<uint32_t>(vertices.size());
        // Stops once fewer than 32 bytes remain, so a trailing partial vertex is never read.
        for (size_t at = 0; at + 32 <= vc->bytes.size(); at += vc->stride) {
            float f[8];
            std::memcpy(f, vc->bytes.data() + at, sizeof f);
            const Vector3 p = nuvo::math::vecmath::transformPoint(bone, Vector3(f[0], f[1], f[2]));
            // The normal goes through the bone's 3x3 part only, with no translation. It is not
            // renormalised here, because the fragment shader normalises it.
            const Vector3 n(f[3] * bone.m[0][0] + f[4] * bone.m[1][0] + f[5] * bone.m[2][0],
                            f[3] * bone.m[0][1] + f[4] * bone.m[1][1] + f[5] * bone.m[2][1],
                            f[3] * bone.m[0][2] + f[4] * bone.m[1][2] + f[5] * bone.m[2][2]);
            vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, f[6], f[7]});
        }
        // Any index size other than 4 is read as 2 bytes.
        const uint32_t size = ic->indexSize == 4 ? 4 : 2;
        for (const auto& subset : mesh->getSubsets()) {
            Geometry::Range range;
            range.start = static_cast<GLsizei>(indices.size());
            for (uint32_t i = 0; i < subset.indexCount; ++i) {
                // A subset that would read past the end of the index data stops early, and its
                // count covers only the indices actually read.
                const size_t at = (size_t(subset.startIndex) + i) * size;
                if (at + size > ic->bytes.size())
                    break;
                uint32_t index = 0;
                std::memcpy(&index, ic->bytes.data() + at, size);
                // All meshes share one vertex array, so each mesh's indices are shifted by the
                // number of vertices that came before it.
                indices.push_back(base + index);
            }
            range.count = static_cast<GLsizei>(indices.size()) - range.start;
            // Subsets without a material stay white.
            if (subset.material)
                range.colour = subset.material->diffuse;
            ranges.push_back(range);
        }
    }
}

// One block draw: its world matrix, its texture (0 draws untextured), and the geometry whose
// ranges it draws.
struct Block {
    Matrix4 world;
    GLuint texture = 0;
    const Geometry* geometry = nullptr;
};

struct PlainRig {
    // The same stage on a recording device: the camera, the theme's stars
    // and clouds, and the models' triangles.
    std::shared_ptr<recording::RecordingDevice> recorder = std::make_shared<recording::RecordingDevice>();
    // The field opened on the recording device; it provides the camera, the theme objects and the
    // model resources.
    std::unique_ptr<FieldManager> field;
    const ThemeLook* look = nullptr;

    plaingl::Context target;
    // Refers into target, which is declared above, so target is constructed first.
    plaingl::Gl& gl = target.gl;
    GLuint program = 0;
    // Uniform locations, looked up once in open and -1 until then.
    GLint uWorld = -1, uViewProjection = -1, uTextured = -1, uLit = -1, uLight = -1, uColour = -1, uAlphaTest = -1;
    // Textures cached by name. A failed load is cached as 0, so it isn't retried every frame.
    std::map<std::string, GLuint> textures;
    std::vector<std::unique_ptr<Geometry>> geometries;
    // These point into geometries, whose unique_ptrs keep each Geometry at a fixed address as the
    // vector grows.
    Geometry* cube = nullptr;
    Geometry* background = nullptr;
    Geometry* quads = nullptr;
    std::vector<Block> blocks;
    Matrix4 viewProjection;
    Vector3 eye, light;
    // Quad vertices collected by quad and sent and cleared by drawQuads.
    std::vector<Vertex> quadVertices;

    // The stage renders once into the recorder to capture the view-projection matrix, the eye and
    // the light. These stay fixed for every timed frame, because the plain loop never steps the
    // model. The field must open before the GL context work, since uploadModel reads the field's
    // resources.
    bool open(const ThemeLook& which)
    {
        look = &which;
        field = openStage(recorder, nullptr, which.name);
        if (!field)
            return false;
        FieldView& view = *field->getView();
        view.render(*recorder);
        viewProjection = view.getViewProjectionMatrix();
        eye = view.getCameraPosition();
        light = view.getTheme()->getLightDirection();

        if (!target.open(kWidth, kHeight))
            return false;
        program = gl.program(plaingl::kWorldVertex, kFragment);
        if (!program)
            return false;
        uWorld = gl.GetUniformLocation(program, "u_world");
        uViewProjection = gl.GetUniformLocation(program, "u_viewProjection");
        uTextured = gl.GetUniformLocation(program, "u_textured");
        uLit = gl.GetUniformLocation(program, "u_lit");
        uLight = gl.GetUniformLocation(program, "u_light");
        uColour = gl.GetUniformLocation(program, "u_colour");
        uAlphaTest = gl.GetUniformLocation(program, "u_alphaTest");

        std::vector<uint32_t> indices;
        std::vector<Vertex> vertices = cubeVertices(indices);
        cube = upload(vertices, indices, {{0, static_cast<GLsizei>(indices.size()), {1, 1, 1, 1}}});
        // The quad buffer starts with 4 x 4096 zeroed vertices and no indices. Each batch in
        // drawQuads replaces its contents.
        quads = upload(std::vector<Vertex>(4 * 4096), {}, {});
        // A back model takes precedence over the sky sphere; a theme with neither gets no
        // background.
        if (*look->back)
            background = uploadModel(std::string("mesh/") + look->back);
        else if (*look->sky)
            background = uploadModel("mesh/sky_sphere");
        // The cube must be uploaded before collectBlocks, which gives it to every non-Forest
        // block.
        collectBlocks(view);
        frame();
        return true;
    }

    // An empty name gives 0 without caching. Otherwise the .iar image is loaded once from the
    // assets' texture folder and uploaded as RGBA8.
    GLuint texture(const std::string& name)
    {
        if (name.empty())
            return 0;
        if (auto it = textures.find(name); it != textures.end())
            return it->second;
        const auto path = gamebench::standInAssets() / "sysres" / "texture" / (name + ".iar");
        const auto image = nuvo::image::readIarImageFile(path.string().c_str(), 0);
        GLuint id = 0;
        if (image) {
            const bool alpha = image->getFormat() == nuvo::image::kFormatArgb;
            std::vector<uint32_t> texels(size_t(image->width) * size_t(image->height));
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x) {
                    // Each texel is one 32-bit word, read with GL_BGRA and 8_8_8_8_REV so that the
                    // top byte is alpha. Three-byte pixels overwrite only the low bytes, so the
                    // 0xFF000000 start leaves them opaque.
                    uint32_t word = 0xFF000000u;
                    std::memcpy(&word, image->getPixelAddress(x, y), alpha ? 4 : 3);
                    texels[size_t(y) * size_t(image->width) + size_t(x)] = word;
                }
            gl.GenTextures(1, &id);
            gl.BindTexture(GL_TEXTURE_2D, id);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_BGRA,
                          GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
            // No mipmaps are made, so the minifying filter must be set to a non-mipmap mode;
            // otherwise the texture is incomplete and samples as black.
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        textures[name] = id;
        return id;
    }

    // Takes ownership in geometries and returns a pointer into it. The vertex array is bound
    // first, so the element buffer binding and the three attribute pointers are recorded in it.
    // Geometry without indices gets stream usage and no element buffer.
    Geometry* upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                     std::vector<Geometry::Range> ranges)
    {
        auto g = std::make_unique<Geometry>();
        g->ranges = std::move(ranges);
        gl.GenVertexArrays(1, &g->vao);
        gl.BindVertexArray(g->vao);
        gl.GenBuffers(1, &g->vertices);
        gl.BindBuffer(GL_ARRAY_BUFFER, g->vertices);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                      indices.empty() ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        if (!indices.empty()) {
            gl.GenBuffers(1, &g->indices);
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->indices);
            // Indices are 32-bit, matching GL_UNSIGNED_INT and the start * 4 byte offsets in
            // frame.
            gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                          GL_STATIC_DRAW);
        }
        const auto stride = static_cast<GLsizei>(sizeof(Vertex));
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(12));
        gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(24));
        for (GLuint a : {0u, 1u, 2u})
            gl.EnableVertexAttribArray(a);
        geometries.push_back(std::move(g));
        return geometries.back().get();
    }

    // Returns null when the model isn't in the field's resources. A null background is then not
    // drawn, and Forest blocks given a null model are dropped.
    Geometry* uploadModel(const std::string& name)
    {
        const auto model = nuvo::d3d::getModelFromContext(field->getResources().get(), name);
        if (!model)
            return nullptr;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        std::vector<Geometry::Range> ranges;
        modelTriangles(*model, vertices, indices, ranges);
        return upload(vertices, indices, std::move(ranges));
    }

    // The cells the view draws: solid, not invisible, their sphere inside
    // the frustum.
    void collectBlocks(FieldView& view)
    {
        // Forest has no block texture, so its blocks use the top and middle block models instead
        // of the cube.
        const Geometry* top = nullptr;
        const Geometry* middle = nullptr;
        if (!*look->block) {
            top = uploadModel("mesh/vt_forest_block_top");
            middle = uploadModel("mesh/vt_forest_block_mid");
        }
        // Normalising the frustum planes makes planeDistance a world-space distance, comparable
        // with the radius.
        auto planes = nuvo::math::vecmath::frustumPlanes(view.getViewProjectionMatrix());
        for (Vector4& p : planes)
            p = nuvo::math::normalizePlane(p);
        for (const auto& plain : field->getModel()->getGrid()->getPlains()) {
            const Vector3 size{plain->getSizeX(), plain->getSizeY(), plain->getSizeZ()};
            // Half the cell diagonal bounds each cell of the plain. For a 1 x 1 x 1 cell that is
            // about 0.866, so a cell is culled only when its centre lies more than that far
            // outside some plane.
            const float radius = 0.5f * nuvo::math::vecmath::length(size);
            for (int z = 0; z < plain->getCountZ(); ++z)
                for (int y = 0; y < plain->getCountY(); ++y)
                    for (int x = 0; x < plain->getCountX(); ++x) {
                        const uint32_t value = plain->getCell(x, y, z);
                        if (!lumo::BlockCell::isSolid(value) || lumo::BlockCell::isInvisible(value))
                            continue;
                        const lumo::Box box = plain->getCellBox(x, y, z);
                        const Vector3 centre = (box.min + box.max) * 0.5f;
                        bool outside = false;
                        for (const Vector4& p : planes)
                            outside = outside || nuvo::math::planeDistance(p, centre) + radius < 0.0f;
                        if (outside)
                            continue;
                        Block block;
                        const Vector3 extent = box.max - box.min;
                        // Scales the 0-to-1 cube to the box's extent and moves it to the box's
                        // minimum corner.
                        block.world = nuvo::math::vecmath::mul(Matrix4::makeScale(extent.x, extent.y, extent.z),
                                                               Matrix4::makeTranslation(box.min));
                        block.geometry = cube;
                        // Conveyor and slippery cells take their common textures over the theme's
                        // block texture.
                        if (lumo::BlockCell::isConveyor(value)) {
                            block.texture = texture("block_common_conveyer_side");
                        } else if (lumo::BlockCell::isSlippery(value)) {
                            block.texture = texture("block_common_frozen");
                        } else if (*look->block) {
                            block.texture = texture(look->block);
                        } else {
                            // A Forest block with a solid cell above it gets the middle model, and
                            // one without gets the top model. It is placed by half its extent
                            // around the centre rather than from its corner.
                            const bool above = lumo::BlockCell::isSolid(plain->getCell(x, y + 1, z));
                            block.geometry = above ? middle : top;
                            block.world = Matrix4::makeScaleTranslation(extent * 0.5f, centre);
                        }
                        if (block.geometry)
                            blocks.push_back(block);
                    }
        }
    }

    // Appends two triangles (six vertices) already transformed by world, so a whole batch draws
    // with one call. The y values are negated, so the quad extends downward from y0 to y1. The
    // normal is fixed because quads are drawn unlit.
    void quad(const Matrix4& world, float x0, float y0, float x1, float y1, float s0 = 0.0f, float t0 = 0.0f,
              float s1 = 1.0f, float t1 = 1.0f)
    {
        const Vector3 c[4] = {{x0, -y0, 0}, {x1, -y0, 0}, {x1, -y1, 0}, {x0, -y1, 0}};
        const float uv[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int k : order) {
            const Vector3 p = nuvo::math::vecmath::transformPoint(world, c[k]);
            quadVertices.push_back({p.x, p.y, p.z, 0, 0, -1, uv[k][0], uv[k][1]});
        }
    }

    // Skips the batch when it is empty or has no texture. Otherwise it re-uploads the batch into
    // the quad buffer, draws it with one call and clears it. Additive blending is used for stars,
    // and alpha blending for the moon and clouds. The alpha test is switched on only for this draw
    // and discards nearly transparent texels.
    void drawQuads(GLuint tex, const Vector4& colour, bool additive, const Matrix4& vp)
    {
        if (quadVertices.empty() || !tex)
            return;
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        const Matrix4 identity = Matrix4::identity();
        gl.UniformMatrix4fv(uViewProjection, 1, GL_FALSE, &vp.m[0][0]);
        gl.UniformMatrix4fv(uWorld, 1, GL_FALSE, &identity.m[0][0]);
        gl.Uniform1i(uLit, 0);
        gl.Uniform1i(uTextured, 1);
        gl.Uniform1i(uAlphaTest, 1);
        gl.Uniform4f(uColour, colour.x, colour.y, colour.z, colour.w);
        gl.BindTexture(GL_TEXTURE_2D, tex);
        gl.BindVertexArray(quads->vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, quads->vertices);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVertices.size() * sizeof(Vertex)),
                      quadVertices.data(), GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quadVertices.size()));
        gl.Uniform1i(uAlphaTest, 0);
        quadVertices.clear();
    }

    void frame()
    {
        FieldView& view = *field->getView();
        // Depth testing and writing stay off while the background, stars, moon and clouds are
        // drawn back to front. They are switched on only for the blocks.
        target.begin(0, 0, 0);
        gl.UseProgram(program);
        gl.Uniform3f(uLight, light.x, light.y, light.z);
        gl.Uniform1i(uAlphaTest, 0);
        gl.Disable(GL_DEPTH_TEST);
        gl.DepthMask(GL_FALSE);

        // The background around the camera.
        const float sky = view.getFarDistance() - 10.0f;
        if (background) {
            // The background is scaled to just inside the far distance and centred on the eye, so
            // it surrounds the camera without being clipped.
            const Matrix4 world = Matrix4::makeScaleTranslation(sky, eye);
            const GLuint tex = texture(look->sky);
            if (look->blendedBack) {
                gl.Enable(GL_BLEND);
                gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                gl.Disable(GL_BLEND);
            }
            gl.UniformMatrix4fv(uViewProjection, 1, GL_FALSE, &viewProjection.m[0][0]);
            gl.UniformMatrix4fv(uWorld, 1, GL_FALSE, &world.m[0][0]);
            // A textured sky draws unlit. A back model has no sky texture, so it draws lit with
            // each range's material colour.
            gl.Uniform1i(uLit, tex ? 0 : 1);
            gl.Uniform1i(uTextured, tex ? 1 : 0);
            gl.BindTexture(GL_TEXTURE_2D, tex);
            gl.BindVertexArray(background->vao);
            for (const auto& r : background->ranges) {
                gl.Uniform4f(uColour, r.colour.x, r.colour.y, r.colour.z, r.colour.w);
                gl.DrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(static_cast<size_t>(r.start) * 4));
            }
        }

        // Stars: projected on the CPU, 8 x 8 pixels each, added.
        const std::vector<lumo::Star>* stars = nullptr;
        // Galaxy places its stars one unit nearer than the sky, and MoonNight places them on the
        // sky itself.
        float starDistance = sky;
        if (auto* galaxy = dynamic_cast<lumo::FieldVisualThemeGalaxy*>(view.getTheme().get())) {
            stars = &galaxy->getStars();
            starDistance = sky - 1.0f;
        } else if (auto* night = dynamic_cast<lumo::FieldVisualThemeMoonNight*>(view.getTheme().get())) {
            stars = &night->getStars();
        }
        if (stars) {
            // 8 pixels in normalised device units: 2 x 8 / 800 = 0.02 across and 2 x 8 / 600 is
            // about 0.0267 down.
            const float px = 2.0f * 8.0f / kWidth, py = 2.0f * 8.0f / kHeight;
            for (const lumo::Star& star : *stars) {
                const Vector3 p = nuvo::math::vecmath::transformPoint(viewProjection, eye + star.direction * starDistance);
                // Stars outside the clip volume are skipped; the negated test also drops any NaN
                // position.
                if (!(p.z >= 0.0f && p.z <= 1.0f && p.x >= -1.0f && p.x <= 1.0f && p.y >= -1.0f && p.y <= 1.0f))
                    continue;
                // kind picks a cell of a 4 x 4 atlas. For example, kind 6 gives s0 = 0.5 and t0 =
                // 0.25.
                const float s0 = static_cast<float>(star.kind % 4) * 0.25f;
                const float t0 = static_cast<float>(star.kind / 4) * 0.25f;
                // The quad is placed directly in device space at depth 0.5, which is why the star
                // batch is drawn with an identity view-projection.
                quad(Matrix4::makeTranslation(p.x, p.y, 0.5f), 0, 0, px, py, s0, t0, s0 + 0.25f, t0 + 0.25f);
            }
            drawQuads(texture(look->stars), {1, 1, 1, 1}, true, Matrix4::identity());
        }

        // The moon and the clouds: billboards placed on the CPU.
        if (*look->moon) {
            quad(view.makeBillboardMatrix(lumo::getMoonCentre(view), 76.0f), -0.5f, -0.5f, 0.5f, 0.5f);
            drawQuads(texture(look->moon), {1, 1, 1, 1}, false, viewProjection);
        }
        const lumo::CloudLayer* clouds = nullptr;
        float drift = 0.0f;
        if (auto* cloudy = dynamic_cast<lumo::FieldVisualThemeCloudy*>(view.getTheme().get())) {
            clouds = &cloudy->getCloudLayer();
            // Only cloudy themes drift, by model time x 40. Since the model isn't stepped here,
            // the drift is the same in every timed frame. MoonNight's clouds keep zero drift.
            drift = view.getModelTime() * 40.0f;
        } else if (auto* night = dynamic_cast<lumo::FieldVisualThemeMoonNight*>(view.getTheme().get())) {
            clouds = &night->getCloudLayer();
        }
        if (clouds) {
            for (const lumo::Cloud& cloud : clouds->getClouds()) {
                const Vector3 drifted = clouds->getDriftedPosition(cloud, drift, 0.0f);
                Matrix4 world;
                // Clouds whose matrix can't be made are left out of the batch.
                if (lumo::CloudLayer::makeCloudMatrix(view, drifted, cloud.scale, world))
                    quad(world, -0.5f, -0.5f, 0.5f, 0.5f);
            }
            drawQuads(texture(look->clouds), {1, 1, 1, clouds->getAlpha()}, false, viewProjection);
        }

        // One draw per block.
        gl.Disable(GL_BLEND);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthMask(GL_TRUE);
        gl.UniformMatrix4fv(uViewProjection, 1, GL_FALSE, &viewProjection.m[0][0]);
        gl.Uniform1i(uLit, 1);
        // Starting with an impossible texture makes the first block bind. After that, geometry and
        // texture are rebound only when they differ from the previous block, so the order of
        // blocks from collectBlocks sets how many binds happen.
        GLuint bound = ~0u;
        const Geometry* vao = nullptr;
        for (const Block& block : blocks) {
            if (block.geometry != vao) {
                vao = block.geometry;
                gl.BindVertexArray(vao->vao);
            }
            if (block.texture != bound) {
                bound = block.texture;
                gl.BindTexture(GL_TEXTURE_2D, bound);
                gl.Uniform1i(uTextured, bound ? 1 : 0);
            }
            gl.UniformMatrix4fv(uWorld, 1, GL_FALSE, &block.world.m[0][0]);
            // A cube has one white range. A Forest model may have several, each drawn with its own
            // colour.
            for (const auto& r : vao->ranges) {
                gl.Uniform4f(uColour, r.colour.x, r.colour.y, r.colour.z, r.colour.w);
                gl.DrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(static_cast<size_t>(r.start) * 4));
            }
        }
        target.present();
    }

    // Deleting GL objects needs this rig's context current, and is skipped when no context was
    // ever created. The field is released after the GL objects.
    ~PlainRig()
    {
        if (target.context) {
            SDL_GL_MakeCurrent(target.window, target.context);
            for (const auto& g : geometries) {
                gl.DeleteBuffers(1, &g->vertices);
                if (g->indices)
                    gl.DeleteBuffers(1, &g->indices);
                gl.DeleteVertexArrays(1, &g->vao);
            }
            for (const auto& [name, id] : textures)
                if (id)
                    gl.DeleteTextures(1, &id);
            if (program)
                gl.DeleteProgram(program);
        }
        field.reset();
        compat::testing::setMonitors({});
    }
};

void BM_PlainGlThemeFrame(benchmark::State& state)
{
    const ThemeLook& look = kLooks[state.range(0)];
    state.SetLabel(look.name);
    compat::testing::enableHeadless();
    plaingl::desktop();
    PlainRig rig;
    if (!rig.open(look)) {
        state.SkipWithError("no context or stage");
        return;
    }
    for (auto _ : state)
        rig.frame();
    // Reports how many blocks survived culling, so the count can be compared across themes.
    state.counters["blocks"] = static_cast<double>(rig.blocks.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainGlThemeFrame)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
