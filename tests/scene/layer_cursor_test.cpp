// Layer cursors: the cursor under the mouse, commands 416 and 417, the
// switch and the "LyCM" record.
#include "scene/LayerCursorManager.h"

#include "compat/testing/cursor.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/fake_screen.h"
#include "tests/support/scene_layer_kit.h"
#include "ui/compo/ScreenInputComponent.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using compat::testing::describeCursor;
using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::TestLayer;
using testsupport::ZetBuilder;
using E = testsupport::Expr;
using Rect = nuvo::math::Rect;

constexpr uint32_t kArrow = 32512;
constexpr uint32_t kHand = 32649;
constexpr uint32_t kCross = 32515;

// What a cursor is: "arrow", "hand", "cross", a resource name, or "none".
std::string nameOf(HCURSOR c)
{
    const auto info = describeCursor(c);
    // An invalid handle reads as "none"; a resource name wins over a standard id, and an unknown
    // standard id still gets a distinct name.
    if (!info.valid)
        return "none";
    if (!info.resource.empty())
        return info.resource;
    switch (info.standard) {
    case kArrow: return "arrow";
    case kHand: return "hand";
    case kCross: return "cross";
    default: return "standard " + std::to_string(info.standard);
    }
}

std::string shown() { return nameOf(compat::testing::getShownCursor()); }

// Screen 640 x 480 with layers 10 to 13 side by side (100 x 100 at x = 0,
// 100, 200, 300) and a plain component (no layer) at (500, 0); the script of
// the assembler runs the cursor commands and ends in blocking command 900.
struct Scene {
    // The caller's script is copied and given command 900 and an end, so every script parks in the
    // blocker; the int group "i" has 4 slots.
    explicit Scene(const ScriptAssembler& a = ScriptAssembler())
        : d([&] {
              ScriptAssembler code = a;
              code.cmd(900).end();
              ZetBuilder b;
              b.intGroup("i", 4);
              b.code(code);
              return b;
          }()),
          screen(boost::make_shared<testsupport::FakeScreen>(640, 480)), root(screen)
    {
        testsupport::dispatchPostedMessages();
        root.setVisible(true);
        // Layer id maps to x = (id - 10) * 100, so (250, 50) lies in layer 12 and (350, 50) in
        // layer 13. held keeps each layer alive while root holds only a raw pointer.
        for (int32_t id = 10; id <= 13; ++id) {
            auto layer = boost::make_shared<TestLayer>("TestLayer", &d.zet);
            layer->rect = Rect(0, 0, 100, 100);
            layer->setPosition((id - 10) * 100, 0);
            layer->visible = true;
            root.addChild(layer.get());
            layers->addLocalLayer(id, layer);
            held.push_back(layer);
        }
        plain.rect = Rect(0, 0, 100, 100);
        plain.setPosition(500, 0);
        plain.visible = true;
        root.addChild(&plain);
        cursors = boost::make_shared<qel::LayerCursorManager>(nullptr, &root, layers);
        commands = std::make_unique<qel::LayerCursorCmdExecutor>(cursors);
        d.decoder->addExecutor(commands.get());
        d.decoder->addExecutor(&blocker);
    }
    // Members are destroyed in reverse order, so plain and the held layers die before root;
    // detaching them first keeps root from pointing at destroyed children.
    ~Scene()
    {
        root.removeChild(&plain);
        for (auto& layer : held)
            root.removeChild(layer.get());
        testsupport::dispatchPostedMessages();
    }

    void run()
    {
        d.decoder->start(0);
        d.runUntilIdle(1000);
    }
    // The mouse moves to (x, y): the root routes it, then the window's raw
    // message reaches the manager.
    std::string moveTo(int32_t x, int32_t y)
    {
        root.mouseMoved(x, y, 0);
        bool handled = true;
        // lParam packs y in the high word and x in the low word. handled starts true so the check
        // proves the manager clears it and never consumes the move.
        cursors->onRawMessage(nullptr, 0x200, 0, LPARAM((y << 16) | x), handled);
        EXPECT_FALSE(handled);
        // Posted messages run before the shown cursor is read, because the cursor change may reach
        // the window through them.
        testsupport::dispatchPostedMessages();
        return shown();
    }

    DecoderRig d;
    boost::shared_ptr<testsupport::FakeScreen> screen;
    nuvo::imagecompo::ScreenInputComponent root;
    nuvo::imagecompo::InputableComponent plain;
    std::vector<boost::shared_ptr<TestLayer>> held;
    boost::shared_ptr<qel::LayerManager> layers = boost::make_shared<qel::LayerManager>();
    boost::shared_ptr<qel::LayerCursorManager> cursors;
    std::unique_ptr<qel::LayerCursorCmdExecutor> commands;
    // The blocker takes only command 900 and holds the script there until finish() is called; each
    // finish lets the script run on to the next 900.
    testsupport::StubExecutor blocker{{900}, true};
};

