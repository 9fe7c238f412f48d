// The generated stages opened through the field manager and drawn through
// the OpenGL-backed device in each visual theme at a fixed model time, each
// frame compared with its reference beside this file (see
// tests/support/reference_frames.h; RO2_THEME_PICTURES_REWRITE_REFERENCES=1
// writes them anew); and MoonNight's sky read pixel by pixel.
#include "field/FieldManager.h"
#include "field/themes/FieldVisualThemes.h"
#include "field/themes/ThemeBackground.h"
#include "game/objects/PlayerSide.h"
#include "tests/support/picture_rig.h"
#include "tests/support/reference_frames.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

using lumo::FieldManager;
using lumo::FieldView;
using nuvo::math::vecmath::Vector3;
using d3drig::rgbAt;

namespace fs = std::filesystem;

const fs::path kAssets = RO2_TEST_GAME_ASSETS;
const fs::path kReferences = fs::path(RO2_SOURCE_ROOT) / "tests" / "game" / "references";
const char* const kRewrite = "RO2_THEME_PICTURES_REWRITE_REFERENCES";

// The props gallery: a corridor with an open sky, the player at its
// entrance, a bomb, a steel can and a rocket; no kind whose look another
// part of the game decides.
constexpr int kStage = 7;

const char* const kThemes[] = {"Black", "MoonNight", "Sea",    "Cyber",   "Desert",  "Castle",
                               "CloudSeaBlue", "Forest", "Galaxy", "BlueSky", "DuskSky", "Island"};

struct ThemeStagePictures : testsupport::PictureRig {
    void SetUp() override
    {
        PictureRig::SetUp();
        ro2::registerPlayerSide();
    }
    void TearDown() override
    {
        manager.reset();
        PictureRig::TearDown();
    }

    // The stage with its player at the first entrance, play started, the
    // view in the theme with its sky made from the view's first seed, then
    // the given number of steps.
    void open(int field, const std::string& theme, int steps)
    {
        manager = std::make_unique<FieldManager>();
        FieldManager::OpenParams params;
        params.fieldNumber = field;
        params.randomSeed = 7u;
        params.resourceBase = kAssets.string() + "/";
        params.renderDevice = std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](auto*) {});
        ASSERT_TRUE(manager->open(params));
        FieldView& view = *manager->getView();
        view.setVisualTheme(theme);
        view.getRandomEngine().seed(5489u);
        ASSERT_TRUE(view.getTheme()->loadResources(*device, view)) << theme;
        manager->placePlayer(0);
        manager->prepareView();
        lumo::FieldModel& model = *manager->getModel();
        model.startPlay();
        view.getCamera().snap();
        for (int i = 0; i < steps; ++i)
            model.step();
    }

    nuvo::image::ImagePtr frame() { return PictureRig::frame(*manager->getView()); }

    // The point's pixel on the 800 x 600 frame.
    std::pair<int, int> project(const Vector3& p) const
    {
        const auto& m = manager->getView()->getViewProjectionMatrix().m;
        const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
        return {static_cast<int>(std::floor((x / w + 1.0f) * 400.0f)),
                static_cast<int>(std::floor((1.0f - y / w) * 300.0f))};
    }

    std::unique_ptr<FieldManager> manager;
};

// The corridor two seconds in: its floor and end wall, the player and the
// bomb, in front of each theme's background.
TEST_F(ThemeStagePictures, TheStageInEveryThemeMatchesItsReference)
{
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        open(kStage, theme, 120);
        const auto shot = frame();
        ASSERT_TRUE(shot);
        std::string name = std::string("theme_") + theme;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(testsupport::matchesReference(*shot, kReferences / (name + ".ppm"), kRewrite));
        manager.reset();
    }
}

bool isBlack(uint32_t rgb) { return (rgb & 0xFFFFFFu) == 0; }

int brightness(uint32_t rgb) { return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); }

TEST_F(ThemeStagePictures, BlackShowsBlackBehindTheBlocks)
{
    open(kStage, "Black", 1);
    const auto shot = frame();
    ASSERT_TRUE(shot);
    // Empty cells above the corridor's floor: black; the front faces of the
    // wall at its start: lit.
    for (float x : {3.5f, 5.5f, 7.5f})
        for (float y : {4.5f, 6.5f}) {
            const auto [sx, sy] = project({x, y, 0.5f});
            ASSERT_TRUE(sx > 0 && sx < 800 && sy > 0 && sy < 600) << x << ", " << y;
            EXPECT_TRUE(isBlack(rgbAt(*shot, sx, sy))) << x << ", " << y << ": " << std::hex << rgbAt(*shot, sx, sy);
        }
    for (float y : {3.5f, 5.5f}) {
        const auto [sx, sy] = project({0.5f, y, 1.0f});
        ASSERT_TRUE(sx > 0 && sx < 800 && sy > 0 && sy < 600) << y;
        EXPECT_GT(brightness(rgbAt(*shot, sx, sy)), 0x60) << y << ": " << std::hex << rgbAt(*shot, sx, sy);
    }
}

