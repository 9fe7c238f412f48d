// Models drawn through the OpenGL-backed device and read back: a skinned
// mesh against the same mesh skinned on the processor and drawn rigid, and a
// material's texture found by name.
#include "render3d/ResourceLoading.h"
#include "render3d/model/Model.h"

#include "image/IarReader.h"
#include "platform/util/ContentContext.h"
#include "tests/render3d/D3DRig.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vmd_writer.h"

#include <cstring>

namespace {

using namespace nuvo::d3d;
using d3drig::rgbAt;
using nuvo::math::vecmath::mul;

// Fixture on the rig; picture() draws one model into a freshly cleared frame and returns the frame
// read back, so two models drawn in turn can be compared pixel for pixel.
struct ModelPicture : d3drig::Rig {
    nuvo::image::ImagePtr picture(Model& model, bool useMaterials)
    {
        EXPECT_TRUE(device->beginScene());
        // Every state is set again on each call, so the second picture of a test starts from the
        // same device state as the first rather than from what the last draw left behind.
        device->clear(true, true, nuvo::image::Color(0xFF000000u));
        device->setLightingEnable(false);
        device->setZEnable(false);
        device->setAlphaBlendEnable(false);
        // Culling is off so both triangles of each grid cell show, whatever winding the
        // transformed vertices end up with, for example after the quarter turn.
        d3d()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // With identity view and projection, vertex x and y act as clip coordinates directly, so
        // the grid's [-0.75, 0.75] square covers the middle of the target.
        device->setViewTransform(Matrix4::identity());
        device->setProjectionTransform(Matrix4::identity());
        device->setTextureStageModulate();
        device->setTextureFilter(0, 0, 0);
        // No texture at stage 0, so meshes drawn without materials take their colour from the
        // vertices.
        device->setTexture(nullptr, 0);
        model.draw(device.get(), Matrix4::identity(), useMaterials);
        // The target is read back before endScene, while the scene that drew into it is still
        // open.
        auto image = device->getRenderTargetImage();
        device->endScene();
        return image;
    }
};

// Per channel, the largest difference of two pictures of one size.
int largestDifference(const nuvo::image::Image& a, const nuvo::image::Image& b)
{
    // Only the first three bytes of each pixel are compared, and only a's size bounds the loops,
    // so b must be at least as large. Subtracting uint8_t values promotes them to int, so abs sees
    // a negative difference rather than a wrapped byte.
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.getPixelAddress(x, y);
            const uint8_t* q = b.getPixelAddress(x, y);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(p[c] - q[c]));
        }
    return worst;
}

// Counts pixels whose rgbAt value is nonzero; the skinning test expects more than 20000 of them.
int litPixels(const nuvo::image::Image& a)
{
    int lit = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            lit += rgbAt(a, x, y) != 0;
    return lit;
}

// A 5 x 5 grid of vertices over [-0.75, 0.75]^2, two triangles per cell.
constexpr int kSide = 5;

// One grid vertex as the test builds it, before it is written into either byte layout.
struct GridVertex {
    float x, y, z;
    float weight;   // of palette entry 0; entry 1 takes the rest
    DWORD colour;
};

// Vertices go row by row, so vertex (row, col) sits at index row * 5 + col, which gridIndices
// relies on. Steps of 0.375 take x and y from -0.75 at column 0 to 0.75 at column 4. The weight
// falls by 0.25 per column, from 1 at column 0 to 0 at column 4. Red rises by 40 per column and
// green by 40 per row, from 60 to 220, so no two vertices share a colour.
std::vector<GridVertex> grid()
{
    std::vector<GridVertex> out;
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col)
            out.push_back({-0.75f + 0.375f * static_cast<float>(col), -0.75f + 0.375f * static_cast<float>(row),
                           0.5f, 1.0f - 0.25f * static_cast<float>(col),
                           0xFF000080u | static_cast<DWORD>(60 + 40 * col) << 16 |
                               static_cast<DWORD>(60 + 40 * row) << 8});
    return out;
}

// Each index is two bytes, low byte first with a zero high byte, which holds because the largest
// index is 24. Each of the 4 by 4 cells adds the triangles (v, v+1, v+5) and (v+5, v+1, v+6), 96
// indices or 192 bytes in all.
std::shared_ptr<IndexContainerFreeFormat> gridIndices()
{
    auto indices = std::make_shared<IndexContainerFreeFormat>();
    indices->indexSize = 2;
    auto put = [&](int v) {
        indices->bytes.push_back(static_cast<uint8_t>(v));
        indices->bytes.push_back(0);
    };
    for (int row = 0; row + 1 < kSide; ++row)
        for (int col = 0; col + 1 < kSide; ++col) {
            const int v = row * kSide + col;
            for (int i : {v, v + 1, v + kSide, v + kSide, v + 1, v + kSide + 1})
                put(i);
        }
    return indices;
}

