// Building a model from a vmd file: bones, materials, meshes with their own
// buffers, animation sets, and the loaders that answer empty on any failure.
#include "render3d/model/VmdObjects.h"

#include "platform/io/MemoryInputStream.h"
#include "platform/util/ContentContext.h"
#include "tests/render3d/RecordingDevice.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vmd_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;
using namespace testsupport::vmdobj;
using namespace nuvo::d3d;
using nuvo::d3d::vmd::loadVmdModel;
using nuvo::d3d::vmd::loadVmdModelFile;
using nuvo::d3d::vmd::readVmdModel;

// Reads a model from bytes held in memory; when a context is given, materials can find their
// textures through it.
std::shared_ptr<ModelWithAnimation> load(const std::string& bytes, nuvo::util::ContentContext* context = nullptr)
{
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return loadVmdModel(in, context);
}

TEST(VmdModel, SampleBuildsItsSkeletonMeshAndAnimationSets)
{
    const auto model = load(sampleVmdModel());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->getBoneCount(), 2u);
    const auto root = model->getBone(0);
    const auto arm = model->getBone(1);
    EXPECT_EQ(model->getRootBone(), root);
    EXPECT_EQ(arm->getParent(), root.get());
    EXPECT_EQ(root->getChildren(), std::vector<std::shared_ptr<Bone>>{arm});
    ASSERT_EQ(model->getBindPose().size(), 2u);
    // Bind pose entries follow bone order, so index 1 belongs to arm.
    EXPECT_EQ(model->getBindPose()[1], Matrix4::makeTranslation(1, 0, 0));

    ASSERT_EQ(model->getMaterials().size(), 1u);
    const auto& skin = model->getMaterials()[0];
    EXPECT_EQ(skin->name, "skin");
    EXPECT_EQ(skin->power, 8.0f);
    EXPECT_EQ(skin->texture, nullptr); // no context

    ASSERT_EQ(model->getMeshCount(), 1u);
    const auto mesh = model->getMesh(0);
    EXPECT_EQ(mesh->getName(), "body");
    EXPECT_EQ(mesh->getBone(), arm);
    EXPECT_EQ(mesh->getVertexContainer()->fvf, 0x042u);
    EXPECT_EQ(mesh->getVertexContainer()->stride, 16u);
    // 64 bytes at a 16-byte stride is 4 vertices; 12 bytes of two-byte indices is 6 indices, split
    // between the two subsets.
    EXPECT_EQ(mesh->getVertexContainer()->bytes.size(), 64u);
    EXPECT_EQ(mesh->getIndexContainer()->indexSize, 2u);
    EXPECT_EQ(mesh->getIndexContainer()->bytes.size(), 12u);
    ASSERT_EQ(mesh->getSubsets().size(), 2u);
    const auto& second = mesh->getSubsets()[1];
    // Subset fields in order: primitive type, start index, index count, minimum vertex index,
    // vertex count.
    EXPECT_EQ((std::vector<uint32_t>{second.primitiveType, second.startIndex, second.indexCount,
                                     second.minVertexIndex, second.vertexCount}),
              (std::vector<uint32_t>{4, 3, 3, 1, 3}));
    // Every subset of the material shares the model's object.
    EXPECT_EQ(mesh->getSubsets()[0].material, skin);
    EXPECT_EQ(second.material, skin);

    ASSERT_EQ(model->getAnimationSets().size(), 2u);
    const auto walk = model->findAnimationSet("Walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->getAnimationCount(), 2u);
    EXPECT_EQ(walk->getTarget(1), arm);
    EXPECT_EQ(walk->getAnimations()[0]->getLength(), 30.0);
    // Animation set names match case-sensitively, so "walk" finds nothing.
    EXPECT_EQ(model->findAnimationSet("walk"), nullptr);
}

TEST(VmdModel, VersionOtherThanTwoLoadsNoModel)
{
    // Only the second argument of version varies, and only 2 loads.
    for (uint32_t v : {0u, 1u, 2u, 3u}) {
        const std::string bytes = file({version(9, v), model(1, kVmdNone)}).encode();
        EXPECT_EQ(load(bytes) != nullptr, v == 2) << v;
    }
}

TEST(VmdModel, MinimalFileLoadsAsAnEmptyModel)
{
    const auto m = load(file({version(9), model(1, kVmdNone)}).encode());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getBoneCount(), 0u);
    EXPECT_EQ(m->getMeshCount(), 0u);
    EXPECT_TRUE(m->getMaterials().empty());
    EXPECT_TRUE(m->getAnimationSets().empty());
    EXPECT_EQ(m->getRootBone(), nullptr);
    EXPECT_TRUE(m->getBindPose().empty());
}

