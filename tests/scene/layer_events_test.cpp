// Mouse actions and keys on layers as script events: handlers registered by
// commands 448-450, input routed by the screen input component, handler
// routines at labels of the scenario run while the script waits in 432.
#include "scene/LayerEventCmdExecutor.h"
#include "scene/LayerKeyEvent.h"
#include "scene/LayerMouseEvent.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/keys/KeyMap.h"
#include "script/EventManager.h"
#include "script/EventManagerCmdExecutor.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/fake_screen.h"
#include "tests/support/scene_layer_kit.h"
#include "ui/compo/ScreenInputComponent.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using nuvo::imagecompo::InputableComponent;
using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::TestLayer;
using testsupport::ZetBuilder;
using E = testsupport::Expr;
using Rect = nuvo::math::Rect;

constexpr int32_t kKeyA = 0x41;
constexpr int32_t kKeyB = 0x42;
constexpr int32_t kVkControl = 0x11;

// Binds the six event parameters to ints 0-5 and waits for events; routines
// "A", "B" and "C" log their letter and return to the wait.
ScriptAssembler script(const std::function<void(ScriptAssembler&)>& registrations)
{
    // The registrations come first, so handlers exist before command 435 binds the parameters and
    // 432 starts waiting.
    ScriptAssembler a;
    registrations(a);
    // The six parameter-0 arguments bind event parameter k to int k. The tests read the layer at
    // var(0) and the action or key code at var(1); for mouse events x and y are at var(2) and
    // var(3) and the delta at var(4).
    a.cmd(435, {{0, E::i(0)}, {0, E::i(1)}, {0, E::i(2)}, {0, E::i(3)}, {0, E::i(4)}, {0, E::i(5)}});
    // "done" is logged only if the wait itself ends, which no test expects.
    a.cmd(432).text("done").end();
    for (const char* label : {"A", "B", "C"})
        a.label(label).text(std::string(1, char(label[0] - 'A' + 'a'))).cmd(4);
    return a;
}

// Screen 640 x 480: the screen area (global layer -1) fills it; layer 10 at
// (100, 100) of 200 x 200 holds a plain component at (10, 10) of 50 x 20;
// layer 11 at (400, 100) of 100 x 100.
struct Scene {
    explicit Scene(const ScriptAssembler& code)
        : d([&] {
              ZetBuilder b;
              b.intGroup("i", 16);
              b.code(code);
              return b;
          }()),
          screen(boost::make_shared<testsupport::FakeScreen>(640, 480)), root(screen)
    {
        testsupport::dispatchPostedMessages();
        root.setVisible(true);
        root.setKeyEnabled(true);
        // The area is global layer -1 at the origin, and layers 10 and 11 are its children. Layer
        // coordinates are therefore screen coordinates minus the layer's position: (150, 160) on
        // layer 10 becomes (50, 60).
        area = place(-1, Rect(0, 0, 640, 480), &root, true);
        layer10 = place(10, Rect(100, 100, 200, 200), area.get(), false);
        layer11 = place(11, Rect(400, 100, 100, 100), area.get(), false);
        child.rect = Rect(0, 0, 50, 20);
        child.setPosition(10, 10);
        child.visible = true;
        layer10->addChild(&child);
        // Both sources are registered as event types on the one event manager.
        // LayerEventCmdExecutor gets both sources, and the manager's own executor is added before
        // it.
        events = std::make_unique<qel::EventManager>(&d.zet, d.variables.get(), d.decoder.get());
        eventCommands = std::make_unique<qel::EventManagerCmdExecutor>(events.get());
        mouse = boost::make_shared<qel::LayerMouseEventSource>(events.get(), layers, &d.zet, &d.pauseState);
        keys = boost::make_shared<qel::LayerKeyEventSource>(events.get(), layers, &d.zet);
        events->registerEventType(mouse);
        events->registerEventType(keys);
        commands = std::make_unique<qel::LayerEventCmdExecutor>(events.get(), mouse, keys);
        d.decoder->addExecutor(eventCommands.get());
        d.decoder->addExecutor(commands.get());
        d.decoder->addExecutor(&text);
        // Focus on -1 sends keys to the screen area until a test moves the focus.
        layers->setFocusLayer(-1);
        // Starting and running to idle lets every registration command execute and parks the
        // script in 432 before any input.
        d.decoder->start(0);
        idle();
    }
    ~Scene()
    {
        // Handlers are removed first so the sources leave the components' listener lists before
        // the child is detached and the layers go away.
        events->removeAllHandlers();
        layer10->removeChild(&child);
        testsupport::dispatchPostedMessages();
    }

