// The boss rooms of the stand-in set drawn through the OpenGL-backed device
// at a fixed model time, each boss doing what shows it best: Boss01 breathing
// fire with its mouth open, Boss02 walking, Boss03 standing (and its red coat
// while hurt), Boss04 chasing the player with lightning round it after a
// blast, Boss05 sweeping its beam over the room. Each frame is compared with
// its references beside this file (see tests/support/reference_frames.h):
// the whole frame box-averaged, and 200 x 150 pixels about the boss pixel
// for pixel. RO2_GAME_PICTURES_REWRITE_REFERENCES=1 writes them anew.
#include "field/FieldFileReader.h"
#include "field/FieldView.h"
#include "game/objects/Boss01.h"
#include "game/objects/Boss02.h"
#include "game/objects/Boss03.h"
#include "game/objects/Boss04.h"
#include "game/objects/Boss05.h"
#include "game/objects/PlayerToken.h"
#include "game/views/ViewSupport.h"
#include "tests/game/game_test_objects.h"
#include "tests/support/picture_rig.h"
#include "tests/support/reference_frames.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace lumo;
using d3drig::rgbAt;

namespace fs = std::filesystem;

const fs::path kSysres = fs::path(RO2_TEST_GAME_ASSETS) / "sysres";
const fs::path kReferences = fs::path(RO2_SOURCE_ROOT) / "tests" / "game" / "references";
const char* const kRewrite = "RO2_GAME_PICTURES_REWRITE_REFERENCES";

struct BossRoomPictures : testsupport::PictureRig {
    void SetUp() override
    {
        PictureRig::SetUp();
        if (HasFatalFailure())
            return;
        openContext({kSysres});
    }
    void TearDown() override
    {
        view.reset();
        focus.reset();
        model.reset();
        PictureRig::TearDown();
    }
    // The room of that number with its theme, play started, the camera on its
    // boss.
    template <class Boss>
    boost::shared_ptr<Boss> open(int number)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.mgf", number);
        model = openFieldFile((kSysres / "fields" / name).string());
        EXPECT_TRUE(model);
        if (!model)
            return nullptr;
        model->setInvincible(true);
        view = std::make_unique<FieldView>(nullptr, context);
        view->setFieldModel(model, number, "MoonNight");
        EXPECT_TRUE(view->loadResources(*device));
        // No countdown: the objects act from the next step.
        model->step();
        model->startPlay();
        const auto all = gametest::objectsOf<Boss>(*model);
        EXPECT_EQ(all.size(), 1u);
        if (all.empty())
            return nullptr;
        focus = all.front();
        return all.front();
    }
    // A player standing at that point of the room, facing -x.
    boost::shared_ptr<ro2::PlayerToken> addPlayer(const Vector3& at)
    {
        auto player = boost::make_shared<ro2::PlayerToken>(Vector3(-1, 0, 0));
        player->setPosition(at);
        model->addObject(player);
        model->setPlayer(player);
        return player;
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            model->step();
    }
    nuvo::image::ImagePtr frame()
    {
        // Objects made since the last frame (flames, bullets) find their views.
        view->loadObjectViews(*device, true);
        // Each step gives the camera to the player: here it looks at the boss.
        view->getCamera().setTarget(focus);
        view->getCamera().snap();
        return PictureRig::frame(*view);
    }
    std::pair<int, int> project(const Vector3& p) const { return PictureRig::project(*view, p); }

    // The frame against <name>.ppm, and the 200 x 150 pixels about the point
    // (the middle of the boss's model or sprite) against <name>_focus.ppm,
    // where no more than 60 may differ.
    void expectReference(const nuvo::image::Image& shot, const std::string& name, const Vector3& focus) const
    {
        EXPECT_TRUE(testsupport::matchesReference(shot, kReferences / (name + ".ppm"), kRewrite)) << name;
        const auto [cx, cy] = project(focus);
        const testsupport::PictureRegion region{std::clamp(cx - 100, 0, kWidth - 200),
                                                std::clamp(cy - 75, 0, kHeight - 150), 200, 150};
        EXPECT_TRUE(
            testsupport::matchesReference(shot, region, kReferences / (name + "_focus.ppm"), kRewrite, 0.998))
            << name;
    }
    // Pixels turned redder (red over green up by more than 40) from a to b,
    // inside and outside the square of that half size around the point.
    std::pair<int, int> reddened(const nuvo::image::Image& a, const nuvo::image::Image& b, const Vector3& p,
                                 int radius) const
    {
        const auto redness = [](uint32_t c) {
            return static_cast<int>(c >> 16 & 0xFF) - static_cast<int>(c >> 8 & 0xFF);
        };
        const auto [cx, cy] = project(p);
        int inside = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (redness(rgbAt(b, x, y)) > redness(rgbAt(a, x, y)) + 40)
                    ++(std::abs(x - cx) <= radius && std::abs(y - cy) <= radius ? inside : outside);
        return {inside, outside};
    }

    boost::shared_ptr<FieldModel> model;
    std::unique_ptr<FieldView> view;
    lumo::FieldObjectPtr focus;
};

