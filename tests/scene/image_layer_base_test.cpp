/*
 * Tests the shared image-layer behaviour through a small subclass that keeps a resource index in
 * channel 0 and writes a tagged record. Each test builds a fresh TestImageLayer, writes channel
 * values, calls commit, and then checks getValue, the derived transform, rect, the filter list or
 * drawn pixels against a reference target. Channel writes stay pending until commit: reads return
 * the new value at once, but drawn fields such as opacity change only after commit. The record
 * tests save to bytes and reload into a second layer sharing the same zet reader, then expect
 * altered or truncated records to throw IOFormatException.
 */
#include "scene/ImageLayerBase.h"

#include "image/ImageMemory.h"
#include "platform/io/IOException.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "scene/LayerChannels.h"
#include "tests/scene/filter_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qel::ImageLayerBase;
using qel::Matrix3;

// Written at bytes 0-3 of every record and compared by load, so changing byte 0 makes the load
// refuse the record.
constexpr char kTag[4] = {'T', 'I', 'm', 'g'};

// A kind that shows a given image and keeps its resource index in channel 0.
class TestImageLayer : public ImageLayerBase {
public:
    // zet may be null for tests that never save; the record tests pass the scenario's reader
    // because channel 0 is written as a resource name.
    explicit TestImageLayer(qel::ZetReader* zet = nullptr) : ImageLayerBase(zet) {}
    const char* getTypeName() const override { return "TestImageLayer"; }
    // A fresh layer reports -1 on channel 0 because index starts at -1; every other channel falls
    // through to the base.
    double getValue(uint32_t c) override { return c == 0 ? index : ImageLayerBase::getValue(c); }
    void setValue(uint32_t c, double v) override
    {
        // Channel 0 is intercepted so the base never stores it; only index holds it.
        if (c == 0)
            index = qel::channelToInt(v);
        else
            ImageLayerBase::setValue(c, v);
    }
    void save(nuvo::io::OutputStream& out) override
    {
        // Save and load must keep the same order: header (tag at bytes 0-3, version at byte 4),
        // channel values, then filters.
        writeLayerRecordHeader(2, kTag, out);
        saveChannelValues(0, kChannelCount, out);
        saveFilters(out);
    }
    void load(nuvo::io::InputStream& in)
    {
        expectRecordHeader(kTag, 2, in);
        loadChannelValues(0, kChannelCount, in);
        loadFilters(in);
        // Without this commit the loaded values would stay pending and the round-trip checks would
        // compare unapplied state.
        commit();
    }
    int32_t index = -1;
};

// The first two bytes of each pixel depend on x and y, so a shifted or scaled draw gives different
// pixels from the reference; the other two bytes are fixed.
nuvo::image::ImagePtr solid(int w, int h)
{
    auto image = nuvo::image::createImageBARGB(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = image->getPixelAddress(x, y);
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 5);
            p[2] = 90;
            p[3] = 200;
        }
    return image;
}

// A shown layer of a w x h image at the origin.
void show(TestImageLayer& layer, const nuvo::image::ImagePtr& image)
{
    // The source image and visibility only take effect at the commit below.
    layer.setSourceImage(image);
    layer.setValue(qel::kChannelVisible, 1);
    layer.commit();
}

// (x, y) through a matrix, divided by w.
std::pair<double, double> map(const Matrix3& m, double x, double y)
{
    double ox, oy;
    // Writes the mapped point into ox and oy.
    nuvo::imagecompo::transformPointDouble(m, x, y, ox, oy);
    return {ox, oy};
}

// Compares with a default-constructed Matrix3, which is the state the non-finite test expects
// after a bad channel.
bool isZero(const Matrix3& m) { return m == Matrix3(); }

TEST(ImageLayerBaseTest, FreshLayerReadsTheDefaults)
{
    TestImageLayer layer;
    ImageLayerBase& base = layer;
    // Each pair is a channel and the value a fresh layer must report before any write or commit;
    // channel 0 comes from the subclass's index, the rest from the base's defaults.
    const std::pair<uint32_t, double> cases[] = {
        {0, -1}, {10, 255}, {11, 1.0}, {12, 1.0}, {62, 1073741823}, {32, 0}, {6, 1}, {4, 0}, {5, 0}, {50, 1}, {63, 0}};
    for (auto [c, v] : cases)
        EXPECT_EQ(base.getValue(c), v) << "channel " << c;
    EXPECT_TRUE(nuvo::imagecompo::isIdentity(layer.transform));
    // Channels 20 and 63 have no descriptor, while 35 and 53 carry scales of 2048 and 10.
    EXPECT_EQ(layer.getChannelInfo(63), nullptr);
    EXPECT_EQ(layer.getChannelInfo(20), nullptr);
    EXPECT_EQ(layer.getChannelInfo(35)->scale, 2048);
    EXPECT_EQ(layer.getChannelInfo(53)->scale, 10);
    EXPECT_EQ(layer.getChannelInfo(0)->kind, 1);
}