// With no layer entries, every point shows the default arrow: a layer, the plain component and
// empty screen alike.
TEST(LayerCursorTest, WithoutEntriesTheDefaultShowsEverywhere)
{
    Scene s;
    EXPECT_EQ(nameOf(s.cursors->getDefaultCursor()), "arrow") << "the program has no ID_CURSOR_DEFAULT";
    EXPECT_EQ(s.moveTo(50, 50), "arrow");
    EXPECT_EQ(s.moveTo(550, 50), "arrow");
    EXPECT_EQ(s.moveTo(300, 300), "arrow");
}

TEST(LayerCursorTest, RangeCommandsAndTheOverride)
{
    // Parameters 1 and 2 give an inclusive layer range and parameter 0 a single layer; parameter 4
    // is the cursor. Without parameter 4 nothing happens. Parameter 3 on 416 sets the override,
    // and on 417 clears everything. Trace: 10..12 get 2 and 13 gets 150; after the first finish
    // the override 20 is set; 417 on 11..INT32_MAX leaves {10: 2}; the last 417 empties the table.
    ScriptAssembler a;
    a.cmd(416, {{1, E::i(10)}, {2, E::i(12)}, {4, E::i(2)}})
        .cmd(416, {{0, E::i(13)}, {4, E::i(150)}})
        .cmd(416, {{0, E::i(14)}}) // no cursor number: nothing
        .cmd(900)
        .cmd(416, {{3, E::i(1)}, {4, E::i(20)}})
        .cmd(900)
        .cmd(417, {{1, E::i(11)}, {2, E::i(2147483647)}})
        .cmd(900)
        .cmd(417, {{3, E::i(1)}});
    Scene s(a);
    s.run();
    EXPECT_EQ(s.cursors->getLayerCursors(), (std::map<int32_t, int32_t>{{10, 2}, {11, 2}, {12, 2}, {13, 150}}));
    EXPECT_EQ(s.moveTo(50, 50), "hand");
    EXPECT_EQ(s.moveTo(250, 50), "hand");
    // Layer 13's entry stays in the table even though cursor 150 cannot load; the failed load
    // falls back to cursor 0.
    EXPECT_EQ(s.moveTo(350, 50), "arrow") << "cursor 150 never loads: cursor 0 shows";
    EXPECT_EQ(s.cursors->loadCursor(150), nullptr);
    s.blocker.finish();
    s.d.runUntilIdle(1000);
    EXPECT_EQ(shown(), "ID_CURSOR_20") << "the override shows at once on layer 13 under the mouse";
    // Layer 11 has its own entry 2, yet the override replaces it.
    EXPECT_EQ(s.moveTo(150, 50), "ID_CURSOR_20");
    EXPECT_EQ(s.moveTo(550, 50), "arrow") << "no layer: the default, override or not";
    s.blocker.finish();
    s.d.runUntilIdle(1000);
    // The range ends at INT32_MAX inclusive and still removes 11, 12 and 13 without overflowing.
    EXPECT_EQ(s.cursors->getLayerCursors(), (std::map<int32_t, int32_t>{{10, 2}}));
    s.blocker.finish();
    s.d.runUntilIdle(1000);
    EXPECT_TRUE(s.cursors->getLayerCursors().empty());
    // Parameter 3 on 417 clears the override as well as every entry.
    EXPECT_FALSE(s.cursors->hasOverride());
    EXPECT_EQ(s.moveTo(50, 50), "arrow");
}

TEST(LayerCursorTest, LayerWithoutEntryShowsCursorZero)
{
    Scene s;
    s.cursors->setLayerCursor(10, 1);
    // Layer 11 has no entry, so it shows cursor 0, the arrow here, rather than keeping layer 10's
    // cross.
    EXPECT_EQ(s.moveTo(50, 50), "cross");
    EXPECT_EQ(s.moveTo(150, 50), "arrow");
    s.cursors->removeLayerCursor(10);
    EXPECT_EQ(shown(), "arrow");
}

