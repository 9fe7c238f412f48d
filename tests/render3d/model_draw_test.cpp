// Drawing a model through a recording device: world matrices, the bone
// palette of skinned meshes, vertex blending, buffers and materials.
#include "render3d/model/Model.h"

#include "platform/math/ModelDrawing.h"
#include "tests/render3d/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

using namespace nuvo::d3d;
using nuvo::math::vecmath::mul;
using recording::FakeTexture;
using recording::RecordingDevice;

// Every draw receives this world matrix, and the expectations multiply bone matrices by it on the
// right.
const Matrix4 kWorld = Matrix4::makeTranslation(5, 6, 7);

// Makes three zeroed 32-byte vertices and three 2-byte indices per subset; subset i covers indices
// 3*i to 3*i+2, and its fields appear in that order in the device's draw record, e.g. "draw 4 3 3
// 0 3" for i = 1.
std::shared_ptr<Mesh> makeMesh(uint32_t fvf, std::shared_ptr<Bone> bone = nullptr, int subsets = 1)
{
    auto mesh = std::make_shared<Mesh>("m");
    auto vertices = std::make_shared<VertexContainerFreeFormat>();
    vertices->fvf = fvf;
    vertices->stride = 32;
    vertices->bytes.assign(32 * 3, 0);
    auto indices = std::make_shared<IndexContainerFreeFormat>();
    indices->indexSize = 2;
    indices->bytes.assign(6 * subsets, 0);
    mesh->setVertexContainer(vertices);
    mesh->setIndexContainer(indices);
    mesh->setBone(std::move(bone));
    for (int i = 0; i < subsets; ++i)
        mesh->addSubset({4, static_cast<uint32_t>(3 * i), 3, 0, 3, nullptr});
    return mesh;
}

// power appears in the device's material record, and the diffuse alpha of 0.5 lets tests observe
// the alpha factor.
std::shared_ptr<MeshMaterial> material(float power, std::shared_ptr<Texture> texture = nullptr)
{
    auto m = std::make_shared<MeshMaterial>();
    m->power = power;
    m->diffuse = {0.5f, 0.25f, 1.0f, 0.5f};
    m->texture = std::move(texture);
    return m;
}

// Two bones, "arm" under "root", both moved away from their bind matrices.
struct Skeleton {
    // computeBindPose runs before the current matrices are replaced, so the stored pose comes from
    // the bind matrices and each bone's world now differs from it.
    Skeleton()
    {
        root = std::make_shared<Bone>("root", Matrix4::makeTranslation(1, 0, 0));
        arm = std::make_shared<Bone>("arm", Matrix4::makeRotationY(0.5f));
        arm->setParent(*root);
        model.addBone(root);
        model.addBone(arm);
        model.computeBindPose();
        root->setCurrentMatrix(Matrix4::makeTranslation(0, 2, 0), true);
        arm->setCurrentMatrix(Matrix4::makeRotationX(0.25f), true);
    }
    std::shared_ptr<Bone> root, arm;
    Model model;
};

TEST(ModelDraw, WithoutBonesEveryMeshGetsTheWorldMatrixAndNoBlending)
{
    Model model;
    model.addMesh(makeMesh(0x112));
    model.addMesh(makeMesh(0x112));
    RecordingDevice device;
    model.draw(&device, kWorld, false);
    // Each unskinned mesh without a bone sets world slot 0 to the plain world matrix.
    EXPECT_EQ(device.only("world"), (std::vector<std::string>{"world 0", "world 0"}));
    EXPECT_EQ(device.world.at(0), kWorld);
    EXPECT_EQ(device.only("blend"),
              (std::vector<std::string>{"blend off 0", "blend off 0", "blend off 0"})); // two meshes, then the end
    EXPECT_EQ(device.only("draw").size(), 2u);
}

TEST(ModelDraw, RigidMeshOnABoneUsesTheBonesWorldTimesTheWorld)
{
    Skeleton s;
    s.model.addMesh(makeMesh(0x112, s.arm));
    RecordingDevice device;
    s.model.draw(&device, kWorld, false);
    // A mesh that is not skinned but has a bone draws with that bone's world times the model
    // world, in slot 0 only, with software processing off.
    EXPECT_EQ(device.world.at(0), mul(s.arm->getWorldMatrix(), kWorld));
    EXPECT_EQ(device.only("world").size(), 1u);
    EXPECT_EQ(device.only("software").front(), "software off");
}

