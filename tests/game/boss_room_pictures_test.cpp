// Boss rooms of the stand-in set drawn through the OpenGL-backed device at a
// fixed model time: the camera keeps the boss in the middle, and the red coat
// of a hurt boss reddens its model there and nowhere else.
#include "field/FieldFileReader.h"
#include "field/FieldView.h"
#include "game/objects/Boss03.h"
#include "platform/util/ContentContext.h"
#include "tests/game/game_test_objects.h"
#include "tests/render3d/D3DRig.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace lumo;
using d3drig::rgbAt;

const std::filesystem::path kSysres = std::filesystem::path(RO2_TEST_GAME_ASSETS) / "sysres";

struct BossRoomPictures : d3drig::Rig {
    void SetUp() override
    {
        compat::testing::clearForcedD3DResults();
        compat::testing::setMonitors({d3drig::monitor(1024, 768)});
        log = boost::shared_ptr<d3drig::ReportLog>(new d3drig::ReportLog);
        nuvo::util::addReportOutput("d3d rig", log, 4);
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(800, 600);
        ASSERT_TRUE(window->create());
        device = std::make_unique<nuvo::d3d::RenderDeviceD3D>(window);
        ASSERT_TRUE(device->create()) << device->getErrorText();
        context = std::make_shared<nuvo::util::ContentContext>();
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](auto*) {}));
        nuvo::util::addLoadPath(context.get(), kSysres.string());
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        context.reset();
        d3drig::Rig::TearDown();
    }
    // The room of that number with its theme, stepped for the given time,
    // the camera on the first object of the class.
    template <class Boss>
    boost::shared_ptr<Boss> open(int number, int steps)
    {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.mgf", number);
        model = openFieldFile((kSysres / "fields" / name).string());
        EXPECT_TRUE(model);
        if (!model)
            return nullptr;
        view = std::make_unique<FieldView>(nullptr, context);
        view->setFieldModel(model, number, "MoonNight");
        EXPECT_TRUE(view->loadResources(*device));
        for (int i = 0; i < steps; ++i)
            model->step();
        const auto all = gametest::objectsOf<Boss>(*model);
        EXPECT_EQ(all.size(), 1u);
        if (all.empty())
            return nullptr;
        view->getCamera().setTarget(all.front());
        view->loadObjectViews(*device, true);
        return all.front();
    }
    nuvo::image::ImagePtr frame()
    {
        EXPECT_TRUE(device->beginScene());
        device->clear(true, true, nuvo::image::Color(0xFF0000FFu));
        view->render(*device);
        EXPECT_TRUE(device->endScene());
        return view->getScreenShot();
    }
    std::pair<int, int> project(const Vector3& p) const
    {
        const auto& m = view->getViewProjectionMatrix().m;
        const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
        return {static_cast<int>(std::lround((x / w + 1.0f) * 400.0f)),
                static_cast<int>(std::lround((1.0f - y / w) * 300.0f))};
    }
    // Pixels within radius of the point's projection that the test accepts.
    template <class Accept>
    int countNear(const nuvo::image::Image& shot, const Vector3& p, int radius, Accept accept) const
    {
        const auto [cx, cy] = project(p);
        int n = 0;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if (x >= 0 && y >= 0 && x < 800 && y < 600 && accept(rgbAt(shot, x, y)))
                    ++n;
        return n;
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
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (redness(rgbAt(b, x, y)) > redness(rgbAt(a, x, y)) + 40)
                    ++(std::abs(x - cx) <= radius && std::abs(y - cy) <= radius ? inside : outside);
        return {inside, outside};
    }
    // For looking at the pictures: RO2_SAVE_PICTURES names a folder.
    void save(const nuvo::image::Image& shot, const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n800 600\n255\n";
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const uint32_t c = rgbAt(shot, x, y);
                out.put(static_cast<char>(c >> 16 & 0xFF)).put(static_cast<char>(c >> 8 & 0xFF)).put(
                    static_cast<char>(c & 0xFF));
            }
    }

    nuvo::util::ContentContextPtr context;
    boost::shared_ptr<FieldModel> model;
    std::unique_ptr<FieldView> view;
};

TEST_F(BossRoomPictures, Boss03RoomShowsTheBossAndItsRedCoatWhileHurt)
{
    auto boss = open<ro2::Boss03>(13, 30);
    ASSERT_TRUE(boss);
    frame();
    const auto calm = frame();
    ASSERT_TRUE(calm);
    boss->damageIfVulnerable(1);
    ASSERT_TRUE(boss->isDamagedWithin(0.5f));
    const auto hurt = frame();
    ASSERT_TRUE(hurt);
    if (const char* dir = std::getenv("RO2_SAVE_PICTURES")) {
        save(*calm, std::string(dir) + "/boss03_calm.ppm");
        save(*hurt, std::string(dir) + "/boss03_hurt.ppm");
    }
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

} // namespace