    // The layer's rect stays at its own origin and only its position places it; it is attached to
    // the parent and registered as global or local under id.
    boost::shared_ptr<TestLayer> place(int32_t id, const Rect& r, nuvo::imagecompo::Component* parent, bool global)
    {
        auto layer = boost::make_shared<TestLayer>("TestLayer", &d.zet);
        layer->rect = Rect(0, 0, r.width, r.height);
        layer->setPosition(r.x, r.y);
        layer->visible = true;
        layer->setKeyEnabled(true);
        parent->addChild(layer.get());
        layers->addLayer(id, layer, global);
        return layer;
    }

    void idle() { d.runUntilIdle(1000); }
    void click(int32_t x, int32_t y)
    {
        // Running to idle between press and release lets the routine queued by the press finish
        // before the release arrives.
        root.leftButtonDown(x, y, 1, false);
        idle();
        root.leftButtonUp(x, y, 0);
        idle();
    }
    void key(int32_t code, bool down, bool repeat = false)
    {
        bool handled = false;
        root.keyChanged(handled, code, down, repeat);
        idle();
    }
    int32_t var(uint32_t slot) { return d.variables->getInt(slot); }
    size_t listening(InputableComponent& c, int list) const
    {
        // Counts how often the mouse source sits in one routed list; 1 means subscribed once,
        // however many handlers share the layer.
        const auto& l = c.routedMouseListeners[size_t(list)];
        return size_t(std::count(l.begin(), l.end(), mouse.get()));
    }
    size_t keyListening(InputableComponent& c) const
    {
        return size_t(std::count(c.keyListeners.begin(), c.keyListeners.end(), keys.get()));
    }

    DecoderRig d;
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    boost::shared_ptr<testsupport::FakeScreen> screen;
    nuvo::imagecompo::ScreenInputComponent root;
    boost::shared_ptr<TestLayer> area, layer10, layer11;
    InputableComponent child;
    std::unique_ptr<qel::EventManager> events;
    std::unique_ptr<qel::EventManagerCmdExecutor> eventCommands;
    boost::shared_ptr<qel::LayerMouseEventSource> mouse;
    boost::shared_ptr<qel::LayerKeyEventSource> keys;
    std::unique_ptr<qel::LayerEventCmdExecutor> commands;
    testsupport::StubExecutor text{{-1}, false};
};

void onClick(ScriptAssembler& a, const char* label, int32_t layer = 10, int32_t action = 2, int32_t count = 0)
{
    // Parameter 1 is the routine's label, 2 the activation count (0 by default), 3 the layer and 4
    // the action; action 2 on layer 10 is the default.
    a.cmd(448, {{1, E::label(label)}, {2, E::i(count)}, {3, E::i(layer)}, {4, E::i(action)}});
}

// --- mouse -------------------------------------------------------------------