TEST(VmdModel, EveryTruncationLoadsNothingAndThrowsInsideTheReader)
{
    const std::string bytes = sampleVmdModel();
    // Prefixes of 0, 7, 14 bytes and so on must all fail. loadVmdModel answers null where
    // readVmdModel throws IOFormatException on the same bytes.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        EXPECT_EQ(load(bytes.substr(0, n)), nullptr) << n;
        nuvo::io::MemoryInputStream in(bytes.data(), n);
        EXPECT_THROW(readVmdModel(in, nullptr), nuvo::io::IOFormatException) << n;
    }
}

TEST(VmdModel, MeshesSharingABufferGetTheirOwnContainers)
{
    // Two vertices of 12 bytes each, all zero.
    const std::string vertices(24, '\0');
    // Both meshes name vertex buffer 2 and index buffer 4, and mesh b has no subsets. Neither
    // names a bone, and the one subset names no material.
    const std::string bytes =
        file({version(9),
              model(1, kVmdNone,
                    {vertexBuffer(2, 0x002, 12, 2, byteArray(3, vertices)),
                     indexBuffer(4, 4, 2, byteArray(5, indices32({0, 1}))),
                     mesh(6, "a", 2, 4, kVmdNone, {subset(7, 2, 0, 2, 0, 2, kVmdNone)}),
                     mesh(8, "b", 2, 4, kVmdNone, {})})})
            .encode();
    const auto m = load(bytes);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->getMeshCount(), 2u);
    // Each mesh gets its own container even though the file has both meshes share one buffer.
    EXPECT_NE(m->getMesh(0)->getVertexContainer(), m->getMesh(1)->getVertexContainer());
    EXPECT_NE(m->getMesh(0)->getIndexContainer(), m->getMesh(1)->getIndexContainer());
    EXPECT_EQ(m->getMesh(0)->getBone(), nullptr);
    EXPECT_EQ(m->getMesh(0)->getSubsets()[0].material, nullptr);
    // Indices written as indices32 with size 4 come through as a four-byte index container.
    EXPECT_EQ(m->getMesh(1)->getIndexContainer()->indexSize, 4u);
}

TEST(VmdModel, MaterialTexturesComeFromTheContextCache)
{
    nuvo::util::ContentContext context;
    auto rainbow = std::make_shared<recording::FakeTexture>("rainbow");
    // The texture is stored under the name the material uses, so loading takes it from the context
    // and makes nothing.
    context.set("texture/rainbow", std::shared_ptr<Texture>(rainbow));
    const auto m = load(sampleVmdModel(), &context);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMaterials()[0]->texture, rainbow);

    // A context without the texture and without a device: no texture, still a model.
    nuvo::util::ContentContext bare;
    // The model still loads; only the material's texture is absent.
    const auto plain = load(sampleVmdModel(), &bare);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getMaterials()[0]->texture, nullptr);
}

TEST(VmdModel, FilesThatAreMissingOrTruncatedLoadNothing)
{
    TempDir dir;
    const std::string bytes = sampleVmdModel();
    writeFile(dir / "whole.vmd", bytes);
    writeFile(dir / "half.vmd", bytes.substr(0, bytes.size() / 2));
    // A whole file loads. Half a file, a missing file and a folder path all load nothing, with no
    // exception reaching the test.
    EXPECT_NE(loadVmdModelFile((dir / "whole.vmd").string(), nullptr), nullptr);
    EXPECT_EQ(loadVmdModelFile((dir / "half.vmd").string(), nullptr), nullptr);
    EXPECT_EQ(loadVmdModelFile((dir / "none.vmd").string(), nullptr), nullptr);
    EXPECT_EQ(loadVmdModelFile(dir.path().string(), nullptr), nullptr);
}

} // namespace

namespace {

TEST(BoneRelease, DeepSkeletonIsReleasedWithoutRecursion)
{
    using nuvo::math::vecmath::Matrix4;
    // A chain 300000 bones deep, each bone attached under the one before. Releasing it one nested
    // call per bone would need that many nested calls.
    auto root = std::make_shared<nuvo::d3d::Bone>("root", Matrix4::identity());
    std::weak_ptr<nuvo::d3d::Bone> deepest;
    {
        // Once parent leaves scope, bones below root are owned only through the chain's child
        // lists; deepest holds just a weak reference.
        auto parent = root;
        for (int i = 0; i < 300000; ++i) {
            auto bone = std::make_shared<nuvo::d3d::Bone>("b", Matrix4::identity());
            bone->setParent(*parent);
            parent = bone;
        }
        deepest = parent;
    }
    // A bone held elsewhere outlives its parent and is left without one.
    auto middle = root->getChildren()[0]->getChildren()[0];
    root.reset();
    EXPECT_TRUE(deepest.expired() == false);
    // middle's parent link is cleared when its parent goes away, not left dangling.
    EXPECT_EQ(middle->getParent(), nullptr);
    middle.reset();
    // Dropping the last holder of middle releases the whole remaining chain, down to the deepest
    // bone.
    EXPECT_TRUE(deepest.expired());
}

} // namespace
