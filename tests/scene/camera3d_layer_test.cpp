// Camera-3D layers: channels 24-42 onto a camera of the camera manager,
// commands 196 and 197 and the record "Camr".
#include "scene/Camera3DLayer.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/layer_kinds_fixture.h"

#include <gtest/gtest.h>

namespace {

using E = testsupport::Expr;
using scenetest::KindsScene;
using testsupport::ScriptAssembler;

struct CameraScene : KindsScene {
    explicit CameraScene(const ScriptAssembler& a) : KindsScene(a)
    {
        // The layer type and the command executor share the scene's camera manager, so layers
        // created by commands act on the cameras the test inspects.
        layers->registerLayerType(boost::make_shared<qel::Camera3DLayerType>(&cameras));
        addExecutor(&commands);
    }
    // A member initializer runs before the constructor body, so addExecutor receives a fully built
    // executor.
    qel::Camera3DLayerCmdExecutor commands{&cameras, layers};
};

std::string saved(qel::ManagedLayer& layer)
{
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    // Copies what save wrote into a string so records can be compared, altered and cut.
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(Camera3DLayerTest, CreateWithOnlyTheIdBindsCameraZeroAndChangesNoCamera)
{
    ScriptAssembler a;
    // Tag 0 carries the layer id. With no other tags, the layer binds camera 0.
    a.cmd(196, {{0, E::i(7)}});
    CameraScene s(a);
    // Copied before the run so the fields can be compared by value afterwards.
    const qel::Camera3D before = *s.cameras.getCamera(0);
    s.run();
    auto* layer = s.layer<qel::Camera3DLayer>(7);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getCameraId(), 0);
    EXPECT_EQ(layer->getComponent(), nullptr);
    const qel::Camera3D& after = *s.cameras.getCamera(0);
    EXPECT_EQ(after.fieldOfView, before.fieldOfView);
    EXPECT_EQ(after.eyeX, before.eyeX);
    EXPECT_EQ(after.viewportWidth, before.viewportWidth);
}

TEST(Camera3DLayerTest, CreateTakesTheCameraIdBeforeTheFields)
{
    ScriptAssembler a;
    // Tag 16 + 29 (field of view in tenths) stands before tag 16 + 24 (camera id).
    a.cmd(196, {{0, E::i(7)}, {45, E::i(450)}, {40, E::i(5)}, {46, E::i(2048 * 3)}});
    CameraScene s(a);
    // Camera 5 must exist before the run. 450 on the tenths channel gives 45 degrees, and 2048 * 3
    // on the 1/2048 channel gives eye x 3.0.
    s.cameras.ensureCamera(5);
    const float defaultFov = s.cameras.getCamera(0)->fieldOfView;
    s.run();
    auto* layer = s.layer<qel::Camera3DLayer>(7);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getCameraId(), 5);
    EXPECT_FLOAT_EQ(s.cameras.getCamera(5)->fieldOfView, 45.0f);
    EXPECT_FLOAT_EQ(s.cameras.getCamera(5)->eyeX, 3.0f);
    // Camera 0 is untouched, so the fields went to camera 5 even though their tags came before the
    // id tag.
    EXPECT_EQ(s.cameras.getCamera(0)->fieldOfView, defaultFov);
}

TEST(Camera3DLayerTest, AnIdWithoutCameraCreatesNone)
{
    ScriptAssembler a;
    a.cmd(196, {{0, E::i(7)}, {40, E::i(9)}, {45, E::i(450)}});
    CameraScene s(a);
    s.run();
    EXPECT_EQ(s.layer<qel::Camera3DLayer>(7)->getCameraId(), 9);
    // Binding to camera 9 does not create it, and reading a camera channel then gives 0.
    EXPECT_FALSE(s.cameras.getCamera(9));
    EXPECT_EQ(s.layer<qel::Camera3DLayer>(7)->getValue(29), 0.0);
}

TEST(Camera3DLayerTest, ChangeActsOnCameraLayersOnly)
{
    ScriptAssembler a;
    // Command 384 creates layer 4 of another kind. The 197 change aimed at it (tag 17, channel 1)
    // must leave its x at 0.
    a.cmd(384, {{0, E::i(4)}, {16, E::i(0)}});
    a.cmd(197, {{0, E::i(4)}, {17, E::i(55)}});
    a.cmd(196, {{0, E::i(7)}});
    a.cmd(197, {{0, E::i(7)}, {46, E::i(1024)}});
    // A change without a layer id tag has no effect: eye x stays at 1024 / 2048 = 0.5 from the
    // previous command.
    a.cmd(197, {{46, E::i(4096)}});
    CameraScene s(a);
    s.run();
    auto* image = s.layer<qel::ImageLayer>(4);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->x, 0);
    EXPECT_FLOAT_EQ(s.cameras.getCamera(0)->eyeX, 0.5f);
}

