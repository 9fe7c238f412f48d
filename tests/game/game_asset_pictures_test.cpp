// The generated models drawn through the OpenGL-backed device: each one
// covers a good part of the picture, and hiding the faces that turn away
// from the camera changes nothing, so every front face looks outwards (or,
// for the backgrounds seen from inside, inwards).
#include "render3d/ResourceLoading.h"
#include "render3d/model/Bone.h"
#include "render3d/model/Model.h"

#include "platform/util/ContentContext.h"
#include "tests/render3d/D3DRig.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>

namespace {

using namespace nuvo::d3d;
using nuvo::math::vecmath::Vector3;
using nuvo::math::vecmath::Vector4;

// The sysres folder under the asset root given by the build's RO2_TEST_GAME_ASSETS define.
const std::filesystem::path kSysres = std::filesystem::path(RO2_TEST_GAME_ASSETS) / "sysres";

struct Bounds {
    // The box starts inverted, so the first vertex sets both corners. A model with no vertices
    // keeps it inverted.
    Vector3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// The box around every vertex, placed by its mesh's bone.
Bounds boundsOf(const Model& model)
{
    Bounds b;
    for (size_t i = 0; i < model.getMeshCount(); ++i) {
        const auto mesh = model.getMesh(i);
        const auto& vertices = mesh->getVertexContainer();
        // A mesh without a bone is placed with the identity matrix.
        const Matrix4 bone = mesh->getBone() ? mesh->getBone()->getWorldMatrix() : Matrix4::identity();
        // Takes the first 12 bytes of each stride-sized vertex as its x, y and z floats. The at +
        // 12 bound stops before a position that would run past the buffer.
        for (size_t at = 0; at + 12 <= vertices->bytes.size(); at += vertices->stride) {
            float p[3];
            std::memcpy(p, vertices->bytes.data() + at, 12);
            const Vector3 v = nuvo::math::vecmath::transformPoint(bone, Vector3(p[0], p[1], p[2]));
            b.min = {std::min(b.min.x, v.x), std::min(b.min.y, v.y), std::min(b.min.z, v.z)};
            b.max = {std::max(b.max.x, v.x), std::max(b.max.y, v.y), std::max(b.max.z, v.z)};
        }
    }
    return b;
}

// Fixture that starts the rig's device and gives a content context the device and the sysres load
// path, so models can be loaded by name.
struct GameAssetPictures : d3drig::Rig {
    void SetUp() override
    {
        d3drig::Rig::SetUp();
        start();
        context = std::make_shared<nuvo::util::ContentContext>();
        // The empty deleter keeps the context from deleting a device the rig still owns.
        context->set("RenderDevice", std::shared_ptr<RenderDevice>(device.get(), [](RenderDevice*) {}));
        nuvo::util::addLoadPath(context.get(), kSysres.string());
    }
    void TearDown() override
    {
        // The context is dropped before the rig tears down, the reverse of the order in SetUp.
        context.reset();
        d3drig::Rig::TearDown();
    }

    // The model lit from the upper left, seen from eye towards at.
    nuvo::image::ImagePtr picture(Model& model, const Vector3& eye, const Vector3& at, bool cull)
    {
        EXPECT_TRUE(device->beginScene());
        // A black clear means any pixel with non-zero RGB was drawn by the model, which is what
        // litShare counts.
        device->clear(true, true, nuvo::image::Color(0xFF000000u));
        device->setZEnable(true);
        device->setZWriteEnable(true);
        device->setAlphaBlendEnable(false);
        // With cull set, counter-clockwise faces are dropped; otherwise both sides are drawn,
        // giving the reference picture.
        d3d()->SetRenderState(D3DRS_CULLMODE, cull ? D3DCULL_CCW : D3DCULL_NONE);
        device->setLightingEnable(true);
        device->setAmbientLight(Vector4(0.3f, 0.3f, 0.3f, 1));
        device->setDirectionalLight(0, Vector4(1, 1, 1, 1), Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0),
                                    Vector3(0.5f, -0.6f, 0.6f));
        device->setLightEnable(0, true);
        device->setViewTransform(Matrix4::makeLookAtLH(eye, at, Vector3(0, 1, 0)));
        // Field of view 0.8 and aspect 0.75, with a near plane of 0.01 so even small models are
        // not clipped.
        device->setProjectionTransform(Matrix4::makePerspectiveFovLH(0.8f, 0.75f, 0.01f, 1000.0f));
        device->setTextureStageModulate();
        device->setTexture(nullptr, 0);
        model.draw(device.get(), Matrix4::identity(), true);
        auto image = device->getRenderTargetImage();
        device->endScene();
        return image;
    }