// setEnabled(false) forces the arrow at once. setEnabled(true) re-evaluates the layer under the
// last mouse position, so the hand returns without a move.
TEST(LayerCursorTest, SwitchShowsTheArrowOrTheCursorUnderTheMouseAtOnce)
{
    Scene s;
    s.cursors->setLayerCursor(10, 2);
    EXPECT_EQ(s.moveTo(50, 50), "hand");
    s.cursors->setEnabled(false);
    EXPECT_EQ(shown(), "arrow");
    EXPECT_EQ(s.moveTo(60, 50), "arrow") << "moves change nothing while off";
    s.cursors->setEnabled(true);
    EXPECT_EQ(shown(), "hand");
    // The set-cursor message of the client area shows the current cursor.
    SetCursor(nullptr);
    bool handled = false;
    // The handler returns 0 and marks the message handled when the low word of lParam is 1.
    EXPECT_EQ(s.cursors->onRawMessage(nullptr, 0x20, 0, 1, handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(shown(), "hand");
    handled = true;
    s.cursors->onRawMessage(nullptr, 0x20, 0, 2, handled);
    EXPECT_FALSE(handled) << "not the client area";
}

TEST(LayerCursorTest, RangesStopAtTheTableLimit)
{
    ScriptAssembler a;
    // A range covering 0..INT32_MAX fills the table only up to kMaxEntries. Once it is full, even
    // a new id such as -5 is refused, and 417 over the whole int range empties it.
    a.cmd(416, {{1, E::i(0)}, {2, E::i(2147483647)}, {4, E::i(1)}})
        .cmd(900)
        .cmd(417, {{1, E::i(-2147483647 - 1)}, {2, E::i(2147483647)}});
    Scene s(a);
    s.run();
    EXPECT_EQ(s.cursors->getLayerCursors().size(), qel::LayerCursorManager::kMaxEntries);
    s.cursors->setLayerCursor(-5, 1);
    EXPECT_EQ(s.cursors->getLayerCursors().count(-5), 0u);
    s.blocker.finish();
    s.d.runUntilIdle(1000);
    EXPECT_TRUE(s.cursors->getLayerCursors().empty());
}

// Builds the expected bytes: the 8-byte tag, a flag byte, the override number, the entry count,
// then each (layer, cursor) pair. Ints are copied in host byte order.
std::string record(bool override, int32_t number, uint32_t count, std::vector<std::pair<int32_t, int32_t>> entries)
{
    std::string r = "LyCMLxCM";
    r += char(override ? 1 : 0);
    r.append(reinterpret_cast<const char*>(&number), 4);
    r.append(reinterpret_cast<const char*>(&count), 4);
    for (auto [id, n] : entries) {
        r.append(reinterpret_cast<const char*>(&id), 4);
        r.append(reinterpret_cast<const char*>(&n), 4);
    }
    return r;
}

bool load(qel::LayerCursorManager& m, const std::string& bytes)
{
    // Resetting first makes each load start from an empty table and no override; the result is
    // whatever loadContext returns.
    m.resetContext();
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return m.loadContext(in);
}

TEST(LayerCursorTest, RecordRoundTripsAndRefusesBadValues)
{
    Scene s;
    s.cursors->setLayerCursor(12, 2);
    s.cursors->setLayerCursor(10, 20);
    s.cursors->setOverrideCursor(1);
    nuvo::io::ByteArrayOutputStream out;
    s.cursors->saveContext(out);
    const std::string saved(reinterpret_cast<const char*>(out.data()), out.size());
    // Entries are written in ascending layer order (10 before 12) whatever the order they were set
    // in.
    EXPECT_EQ(saved, record(true, 1, 2, {{10, 20}, {12, 2}}));
    ASSERT_TRUE(load(*s.cursors, saved));
    EXPECT_TRUE(s.cursors->hasOverride());
    EXPECT_EQ(s.cursors->getLayerCursors(), (std::map<int32_t, int32_t>{{10, 20}, {12, 2}}));
    // Layer 10 holds cursor 20, but the loaded override 1 wins and shows the cross.
    EXPECT_EQ(s.moveTo(50, 50), "cross");

    // The override number 120 is refused only when the flag is set, as the later load with flag 0
    // accepts it. A count of 65536 and a different second tag half are refused too.
    EXPECT_FALSE(load(*s.cursors, record(true, 120, 0, {})));
    EXPECT_FALSE(load(*s.cursors, record(false, 0, 65536, {})));
    EXPECT_FALSE(load(*s.cursors, "LyCMLyCM" + saved.substr(8)));
    ASSERT_TRUE(load(*s.cursors, record(false, 120, 2, {{4, 3}, {4, 5}})));
    // With a duplicate layer id, the first number stays and the second is dropped.
    EXPECT_EQ(s.cursors->getLayerCursors(), (std::map<int32_t, int32_t>{{4, 3}})) << "the first number stays";
    // Every truncation, the empty one included, throws IOFormatException rather than returning
    // false.
    for (size_t n = 0; n < saved.size(); ++n)
        EXPECT_THROW(load(*s.cursors, saved.substr(0, n)), nuvo::io::IOFormatException) << n;
}

} // namespace