TEST(LayerMouseEventTest, FirstHandlerRunsAndSubscriptionFollowsTheHandlers)
{
    Scene s(script([](ScriptAssembler& a) {
        onClick(a, "A");
        onClick(a, "B");
    }));
    using nuvo::imagecompo::kListMouseLButtonDown;
    // Two handlers on one layer and action still subscribe the source only once.
    EXPECT_EQ(s.listening(*s.layer10, kListMouseLButtonDown), 1u);
    s.click(150, 160);
    // Only the first matching handler runs: "A" logs, "B" does not. The parameters show layer 10,
    // action 2 and local point (50, 60).
    EXPECT_EQ(s.text.text, "a");
    EXPECT_EQ((std::vector<int32_t>{s.var(0), s.var(1), s.var(2), s.var(3), s.var(4), s.var(5)}),
              (std::vector<int32_t>{10, 2, 50, 60, 0, 1}));
    ASSERT_EQ(s.events->getHandlers().size(), 2u);
    // Handler ids are handed out in registration order from kFirstHandlerId.
    EXPECT_EQ(s.events->getHandlers()[0].first, qel::EventManager::kFirstHandlerId);
    EXPECT_EQ(s.events->getHandlers()[1].first, qel::EventManager::kFirstHandlerId + 1);
    s.events->removeHandlerById(qel::EventManager::kFirstHandlerId);
    // B still needs the subscription, so it stays, and B now runs first.
    EXPECT_EQ(s.listening(*s.layer10, kListMouseLButtonDown), 1u);
    s.click(150, 160);
    EXPECT_EQ(s.text.text, "ab");
    s.events->removeHandlerById(qel::EventManager::kFirstHandlerId + 1);
    // Removing the last handler on the layer drops the subscription and empties the source.
    EXPECT_EQ(s.listening(*s.layer10, kListMouseLButtonDown), 0u);
    EXPECT_TRUE(s.mouse->getHandlers().empty());
    s.click(150, 160);
    EXPECT_EQ(s.text.text, "ab");
}

TEST(LayerMouseEventTest, ActivationCountAndActions)
{
    Scene s(script([](ScriptAssembler& a) {
        // A count of 1 removes the handler after its first run, which leaves 2 of the 3 handlers.
        onClick(a, "A", 10, 2, 1);
        onClick(a, "B", 10, 12);
        onClick(a, "C", 11, 3);
    }));
    s.click(150, 150);
    s.click(150, 150);
    EXPECT_EQ(s.text.text, "a") << "a count of 1 runs once";
    EXPECT_EQ(s.events->getHandlers().size(), 2u);
    // Action 12 fires on the wheel, and its delta of -240 reaches var(4).
    s.root.mouseWheel(150, 150, 0, -240);
    s.idle();
    EXPECT_EQ(s.text.text, "ab");
    EXPECT_EQ(s.var(1), 12);
    EXPECT_EQ(s.var(4), -240);
    s.click(420, 130);
    EXPECT_EQ(s.text.text, "abc");
    EXPECT_EQ(s.var(0), 11);
    EXPECT_EQ(s.var(1), 3);
    EXPECT_EQ(s.var(4), 0) << "only the wheel action carries a delta";
    // The click at (420, 130) lands on layer 11 at (400, 100), giving local x 20; the same click
    // also produces action 3.
    EXPECT_EQ(s.var(2), 20);
}

TEST(LayerMouseEventTest, NothingWhilePaused)
{
    Scene s(script([](ScriptAssembler& a) { onClick(a, "A"); }));
    s.d.pauseState.pause();
    s.click(150, 150);
    // While paused, a click queues nothing, and resuming does not replay it.
    EXPECT_EQ(s.events->getQueueSize(), 0u);
    s.d.pauseState.resume();
    s.idle();
    EXPECT_EQ(s.text.text, "");
    s.click(150, 150);
    EXPECT_EQ(s.text.text, "a");
}