TEST(ModelDraw, SkinnedMeshOnABoneOutsideTheModelIsDrawnPlainWithSoftwareProcessing)
{
    Skeleton s;
    auto stranger = std::make_shared<Bone>("stranger", Matrix4::makeTranslation(9, 9, 9));
    s.model.addMesh(makeMesh(0x1000 | 0xC, stranger));
    RecordingDevice device;
    // A skinned mesh whose bone is not in the model gets no palette: software processing is
    // switched on, slot 0 takes the plain world matrix, and blending stays off.
    s.model.setMeshTransforms(&device, s.model.getMesh(0), kWorld);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"software on", "world 0", "blend off 0"}));
    EXPECT_EQ(device.world.at(0), kWorld);
}

TEST(ModelDraw, BlendWeightsFollowTheFormatCode)
{
    // Each case gives a format code, the weight count expected from it, and the blend record
    // expected when drawn, or null for a mesh that is not skinned.
    struct Case {
        uint32_t fvf;
        int weights;
        const char* blend;
    } cases[] = {
        {0x002, 0, nullptr},
        {0x006, 1, "blend on 1"},
        {0x1000 | 0x00C, 4, "blend on 3 indexed"},
        {0x008, 2, "blend on 2"},
        {0x00C, 4, "blend on 4"}, // the device turns 4 and 5 into blending off
        {0x00E, 5, "blend on 5"},
        {0x4002, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fvf);
        auto mesh = makeMesh(c.fvf);
        // The count comes from the format code alone, and a mesh counts as skinned exactly when
        // the count is nonzero.
        EXPECT_EQ(getBlendWeightCount(mesh->getVertexContainer().get()), c.weights);
        EXPECT_EQ(mesh->isSkinned(), c.weights != 0);
        if (!c.blend)
            continue;
        // A fresh two-bone skeleton for each case, so each palette fills world slots 0 and 1.
        Skeleton s;
        mesh->setBone(s.root);
        s.model.addMesh(mesh);
        RecordingDevice device;
        s.model.setMeshTransforms(&device, mesh, kWorld);
        // With the indexed flag set, the record shows one less than the weight count, as in "blend
        // on 3 indexed" for 4 weights.
        EXPECT_EQ(device.only("blend"), std::vector<std::string>{c.blend});
        EXPECT_EQ(device.only("world"), (std::vector<std::string>{"world 0", "world 1"})); // the palette all the same
        EXPECT_TRUE(device.software);
    }
    EXPECT_EQ(getBlendWeightCount(nullptr), 0);
}

TEST(ModelDraw, PaletteTakesVerticesFromTheMeshBoneAtBindPoseToEachBoneNow)
{
    Skeleton s;
    s.model.addMesh(makeMesh(0x1000 | 0xA, s.arm));
    RecordingDevice device;
    s.model.draw(&device, kWorld, false);
    const auto& bind = s.model.getBindPose();
    const auto& inverse = s.model.getInverseBindPose();
    ASSERT_EQ(bind.size(), 2u);
    EXPECT_EQ(bind[1], mul(s.arm->getBindMatrix(), s.root->getBindMatrix()));
    for (uint32_t i = 0; i < 2; ++i) {
        const auto& bone = i == 0 ? s.root : s.arm;
        // Each palette entry is bind[1] * inverse[i] * world(bone i) * kWorld: it takes a vertex
        // from the mesh bone's bind pose into bone i's space, then to its current world, then to
        // the model world.
        const Matrix4 expected = mul(mul(mul(bind[1], inverse[i]), bone->getWorldMatrix()), kWorld);
        EXPECT_EQ(device.world.at(i), expected) << i;
    }
    EXPECT_EQ(device.only("blend").front(), "blend on 2 indexed");
    // Vertex blending and software processing end switched off.
    const std::vector<std::string> tail(device.calls.end() - 2, device.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"blend off 0", "software off"}));
}