TEST(Camera3DLayerTest, ValuesReadTheCameraUntilSetThenThePendingValue)
{
    qel::Camera3DManager cameras(800, 600);
    qel::Camera3DLayer layer(&cameras);
    // Before any set, getValue reads the bound camera directly. The default camera of an 800 x 600
    // screen has eye x 400 and viewport width 800.
    EXPECT_EQ(layer.getValue(30), double(cameras.getCamera(0)->eyeX));
    EXPECT_EQ(layer.getValue(30), 400.0) << "the default camera looks from the screen centre";
    EXPECT_EQ(layer.getValue(27), 800.0);
    // Set values are pending: reads return them at once, but the camera changes only on commit.
    layer.setValue(30, 12.5);
    EXPECT_EQ(layer.getValue(30), 12.5);
    EXPECT_EQ(cameras.getCamera(0)->eyeX, 400.0f);
    layer.commit();
    EXPECT_EQ(cameras.getCamera(0)->eyeX, 12.5f);
    // Channel 43 lies outside the camera channels, so it still reads 0 after a set.
    EXPECT_EQ(layer.getValue(43), 0.0);
    layer.setValue(43, 1);
    EXPECT_EQ(layer.getValue(43), 0.0);
}

TEST(Camera3DLayerTest, CommonChannelsAreTakenAndDropped)
{
    qel::Camera3DManager cameras(800, 600);
    qel::Camera3DLayer layer(&cameras);
    const float fov = cameras.getCamera(0)->fieldOfView;
    // Channels 1 and 10 are common channels. setValue accepts them and getValue shows the pending
    // value, but commit drops them and leaves the camera unchanged.
    layer.setValue(1, 30);
    layer.setValue(10, 128);
    EXPECT_EQ(layer.getValue(1), 30.0);
    layer.commit();
    EXPECT_EQ(layer.getValue(1), 0.0);
    EXPECT_EQ(layer.getValue(10), 0.0);
    EXPECT_EQ(cameras.getCamera(0)->fieldOfView, fov);
    ASSERT_NE(layer.getChannelInfo(1), nullptr);
    EXPECT_EQ(layer.getChannelInfo(17), nullptr);
}

TEST(Camera3DLayerTest, DescriptorsScaleTheParameters)
{
    // Descriptors need no camera manager, so null is passed.
    qel::Camera3DLayer layer(nullptr);
    struct Case {
        uint32_t channel;
        bool discrete;
        int32_t scale;
    };
    // Scale-10 channels hold tenths and scale-2048 channels hold 1/2048 units; the create test
    // shows 450 becoming 45 degrees. Only 24 (camera id) and 42 are discrete.
    const Case cases[] = {{24, true, 1},    {25, false, 1},   {28, false, 1},  {29, false, 10},
                          {30, false, 2048}, {33, false, 10}, {38, false, 10}, {39, false, 2048},
                          {41, false, 2048}, {42, true, 1}};
    for (const Case& c : cases) {
        const qel::LayerChannelInfo* info = layer.getChannelInfo(c.channel);
        ASSERT_NE(info, nullptr) << c.channel;
        EXPECT_EQ(info->discrete, c.discrete) << c.channel;
        EXPECT_EQ(info->scale, c.scale) << c.channel;
        EXPECT_EQ(info->kind, 0) << c.channel;
    }
    EXPECT_EQ(layer.getChannelInfo(43), nullptr);
}

TEST(Camera3DLayerTest, IntegerFieldsAreTruncated)
{
    qel::Camera3DManager cameras(800, 600);
    qel::Camera3DLayer layer(&cameras);
    // 640.9 becomes 640 and 1.7 becomes 1, so the values are truncated, not rounded to 641 and 2.
    layer.setValue(27, 640.9);
    layer.setValue(42, 1.7);
    layer.commit();
    EXPECT_EQ(cameras.getCamera(0)->viewportWidth, 640);
    EXPECT_EQ(cameras.getCamera(0)->lookAtMode, 1);
}

TEST(Camera3DLayerTest, RecordKeepsTheCameraId)
{
    qel::Camera3DManager cameras(800, 600);
    cameras.ensureCamera(3);
    qel::Camera3DLayer layer(&cameras);
    layer.setValue(24, 3);
    layer.commit();
    const std::string bytes = saved(layer);
    // An 8-byte header starting with the tag, then 25 values of 8 bytes each: 8 + 200 = 208 bytes.
    ASSERT_EQ(bytes.size(), 8u + 25 * 8);
    EXPECT_EQ(bytes.substr(0, 4), "Camr");

    qel::Camera3DLayerType type(&cameras);
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    std::unique_ptr<qel::ManagedLayer> loaded(type.createFromStream(in));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(dynamic_cast<qel::Camera3DLayer&>(*loaded).getCameraId(), 3);
    // Saving the loaded layer reproduces the record byte for byte.
    EXPECT_EQ(saved(*loaded), bytes);
}

TEST(Camera3DLayerTest, RefusedAndShortRecords)
{
    qel::Camera3DManager cameras(800, 600);
    qel::Camera3DLayer layer(&cameras);
    const std::string good = saved(layer);
    qel::Camera3DLayerType type(&cameras);

    std::string wrongTag = good;
    // Changing byte 0 breaks the tag and changing byte 4 breaks the version. Either one makes
    // createFromStream return null instead of throwing.
    wrongTag[0] = 'X';
    std::string wrongVersion = good;
    wrongVersion[4] = 1;
    for (const std::string& bytes : {wrongTag, wrongVersion}) {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        EXPECT_EQ(type.createFromStream(in), nullptr);
    }
    // Cuts inside the tag, inside the header and one byte before the end all throw
    // IOFormatException.
    for (size_t cut : {size_t(2), size_t(6), good.size() - 1}) {
        nuvo::io::MemoryInputStream in(good.data(), cut);
        EXPECT_THROW(type.createFromStream(in), nuvo::io::IOFormatException) << cut;
    }
}

} // namespace