TEST(LayerMouseEventTest, ClickOnAChildGivesTheLayersEventInItsCoordinates)
{
    Scene s(script([](ScriptAssembler& a) { onClick(a, "A"); }));
    // The hit lands on the child, but layer 10's handler runs with coordinates relative to the
    // layer: 115 - 100 = 15 and 117 - 100 = 17.
    s.click(115, 117); // on the plain component at (10, 10) of layer 10
    EXPECT_EQ(s.text.text, "a");
    EXPECT_EQ(s.var(0), 10);
    EXPECT_EQ(s.var(2), 15);
    EXPECT_EQ(s.var(3), 17);
}

TEST(LayerMouseEventTest, DeletingTheLayerRemovesItsHandlers)
{
    Scene s(script([](ScriptAssembler& a) {
        onClick(a, "A");
        onClick(a, "B", 10, 11);
        onClick(a, "C", 11);
        a.cmd(449, {{1, E::label("A")}, {3, E::i(10)}, {4, E::i(kKeyA)}});
    }));
    EXPECT_EQ(s.events->getHandlers().size(), 4u);
    // Removing layer 10 drops its two mouse handlers and its key handler, which leaves only layer
    // 11's handler.
    s.layers->removeLayer(10);
    ASSERT_EQ(s.events->getHandlers().size(), 1u);
    EXPECT_EQ(s.mouse->getHandlers().size(), 1u);
    EXPECT_TRUE(s.keys->getHandlers().empty());
}

TEST(LayerMouseEventTest, ExplicitIdsKeepTheFirstHandler)
{
    Scene s(script([](ScriptAssembler& a) {
        // Parameter 0 gives an explicit handler id. The second registration reuses id 7, so it is
        // discarded and the first handler stays; the third lacks an action and registers nothing.
        a.cmd(448, {{0, E::i(7)}, {1, E::label("A")}, {3, E::i(10)}, {4, E::i(2)}});
        a.cmd(448, {{0, E::i(7)}, {0, E::i(8)}, {1, E::label("B")}, {3, E::i(10)}, {4, E::i(2)}});
        a.cmd(448, {{1, E::label("B")}, {3, E::i(10)}}); // no action: nothing
    }));
    ASSERT_EQ(s.events->getHandlers().size(), 1u);
    EXPECT_EQ(s.events->getHandlers()[0].first, 7);
    EXPECT_EQ(s.mouse->getHandlers().size(), 1u) << "the discarded handler left the source";
    s.click(150, 150);
    EXPECT_EQ(s.text.text, "a");
}

TEST(LayerMouseEventTest, EventsAndHandlersRoundTrip)
{
    Scene s(script([](ScriptAssembler&) {}));
    nuvo::io::ByteArrayOutputStream out;
    s.mouse->saveEvent(out, qel::LayerMouseEvent(10, 12, -3, 4, 120, 9));
    // The handler is created with activation count 2, layer 11 and action 5. After reset, layer 11
    // is still not subscribed.
    auto handler = s.mouse->createHandler(0, 2, 11, 5);
    s.mouse->saveHandler(out, *handler);
    handler.reset();
    EXPECT_EQ(s.listening(*s.layer11, nuvo::imagecompo::kListMouseRButtonDown), 0u);
    const std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    qel::ManagedEventPtr event = s.mouse->loadEvent(in);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(event->getParam(i), (std::vector<int32_t>{10, 12, -3, 4, 120, 9})[size_t(i)]);
    handler = s.mouse->loadHandler(in);
    auto* h = dynamic_cast<qel::LayerMouseEventHandler*>(handler.get());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getActivationCount(), 2);
    EXPECT_EQ(h->getLayerId(), 11);
    EXPECT_EQ(h->getAction(), 5);
    // Loading subscribes the handler on layer 11; action 5 uses the right-button-down list.
    EXPECT_EQ(s.listening(*s.layer11, nuvo::imagecompo::kListMouseRButtonDown), 1u);
    // Each prefix must throw somewhere in the pair, so a prefix holding the whole event must still
    // throw from loadHandler.
    for (size_t n = 0; n < bytes.size(); ++n) {
        nuvo::io::MemoryInputStream cut(bytes.data(), n);
        EXPECT_THROW({
            s.mouse->loadEvent(cut);
            s.mouse->loadHandler(cut);
        }, nuvo::io::IOFormatException) << n;
    }
}

