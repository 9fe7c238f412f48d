// One frame of the 2D screen: 50 moving 64 x 64 components in a tree of 200
// (depth 5 with the screen component, empty drawing) are moved through their
// pending positions and committed, and the screen component merges the dirty
// areas, paints them (a traversal from each area's top opaque component) and
// transfers them. The frame budget is 1 ms.
#include "tests/support/fake_screen.h"
#include "ui/compo/ScreenComponent.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <memory>
#include <vector>

using namespace nuvo::imagecompo;
using nuvo::math::Rect;

namespace {

// A visible component with a given rectangle and no drawing of its own.
class Node : public InputableComponent {
public:
    Node(const Rect& r)
    {
        rect = r;
        visible = true;
    }
};

struct Scene {
    explicit Scene(bool opaqueBackdrops)
        : screen(boost::make_shared<testsupport::FakeScreen>(1280, 720)), root(screen), fliper(&root)
    {
        root.setVisible(true);
        // 5 groups, 15 sub-groups, 45 panels, 135 leaves: 200 components below the root.
        for (int g = 0; g < 5; ++g) {
            Node* group = add(&root, Rect(0, 0, 1280, 720), 0, 0);
            // Only the first group can be opaque, and only when opaqueBackdrops is set.
            group->opaque = opaqueBackdrops && g == 0;
            for (int s = 0; s < 3; ++s) {
                Node* sub = add(group, Rect(0, 0, 1280, 720), 0, 0);
                for (int p = 0; p < 3; ++p) {
                    // Panels sit at (0, 0), (640, 0) and (0, 360) for p = 0, 1, 2.
                    Node* panel = add(sub, Rect(0, 0, 640, 360), (p % 2) * 640, (p / 2) * 360);
                    for (int l = 0; l < 3; ++l) {
                        // x modulo 576 and y modulo 296 keep each 64 x 64 leaf inside its 640 x
                        // 360 panel.
                        Node* leaf = add(panel, Rect(0, 0, 64, 64), (l * 97 + s * 31) % 576, (l * 53 + g * 41) % 296);
                        // Five leaves per sub-group pass the test, 75 in all, so the 50 movers are
                        // filled in the fourth group and the loop below adds none with these
                        // counts.
                        if (movers.size() < 50 && (l + p) % 2 == 0)
                            movers.push_back(leaf);
                    }
                }
            }
        }
        while (movers.size() < 50)
            movers.push_back(nodes[nodes.size() - 1 - movers.size()].get());
        // The first run clears the dirt left by building the tree before timing begins.
        fliper.run();
    }

    Node* add(Component* parent, const Rect& r, int32_t x, int32_t y)
    {
        nodes.push_back(std::make_unique<Node>(r));
        Node* n = nodes.back().get();
        n->setPosition(x, y);
        parent->addChild(n);
        return n;
    }

    void frame(int t)
    {
        for (size_t i = 0; i < movers.size(); ++i) {
            Node* m = movers[i];
            // Steps of -4 to 4 in x and -3 to 3 in y, varying by mover and frame.
            const int32_t dx = int32_t((i * 7 + size_t(t)) % 9) - 4;
            const int32_t dy = int32_t((i * 5 + size_t(t)) % 7) - 3;
            // Adding 576 before the modulo keeps the result in 0 to 575 when the step is negative.
            m->pendingX = (m->getX() + dx + 576) % 576;
            m->pendingY = (m->getY() + dy + 296) % 296;
            m->pendingChanges = kPendingX | kPendingY;
            m->commitPendingChanges();
        }
        // Each frame merges, paints and transfers the areas dirtied by the commits above.
        fliper.run();
    }

    boost::shared_ptr<testsupport::FakeScreen> screen;
    ScreenComponent root;
    ScreenComponentFliper fliper;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<Node*> movers;
};

void BM_MovingComponentsFrame(benchmark::State& state)
{
    Scene scene(state.range(0) != 0);
    int t = 0;
    for (auto _ : state)
        scene.frame(t++);
    state.SetItemsProcessed(state.iterations());
    size_t areas = 0;
    for (const auto& t : scene.screen->transfers)
        areas += t.size();
    // The mean number of areas in each transfer the fake screen recorded.
    state.counters["areas_per_frame"] = double(areas) / double(scene.screen->transfers.size());
}
BENCHMARK(BM_MovingComponentsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RecordAndMerge(benchmark::State& state)
{
    Scene scene(false);
    for (auto _ : state) {
        // 100 areas of 64 x 64 at x = i * 37 % 1200 and y = i * 23 % 650, many overlapping, to
        // exercise merging.
        for (size_t i = 0; i < 100; ++i)
            scene.root.invalidateLocal(Rect(int32_t(i * 37 % 1200), int32_t(i * 23 % 650), 64, 64));
        scene.root.paintDirtyRects();
        // Resetting leaves no dirty areas for the next iteration; nothing is transferred to the
        // screen.
        scene.root.resetDirtyRects();
    }
}
BENCHMARK(BM_RecordAndMerge)->Unit(benchmark::kMicrosecond);

} // namespace
