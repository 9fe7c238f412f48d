// Cameras, their commands and the 3D image transform seen through them.
#include "scene/Camera3D.h"
#include "scene/ImageLayerBase.h"

#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "scene/LayerChannels.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using qel::Camera3DManager;
using qel::Matrix3;
using qel::Matrix4;
using qel::Vector3;

class CountingListener : public qel::Camera3DListener {
public:
    // Counts notifications so tests can check exactly how often a camera change is reported.
    void onCameraChanged() override { ++calls; }
    int calls = 0;
};

// (x, y, z, 1) through m, divided by w.
std::array<double, 3> project(const Matrix4& m, double x, double y, double z)
{
    // The point is a row vector multiplied from the left, so m.m[3] adds the translation. The
    // final divide by w gives screen coordinates.
    double v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + m.m[3][j];
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
}

TEST(Camera3DTest, DefaultCameraMapsThePlaneOntoTheScreen)
{
    Camera3DManager cameras(800, 600);
    qel::Camera3DPtr c = cameras.getCamera(0);
    ASSERT_TRUE(c);
    // Half of 30.2209 degrees is about 0.2637271 radians. The eye therefore sits 300 /
    // tan(0.2637271) in front of the plane, so half the 600-pixel height exactly fills half the
    // view.
    EXPECT_FLOAT_EQ(c->fieldOfView, 30.2209f);
    EXPECT_EQ(c->targetX, 400);
    EXPECT_EQ(c->targetY, 300);
    EXPECT_EQ(c->targetZ, 0);
    EXPECT_FLOAT_EQ(c->eyeZ, -300.0f / std::tan(0.2637271f));
    EXPECT_EQ(c->lookAtMode, 1);
    // Every grid point on the z = 0 plane, including points off screen, lands on its own pixel, so
    // the default camera shows the plane unscaled.
    for (int y = -100; y <= 700; y += 50)
        for (int x = -100; x <= 900; x += 50) {
            auto p = project(c->matrix, x, y, 0);
            EXPECT_NEAR(p[0], x, 1e-3) << x << ", " << y;
            EXPECT_NEAR(p[1], y, 1e-3) << x << ", " << y;
        }
    // Farther away: nearer the centre.
    auto far = project(c->matrix, 800, 300, 500);
    // The point at x 800, z 500 projects between the centre 400 and 800.
    EXPECT_LT(far[0], 800);
    EXPECT_GT(far[0], 400);

    // Look-at off keeps the picture (the view already runs along +z).
    qel::Camera3DParams off;
    // Field 18 is the look-at mode; setting it to 0 drops the look-at rotation.
    off.values[18] = 0;
    cameras.setCameraParams(0, off);
    auto p = project(cameras.getCameraMatrix(0), 123, 456, 0);
    EXPECT_NEAR(p[0], 123, 1e-3);
    EXPECT_NEAR(p[1], 456, 1e-3);
    // A camera id with no camera yields the identity matrix.
    EXPECT_EQ(cameras.getCameraMatrix(7), Matrix4::identity());
}

TEST(Camera3DTest, LookAtRotationAlongY)
{
    // Equal eye and target give the identity, and looking along -y or +y gives the exact quarter
    // turns shown. Looking along +z differs from the identity only by rounding.
    EXPECT_EQ(qel::makeLookAtRotation({1, 2, 3}, {1, 2, 3}), Matrix3::identity());
    EXPECT_EQ(qel::makeLookAtRotation({0, 0, 0}, {0, -5, 0}), Matrix3(1, 0, 0, 0, 0, 1, 0, -1, 0));
    EXPECT_EQ(qel::makeLookAtRotation({0, 0, 0}, {0, 5, 0}), Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0));
    const Matrix3 forward = qel::makeLookAtRotation({0, 0, 0}, {0, 0, 10});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(forward.m[i][j], i == j ? 1 : 0, 1e-6);
}