// --- keys ----------------------------------------------------------------------

TEST(LayerKeyEventTest, RawHandlerOnTheScreenAreaHearsWhatNoFocusedLayerTakes)
{
    Scene s(script([](ScriptAssembler& a) {
        // Without parameter 3 the raw handler belongs to the screen area, layer -1; the second
        // handler is on layer 10 for the same key.
        a.cmd(449, {{1, E::label("A")}, {4, E::i(kKeyA)}});
        a.cmd(449, {{1, E::label("B")}, {3, E::i(10)}, {4, E::i(kKeyA)}});
    }));
    // The area is subscribed for keys once.
    EXPECT_EQ(s.keyListening(*s.area), 1u);
    s.key(kKeyA, true);
    EXPECT_EQ(s.text.text, "a");
    EXPECT_EQ(s.var(0), -1);
    EXPECT_EQ(s.var(1), kKeyA);
    s.layers->setFocusLayer(11); // no handlers: the key passes to the area
    s.idle();
    s.key(kKeyA, true);
    EXPECT_EQ(s.text.text, "aa");
    s.layers->setFocusLayer(10);
    s.idle();
    s.key(kKeyA, true);
    // With focus on layer 10, its handler takes the key and the area's handler stays silent.
    EXPECT_EQ(s.text.text, "aab");
    EXPECT_EQ(s.var(0), 10);
}

TEST(LayerKeyEventTest, DownHandlersHearRepeatsUpHandlersOnlyTheRelease)
{
    Scene s(script([](ScriptAssembler& a) {
        // Parameter 5 selects the edge: 0 handles presses and 1 handles releases.
        a.cmd(449, {{1, E::label("A")}, {4, E::i(kKeyA)}, {5, E::i(0)}});
        a.cmd(449, {{1, E::label("B")}, {4, E::i(kKeyA)}, {5, E::i(1)}});
    }));
    s.key(kKeyA, true);
    s.key(kKeyA, true, true);
    EXPECT_EQ(s.var(3), 1) << "repeat flag";
    s.key(kKeyA, true, true);
    s.key(kKeyA, false);
    // The down handler ran for the press and both repeats, and the up handler only for the
    // release. At the release var(2) is 1 and var(3) is 0.
    EXPECT_EQ(s.text.text, "aaab");
    EXPECT_EQ(s.var(2), 1);
    EXPECT_EQ(s.var(3), 0);
}

TEST(LayerKeyEventTest, CommandHandlerFollowsTheKeyMap)
{
    nuvo::wui::KeyMap& map = nuvo::wui::getKeyMap();
    const std::string action = "LayerEventTestAction";
    // The key map is global, so the test binds its action here and removes the stroke at the end.
    // The scene sits in an inner block so its handlers are gone before that.
    map.ensureAction(action);
    map.addStroke(action, nuvo::wui::KeyStroke(kKeyA, 0, true));
    {
        Scene s(script([&](ScriptAssembler& a) {
            a.cmd(450, {{1, E::label("A")}, {4, E::str(action)}});
            a.cmd(450, {{1, E::label("B")}, {4, E::str("")}});
            a.cmd(450, {{1, E::label("B")}, {3, E::i(99)}, {4, E::str(action)}});
        }));
        EXPECT_EQ(s.events->getHandlers().size(), 1u) << "empty name and missing layer register nothing";
        s.key(kKeyA, true);
        s.key(kKeyA, false);
        EXPECT_EQ(s.text.text, "a");
        map.removeStroke(action, nuvo::wui::KeyStroke(kKeyA, 0, true));
        // The command handler is not re-registered, so the key map is consulted when each key
        // arrives and rebinding takes effect at once.
        map.addStroke(action, nuvo::wui::KeyStroke(kKeyB, nuvo::wui::KeyStroke::Ctrl, true));
        s.key(kKeyA, true);
        s.key(kKeyB, true);
        EXPECT_EQ(s.text.text, "a") << "rebound, and the stroke needs Ctrl";
        // Ctrl is read from the screen's held-key set, not from earlier key events.
        s.screen->input.keysDown.insert(kVkControl);
        s.key(kKeyB, true);
        EXPECT_EQ(s.text.text, "aa");
        EXPECT_EQ(s.var(4), 4);
    }
    map.removeStroke(action, nuvo::wui::KeyStroke(kKeyB, nuvo::wui::KeyStroke::Ctrl, true));
}

