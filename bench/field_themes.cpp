// One frame of a field of 20 x 10 blocks in each of the twelve visual themes
// (Galaxy's 3000 stars, DuskSky's 300 clouds, MoonNight's moon and stars),
// with resources written by code, through the render manager into the
// view's 800 x 600 target. Items are frames.
#include "compat/testing/display.h"
#include "compat/testing/headless.h"
#include "field/FieldView.h"
#include "platform/core/Window.h"
#include "platform/util/ContentContext.h"
#include "render3d/RenderManager.h"
#include "tests/field/view_fixtures.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using lumo::FieldView;

const char* const kThemes[] = {"Black",  "MoonNight", "Sea",    "Cyber",   "Desert",  "Castle",
                               "CloudSeaBlue", "Forest", "Galaxy", "BlueSky", "DuskSky", "Island"};

void desktop()
{
    compat::testing::MonitorSpec m{};
    m.bounds = RECT{0, 0, 1024, 768};
    m.work = m.bounds;
    m.modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}};
    m.desktop = {1024, 768, 32, 60};
    compat::testing::setMonitors({m});
}

void writeTexture(const std::filesystem::path& folder, const std::string& name, uint8_t shade)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16 * 16; ++i) {
        pixels.push_back(static_cast<uint8_t>(shade + i));
        pixels.push_back(shade);
        pixels.push_back(static_cast<uint8_t>(255 - shade));
    }
    testsupport::IarArchive archive;
    archive.entries.push_back(testsupport::iarBitmap(0x01C, 16, 16, 48, pixels));
    const std::vector<uint8_t> bytes = testsupport::writeIar(archive);
    testsupport::writeFile(folder / (name + ".iar"), std::string(bytes.begin(), bytes.end()));
}

void writeThemeResources(const std::filesystem::path& folder)
{
    const char* textures[] = {"block_common_frozen", "block_common_conveyer_side", "block_common_conveyer_belt",
                              "vt_sea_block_stone1", "vt_moonnight_block_woodbox", "vt_moonnight_sky",
                              "vt_moonnight_stars", "vt_moonnight_moon", "vt_moonnight_cloud", "vt_cyber_block",
                              "vt_desert_block", "vt_castle_block", "vt_cloudseablue_block", "vt_galaxy_block",
                              "vt_galaxy_sky", "vt_galaxy_stars", "vt_bluesky_block", "vt_bluesky_cloud",
                              "vt_dusksky_block", "vt_dusksky_cloud", "vt_island_block", "vt_island_cloud"};
    uint8_t shade = 20;
    for (const char* t : textures) {
        writeTexture(folder, std::string("texture/") + t, shade);
        shade = static_cast<uint8_t>(shade + 9);
    }
    const char* models[] = {"sky_sphere", "vt_sea_back", "vt_cyber_back", "vt_desert_back", "vt_castle_back",
                            "vt_cloudseablue_back", "vt_forest_back", "vt_forest_block_top", "vt_forest_block_mid",
                            "vt_bluesky_back", "vt_dusksky_back", "vt_island_back"};
    for (const char* m : models)
        testsupport::writeFile(folder / (std::string("mesh/") + m + ".vmd"),
                               fieldfixtures::quadModel(-1, -1, 1, 1, false));
}

struct ClearElement : nuvo::d3d::RenderElement {
    void render(nuvo::d3d::RenderDevice& device) override { device.clear(true, true, nuvo::image::Color(0xFF000000u)); }
};

struct ThemeRig {
    testsupport::TempDir dir;
    std::shared_ptr<nuvo::core::Window> window;
    std::unique_ptr<nuvo::d3d::RenderDeviceD3D> device;
    std::unique_ptr<nuvo::d3d::RenderManager> manager;
    std::shared_ptr<FieldView> view;
    boost::shared_ptr<lumo::FieldModel> model;

    bool open(const char* theme)
    {
        compat::testing::enableHeadless();
        desktop();
        window = std::make_shared<nuvo::core::Window>();
        window->setContentSize(800, 600);
        if (!window->create())
            return false;
        device = std::make_unique<nuvo::d3d::RenderDeviceD3D>(window);
        if (!device->create())
            return false;
        fieldfixtures::writeViewResources(dir.path());
        writeThemeResources(dir.path());
        auto context = std::make_shared<nuvo::util::ContentContext>();
        context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](auto*) {}));
        nuvo::util::addLoadPath(context.get(), dir.path().string());
        manager = std::make_unique<nuvo::d3d::RenderManager>(device.get());
        // A wall of blocks in front of the camera: plain, ice and conveyors.
        auto grid = boost::make_shared<lumo::MultiPlainGrid>();
        auto plain = boost::make_shared<lumo::FieldPlain>(20, 10, 1, 1.0f, 1.0f, 1.0f, -10.0f, -8.0f, 0.0f, 0u,
                                                          nuvo::math::vecmath::Vector3{0, 0, 1});
        for (size_t i = 0; i < plain->getCells().size(); ++i)
            plain->getCells()[i] = i % 13 == 0 ? 5u : i % 17 == 0 ? 0x19u : 1u;
        grid->add(plain);
        model = boost::shared_ptr<lumo::FieldModel>(new lumo::FieldModel(grid));
        model->setVisualThemeName(theme);
        view = std::make_shared<FieldView>(manager.get(), context);
        view->setFieldModel(model, 1, "");
        if (!view->loadResources(*device))
            return false;
        view->getCamera().snap();
        manager->addElement(std::make_shared<ClearElement>(), -9999999);
        manager->addElement(view, FieldView::kRenderOrder);
        frame();
        return true;
    }
    void frame()
    {
        manager->requestRedraw();
        manager->onLoop();
    }
    ~ThemeRig()
    {
        if (manager && view)
            manager->removeElement(view);
        view.reset();
        manager.reset();
        device.reset();
        window.reset();
        compat::testing::setMonitors({});
    }
};

void BM_ThemeFrame(benchmark::State& state)
{
    const char* theme = kThemes[state.range(0)];
    state.SetLabel(theme);
    ThemeRig rig;
    if (!rig.open(theme)) {
        state.SkipWithError("no view");
        return;
    }
    for (auto _ : state)
        rig.frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThemeFrame)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