TEST(Camera3DTest, EmptyViewportsSeeNothing)
{
    Camera3DManager cameras(800, 600);
    // Fields 3, 4 and 5 each give the all-zero matrix when set to 0 alone. Deleting and recreating
    // camera 3 each round restores the other fields.
    for (int field : {3, 4, 5}) {
        cameras.ensureCamera(3);
        qel::Camera3DParams p;
        p.values[field] = 0;
        cameras.setCameraParams(3, p);
        EXPECT_EQ(cameras.getCameraMatrix(3), Matrix4()) << "field " << field;
        cameras.deleteCamera(3);
    }
}

TEST(Camera3DTest, ListenersAndNotifications)
{
    Camera3DManager cameras(640, 480);
    CountingListener a, b;
    cameras.addListener(&a, 4);
    cameras.addListener(&b, 4);
    cameras.addListener(&a, 4);
    cameras.addListener(nullptr, 4);
    // Adding a again moves it behind b, and null is not stored, so each listener appears once.
    ASSERT_EQ(*cameras.getListeners(4), (std::vector<qel::Camera3DListener*> {&b, &a}));

    // Setting params for a camera that does not exist notifies nobody.
    cameras.setCameraParams(4, {});
    EXPECT_EQ(a.calls, 0) << "no camera yet";
    cameras.ensureCamera(4);
    EXPECT_EQ(a.calls, 1);
    cameras.setCameraParams(4, {});
    EXPECT_EQ(a.calls, 2) << "a changed camera recomputes once";
    cameras.setCameraParams(4, {});
    EXPECT_EQ(a.calls, 2) << "a second empty set does nothing";
    qel::Camera3DParams same;
    same.values[1] = 0;
    cameras.setCameraParams(4, same);
    EXPECT_EQ(a.calls, 3) << "values are not compared";

    // Deleting notifies every listener but keeps the listener list, so recreating the camera
    // notifies them again.
    cameras.deleteCamera(4);
    EXPECT_EQ(a.calls, 4);
    EXPECT_EQ(b.calls, 4);
    EXPECT_FALSE(cameras.getCamera(4));
    cameras.setCameraParams(4, same);
    EXPECT_EQ(a.calls, 4);
    cameras.ensureCamera(4);
    EXPECT_EQ(a.calls, 5) << "listeners kept over the delete";

    // After removeListener, only b hears the next delete. resetContext then drops the listener
    // lists entirely.
    cameras.removeListener(4, &a);
    cameras.deleteCamera(4);
    EXPECT_EQ(a.calls, 5);
    EXPECT_EQ(b.calls, 6);
    cameras.resetContext();
    EXPECT_EQ(cameras.getListeners(4), nullptr);
}