// Appends the raw bytes of value in host byte order; both vertex layouts below are just these
// appends in sequence.
template <class T>
void append(std::vector<uint8_t>& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

std::shared_ptr<Mesh> gridMesh(std::shared_ptr<VertexContainerFreeFormat> vertices)
{
    auto mesh = std::make_shared<Mesh>("grid");
    mesh->setVertexContainer(std::move(vertices));
    mesh->setIndexContainer(gridIndices());
    // 192 bytes of two-byte indices gives 96.
    const uint32_t count = static_cast<uint32_t>(mesh->getIndexContainer()->bytes.size() / 2);
    // The subset fields, in the order the vmd test reads them, are primitive type 4, start index
    // 0, all 96 indices, minimum vertex 0, all 25 vertices and no material.
    mesh->addSubset({4, 0, count, 0, kSide * kSide, nullptr});
    return mesh;
}

// A quarter turn about z, written exactly.
Matrix4 quarterTurn()
{
    // Exact 0 and ±1 leave no rounded cosine term that the processor and the device could treat
    // differently. With the row-vector convention used below, row 0 becomes (0, 1, 0), so x = 1
    // maps to y = 1.
    Matrix4 m = Matrix4::identity();
    m.m[0][0] = 0;
    m.m[0][1] = 1;
    m.m[1][0] = -1;
    m.m[1][1] = 0;
    return m;
}

// The palette entries for the skinned mesh are built from the bind pose, so it has to be computed
// with both bones in place and before any current matrix changes.
TEST_F(ModelPicture, SkinnedMeshEqualsTheMeshSkinnedByTheReferenceAndDrawnRigid)
{
    start();
    // Two bones at bind pose, then moved; the mesh is stored in the root's space.
    auto root = std::make_shared<Bone>("root", Matrix4::identity());
    auto arm = std::make_shared<Bone>("arm", Matrix4::makeTranslation(0.25f, 0, 0));
    arm->setParent(*root);
    Model skinned;
    skinned.addBone(root);
    skinned.addBone(arm);
    skinned.computeBindPose();
    // Moving both bones makes the two palette entries differ from identity and from each other.
    root->setCurrentMatrix(Matrix4::makeTranslation(0, 0.125f, 0), true);
    arm->setCurrentMatrix(quarterTurn(), true);

    // Position, one weight, four indices (entries 0 and 1), colour.
    auto blended = std::make_shared<VertexContainerFreeFormat>();
    blended->fvf = 0x1000 | 0x008 | 0x040;
    // 24 bytes per vertex: three position floats, the weight float, the four-byte index word and
    // the colour word, matching the appends in the loop.
    blended->stride = 24;
    for (const auto& v : grid()) {
        append(blended->bytes, v.x);
        append(blended->bytes, v.y);
        append(blended->bytes, v.z);
        append(blended->bytes, v.weight);
        append(blended->bytes, DWORD{0x00000100u});
        append(blended->bytes, v.colour);
    }
    auto mesh = gridMesh(blended);
    // The mesh hangs on root, which is why each palette entry below starts from bind[0], the
    // root's bind matrix.
    mesh->setBone(root);
    skinned.addMesh(mesh);

    // The reference: each vertex through both palette entries, blended.
    const auto& bind = skinned.getBindPose();
    const auto& inverse = skinned.getInverseBindPose();
    // Entry k takes a vertex from the root's bind space into model space, then into bone k's rest
    // space through its inverse bind matrix, then out through that bone's current world matrix.
    const Matrix4 palette[2] = {mul(mul(bind[0], inverse[0]), root->getWorldMatrix()),
                                mul(mul(bind[0], inverse[1]), arm->getWorldMatrix())};
    auto rigidVertices = std::make_shared<VertexContainerFreeFormat>();
    // Rigid layout: three floats and the colour word, 16 bytes, with no weights.
    rigidVertices->fvf = 0x042;
    rigidVertices->stride = 16;
    for (const auto& v : grid()) {
        // The point is a row vector with translation in row 3. For a column 4 vertex w = {0, 1},
        // so only the arm entry moves it; a column 2 vertex takes half of each.
        float out[3] = {0, 0, 0};
        const float w[2] = {v.weight, 1.0f - v.weight};
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 3; ++c)
                out[c] += w[k] * (v.x * palette[k].m[0][c] + v.y * palette[k].m[1][c] + v.z * palette[k].m[2][c] +
                                  palette[k].m[3][c]);
        for (float f : out)
            append(rigidVertices->bytes, f);
        append(rigidVertices->bytes, v.colour);
    }
    Model rigid;
    rigid.addMesh(gridMesh(rigidVertices));

    const auto drawnSkinned = picture(skinned, false);
    const auto drawnRigid = picture(rigid, false);
    ASSERT_TRUE(drawnSkinned && drawnRigid);
    // The lit-pixel floor stops the comparison from passing on two empty frames; a difference of
    // at most 1 allows for rounding between processor and device arithmetic.
    EXPECT_GT(litPixels(*drawnRigid), 20000);
    EXPECT_LE(largestDifference(*drawnSkinned, *drawnRigid), 1);

    // The palette matters: the unmoved skeleton draws another picture.
    root->setCurrentMatrix(root->getBindMatrix(), true);
    arm->setCurrentMatrix(arm->getBindMatrix(), true);
    const auto atRest = picture(skinned, false);
    EXPECT_GT(largestDifference(*atRest, *drawnRigid), 1);
}