TEST(LayerKeyEventTest, KeysArriveWhilePaused)
{
    Scene s(script([](ScriptAssembler& a) { a.cmd(449, {{1, E::label("A")}, {4, E::i(kKeyA)}}); }));
    s.d.pauseState.pause();
    // Unlike mouse clicks, keys pressed while paused are queued and run after resume.
    s.key(kKeyA, true);
    s.d.pauseState.resume();
    s.idle();
    EXPECT_EQ(s.text.text, "a");
}

TEST(LayerKeyEventTest, HandlersSaveAndLoad)
{
    Scene s(script([](ScriptAssembler&) {}));
    nuvo::io::ByteArrayOutputStream out;
    s.keys->saveEvent(out, qel::LayerKeyEvent(10, kKeyA, 0, true, 5));
    // A raw handler for key B, layer 11, up edge, and a command handler for "Act" on layer 10;
    // both are saved after the event, then released.
    auto raw = s.keys->createRawHandler(0, 3, 11, kKeyB, 1);
    auto cmd = s.keys->createCmdHandler(0, 0, 10, "Act");
    s.keys->saveHandler(out, *raw);
    s.keys->saveHandler(out, *cmd);
    raw.reset();
    cmd.reset();
    const std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
    {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        // Parameter 3 of the key event is its bool field, saved and loaded as 1.
        EXPECT_EQ(s.keys->loadEvent(in)->getParam(3), 1);
        auto loadedRaw = s.keys->loadHandler(in);
        auto* r = dynamic_cast<qel::LayerKeyEventHandlerRaw*>(loadedRaw.get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getKeyCode(), kKeyB);
        EXPECT_EQ(r->getUp(), 1);
        // Loading the raw handler subscribes the key source on layer 11 again.
        EXPECT_EQ(s.keyListening(*s.layer11), 1u);
        auto loadedCmd = s.keys->loadHandler(in);
        auto* c = dynamic_cast<qel::LayerKeyEventHandlerCmd*>(loadedCmd.get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getCommand(), "Act");
        EXPECT_EQ(s.keys->getHandlers().size(), 2u);
    }
    // The command handler's layer is gone: it loads, registered nowhere and accepting nothing.
    s.layers->removeLayer(10);
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    s.keys->loadEvent(in);
    // The block above released the first loaded handlers, so they have left the source; only this
    // raw handler is registered afterwards.
    auto loadedRaw = s.keys->loadHandler(in);
    auto inert = s.keys->loadHandler(in);
    ASSERT_NE(inert, nullptr);
    EXPECT_FALSE(inert->accepts(qel::LayerKeyEvent(10, kKeyA, 0, false, 0)));
    EXPECT_EQ(s.keys->getHandlers().size(), 1u);
    // Another kind name is refused.
    nuvo::io::ByteArrayOutputStream other;
    // A handler record starts with its kind name, so a stream holding only "Xyz" fails at that
    // name.
    nuvo::io::writeString(other, "Xyz");
    nuvo::io::MemoryInputStream bad(other.data(), other.size());
    EXPECT_THROW(s.keys->loadHandler(bad), nuvo::io::IOFormatException);
}

} // namespace