TEST(ImageLayerBaseTest, OpacityIsPendingThenDrawnClamped)
{
    const nuvo::image::ImagePtr image = solid(20, 16);
    // Each pair is the written value and the opacity actually drawn: 300 is clamped to 255 and -5
    // to 0, while getValue returns the unclamped value both before and after commit.
    const std::pair<double, int> cases[] = {{128, 128}, {300, 255}, {-5, 0}};
    for (auto [value, drawn] : cases) {
        TestImageLayer layer;
        show(layer, image);
        layer.setValue(qel::kChannelOpacity, value);
        EXPECT_EQ(layer.getValue(qel::kChannelOpacity), value);
        // The drawn field keeps its default until commit.
        EXPECT_EQ(layer.opacity, 255) << "applied before commit";
        layer.commit();
        EXPECT_EQ(layer.getValue(qel::kChannelOpacity), value);

        // Both targets start identical; the expected one gets the image blended at identity with
        // the clamped opacity, so equal pixels prove that drawSelf used that opacity.
        auto target = scenetest::marked(32, 32, 0, 0, 0xFF336699);
        auto expected = scenetest::marked(32, 32, 0, 0, 0xFF336699);
        layer.drawSelf(*target);
        expected->blendProjective(image.get(), Matrix3::identity(), 0, 0, 20, 16, drawn, 0, false);
        EXPECT_TRUE(scenetest::samePixels(*target, *expected)) << "opacity " << value;
    }
}

TEST(ImageLayerBaseTest, TransformKindSelectsWhichChannelsShow)
{
    TestImageLayer layer;
    show(layer, solid(100, 100));
    layer.setValue(qel::kChannelTransformKind, 1);
    layer.commit();
    // Kind 1 is the free transform; its matrix is the baseline for the rotation check.
    const Matrix3 freeMatrix = layer.transform;
    // Rotation is stored but ignored while the free transform is current.
    layer.setValue(qel::kChannelRotation, 90);
    layer.commit();
    EXPECT_EQ(layer.transform, freeMatrix) << "rotation under the free transform";
    EXPECT_EQ(layer.getValue(qel::kChannelRotation), 90);

    layer.setValue(qel::kChannelTransformKind, 0);
    layer.commit();
    // Back under kind 0, the stored 90-degree rotation applies: (10, 0) maps to (0, 10).
    auto [x, y] = map(layer.transform, 10, 0);
    EXPECT_NEAR(x, 0, 1e-4);
    EXPECT_NEAR(y, 10, 1e-4);

    // Any other kind stores its number and draws affine.
    layer.setValue(qel::kChannelTransformKind, 7);
    layer.setValue(qel::kChannelRotation, 0);
    layer.setValue(qel::kChannelScaleX, 2);
    layer.commit();
    EXPECT_EQ(layer.getValue(qel::kChannelTransformKind), 7);
    // With rotation 0 and scale x 2, the affine matrix is diag(2, 1, 1).
    EXPECT_EQ(layer.transform, Matrix3(2, 0, 0, 0, 1, 0, 0, 0, 1));

    // None: the identity.
    layer.setValue(qel::kChannelTransformKind, -1);
    layer.commit();
    EXPECT_TRUE(nuvo::imagecompo::isIdentity(layer.transform));
}

