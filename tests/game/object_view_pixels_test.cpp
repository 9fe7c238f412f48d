// Whole frames through the OpenGL-backed device: the object views found by
// the field view for the objects of its model, their sprites and models drawn
// where the objects stand.
#include "field/FieldView.h"
#include "game/objects/Bomb.h"
#include "game/objects/MovingBlocks.h"
#include "game/objects/PlayerToken.h"
#include "game/views/PlayerViews.h"
#include "game/views/ViewSupport.h"
#include "image/IarReader.h"
#include "tests/field/view_fixtures.h"
#include "tests/support/picture_rig.h"

#include <boost/make_shared.hpp>


namespace {

using namespace lumo;
using d3drig::rgbAt;

// Clears to black, lights with white ambient light only.
struct BlackTheme : FieldVisualTheme {
    // Nothing to load: the theme only clears and lights, so loading always succeeds.
    bool loadResources(nuvo::d3d::RenderDevice&, FieldView&) override { return true; }
    Vector3 getLightDirection() const override { return {0, -1, 0}; }
    // With only white ambient light, the drawn pixels can be compared with the sprites' own
    // colours.
    void setUpLights(nuvo::d3d::RenderDevice& device, const Vector3&) override
    {
        device.setAmbientLight({1, 1, 1, 1});
    }
    void drawBackground(nuvo::d3d::RenderDevice& device, FieldView&) override
    {
        // The tests read this opaque black as 0 in their RGB compares.
        device.clear(true, false, nuvo::image::Color(0xFF000000u));
    }
    // With no plains drawn and no fog, only the object views reach the frame.
    void drawPlain(nuvo::d3d::RenderDevice&, FieldView&, const boost::shared_ptr<FieldPlain>&) override {}
    void beginFog(nuvo::d3d::RenderDevice&, FieldView&) override {}
    void endFog(nuvo::d3d::RenderDevice&, FieldView&) override {}
};

struct ObjectViewPixels : testsupport::PictureRig {
    void SetUp() override
    {
        PictureRig::SetUp();
        // If the base setup failed, the folder and device can't be used, so stop here.
        if (HasFatalFailure())
            return;
        // The common sprites, the player's and the bomb's.
        fieldfixtures::writeViewResources(dir.path(), 700);
        openContext({dir.path()});
        model = boost::shared_ptr<FieldModel>(new FieldModel(nullptr));
        view = std::make_unique<FieldView>(nullptr, context);
        view->setFieldModel(model, -1, "");
        view->setTheme(std::make_shared<BlackTheme>());
        // A failure here ends the test before any frame is drawn.
        ASSERT_TRUE(view->loadResources(*device));
    }
    void TearDown() override
    {
        // The view is released before the rig's own teardown, while the device and context it was
        // built on still exist.
        view.reset();
        PictureRig::TearDown();
    }
    nuvo::image::ImagePtr frame() { return PictureRig::frame(*view); }
    uint32_t spriteColour(int id) const
    {
        // Reads sprite id from the written archive and takes its top-left pixel as its colour; a
        // sprite that can't be read gives 0xFFFFFFFF instead.
        const auto image = nuvo::image::readIarImageFile((dir / "img/actgame.iar").string().c_str(), id);
        return image ? rgbAt(*image, 0, 0) : 0xFFFFFFFFu;
    }
    std::pair<int, int> project(const Vector3& p) const { return PictureRig::project(*view, p); }
    // Pixels of exactly the colour within radius of the point's projection.
    int countNear(const nuvo::image::Image& shot, const Vector3& p, uint32_t colour, int radius = 12) const
    {
        const auto [cx, cy] = project(p);
        int n = 0;
        // Scans a square of side 2*radius+1, 25 by 25 pixels for radius 12, and skips pixels
        // outside the 800 by 600 frame.
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if (x >= 0 && y >= 0 && x < 800 && y < 600 && rgbAt(shot, x, y) == colour)
                    ++n;
        return n;
    }

    testsupport::TempDir dir;
    boost::shared_ptr<FieldModel> model;
    std::unique_ptr<FieldView> view;
};

TEST_F(ObjectViewPixels, PlayerAndBombSpritesStandWhereTheirObjectsAre)
{
    auto player = boost::make_shared<ro2::PlayerToken>(Vector3(1, 0, 0));
    player->setPosition({-2, 0, 0});
    auto bomb = boost::make_shared<ro2::Bomb>();
    bomb->setPosition({2, 0, 0});
    model->addObject(player);
    model->addObject(bomb);
    model->step();
    // The views are loaded only after both objects are in the model, so each one gets its view.
    view->loadObjectViews(*device, true);
    frame();
    const auto shot = frame();
    ASSERT_TRUE(shot);

    // The sprite index is the pose frame plus 45 per view direction; for example, frame 3 in
    // direction 2 gives 3 + 90 = 93.
    const int playerSprite = ro2::PlayerTokenView::selectFrame(ro2::PlayerPose::of(*player)) +
                             45 * view->getViewDirectionIndex({1, 0, 0});
    const uint32_t playerColour = spriteColour(playerSprite);
    const uint32_t bombColour = spriteColour(687);
    // The counts below only tell the two sprites apart if their colours differ.
    ASSERT_NE(playerColour, bombColour);
    // Each sprite covers a few pixels at its object, none at the other.
    EXPECT_GE(countNear(*shot, player->getPosition(), playerColour), 6);
    EXPECT_EQ(countNear(*shot, player->getPosition(), bombColour), 0);
    // The bomb is looked for at its world centre, not at the position it was given.
    EXPECT_GE(countNear(*shot, ro2::getWorldCentre(*bomb), bombColour), 6);
    EXPECT_EQ(countNear(*shot, ro2::getWorldCentre(*bomb), playerColour), 0);
    // Between them: nothing.
    EXPECT_EQ(rgbAt(*shot, project({0, 0, 0}).first, project({0, 0, 0}).second), 0u);
}

TEST_F(ObjectViewPixels, MovingBlockWithoutModelIsAWhiteBox)
{
    auto block = boost::make_shared<ro2::MovingBlock>();
    block->setPosition({0, 0, 0});
    model->addObject(block);
    model->step();
    view->loadObjectViews(*device, true);
    const auto shot = frame();
    ASSERT_TRUE(shot);
    const Box box = block->getWorldBounds();
    // The centre of the box's face at min z is taken as the point to sample.
    const Vector3 front{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, box.min.z};
    const auto [x, y] = project(front);
    EXPECT_EQ(rgbAt(*shot, x, y), 0xFFFFFFu);
    // Outside the box: background.
    const auto [ox, oy] = project({box.max.x + 1.0f, front.y, box.min.z});
    EXPECT_EQ(rgbAt(*shot, ox, oy), 0u);
}

} // namespace