TEST(ModelDraw, BindPoseIsRebuiltWhenTheBoneCountChanges)
{
    Skeleton s;
    auto extra = std::make_shared<Bone>("extra", Matrix4::makeTranslation(0, 0, 3));
    // extra is added after the skeleton has already computed a two-entry bind pose.
    s.model.addBone(extra);
    s.model.addMesh(makeMesh(0x8, extra));
    RecordingDevice device;
    // draw notices that the bone count no longer matches the pose and recomputes the pose.
    s.model.draw(&device, kWorld, false);
    ASSERT_EQ(s.model.getBindPose().size(), 3u);
    // The new pose is taken from the current matrices at that moment.
    EXPECT_EQ(s.model.getBindPose()[0], s.root->getCurrentMatrix());
    // The palette now fills one world slot for each of the three bones.
    EXPECT_EQ(device.world.size(), 3u);
}

TEST(ModelDraw, SingularBindMatrixStaysAsItsOwnInverse)
{
    Model model;
    // A zero y scale makes this matrix non-invertible.
    Matrix4 flat = Matrix4::makeScale(1, 0, 1);
    model.addBone(std::make_shared<Bone>("flat", flat));
    model.addBone(nullptr);
    model.computeBindPose();
    // A non-invertible bind matrix is kept as its own inverse, and a null bone's bind pose entry
    // is the identity.
    EXPECT_EQ(model.getInverseBindPose()[0], flat);
    EXPECT_EQ(model.getBindPose()[1], Matrix4::identity());
}

TEST(ModelDraw, MaterialsAreSetOnlyWhenTheyChange)
{
    auto stone = std::make_shared<FakeTexture>("stone");
    auto a = material(2, stone);
    auto b = material(3);
    Model model;
    auto first = makeMesh(0x112, nullptr, 4);
    std::vector<MeshSubset> subsets = first->getSubsets();
    auto mesh = std::make_shared<Mesh>("m");
    mesh->setVertexContainer(first->getVertexContainer());
    mesh->setIndexContainer(first->getIndexContainer());
    // Subsets 0 and 1 share material a, subset 2 has no material, and subset 3 uses b.
    for (auto [i, m] : {std::pair{0, a}, {1, a}, {2, std::shared_ptr<MeshMaterial>()}, {3, b}}) {
        subsets[static_cast<size_t>(i)].material = m;
        mesh->addSubset(subsets[static_cast<size_t>(i)]);
    }
    model.addMesh(mesh);
    model.addMesh(makeMesh(0x112)); // a subset without material
    RecordingDevice device;
    // In the expected sequence, stage 0 is cleared first. Material a sets the stone texture and
    // material 2 once for both of its subsets. The subset without material draws with the state
    // left by a. b has no texture, so stage 0 is cleared before material 3. The second mesh starts
    // with another clear of stage 0 before its draw.
    model.draw(&device, kWorld, true);
    std::vector<std::string> look;
    for (const auto& c : device.calls)
        if (c.rfind("texture", 0) == 0 || c.rfind("material", 0) == 0 || c.rfind("draw", 0) == 0)
            look.push_back(c);
    EXPECT_EQ(look, (std::vector<std::string>{"texture 0 none", "texture 0 stone", "material 2", "draw 4 0 3 0 3",
                                              "draw 4 3 3 0 3", "draw 4 6 3 0 3", "texture 0 none", "material 3",
                                              "draw 4 9 3 0 3", "texture 0 none", "draw 4 0 3 0 3"}));
}

TEST(ModelDraw, MaterialWithoutTextureFirstDoesNotClearTheStageAgain)
{
    RecordingDevice device;
    // Constructing the applier already clears texture stage 0, which becomes the first recorded
    // call.
    MeshMaterialApplier applier(&device, 0.5f);
    MeshSubset subset;
    subset.material = material(1);
    // apply returns true for this subset, which has a material.
    EXPECT_TRUE(applier.apply(subset));
    EXPECT_EQ(device.calls, (std::vector<std::string>{"texture 0 none", "material 1"}));
    // The alpha factor scales alpha only.
    EXPECT_EQ(device.lastDiffuse.x, 0.5f);
    // The alpha factor 0.5 times the diffuse alpha 0.5 gives 0.25, while red stays 0.5.
    EXPECT_EQ(device.lastDiffuse.w, 0.25f);
}

