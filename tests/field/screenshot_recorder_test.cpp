/*
 * Checks that FieldScreenShotRecorder fills entrance and exit picture requests from the view's
 * offscreen target as the model runs through its preview and its end. FrameTarget returns an 800
 * by 600 image with a frame number stamped in the first byte of its first pixel. Rig::step writes
 * the model's frame count into the target before each step, so frameOf tells which step a picture
 * was read in. Rig gives the model a preview and two exits, numbered 0 and 1, and gives the view
 * the target unless asked not to.
 */
#include "field/FieldScreenShotRecorder.h"
#include "field/FieldView.h"

#include "image/ImageBRGB.h"
#include "image/ImageMemory.h"
#include "tests/field/state_device.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using namespace lumo;

// An offscreen target whose read-back carries a frame number in its first
// pixel, so a test can tell which frame a picture holds.
struct FrameTarget : recording::FakeTexture {
    FrameTarget() : FakeTexture("target") {}
    nuvo::math::Size getContentSize() override { return {800, 600}; }
    nuvo::image::ImagePtr getData() override
    {
        auto image = nuvo::image::createImageBRGB(800, 600);
        // Stored as one byte, so only frame counts up to 255 read back unchanged.
        image->getPixelAddress(0, 0)[0] = static_cast<uint8_t>(frame);
        return image;
    }
    int frame = 0;
};

struct Rig {
    explicit Rig(bool withTarget = true)
    {
        model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
        model->setPreview(3.0f / 60.0f, 30.0f, 0.5f, 0.0f);
        model->addExit(FieldExit(0, {0, 0, 0}, 2, 0, false, {0, 0, 1}));
        model->addExit(FieldExit(1, {9, 0, 0}, 3, 0, false, {0, 0, 1}));
        view = std::make_shared<FieldView>();
        if (withTarget) {
            target = std::make_shared<FrameTarget>();
            view->setOffscreenTarget(target);
        }
    }
    // One step; the view's frame number is that of the step before.
    void step()
    {
        // Set before the step, so a picture read during the step holds the count from before it.
        if (target)
            target->frame = static_cast<int>(model->getFrameCount());
        model->step();
    }
    static int frameOf(const nuvo::image::ImagePtr& picture) { return picture->getPixelAddress(0, 0)[0]; }

    boost::shared_ptr<FieldModel> model;
    std::shared_ptr<FieldView> view;
    std::shared_ptr<FrameTarget> target;
};

TEST(FieldScreenShotRecorder, EntranceGetsTheLastPreviewFrameAndBothExitRequestsAreFilled)
{
    Rig rig;
    FieldScreenShotRecorder recorder(rig.model, rig.view);
    recorder.addRequest(FieldScreenShotRecorder::kEntrance, 0);
    recorder.addRequest(FieldScreenShotRecorder::kExit, 1);
    recorder.addRequest(FieldScreenShotRecorder::kExit, 0);
    recorder.addRequest(FieldScreenShotRecorder::kExit, 1);
    // A request kind that is neither kEntrance nor kExit. The test expects it never to be filled.
    recorder.addRequest(7, 1);
    while (rig.model->isWaitingForStart())
        rig.step();
    const auto& r = recorder.getRequests();
    ASSERT_TRUE(r[0].picture);
    EXPECT_EQ(Rig::frameOf(r[0].picture), 2); // the frame drawn before the starting step
    EXPECT_EQ(r[0].picture->width, 800);
    EXPECT_EQ(r[0].picture->height, 600);
    // The exit request stays empty all through the preview.
    EXPECT_FALSE(r[1].picture);

    rig.step();
    // Ends through exit 1, so only the requests for exit 1 should be filled.
    rig.model->requestEnd(false, rig.model->getExit(1));
    rig.step();
    ASSERT_TRUE(rig.model->isEnded());
    ASSERT_TRUE(r[1].picture);
    ASSERT_TRUE(r[3].picture);
    EXPECT_NE(r[1].picture, r[3].picture); // a new image each
    EXPECT_FALSE(r[2].picture);
    EXPECT_FALSE(r[4].picture);
}

TEST(FieldScreenShotRecorder, EndWithoutExitFillsNoExitRequest)
{
    Rig rig;
    FieldScreenShotRecorder recorder(rig.model, rig.view);
    recorder.addRequest(FieldScreenShotRecorder::kExit, 0);
    while (rig.model->isWaitingForStart())
        rig.step();
    // Ends without an exit, so the request for exit 0 has nothing to match.
    rig.model->requestEnd(false, nullptr);
    rig.step();
    ASSERT_TRUE(rig.model->isEnded());
    EXPECT_FALSE(recorder.getRequests()[0].picture);
}

TEST(FieldScreenShotRecorder, WithoutTargetPicturesStayEmpty)
{
    // Rig(false) leaves the view without an offscreen target, so there is nothing to read a
    // picture from.
    Rig rig(false);
    FieldScreenShotRecorder recorder(rig.model, rig.view);
    recorder.addRequest(FieldScreenShotRecorder::kEntrance, 0);
    while (rig.model->isWaitingForStart())
        rig.step();
    EXPECT_FALSE(recorder.getRequests()[0].picture);

    // Without a view or model nothing happens at all.
    FieldScreenShotRecorder none(nullptr, nullptr);
    none.onFieldModelUpdated(rig.model.get(), 0.1f);
}

} // namespace