TEST_F(BossRoomPictures, Boss01BreathesFireWithItsMouthOpen)
{
    auto boss = open<ro2::Boss01>(11);
    ASSERT_TRUE(boss);
    addPlayer(boss->getPosition() + Vector3(-8, 0, 0));
    steps(30);
    boss->setState(ro2::Boss01::kBreathe);
    steps(40);
    ASSERT_TRUE(boss->isOpen());
    ASSERT_FALSE(gametest::objectsOf<ro2::Boss01Flame>(*model).empty());
    frame();
    const auto shot = frame();
    ASSERT_TRUE(shot);
    expectReference(*shot, "boss01_room", boss->getPosition() + Vector3(0, 1.25f, 0));
}

TEST_F(BossRoomPictures, Boss02Walks)
{
    auto boss = open<ro2::Boss02>(12);
    ASSERT_TRUE(boss);
    // A player in the room gives it a way to walk.
    addPlayer(boss->getPosition() + Vector3(-12, 0, 0));
    steps(60);
    ASSERT_EQ(boss->getState(), ro2::Boss02::kWalk);
    ASSERT_FALSE(boss->isSleeping());
    const auto shot = frame();
    ASSERT_TRUE(shot);
    expectReference(*shot, "boss02_room", boss->getPosition() + Vector3(0, 2, 0));
}

TEST_F(BossRoomPictures, Boss03StandsInTheMiddleAndOnlyItsModelReddensWhileHurt)
{
    auto boss = open<ro2::Boss03>(13);
    ASSERT_TRUE(boss);
    steps(29);
    frame();
    const auto calm = frame();
    ASSERT_TRUE(calm);
    expectReference(*calm, "boss03_room", boss->getPosition() + Vector3(0, 0.5f, 0));
    boss->damageIfVulnerable(1);
    ASSERT_TRUE(boss->isDamagedWithin(0.5f));
    const auto hurt = frame();
    ASSERT_TRUE(hurt);
    // The camera keeps the boss in the middle; its model stands on its feet.
    const Vector3 feet = boss->getPosition();
    const auto [cx, cy] = project(feet);
    EXPECT_NEAR(cx, 400, 20);
    EXPECT_NEAR(cy, 300, 20);
    // The model covers its place: not the room's colours there.
    const auto [inside, outside] = reddened(*calm, *hurt, feet, 100);
    EXPECT_GT(inside, 4000);
    EXPECT_EQ(outside, 0);
}

TEST_F(BossRoomPictures, Boss04ChasesThePlayerWithLightningAfterABlast)
{
    auto boss = open<ro2::Boss04>(14);
    ASSERT_TRUE(boss);
    addPlayer(boss->getPosition() + Vector3(-1, 0, 0));
    steps(10);
    boss->setState(ro2::Boss04::kChase);
    int n = 0;
    while (!(boss->getTimeSinceBlast() < 0.2f) && n < 120) {
        model->step();
        ++n;
    }
    ASSERT_LT(boss->getTimeSinceBlast(), 0.2f);
    ASSERT_EQ(boss->getState(), ro2::Boss04::kChase);
    frame();
    steps(6);
    const auto shot = frame();
    ASSERT_TRUE(shot);
    EXPECT_FALSE(view->getEffects().empty());
    expectReference(*shot, "boss04_room", ro2::getWorldCentre(*boss));
}

TEST_F(BossRoomPictures, Boss05SweepsItsBeamOverTheRoom)
{
    auto boss = open<ro2::Boss05>(15);
    ASSERT_TRUE(boss);
    addPlayer(Vector3(6.5f, 1, 0.5f));
    // Its first beam, half a second into the sweep.
    int n = 0;
    while (!(boss->getState() == ro2::Boss05::kBeam && boss->getTimeInState() >= 0.5f) && n < 3600) {
        model->step();
        ++n;
    }
    ASSERT_EQ(boss->getState(), ro2::Boss05::kBeam);
    ASSERT_TRUE(boss->getBeamEnd());
    const auto shot = frame();
    ASSERT_TRUE(shot);
    expectReference(*shot, "boss05_room", ro2::getWorldCentre(*boss));
}

} // namespace