TEST(ModelDraw, BuffersAreMadeOnceAndAFailureIsTriedAgain)
{
    Model model;
    auto skinned = makeMesh(0x8);
    model.addMesh(skinned);
    model.addMesh(makeMesh(0x112));
    RecordingDevice device;
    device.failBuffers = true;
    // prepareBuffers reports failure, but it does not stop at the first mesh.
    EXPECT_FALSE(model.prepareBuffers(device));
    EXPECT_EQ(device.only("create").size(), 4u); // every mesh tried, both buffers
    // With no buffers, nothing is set on the device or drawn, yet the transforms are still applied
    // for each mesh.
    model.draw(&device, kWorld, true);
    EXPECT_TRUE(device.only("draw").empty());
    EXPECT_TRUE(device.only("set").empty());
    EXPECT_EQ(device.only("world").size(), 2u); // transforms are still set
    device.failBuffers = false;
    device.calls.clear();
    // Failed buffers are created again on retry; the skinned mesh, added first, gets software
    // buffers.
    EXPECT_TRUE(model.prepareBuffers(device));
    EXPECT_EQ(device.only("create"), (std::vector<std::string>{"create vertices software", "create indices software",
                                                               "create vertices", "create indices"}));
    device.calls.clear();
    model.draw(&device, kWorld, false);
    // Buffers that were made are kept, so a later draw creates none.
    EXPECT_TRUE(device.only("create").empty());
    EXPECT_EQ(device.only("draw").size(), 2u);
}

TEST(ModelDraw, AnEmptyDeviceOrMeshDrawsNothing)
{
    auto mesh = makeMesh(0x112);
    RecordingDevice device;
    // A null device or a null mesh draws nothing, and the only recorded call is the applier's
    // initial stage clear.
    mesh->drawSubsets(nullptr);
    MeshMaterialApplier applier(&device, 1.0f);
    drawMeshWithMaterials(&device, nullptr, applier);
    drawMeshWithMaterials(nullptr, mesh, applier);
    EXPECT_EQ(device.calls, std::vector<std::string>{"texture 0 none"});
    // setToDevice returns false for a null device.
    EXPECT_FALSE(mesh->setToDevice(static_cast<RenderDevice*>(nullptr)));
}

TEST(ModelDraw, IndexedAccessEndsAtTheCount)
{
    Skeleton s;
    s.model.addMesh(makeMesh(0x112));
    EXPECT_NE(s.model.getMesh(0), nullptr);
    // An index at or past the count gives null.
    EXPECT_EQ(s.model.getMesh(1), nullptr);
    EXPECT_EQ(s.model.getBone(1), s.arm);
    EXPECT_EQ(s.model.getBone(2), nullptr);
    // Bones are found by pointer identity, so a different bone with the same name is not found.
    EXPECT_EQ(s.model.findBoneIndex(s.arm.get()), 1);
    Bone other("arm", Matrix4::identity());
    EXPECT_EQ(s.model.findBoneIndex(&other), -1);
}

TEST(ModelDraw, AnimationSetsAreFoundByExactName)
{
    ModelWithAnimation model;
    auto walk = std::make_shared<AnimationSet>("Walk");
    model.addAnimationSet(walk);
    model.addAnimationSet(std::make_shared<AnimationSet>("Walk"));
    // Names must match exactly, case included: with duplicate names the first set added is
    // returned, and an empty name matches nothing.
    EXPECT_EQ(model.findAnimationSet("Walk"), walk);
    EXPECT_EQ(model.findAnimationSet("walk"), nullptr);
    EXPECT_EQ(model.findAnimationSet(""), nullptr);
}

TEST(ModelDraw, ServesTheSharedMeshDrawingTemplate)
{
    Skeleton s;
    s.model.addMesh(makeMesh(0x112, s.root, 2));
    auto device = std::make_shared<RecordingDevice>();
    int seen = 0;
    // The predicate is called for each subset in order and returns true for the first, third and
    // so on; only accepted subsets are drawn.
    auto everyOther = [&seen](const MeshSubset&) { return seen++ % 2 == 0; };
    // Of the two subsets only the first is drawn; the world is the root bone's world times kWorld,
    // and blending ends switched off.
    nuvo::math::drawModelMeshes(device, s.model, kWorld, everyOther);
    EXPECT_EQ(device->only("draw"), std::vector<std::string>{"draw 4 0 3 0 3"});
    EXPECT_EQ(device->world.at(0), mul(s.root->getWorldMatrix(), kWorld));
    EXPECT_EQ(device->calls.back(), "blend off 0");
}

} // namespace