// MoonNight's corridor seen from behind its plain, as the preview flight
// may start (the moon stands toward +z, behind the camera in play): the
// moon where its direction projects, the stars where theirs do, and the
// clouds veiling the sky; each of the three gone when its texture is.
TEST_F(ThemeStagePictures, MoonNightShowsItsMoonStarsAndClouds)
{
    open(kStage, "MoonNight", 1);
    FieldView& view = *manager->getView();
    lumo::FieldCamera& camera = view.getCamera();
    camera.setPreviewPose(0.0f, 1.0f, camera.getDefaultDistance(), camera.getPitch(), 3.14159265f);
    ASSERT_GT(camera.getDirection().z, 0.5f);
    auto* theme = dynamic_cast<lumo::FieldVisualThemeMoonNight*>(view.getTheme().get());
    ASSERT_TRUE(theme);
    ASSERT_TRUE(theme->getMoonTexture() && theme->getStarTexture() && theme->getCloudLayer().getTexture());
    ASSERT_EQ(theme->getStars().size(), 1000u);
    const auto full = frame();
    const auto cloudTexture = theme->getCloudLayer().getTexture();
    theme->getCloudLayer().setTexture(nullptr);
    const auto clear = frame();
    const auto starTexture = theme->getStarTexture();
    theme->setStarTexture(nullptr);
    const auto starless = frame();
    theme->setMoonTexture(nullptr);
    const auto moonless = frame();
    ASSERT_TRUE(full && clear && starless && moonless);

    // The moon: its pale yellow at its centre, untextured white without its texture.
    const auto [mx, my] = project(lumo::getMoonCentre(view));
    ASSERT_TRUE(mx > 20 && mx < 780 && my > 20 && my < 580) << mx << ", " << my;
    const uint32_t moon = rgbAt(*clear, mx, my);
    EXPECT_GE(moon >> 16 & 0xFF, 0xE0u) << std::hex << moon;
    EXPECT_GE(moon >> 8 & 0xFF, 0xE0u) << std::hex << moon;
    EXPECT_LT(moon & 0xFF, moon >> 16 & 0xFF) << std::hex << moon;
    EXPECT_EQ(rgbAt(*moonless, mx, my) & 0xFFFFFFu, 0xFFFFFFu);

    // The stars: at the centre of a star's quad, away from the moon, the
    // frame is brighter with the star texture than without it.
    int seen = 0, brighter = 0;
    const Vector3 eye = view.getCameraPosition();
    for (const lumo::Star& star : theme->getStars()) {
        const Vector3 at = eye + star.direction * 100.0f;
        const Vector3 toward = at - eye;
        if (toward.x * view.getCameraDirection().x + toward.y * view.getCameraDirection().y +
                toward.z * view.getCameraDirection().z <=
            0.0f)
            continue;
        const auto [sx, sy] = project(at);
        const int cx = sx + 4, cy = sy + 4;
        if (cx < 0 || cy < 0 || cx >= 800 || cy >= 600 || (std::abs(cx - mx) < 60 && std::abs(cy - my) < 60))
            continue;
        if (rgbAt(*starless, cx, cy) != rgbAt(*moonless, cx, cy))
            continue;
        ++seen;
        brighter += brightness(rgbAt(*clear, cx, cy)) > brightness(rgbAt(*starless, cx, cy)) + 60;
    }
    EXPECT_GE(seen, 20);
    EXPECT_GE(brighter * 10, seen * 7) << brighter << " of " << seen;

    // The clouds: a part of the sky changes with them, and greyer.
    int veiled = 0;
    for (int y = 0; y < 600; y += 2)
        for (int x = 0; x < 800; x += 2)
            veiled += rgbAt(*full, x, y) != rgbAt(*clear, x, y);
    EXPECT_GE(veiled, 800 * 600 / 4 / 20);
    theme->getCloudLayer().setTexture(cloudTexture);
    theme->setStarTexture(starTexture);
}

} // namespace