TEST(ImageLayerBaseTest, OnlyRealChangesOfTheCurrentTransformRecompute)
{
    TestImageLayer layer;
    show(layer, solid(8, 8));
    // getMatrixUpdateCount counts recomputations; the baseline is taken after the first commit.
    uint32_t count = layer.getMatrixUpdateCount();
    // Rewriting scale 1.0 and moving the position must not bump the count; x still takes 5, as
    // checked at the end.
    layer.setValue(qel::kChannelScaleX, 1.0);
    layer.setValue(qel::kChannelX, 5);
    layer.commit();
    EXPECT_EQ(layer.getMatrixUpdateCount(), count) << "same value";
    layer.setValue(37, 12); // a free corner while affine is current
    layer.commit();
    EXPECT_EQ(layer.getMatrixUpdateCount(), count) << "another transform's channel";
    EXPECT_EQ(layer.getValue(37), 12);
    layer.setValue(qel::kChannelScaleX, 1.5);
    layer.commit();
    // Only the real change of scale x from 1 to 1.5 adds exactly one recomputation.
    EXPECT_EQ(layer.getMatrixUpdateCount(), count + 1);
    EXPECT_EQ(layer.x, 5);
}

TEST(ImageLayerBaseTest, CameraIdIsStoredUnderAnyTransform)
{
    TestImageLayer layer;
    // Under the free transform the camera id still reaches getTransform3D.
    layer.setValue(qel::kChannelTransformKind, 1);
    layer.commit();
    layer.setValue(qel::kChannelCameraId, 3);
    layer.commit();
    EXPECT_EQ(layer.getTransform3D().cameraId, 3);
    EXPECT_EQ(layer.getValue(qel::kChannelCameraId), 3);
}

TEST(ImageLayerBaseTest, ChannelsAboveTheBaseReachTheOwningFilter)
{
    TestImageLayer layer;
    // With no filter owning channel 150, the write is dropped and the channel reads 0.
    layer.setValue(150, 3.9);
    EXPECT_EQ(layer.getValue(150), 0) << "no owner";
    // An unknown filter name adds no entry.
    layer.addFilter("NO_SUCH_FILTER", 1, 0, 150);
    EXPECT_TRUE(layer.getFilters()->getEntries().empty());

    // Filter id 1, with its parameter channels starting at 150.
    layer.addFilter("BOX_BLUR_FILTER", 1, 0, 150);
    layer.setValue(150, 3.9);
    // The read goes back through the filter, so it shows parameter 0 as 3, not the raw 3.9.
    EXPECT_EQ(layer.getValue(150), 3);
    EXPECT_EQ(layer.getFilters()->getEntries()[0].filter->getParam(0), 3);
    // The write marks the filter list changed; commit clears that flag.
    EXPECT_TRUE(layer.getFilters()->isChanged());
    layer.commit();
    EXPECT_FALSE(layer.getFilters()->isChanged());
    // Channel descriptors above the base come from the filter list.
    EXPECT_EQ(layer.getChannelInfo(150), layer.getFilters()->getParamInfoByChannel(150));
}

TEST(ImageLayerBaseTest, FilteredImageIsDrawnWithTheMarginComputedOnDemand)
{
    TestImageLayer layer;
    const nuvo::image::ImagePtr image = scenetest::randomArgb(24, 24, 0, 0, 5);
    // The blur's channels 100-102 are set before show, so its first commit already builds the
    // filtered image.
    layer.addFilter("BOX_BLUR_FILTER", 1, 0, 100);
    layer.setValue(100, 2);
    layer.setValue(101, 2);
    layer.setValue(102, 100);
    show(layer, image);
    ASSERT_TRUE(layer.image);
    // The drawn image is a new image, wider than the 24-pixel source by the blur's margin.
    EXPECT_NE(layer.image, image);
    EXPECT_GT(layer.image->width, 24) << "the blur's margin";
    auto target = scenetest::marked(40, 40, 0, 0, 0xFF000000);
    layer.drawSelf(*target);
    // The valid extent is filled in during drawSelf, not at commit.
    EXPECT_FALSE(layer.getFilters()->getValidExtent().empty());
}

