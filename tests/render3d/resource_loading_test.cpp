// Textures and models by name: the device and folders found up the context
// chain, one load per context, and the page uploads of the subimage builder.
#include "render3d/ResourceLoading.h"

#include "image/ImageMemory.h"
#include "platform/util/ContentContext.h"
#include "render3d/SubimageBuilder.h"
#include "render3d/model/Model.h"
#include "tests/render3d/RecordingDevice.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vmd_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace nuvo::d3d;
using nuvo::util::ContentContext;
using recording::RecordingDevice;
using testsupport::TempDir;
using testsupport::writeFile;

// A one-image iar file of a 24-bit picture of the given width.
std::string iarOfWidth(int width)
{
    // Every byte is 0x40, so only the width tells which file a texture came from: rows of width *
    // 3 bytes, two rows.
    testsupport::IarArchive archive;
    archive.entries.push_back(testsupport::iarBitmap(
        0x01C, width, 2, width * 3, std::vector<uint8_t>(static_cast<size_t>(width) * 6, 0x40)));
    const auto bytes = testsupport::writeIar(archive);
    return std::string(bytes.begin(), bytes.end());
}

// root holds the device and two load paths, first then second. Tests query a child of root, so
// each lookup has to climb the chain to find them.
struct Loading : ::testing::Test {
    void SetUp() override
    {
        device = std::make_shared<RecordingDevice>();
        root = std::make_shared<ContentContext>();
        root->set("RenderDevice", std::shared_ptr<RenderDevice>(device));
        nuvo::util::addLoadPath(root.get(), (dir / "first").string());
        nuvo::util::addLoadPath(root.get(), (dir / "second").string());
        context = std::make_shared<ContentContext>(root);
    }
    int madeTextureWidth() const
    {
        // Width of the most recently made texture, or 0 when none has been made.
        return device->textures.empty() ? 0 : device->textures.back()->image->width;
    }

    TempDir dir;
    std::shared_ptr<RecordingDevice> device;
    std::shared_ptr<ContentContext> root;
    std::shared_ptr<ContentContext> context;
};

TEST_F(Loading, ModelIsReadOnceAndSharedByName)
{
    // The file is only under second, so the load has to fall through first.
    writeFile(dir / "second/mesh/sphere.vmd", testsupport::sampleVmdModel());
    const auto first = getModelFromContext(context.get(), "mesh/sphere");
    ASSERT_NE(first, nullptr);
    // The buffers are made when the model is loaded.
    EXPECT_EQ(device->only("create"), (std::vector<std::string>{"create vertices", "create indices"}));
    std::filesystem::remove(dir / "second/mesh/sphere.vmd");
    // With the file deleted only the cache can answer, so the same pointer shows that the model is
    // read once and shared by name.
    EXPECT_EQ(getModelFromContext(context.get(), "mesh/sphere"), first);
    // The cache entry belongs to the context the loader was given.
    EXPECT_NE(context->findLocal("mesh/sphere"), nullptr);
    EXPECT_EQ(root->findLocal("mesh/sphere"), nullptr);
}

TEST_F(Loading, WithoutADeviceNothingIsLoadedOrCached)
{
    // Both files exist, so a null result comes from the missing device, not from a missing file.
    writeFile(dir / "first/mesh/sphere.vmd", testsupport::sampleVmdModel());
    writeFile(dir / "first/texture/rainbow.iar", iarOfWidth(3));
    ContentContext alone;
    nuvo::util::addLoadPath(&alone, (dir / "first").string());
    EXPECT_EQ(getModelFromContext(&alone, "mesh/sphere"), nullptr);
    EXPECT_EQ(getTextureFromContext(&alone, "texture/rainbow"), nullptr);
    EXPECT_EQ(alone.findLocal("mesh/sphere"), nullptr);
    EXPECT_EQ(alone.findLocal("texture/rainbow"), nullptr);
    // A null context yields null for both the device and the model rather than failing.
    EXPECT_EQ(getRenderDeviceFromContext(nullptr), nullptr);
    EXPECT_EQ(getModelFromContext(nullptr, "mesh/sphere"), nullptr);

    // A "RenderDevice" entry of another type hides the parent's device.
    context->set("RenderDevice", 7);
    EXPECT_EQ(getRenderDeviceFromContext(context.get()), nullptr);
    EXPECT_EQ(getModelFromContext(context.get(), "mesh/sphere"), nullptr);
    // Removing the child's entry uncovers the root's device again.
    context->remove("RenderDevice");
    EXPECT_EQ(getRenderDeviceFromContext(context.get()), device);
}

TEST_F(Loading, FailedLoadIsTriedAgain)
{
    // A missing file yields null.
    EXPECT_EQ(getModelFromContext(context.get(), "mesh/cube"), nullptr);
    writeFile(dir / "first/mesh/cube.vmd", "VmdF but broken");
    EXPECT_EQ(getModelFromContext(context.get(), "mesh/cube"), nullptr);
    // A failed read leaves no cache entry, so the next call reads the file again and picks up the
    // valid one.
    EXPECT_EQ(context->findLocal("mesh/cube"), nullptr);
    writeFile(dir / "first/mesh/cube.vmd", testsupport::sampleVmdModel());
    EXPECT_NE(getModelFromContext(context.get(), "mesh/cube"), nullptr);

    writeFile(dir / "first/texture/rainbow.iar", iarOfWidth(3));
    // The recording device refuses to make textures while failTextures is set; the refusal is not
    // cached either, as the next call succeeds.
    device->failTextures = true;
    EXPECT_EQ(getTextureFromContext(context.get(), "texture/rainbow"), nullptr);
    device->failTextures = false;
    EXPECT_NE(getTextureFromContext(context.get(), "texture/rainbow"), nullptr);
}