    std::shared_ptr<nuvo::util::ContentContext> context;
};

// Percentage of non-black pixels, rounded down by integer division. For example, 6 lit pixels out
// of 200 gives 3.
int litShare(const nuvo::image::Image& a)
{
    int lit = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            lit += d3drig::rgbAt(a, x, y) != 0;
    return lit * 100 / (a.width * a.height);
}

// Counts positions whose RGB differs between two pictures, reading sizes from the first picture
// only.
int differingPixels(const nuvo::image::Image& a, const nuvo::image::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += d3drig::rgbAt(a, x, y) != d3drig::rgbAt(b, x, y);
    return n;
}

TEST_F(GameAssetPictures, ModelsSeenFromOutsideShowTheirFrontFaces)
{
    const char* names[] = {"mesh/apple", "mesh/battery", "mesh/boss01", "mesh/boss02", "mesh/boss03",
                           "mesh/boss03bomb", "mesh/boss05", "mesh/boss05block", "mesh/door_lattice",
                           "mesh/exit_door", "mesh/gem", "mesh/generator_door", "mesh/generator_hole", "mesh/ghost",
                           "mesh/missile", "mesh/moving_block", "mesh/msgboard", "mesh/rocket_hanabi",
                           "mesh/steelcan", "mesh/switch_once", "mesh/switch_timer", "mesh/switch_toggle",
                           "mesh/thorn_ball", "mesh/cube", "mesh/sphere", "mesh/vt_forest_block_top",
                           "mesh/vt_forest_block_mid"};
    for (const char* name : names) {
        const auto model = getModelFromContext(context.get(), name);
        ASSERT_TRUE(model) << name;
        const Bounds b = boundsOf(*model);
        const Vector3 centre((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
        // The largest extent of the box, so the camera distance grows with the model.
        const float size = std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
        // From the front (the models face -z), a little above and to the side.
        const Vector3 eye(centre.x + 0.5f * size, centre.y + 0.6f * size, centre.z - 1.6f * size);
        const auto culled = picture(*model, eye, centre, true);
        const auto all = picture(*model, eye, centre, false);
        ASSERT_TRUE(culled && all) << name;
        // At least 2 percent of the picture must be lit. Culling may change at most one pixel in a
        // thousand, which for a 100 by 100 picture is 10.
        EXPECT_GE(litShare(*culled), 2) << name;
        EXPECT_LE(differingPixels(*culled, *all), culled->width * culled->height / 1000) << name;
    }
}

TEST_F(GameAssetPictures, BackgroundsSurroundTheCameraFromInside)
{
    const char* names[] = {"mesh/sky_sphere",     "mesh/vt_bluesky_back", "mesh/vt_castle_back",
                           "mesh/vt_cloudseablue_back", "mesh/vt_cyber_back", "mesh/vt_desert_back",
                           "mesh/vt_dusksky_back", "mesh/vt_forest_back", "mesh/vt_island_back",
                           "mesh/vt_sea_back"};
    for (const char* name : names) {
        const auto model = getModelFromContext(context.get(), name);
        ASSERT_TRUE(model) << name;
        // From the origin the camera looks forward, sideways and back-down. Each view must be at
        // least 95 percent lit with culling on, so inward faces fill the surroundings.
        for (const Vector3& look : {Vector3(0, 0.1f, 1), Vector3(1, 0.3f, 0), Vector3(0, -0.2f, -1)}) {
            const auto culled = picture(*model, Vector3(0, 0, 0), look, true);
            const auto all = picture(*model, Vector3(0, 0, 0), look, false);
            ASSERT_TRUE(culled && all) << name;
            EXPECT_GE(litShare(*culled), 95) << name;
            EXPECT_LE(differingPixels(*culled, *all), culled->width * culled->height / 1000) << name;
        }
    }
}

} // namespace
