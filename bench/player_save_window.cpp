// The save windows: capturing the thumbnail of an 800 x 600 tree (budget
// 10 ms) and showing a page of 8 saved slots, read from their files (budget
// 20 ms).
#include "compat/testing/headless.h"
#include "image/ImageMemory.h"
#include "player/ContextSummarizerThumbnail.h"
#include "player/MessageBoxWui.h"
#include "player/SaveWindow.h"
#include "tests/support/ContextRig.h"
#include "tests/support/temp_dir.h"
#include "ui/wui/Labels.h"

#include <benchmark/benchmark.h>

namespace {

using nuvo::math::Rect;

// A screen-sized backdrop with a grid of panels over it.
class Backdrop : public nuvo::imagecompo::Component {
public:
    // Fills 20-pixel bands across the width, each colour raised by its top row, e.g. y = 40 gives
    // 0x00203068.
    void drawSelf(nuvo::image::Image& image) override
    {
        for (int32_t y = 0; y < rect.height; y += 20)
            image.fillRectOpaque(0, y, rect.width, 20, 0x00203040u + uint32_t(y));
    }
};

Backdrop* makeTree()
{
    auto* area = new Backdrop;
    area->setRect(Rect(0, 0, 800, 600));
    area->setVisible(true);
    for (int32_t i = 0; i < 12; ++i) {
        auto* b = new Backdrop;
        b->setRect(Rect(0, 0, 180, 120));
        // Lays the 12 panels in 4 columns and 3 rows, e.g. i = 5 sits at (210, 210).
        b->setPosition(20 + (i % 4) * 190, 40 + (i / 4) * 170);
        b->setVisible(true);
        area->addChild(b);
        b->release();
    }
    // Applies the queued changes here, so the benchmarks time capturing and showing, not
    // committing.
    area->commitPendingChanges();
    return area;
}

void BM_CaptureThumbnail(benchmark::State& state)
{
    compat::testing::enableHeadless();
    Backdrop* area = makeTree();
    // 104 x 78 keeps the tree's 800 x 600 ratio, since 104 * 600 / 800 = 78.
    qel::ContextSummarizerThumbnail thumbnail(area, 104, 78);
    for (auto _ : state)
        benchmark::DoNotOptimize(thumbnail.captureImage());
    area->release();
}
BENCHMARK(BM_CaptureThumbnail)->Unit(benchmark::kMillisecond);

void BM_ShowPageOfSavedSlots(benchmark::State& state)
{
    compat::testing::enableHeadless();
    testsupport::TempDir dir;
    testsupport::ProbeHolder vars;
    testsupport::ContextRig rig(dir.path().string(), {{"Vars", &vars}});
    Backdrop* area = makeTree();
    rig.thumbnail = qel::ContextSummarizerThumbnail(area, 104, 78);
    rig.proxy->getSaveGroup()->setEnabled(true);
    rig.manager->takeSnapshot();
    // Sixteen slots fill two pages of eight, each with its own chapter text; on the first failure
    // the run skips, releasing the tree first.
    for (int32_t slot = 0; slot < 16; ++slot) {
        rig.chapter.setText("Chapter " + std::to_string(slot));
        if (!rig.proxy->saveWithComment(rig.manager->slotFileName(slot), "a comment")) {
            state.SkipWithError("saving failed");
            area->release();
            return;
        }
    }
    auto* parent = new nuvo::wui::Panel(nullptr, "", "");
    parent->setRect(Rect(0, 0, 800, 600));
    qel::MessageBoxFactoryWui boxes(parent);
    auto* window = new qel::SaveWindowWui(parent, false, "quick.kzd", rig.proxy.get(), &boxes);
    int32_t page = 0;
    for (auto _ : state) {
        // page starts at 0, so the first iteration shows page 1 and later ones alternate, each
        // reading the other page's eight files.
        page = 1 - page;
        window->showPage(page);
        // Reading the first slot's chapter text keeps the page's content observable.
        benchmark::DoNotOptimize(window->slotButtons[0]->chapter->text);
    }
    window->close();
    window->release();
    parent->release();
    area->release();
}
BENCHMARK(BM_ShowPageOfSavedSlots)->Unit(benchmark::kMillisecond);

} // namespace