TEST_F(Loading, TextureIsLookedForAlongTheLoadPathThenInTheCurrentFolder)
{
    // The working directory is moved to a folder outside the load path and put back at the end.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "here");
    std::filesystem::current_path(dir / "here");
    writeFile(dir / "here/texture/rainbow.iar", iarOfWidth(5));
    // loadTextureByName makes a new texture on each call, as the width of the latest one shows. It
    // is 5 from the current folder alone, 4 once second has the file, and 3 once first has it. So
    // first beats second, and both beat the current folder.
    EXPECT_NE(loadTextureByName(context.get(), "texture/rainbow"), nullptr);
    EXPECT_EQ(madeTextureWidth(), 5);
    writeFile(dir / "second/texture/rainbow.iar", iarOfWidth(4));
    EXPECT_NE(loadTextureByName(context.get(), "texture/rainbow"), nullptr);
    EXPECT_EQ(madeTextureWidth(), 4);
    writeFile(dir / "first/texture/rainbow.iar", iarOfWidth(3));
    // A width of 3 here shows that the two direct loads left nothing cached under the name for
    // getTextureFromContext to return.
    const auto texture = getTextureFromContext(context.get(), "texture/rainbow");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(madeTextureWidth(), 3);
    EXPECT_EQ(device->only("create texture").back(), "create texture 1");
    std::filesystem::current_path(cwd);
}

TEST_F(Loading, ModelAndTextureOfOneNameCollide)
{
    // Both files answer to the name "thing", the model as .vmd and the texture as .iar.
    writeFile(dir / "first/thing.vmd", testsupport::sampleVmdModel());
    writeFile(dir / "first/thing.iar", iarOfWidth(2));
    ASSERT_NE(getModelFromContext(context.get(), "thing"), nullptr);
    // With the model cached under "thing", the texture lookup finds that entry, answers null and
    // makes no texture.
    EXPECT_EQ(getTextureFromContext(context.get(), "thing"), nullptr);
    EXPECT_TRUE(device->textures.empty());

    // A sibling context reaches the same device and load paths through root but has its own cache.
    // There the texture is cached first, and the model lookup is the one refused.
    ContentContext other(root);
    ASSERT_NE(getTextureFromContext(&other, "thing"), nullptr);
    EXPECT_EQ(getModelFromContext(&other, "thing"), nullptr);
}

TEST_F(Loading, ModelMaterialsFindTheirTexturesThroughTheContext)
{
    // Model and texture sit under different load paths; the material still finds its texture
    // because the model is loaded through the context.
    writeFile(dir / "first/mesh/sphere.vmd", testsupport::sampleVmdModel());
    writeFile(dir / "second/texture/rainbow.iar", iarOfWidth(6));
    const auto model = getModelFromContext(context.get(), "mesh/sphere");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->getMaterials()[0]->texture, nullptr);
    // The material holds the cached texture, so a later lookup returns the same object and only
    // one texture is ever made.
    EXPECT_EQ(model->getMaterials()[0]->texture, getTextureFromContext(context.get(), "texture/rainbow"));
    EXPECT_EQ(device->textures.size(), 1u);
}

// The subimage pages on the device.
TEST(SubimageUpload, DirtyPagesAreUploadedAndRefilled)
{
    RecordingDevice device;
    SubimageBuilder builder;
    auto image = nuvo::image::createImageBARGB(10, 10, true);
    builder.addImage(image.get(), 0);
    // uploadPages makes one texture for the dirty page, built on the page image itself, and marks
    // the page clean.
    builder.uploadPages(device);
    const auto& page = builder.getPages().at(0);
    ASSERT_EQ(device.textures.size(), 1u);
    EXPECT_EQ(page->getTexture(), device.textures[0]);
    EXPECT_EQ(device.textures[0]->image.get(), page->getImage().get()); // the texture keeps the page image
    EXPECT_FALSE(page->isDirty());

    // restores counts restore calls on the existing texture; a clean page causes none.
    builder.uploadPages(device); // clean: nothing
    EXPECT_EQ(device.textures[0]->restores, 0);

    // A second image dirties the page. The upload restores the existing texture rather than making
    // a new one, and a failed restore leaves the page dirty for the next upload.
    builder.addImage(image.get(), 1);
    device.textures[0]->restoreResult = false;
    builder.uploadPages(device);
    EXPECT_EQ(device.textures[0]->restores, 1);
    EXPECT_TRUE(page->isDirty());
    device.textures[0]->restoreResult = true;
    builder.uploadPages(device);
    EXPECT_EQ(device.textures[0]->restores, 2);
    EXPECT_FALSE(page->isDirty());
    EXPECT_EQ(device.textures.size(), 1u);

    std::vector<SubimageInfo> out;
    builder.resolveSubimages(out);
    ASSERT_EQ(out.size(), 2u);
    // Both records point at the one page texture.
    EXPECT_EQ(out[1].texture, device.textures[0]);
}

TEST(SubimageUpload, PageWhoseTextureCannotBeMadeStaysDirty)
{
    RecordingDevice device;
    // Texture creation fails, so the page stays dirty and its record has no texture until a later
    // upload succeeds.
    device.failTextures = true;
    SubimageBuilder builder;
    auto image = nuvo::image::createImageBARGB(4, 4, true);
    builder.addImage(image.get(), 0);
    builder.uploadPages(device);
    EXPECT_TRUE(builder.getPages()[0]->isDirty());
    std::vector<SubimageInfo> out;
    builder.resolveSubimages(out);
    EXPECT_EQ(out.at(0).texture, nullptr);
    device.failTextures = false;
    builder.uploadPages(device);
    EXPECT_FALSE(builder.getPages()[0]->isDirty());
}

} // namespace