TEST_F(ModelPicture, MaterialTextureFoundByNameIsDrawn)
{
    using namespace testsupport::vmdobj;
    start();
    // Files go into a temporary folder that the context's load path points at.
    testsupport::TempDir dir;
    // Four different texels.
    testsupport::IarArchive archive;
    // Two by two texels, three bytes each: six bytes per row, twelve in all.
    archive.entries.push_back(testsupport::iarBitmap(
        0x01C, 2, 2, 6, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
    const auto iar = testsupport::writeIar(archive);
    // Without ".iar", the path is the texture name that the material below refers to.
    testsupport::writeFile(dir / "texture/rainbow.iar", std::string(iar.begin(), iar.end()));

    testsupport::VmdBody quad;
    // Each corner lists x, y, u, v. The quad fills clip space from -1 to 1 and maps the whole
    // texture, with u = 0, v = 0 at the upper left corner (x = -1, y = 1).
    const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    for (const auto& c : corners)
        quad.f32(c[0]).f32(c[1]).f32(0.5f).u32(0xFFFFFFFFu).f32(c[2]).f32(c[3]);
    // Indices 0, 1, 2 and 2, 1, 3 split the quad into two triangles that share the diagonal from
    // corner 1 to corner 2.
    const std::string vmd =
        file({version(9),
              model(1, testsupport::kVmdNone,
                    {vertexBuffer(2, 0x142, 24, 4, byteArray(3, quad.bytes)),
                     indexBuffer(4, 2, 6, byteArray(5, indices16({0, 1, 2, 2, 1, 3}))),
                     material(6, "skin", "texture/rainbow"),
                     mesh(7, "quad", 2, 4, testsupport::kVmdNone, {subset(8, 4, 0, 6, 0, 4, 6)})})})
            .encode();
    testsupport::writeFile(dir / "mesh/board.vmd", vmd);

    nuvo::util::ContentContext context;
    // The no-op deleter lets the context hold the rig's device without owning it, so releasing the
    // context leaves the device to the rig.
    context.set("RenderDevice", std::shared_ptr<RenderDevice>(device.get(), [](RenderDevice*) {}));
    nuvo::util::addLoadPath(&context, dir.path().string());
    // The model is loaded through the context, so the material's texture name is resolved against
    // the same load path.
    const auto board = getModelFromContext(&context, "mesh/board");
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->getMaterials()[0]->texture, nullptr);
    // Material white: the texture shows unchanged.
    board->getMaterials()[0]->diffuse = {1, 1, 1, 1};
    board->getMaterials()[0]->ambient = {1, 1, 1, 1};
    const auto drawn = picture(*board, true);
    ASSERT_TRUE(drawn);
    // The expected colours are read back from the written file rather than restated, so the check
    // follows whatever the reader decodes.
    const auto texels = nuvo::image::readIarImageFile((dir / "texture/rainbow.iar").string().c_str(), 0);
    ASSERT_TRUE(texels);
    // Probes at 160 and 480 across and 120 and 360 down each fall in one quarter of the drawn
    // quad. Each is matched to the texel that the corner coordinates stretch over that quarter.
    EXPECT_EQ(rgbAt(*drawn, 160, 120), rgbAt(*texels, 0, 0));
    EXPECT_EQ(rgbAt(*drawn, 480, 120), rgbAt(*texels, 1, 0));
    EXPECT_EQ(rgbAt(*drawn, 160, 360), rgbAt(*texels, 0, 1));
    EXPECT_EQ(rgbAt(*drawn, 480, 360), rgbAt(*texels, 1, 1));
    // This guards the checks above: if texels (0, 0) and (1, 0) matched, a mirrored picture would
    // pass as well.
    EXPECT_NE(rgbAt(*texels, 0, 0), rgbAt(*texels, 1, 0));
}

} // namespace