std::string saveCameras(Camera3DManager& cameras)
{
    nuvo::io::ByteArrayOutputStream out;
    cameras.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(Camera3DTest, RecordRoundTripAndCuts)
{
    Camera3DManager cameras(800, 600);
    // Cameras -2, 0 and 9 exist. The listener under id 50 has no camera, so the record holds three
    // cameras.
    cameras.ensureCamera(9);
    cameras.ensureCamera(-2);
    qel::Camera3DParams p;
    p.values[9] = 12.5;
    p.values[18] = 0;
    cameras.setCameraParams(9, p);
    CountingListener onlyListening;
    cameras.addListener(&onlyListening, 50);
    const std::string bytes = saveCameras(cameras);
    // A 4-byte count followed by 76 bytes per camera: 4 + 3 * 76 = 232 bytes.
    ASSERT_EQ(bytes.size(), 4u + 3 * 76);
    // The count 3 comes first, then id -2 as FE FF FF FF, so cameras are written in ascending id
    // order.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x03\0\0\0\xFE\xFF\xFF\xFF", 8)) << "ascending ids";

    Camera3DManager copy(100, 100);
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    // Loading into a manager with another screen size reproduces the same bytes and matrix, so the
    // record holds everything the matrix depends on.
    EXPECT_TRUE(copy.loadContext(in));
    EXPECT_EQ(saveCameras(copy), bytes);
    EXPECT_EQ(copy.getCameraMatrix(9), cameras.getCameraMatrix(9));
    EXPECT_EQ(copy.getCamera(9)->rotationX, 12.5f);

    // A zero count loads as no cameras, removing camera 0 as well.
    const std::string empty(4, '\0');
    nuvo::io::MemoryInputStream emptyIn(empty.data(), empty.size());
    EXPECT_TRUE(copy.loadContext(emptyIn));
    EXPECT_FALSE(copy.getCamera(0));

    // The cut at 4 + 76 + 10 stops inside the second camera, and camera -2 is already loaded when
    // the exception comes. Cuts 2 and 6 leave it absent.
    for (size_t cut : {size_t(2), size_t(6), size_t(4 + 76 + 10), bytes.size() - 1}) {
        Camera3DManager cutCopy(800, 600);
        nuvo::io::MemoryInputStream cutIn(bytes.data(), cut);
        EXPECT_THROW(cutCopy.loadContext(cutIn), nuvo::io::IOFormatException) << cut;
        EXPECT_EQ(bool(cutCopy.getCamera(-2)), cut >= 4 + 76) << cut;
    }
}

// --- The 3D transform ----------------------------------------------------------

class Layer : public qel::ImageLayerBase {
public:
    // A minimal concrete image layer: no first constructor argument, the shared cameras, and a
    // save that writes nothing.
    explicit Layer(Camera3DManager* cameras) : ImageLayerBase(nullptr, cameras) {}
    const char* getTypeName() const override { return "Layer"; }
    void save(nuvo::io::OutputStream&) override {}
};

struct Scene3D {
    Scene3D()
    {
        // A 100 x 80 image is made visible, switched to transform kind 2 (the 3D transform) and
        // committed, so transform and rect are computed.
        layer.setSourceImage(nuvo::image::createImageBARGB(100, 80, true));
        layer.setValue(qel::kChannelVisible, 1);
        layer.setValue(qel::kChannelTransformKind, 2);
        layer.commit();
    }
    Camera3DManager cameras{800, 600};
    Layer layer{&cameras};
};

void expectNearIdentity(const Matrix3& m, double tolerance)
{
    // Maps each image corner through m and requires it to land on itself within the tolerance.
    const double corners[4][2] = {{0, 0}, {100, 0}, {100, 80}, {0, 80}};
    for (auto& c : corners) {
        double x, y;
        nuvo::imagecompo::transformPointDouble(m, c[0], c[1], x, y);
        EXPECT_NEAR(x, c[0], tolerance);
        EXPECT_NEAR(y, c[1], tolerance);
    }
}

TEST(ImageTransform3DTest, ResetValuesOnTheDefaultCameraShowTheImageUnchanged)
{
    Scene3D s;
    expectNearIdentity(s.layer.transform, 0.01);
    EXPECT_EQ(s.layer.rect.x, 0);
    EXPECT_NEAR(s.layer.rect.width, 100, 1);
    // The layer's 3D transform is the only listener registered on camera 0.
    EXPECT_EQ((*s.cameras.getListeners(0)), (std::vector<qel::Camera3DListener*> {
                                                const_cast<qel::ImageTransform3D*>(&s.layer.getTransform3D())}));

    // Camera changes reach the layer at once.
    qel::Camera3DParams p;
    p.values[6] = 500; // eye x moves right: the image moves left
    p.values[18] = 0;
    // The camera change alone recomputes the layer's transform; no commit follows.
    s.cameras.setCameraParams(0, p);
    double x, y;
    nuvo::imagecompo::transformPointDouble(s.layer.transform, 0, 0, x, y);
    EXPECT_LT(x, -50);

    // Back to affine: no longer listening.
    s.layer.setValue(qel::kChannelTransformKind, 0);
    s.layer.commit();
    // Camera 0's listener list survives but is now empty.
    EXPECT_TRUE(s.cameras.getListeners(0)->empty());
}

TEST(ImageTransform3DTest, CameraIdRegistersWhereSelected)
{
    Scene3D s;
    s.layer.setValue(qel::kChannelTransformKind, 1);
    s.layer.commit();
    s.layer.setValue(qel::kChannelCameraId, 5);
    s.layer.commit();
    // Under kind 1 the camera id is stored, but no list is created for camera 5.
    EXPECT_EQ(s.cameras.getListeners(5), nullptr) << "not registered under the free transform";
    s.layer.setValue(qel::kChannelTransformKind, 2);
    s.layer.commit();
    ASSERT_NE(s.cameras.getListeners(5), nullptr);
    EXPECT_EQ(s.cameras.getListeners(5)->size(), 1u);
    // Switching to kind 2 registers the transform under 5 and empties camera 0's list.
    EXPECT_TRUE(s.cameras.getListeners(0)->empty());
    // No camera 5: the identity camera, the image at its world position.
    expectNearIdentity(s.layer.transform, 1e-4);
    s.layer.setValue(qel::kChannelCameraId, 0);
    s.layer.commit();
    EXPECT_TRUE(s.cameras.getListeners(5)->empty());
    EXPECT_EQ(s.cameras.getListeners(0)->size(), 1u);
}

TEST(ImageTransform3DTest, CornersBehindTheCameraDrawNothing)
{
    Scene3D s;
    const double eyeZ = s.cameras.getCamera(0)->eyeZ;
    // Channel 46 moves the image in z. Behind the eye, 5 units in front of it, or very far away,
    // each value leaves a zero transform and an empty rect.
    for (double z : {eyeZ - 10, eyeZ + 5, 40000.0}) {
        s.layer.setValue(46, z);
        s.layer.commit();
        EXPECT_EQ(s.layer.transform, Matrix3()) << "z " << z;
        EXPECT_TRUE(s.layer.rect.isEmpty());
    }
    // Back at z 0, the unchanged picture returns.
    s.layer.setValue(46, 0);
    s.layer.commit();
    expectNearIdentity(s.layer.transform, 0.01);
    // Exactly at the eye the divide has w = 0.
    s.layer.setValue(46, eyeZ);
    s.layer.commit();
    EXPECT_EQ(s.layer.transform, Matrix3());
}

TEST(ImageTransform3DTest, AutomaticZOrder)
{
    struct Case {
        int32_t min, max, camera;
        int32_t want;
    };
    // The image centre (50, 40) sits 30000 units from the eye of a camera
    // looking from there.
    const Case cases[] = {{0, 100, 0, 50}, {0, 100, 9, 100}, {INT32_MIN, INT32_MAX, 0, INT32_MAX}, {-100, 100, 0, 100}, {-1000, 100, 0, 100}, {60, 100, 0, 60}};
    for (const Case& c : cases) {
        Scene3D s;
        qel::Camera3DParams p;
        p.values[6] = 50;
        p.values[7] = 40;
        p.values[8] = -30000;
        p.values[15] = 50;
        p.values[16] = 40;
        p.values[17] = 0;
        s.cameras.setCameraParams(0, p);
        s.layer.setValue(qel::kChannelCameraId, c.camera);
        s.layer.setValue(qel::kChannelAutoZOrder, 1);
        s.layer.setValue(qel::kChannelAutoZOrderMin, c.min);
        s.layer.setValue(qel::kChannelAutoZOrderMax, c.max);
        s.layer.commit();
        EXPECT_NEAR(s.layer.zOrder, c.want, 1) << c.min << ".." << c.max << " camera " << c.camera;
        // Automatic z-order writes its result back, so the z-order channel reads the computed
        // value.
        EXPECT_EQ(s.layer.getValue(qel::kChannelZOrder), s.layer.zOrder);
    }
}

TEST(ImageTransform3DTest, NonFiniteWorldValuesDrawNothing)
{
    for (uint32_t channel : {44u, 50u, 53u}) {
        Scene3D s;
        // 1e300 on channels 44 and 50, and NaN on 53, each leave a zero transform.
        s.layer.setValue(channel, channel == 53 ? std::nan("") : 1e300);
        s.layer.commit();
        EXPECT_EQ(s.layer.transform, Matrix3()) << channel;
    }
}

// --- Commands ------------------------------------------------------------------

using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using E = testsupport::Expr;

struct CameraScene {
    explicit CameraScene(ScriptAssembler a)
    {
        // The script gets 40 integer and 4 flag variables. Command 900 is appended last, so every
        // run ends on the blocker.
        testsupport::ZetBuilder b;
        b.intGroup("i", 40);
        b.flagGroup("f", 4);
        a.cmd(900).end();
        b.code(a);
        d = std::make_unique<DecoderRig>(b);
        commands = std::make_unique<qel::Camera3DCmdExecutor>(&cameras, d->variables.get());
        d->decoder->addExecutor(commands.get());
        // The stub keeps command 900 running, so runUntilIdle stops there and the test can inspect
        // state before any later commands.
        d->decoder->addExecutor(&blocker);
    }
    void run()
    {
        d->decoder->start(0);
        d->runUntilIdle(1000);
    }
    Camera3DManager cameras{800, 600};
    std::unique_ptr<DecoderRig> d;
    std::unique_ptr<qel::Camera3DCmdExecutor> commands;
    testsupport::StubExecutor blocker{{900}, true};
};

TEST(Camera3DCmdTest, SetCreatesAndNotifiesTwice)
{
    ScriptAssembler a;
    a.cmd(192, {{0, E::i(3)}});
    // Tag 5 sets the field of view, 18 the look-at mode and 3 the viewport width.
    a.cmd(192, {{0, E::i(0)}, {5, E::real(45.5)}, {18, E::i(0)}, {3, E::i(400)}, {30, E::i(1)}});
    // Without tag 0 this command has no effect: the field of view stays 45.5.
    a.cmd(192, {{5, E::real(10)}});
    CameraScene s(a);
    CountingListener listener;
    s.cameras.addListener(&listener, 3);
    s.run();
    EXPECT_TRUE(s.blocker.running());
    // Both calls come from the single command that creates camera 3.
    EXPECT_EQ(listener.calls, 2);
    auto c = s.cameras.getCamera(0);
    EXPECT_EQ(c->fieldOfView, 45.5f);
    EXPECT_EQ(c->lookAtMode, 0);
    EXPECT_EQ(c->viewportWidth, 400);
    // The height keeps the screen's 600, since only the width was set.
    EXPECT_EQ(c->viewportHeight, 600);
}

TEST(Camera3DCmdTest, DeleteAndGet)
{
    ScriptAssembler a;
    a.cmd(192, {{0, E::i(2)}, {6, E::real(1.25)}, {1, E::i(-7)}});
    // Each tag names a field and its value names a variable: field 1 into int 0, 3 into int 1, 6
    // into real 2, 18 into int 4, and 19 into flag 1.
    a.cmd(194, {{0, E::i(2)}, {1, E::i(0)}, {3, E::i(1)}, {6, E::i(2)}, {18, E::i(4)}, {19, E::i(1)}});
    // Stops the script here so the values can be checked before the delete.
    a.cmd(900);
    a.cmd(193, {{0, E::i(2)}});
    a.cmd(194, {{0, E::i(2)}, {1, E::i(0)}, {6, E::i(2)}, {18, E::i(4)}, {19, E::i(1)}});
    CameraScene s(a);
    s.run();
    EXPECT_EQ(s.d->variables->getInt(0), -7);
    EXPECT_EQ(s.d->variables->getInt(1), 800);
    EXPECT_EQ(s.d->variables->getReal(2), 1.25);
    EXPECT_EQ(s.d->variables->getInt(4), 1);
    EXPECT_TRUE(s.d->variables->getFlag(1));
    s.blocker.finish();
    // Releasing the blocker runs the delete and the second get.
    s.d->runUntilIdle(1000);
    EXPECT_FALSE(s.cameras.getCamera(2));
    // A get on the deleted camera writes zeros and clears the flag.
    EXPECT_EQ(s.d->variables->getInt(0), 0);
    EXPECT_EQ(s.d->variables->getInt(2), 0);
    EXPECT_EQ(s.d->variables->getInt(3), 0);
    EXPECT_EQ(s.d->variables->getInt(4), 0);
    EXPECT_FALSE(s.d->variables->getFlag(1));
}

} // namespace