// Values that make a matrix element no number leave nothing to draw.
TEST(ImageLayerBaseTest, NonFiniteChannelsDrawNothing)
{
    // Each case sets one channel to NaN, infinity or ±1e300.
    const std::pair<uint32_t, double> cases[] = {{qel::kChannelRotation, std::nan("")},
                                                 {qel::kChannelScaleX, 1e300},
                                                 {qel::kChannelTranslateY, -1e300},
                                                 {qel::kChannelSkewX, std::numeric_limits<double>::infinity()},
                                                 {qel::kChannelAnchorX, 1e300}};
    for (auto [c, v] : cases) {
        TestImageLayer layer;
        show(layer, solid(16, 16));
        // Precondition: the layer is drawable before the bad value, so the empty check below shows
        // a change.
        ASSERT_FALSE(layer.rect.isEmpty());
        layer.setValue(c, v);
        layer.commit();
        // The failure leaves the matrix equal to Matrix3(), an empty rect, and a target identical
        // to its untouched twin after drawing.
        EXPECT_TRUE(isZero(layer.transform)) << "channel " << c;
        EXPECT_TRUE(layer.rect.isEmpty()) << "channel " << c;
        auto target = scenetest::marked(20, 20, 0, 0);
        auto untouched = scenetest::marked(20, 20, 0, 0);
        layer.drawSelf(*target);
        EXPECT_TRUE(scenetest::samePixels(*target, *untouched));
        // Back in range, it draws again.
        layer.setValue(c, c == qel::kChannelScaleX ? 1 : 0);
        layer.commit();
        // Restoring the default (scale 1, others 0) gives the identity again, so the failure state
        // does not stick.
        EXPECT_TRUE(nuvo::imagecompo::isIdentity(layer.transform)) << "channel " << c;
    }
}

TEST(ImageLayerBaseTest, ApplyImageNowShowsAtOnce)
{
    TestImageLayer layer;
    // Visibility is committed first; the image set afterwards is not committed.
    layer.setValue(qel::kChannelVisible, 1);
    layer.commit();
    layer.setSourceImage(solid(10, 6));
    // applyImageNow makes the image and its 10 x 6 rect take effect without a commit.
    layer.applyImageNow();
    EXPECT_EQ(layer.image, layer.getSourceImage());
    EXPECT_EQ(layer.rect.width, 10);
    EXPECT_EQ(layer.rect.height, 6);
}

std::string saveLayer(TestImageLayer& layer)
{
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    // Copies the stream's bytes into a string so tests can slice and patch offsets.
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(ImageLayerBaseRecordTest, RoundTripsChannelsByNameAndFilters)
{
    scenetest::ImageScenario scenario;
    TestImageLayer layer(&scenario.rig.zet);
    layer.setValue(0, 1); // "blend"
    layer.setValue(qel::kChannelX, 12);
    layer.setValue(qel::kChannelOpacity, 77);
    layer.setValue(qel::kChannelRotation, 12.5);
    layer.setValue(44, -3.25);
    layer.addFilter("BOX_BLUR_FILTER", 4, 2, 120);
    layer.setValue(121, 6);
    layer.commit();
    const std::string bytes = saveLayer(layer);
    // Layout: tag at 0-3; channel 0 at offset 8 as a four-byte length with its low byte first (5),
    // followed by the five name bytes.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), "TImg");
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x05\0\0\0", 4)) << "channel 0 as the name's length";
    EXPECT_EQ(bytes.substr(12, 5), "blend");

    TestImageLayer copy(&scenario.rig.zet);
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    copy.load(in);
    // Every base channel must match, plus filter channel 121 and filter id 4.
    for (uint32_t c = 0; c < 64; ++c)
        EXPECT_EQ(copy.getValue(c), layer.getValue(c)) << "channel " << c;
    EXPECT_EQ(copy.getValue(121), 6);
    EXPECT_TRUE(copy.getFilters()->hasFilter(4));
}

TEST(ImageLayerBaseRecordTest, RefusedRecordsThrow)
{
    scenetest::ImageScenario scenario;
    TestImageLayer layer(&scenario.rig.zet);
    layer.setValue(0, 1);
    layer.commit();
    const std::string bytes = saveLayer(layer);

    // The mutations change the version byte to 1, change the tag to 'X', and turn the name's first
    // byte from 'b' into 'c'; the truncations cut at 6 and 40 bytes and one byte short of the end.
    std::string otherVersion = bytes;
    otherVersion[4] = 1;
    std::string otherTag = bytes;
    otherTag[0] = 'X';
    std::string unknownName = bytes;
    unknownName[12] = 'b' + 1;
    const std::string cases[] = {otherVersion, otherTag, unknownName, bytes.substr(0, 6), bytes.substr(0, 40),
                                 bytes.substr(0, bytes.size() - 1)};
    for (const std::string& record : cases) {
        TestImageLayer copy(&scenario.rig.zet);
        nuvo::io::MemoryInputStream in(record.data(), record.size());
        // Each bad record must raise IOFormatException specifically.
        EXPECT_THROW(copy.load(in), nuvo::io::IOFormatException) << record.size() << " bytes";
    }
}

} // namespace
