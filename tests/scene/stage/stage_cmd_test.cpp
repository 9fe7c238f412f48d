// The stage commands: entries and their layer ids, the name and geometry
// rules, placing a text area among the entries, entry positions, the
// placement solver and the stage record.
#include "scene/stage/StageCmdExecutor.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/scene/layer_kinds_fixture.h"
#include "text/TextAreaLayer.h"
#include "text/TextAreaLayerSelector.h"
#include "text/TextHistoryBuffer.h"
#include "text/UserMessageSpeed.h"

#include <gtest/gtest.h>

namespace {

using E = testsupport::Expr;
using nuvo::math::Point;
using nuvo::math::Rect;
using qel5stage::PlacementSolver;
using qel5stage::StageCmdExecutor;
using scenetest::KindsScene;
using testsupport::ScriptAssembler;
using qel::textarealayer::TextAreaLayer;

// Resource indices of the kinds scenario.
constexpr int32_t kRed = 0;
// kBSmile and kXbSmile are the two resource indices the rule tests tell apart. Only kBSmile
// resolves to entry B through the b_.* rule.
constexpr int32_t kBSmile = 2;
constexpr int32_t kXbSmile = 3;
// Every StageScene registers its text area under this layer id. An entry pointed at it gets no
// anchor, because the text area is no image layer.
constexpr int32_t kTextAreaId = 10;

// The kinds scene with a text area as layer 10 (current in the selector) and
// the stage commands over the graph area as the stage.
struct StageScene : KindsScene {
    // Builds the scene in dependency order: the stage rectangle goes on graph first, then the text
    // area is registered and selected, and only then is the executor made over the selector and
    // graph and added to the run. With the default 800x600 stage, the default point these tests
    // see is (400, 300).
    explicit StageScene(const ScriptAssembler& a, Rect stage = Rect(0, 0, 800, 600)) : KindsScene(a)
    {
        graph->rect = stage;
        textArea = boost::make_shared<TextAreaLayer>(&d->zet, &cameras, boost::make_shared<qel::UserMessageSpeed>(),
                                                     boost::make_shared<qel::TextHistoryBuffer>(),
                                                     boost::make_shared<qel::VirtualFontNameTable>());
        layers->addLocalLayer(kTextAreaId, textArea);
        layers->addChildToLayer(textArea.get(), -3);
        // Makes layer 10 current, so the placing command 649 moves this area whenever its tag 0 is
        // absent.
        selector.select(kTextAreaId);
        // The executor receives raw pointers to the variables, selector and graph. Because stage_
        // is declared last, it is destroyed before the selector and textArea it was given.
        stage_ = std::make_unique<StageCmdExecutor>(&d->zet, layers, d->variables.get(), &selector, graph.get());
        addExecutor(stage_.get());
    }
    // Pumps d once more on teardown, while the executor and the text area still exist.
    ~StageScene() { pump(); }
    void pump() { d->pump(); }

    StageCmdExecutor& stage() { return *stage_; }
    // Returns null when no entry has that name, which several tests use to show a name was never
    // created or was removed.
    const qel5stage::StageEntry* entry(const std::string& name) { return stage_->findEntry(name); }

    boost::shared_ptr<TextAreaLayer> textArea;
    // This default member initializer runs before the constructor body. The selector therefore
    // already exists when the body selects layer 10 and hands it to the executor.
    qel::TextAreaLayerSelector selector{layers.get()};
    std::unique_ptr<StageCmdExecutor> stage_;
};

// --- entries and layer ids -------------------------------------------------------

TEST(StageCmdTest, ChooseLayerIdTakesTheFirstFreeIdFrom30)
{
    ScriptAssembler a;
    // Entries a and b claim 30 and 31, and 384 then makes an image layer at 32. Entry ids and
    // existing layers both count as taken, so the first c takes 33.
    a.cmd(641, {{0, E::str("a")}, {1, E::i(30)}});
    a.cmd(641, {{0, E::str("b")}, {1, E::i(31)}});
    a.cmd(384, {{0, E::i(32)}, {16, E::i(kRed)}});
    a.cmd(641, {{0, E::str("c")}});
    // A second c replaces the first, which frees 33, so the new c takes 33 again rather than 34.
    a.cmd(641, {{0, E::str("c")}});
    // An empty name creates no entry even when an id is given, which leaves three entries.
    a.cmd(641, {{0, E::str("")}, {1, E::i(5)}});
    StageScene s(a);
    s.run();
    ASSERT_NE(s.entry("c"), nullptr);
    EXPECT_EQ(s.entry("c")->layerId, 33) << "a new entry of the name frees the old one's id";
    EXPECT_EQ(s.entry(""), nullptr);
    EXPECT_EQ(s.stage().getEntries().size(), 3u);

    // With 30 to 32 held and layers filling 33 to 49, no id is free, and chooseLayerId returns
    // nullopt rather than going past 49.
    for (int32_t id = 33; id <= 49; ++id)
        s.layers->addLocalLayer(id, boost::make_shared<qel::ImageLayer>(&s.d->zet));
    EXPECT_EQ(s.stage().chooseLayerId("z"), std::nullopt);
}

TEST(StageCmdTest, CreateWithoutAFreeIdLeavesNoLayerId)
{
    ScriptAssembler a;
    // Twenty entries hold every id from 30 to 49.
    for (int32_t id = 30; id <= 49; ++id) {
        const std::string number = std::to_string(id);
        a.cmd(641, {{0, E::str("e" + number)}, {1, E::i(id)}});
    }
    // With no free id the entry is still made, without a layer id. Its anchor and flags still
    // apply: anchorX 5, keepInside off, avoidOverlap on.
    a.cmd(641, {{0, E::str("late")}, {2, E::i(5)}, {3, E::i(6)}, {4, E::i(0)}});
    StageScene s(a);
    s.run();
    const qel5stage::StageEntry* late = s.entry("late");
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->layerId);
    EXPECT_TRUE(late->hasAnchor);
    EXPECT_EQ(late->anchorX, 5);
    EXPECT_FALSE(late->keepInside);
    EXPECT_TRUE(late->avoidOverlap);
}

TEST(StageCmdTest, FixedIdsWinEvenWhenTaken)
{
    ScriptAssembler a;
    // 640 fixes hero to 31. The later plain 641 for hero keeps 31, even though entry other and a
    // layer also hold 31.
    a.cmd(640, {{0, E::str("hero")}, {1, E::i(31)}});
    // A fixed id for an empty name is not recorded, so fixedLayerIds ends with one member.
    a.cmd(640, {{0, E::str("")}, {1, E::i(40)}});
    a.cmd(641, {{0, E::str("other")}, {1, E::i(31)}});
    a.cmd(384, {{0, E::i(31)}, {16, E::i(kRed)}});
    a.cmd(641, {{0, E::str("hero")}});
    StageScene s(a);
    s.run();
    EXPECT_EQ(s.entry("hero")->layerId, 31);
    EXPECT_EQ(s.stage().getStaticInfo()->fixedLayerIds.size(), 1u);
}

TEST(StageCmdTest, SetEntryLayer)
{
    ScriptAssembler a;
    a.cmd(641, {{0, E::str("a")}, {1, E::i(44)}});
    // 643 without tag 2 clears the layer id a had.
    a.cmd(643, {{0, E::str("a")}});
    a.cmd(641, {{0, E::str("b")}, {1, E::i(45)}});
    // With tag 2 set, b keeps its existing 45. The unknown c is created and takes the first free
    // id, 30, and tag 1 gives d the explicit 7.
    a.cmd(643, {{0, E::str("b")}, {2, E::i(1)}});
    a.cmd(643, {{0, E::str("c")}, {2, E::i(1)}});
    a.cmd(643, {{0, E::str("d")}, {1, E::i(7)}, {2, E::i(1)}});
    StageScene s(a);
    s.run();
    EXPECT_FALSE(s.entry("a")->layerId);
    EXPECT_EQ(s.entry("b")->layerId, 45);
    EXPECT_EQ(s.entry("c")->layerId, 30);
    EXPECT_EQ(s.entry("d")->layerId, 7);
}

TEST(StageCmdTest, AnchorCommandSetsOrClearsTheAnchor)
{
    ScriptAssembler a;
    // Anchor (10, 20), with tag 3 of 0 turning keepInside off, offsetX 3 and alignY 2. alignX
    // stays -1 because tag 7 is absent.
    a.cmd(642, {{0, E::str("a")}, {1, E::i(10)}, {2, E::i(20)}, {3, E::i(0)}, {5, E::i(3)}, {8, E::i(2)}});
    a.cmd(642, {{0, E::str("b")}, {1, E::i(10)}, {2, E::i(20)}});
    // Tag 1 without tag 2 clears the anchor b got from the previous call and sets only offsetY 4,
    // so offsetX reads 0.
    a.cmd(642, {{0, E::str("b")}, {1, E::i(10)}, {6, E::i(4)}});
    StageScene s(a);
    s.run();
    const qel5stage::StageEntry* e = s.entry("a");
    EXPECT_TRUE(e->hasAnchor);
    EXPECT_EQ(e->anchorY, 20);
    EXPECT_FALSE(e->keepInside);
    EXPECT_EQ(e->offsetX, 3);
    EXPECT_EQ(e->alignX, -1);
    EXPECT_EQ(e->alignY, 2);
    EXPECT_FALSE(s.entry("b")->hasAnchor);
    EXPECT_EQ(s.entry("b")->offsetX, 0);
    EXPECT_EQ(s.entry("b")->offsetY, 4);
}

TEST(StageCmdTest, RemoveActsInTheOrderOfTheBlock)
{
    struct Case {
        std::vector<testsupport::Param> params;
        std::vector<std::string> left;
    };
    // Each case makes a, b and c, then runs one 644 block whose tags act in block order. In the
    // first case, tag 1 of 1 clears what remains after a, so the later b finds nothing. Tag 1 of 0
    // removes nothing more, and an unknown name such as zz is passed over.
    const std::vector<Case> cases = {
        {{{0, E::str("a")}, {1, E::i(1)}, {0, E::str("b")}}, {}},
        {{{0, E::str("a")}, {1, E::i(0)}}, {"b", "c"}},
        {{{0, E::str("c")}, {0, E::str("a")}, {0, E::str("zz")}}, {"b"}},
    };
    for (const Case& c : cases) {
        ScriptAssembler a;
        for (const char* name : {"a", "b", "c"})
            a.cmd(641, {{0, E::str(name)}, {1, E::i(1)}});
        a.cmd(644, c.params);
        StageScene s(a);
        s.run();
        std::vector<std::string> left;
        // getEntries yields names in sorted order, and the expected lists follow that order.
        for (const auto& [name, e] : s.stage().getEntries())
            left.push_back(name);
        EXPECT_EQ(left, c.left);
    }
}

// --- rules ------------------------------------------------------------------------

TEST(StageCmdTest, NameRulesMatchWholeResourceNames)
{
    ScriptAssembler a;
    // The rule b_.* gives kBSmile the entry name B, and entry B holds layer 31.
    a.cmd(646, {{0, E::str("b_.*")}, {1, E::str("B")}});
    a.cmd(641, {{0, E::str("B")}, {1, E::i(31)}});
    // kBSmile resolves through the rule to B, so flag 0 is set, int 0 becomes 1, and int 1 gets
    // B's layer 31.
    a.cmd(645, {{2, E::i(kBSmile)}, {4, E::i(0)}, {5, E::i(0)}, {6, E::i(1)}});
    // kXbSmile finds no entry: flag 1 stays false, int 2 is 0, and int 3 is -1 for no layer.
    a.cmd(645, {{2, E::i(kXbSmile)}, {4, E::i(1)}, {5, E::i(2)}, {6, E::i(3)}});
    // Asking by the name B finds the entry directly, so flag 2 is true and layer 31 lands in int
    // 5.
    a.cmd(645, {{0, E::str("B")}, {4, E::i(2)}, {5, E::i(4)}, {6, E::i(5)}});
    // With tags 1 and 3 both 0, neither the name nor the resource is looked up, so flag 3 is false
    // and int 6 is -1.
    a.cmd(645, {{0, E::str("B")}, {1, E::i(0)}, {2, E::i(kBSmile)}, {3, E::i(0)}, {4, E::i(3)}, {6, E::i(6)}});
    // 647 writes the matching rule's name into the string variable of tag 1. With no match, as for
    // kXbSmile and for index 99, it writes an empty string.
    a.cmd(647, {{0, E::i(kBSmile)}, {1, E::i(0)}, {2, E::i(7)}});
    a.cmd(647, {{0, E::i(kXbSmile)}, {1, E::i(1)}, {2, E::i(7)}});
    a.cmd(647, {{0, E::i(99)}, {1, E::i(2)}});
    StageScene s(a);
    // The stale values let the test tell a written empty string from a variable that was left
    // untouched.
    s.d->variables->setString(1, "stale");
    s.d->variables->setString(2, "stale");
    s.run();
    qel::VariableManager& v = *s.d->variables;
    EXPECT_TRUE(v.getFlag(0));
    EXPECT_EQ(v.getInt(0), 1);
    EXPECT_EQ(v.getInt(1), 31);
    EXPECT_FALSE(v.getFlag(1));
    EXPECT_EQ(v.getInt(2), 0);
    EXPECT_EQ(v.getInt(3), -1);
    EXPECT_TRUE(v.getFlag(2));
    EXPECT_EQ(v.getInt(5), 31);
    EXPECT_FALSE(v.getFlag(3)) << "neither the name nor the resource is used";
    EXPECT_EQ(v.getInt(6), -1);
    EXPECT_EQ(v.getString(0), "B");
    EXPECT_EQ(v.getString(1), "");
    EXPECT_EQ(v.getInt(7), 0);
    EXPECT_EQ(v.getString(2), "");
}

TEST(StageCmdTest, ABadPatternNeverMatchesAndTheScriptGoesOn)
{
    ScriptAssembler a;
    // An unparsable pattern is still stored as a rule but never matches, and the script keeps
    // running.
    a.cmd(646, {{0, E::str("b_(")}, {1, E::str("Broken")}});
    a.cmd(646, {{0, E::str("b_.*")}, {1, E::str("B")}});
    // The geometry rule with pattern [red is kept, but its pattern is invalid.
    a.cmd(648, {{0, E::str("[red")}, {1, E::i(1)}, {2, E::i(2)}});
    // Neither an empty pattern nor a rule without tag 1 is added, which is why only two name rules
    // remain.
    a.cmd(646, {{0, E::str("")}, {1, E::str("C")}});
    a.cmd(646, {{0, E::str("x")}});
    // kBSmile passes over the broken first rule and resolves through b_.* to B.
    a.cmd(647, {{0, E::i(kBSmile)}, {1, E::i(0)}});
    StageScene s(a);
    EXPECT_NO_THROW(s.run());
    EXPECT_TRUE(s.blocker.running());
    const auto& info = *s.stage().getStaticInfo();
    ASSERT_EQ(info.nameRules.size(), 2u);
    EXPECT_FALSE(info.nameRules[0].pattern.isValid());
    ASSERT_EQ(info.geometryRules.size(), 1u);
    EXPECT_FALSE(info.geometryRules[0].pattern.isValid());
    EXPECT_EQ(s.d->variables->getString(0), "B");
}

TEST(StageCmdTest, GeometryRulesGiveAnchorsAndRectanglesThroughTheLayer)
{
    ScriptAssembler a;
    // Rule re. gives anchor (5, 6) and rectangle (0, 0, 20, 10), both in layer units.
    a.cmd(648, {{0, E::str("re.")}, {1, E::i(5)}, {2, E::i(6)}, {3, E::i(0)}, {4, E::i(0)}, {5, E::i(20)},
                {6, E::i(10)}});
    // The green rule has neither tag 2 nor tag 6.
    a.cmd(648, {{0, E::str("green")}, {1, E::i(5)}, {3, E::i(0)}, {4, E::i(0)}, {5, E::i(20)}});
    // Layer 31 sits at (100, 50) and is scaled by 2 on x.
    a.cmd(384, {{0, E::i(31)}, {16, E::i(kRed)}, {17, E::i(100)}, {18, E::i(50)}, {27, E::i(4096)}});
    a.cmd(384, {{0, E::i(32)}, {16, E::i(1)}, {17, E::i(300)}});
    a.cmd(641, {{0, E::str("r")}, {1, E::i(31)}});
    a.cmd(641, {{0, E::str("g")}, {1, E::i(32)}});
    a.cmd(641, {{0, E::str("none")}, {1, E::i(kTextAreaId)}});
    StageScene s(a);
    s.run();
    StageCmdExecutor& st = s.stage();
    // Trace: anchor x is 100 + 5×2 = 110 and y is 50 + 6 = 56. The rectangle starts at the layer's
    // position, with width 20×2 = 40 and height 10.
    EXPECT_EQ(st.entryAnchor(*s.entry("r")), Point(110, 56)) << "scaled by 2 on x";
    EXPECT_EQ(st.entryRect(*s.entry("r")), Rect(100, 50, 40, 10));
    // Entry g on layer 32 gets neither an anchor nor a rectangle.
    EXPECT_EQ(st.entryAnchor(*s.entry("g")), std::nullopt);
    EXPECT_TRUE(st.entryRect(*s.entry("g")).isEmpty());
    EXPECT_EQ(st.entryAnchor(*s.entry("none")), std::nullopt) << "a text area is no image layer";
}

// --- placing a text area -------------------------------------------------------

TEST(StageCmdTest, PlaceAtTheMeanOfTwoAnchorsWithCentredCodes)
{
    ScriptAssembler a;
    // Entry a has anchor (100, 100) and offsetX 10. Entry b has anchor (200, 300) and offset (20,
    // 40).
    a.cmd(642, {{0, E::str("a")}, {1, E::i(100)}, {2, E::i(100)}, {4, E::i(0)}, {5, E::i(10)}, {7, E::i(0)}});
    a.cmd(642, {{0, E::str("b")}, {1, E::i(200)}, {2, E::i(300)}, {4, E::i(0)}, {5, E::i(20)}, {6, E::i(40)}});
    // Tag 1 names string variable 0 as the first of 2 names. Tag 0 is absent, so the selected
    // layer 10 is placed, with width 120.
    a.cmd(649, {{1, E::i(0)}, {2, E::i(2)}, {5, E::i(120)}});
    StageScene s(a);
    s.d->variables->setString(0, "a");
    s.d->variables->setString(1, "b");
    s.textArea->appendString("Hello");
    s.run();
    EXPECT_EQ(s.textArea->getTextX(), TextAreaLayer::kCentre);
    EXPECT_EQ(s.textArea->getTextY(), TextAreaLayer::kCentre);
    EXPECT_EQ(s.textArea->getTextWidth(), 120);
    EXPECT_EQ(s.textArea->getTextHeight(), -1);
    // Trace: the mean anchor ((100+200)/2, (100+300)/2) = (150, 200) plus the mean offset
    // ((10+20)/2, (0+40)/2) = (15, 20) gives (165, 220).
    EXPECT_EQ(s.textArea->x, 165);
    EXPECT_EQ(s.textArea->y, 220);
    // The X channel carries the same 165 as the x member.
    EXPECT_EQ(s.textArea->getValue(qel::kChannelX), 165.0);
}

TEST(StageCmdTest, OneListedEntryGivesItsAlignmentsAndKeepInsideLimits)
{
    ScriptAssembler a;
    a.cmd(642, {{0, E::str("a")}, {1, E::i(790)}, {2, E::i(5)}, {4, E::i(0)}, {7, E::i(0)}, {8, E::i(2)}});
    // One name is read from string variable 3, and layer 10 is placed explicitly through tag 0.
    a.cmd(649, {{0, E::i(kTextAreaId)}, {1, E::i(3)}, {2, E::i(1)}, {5, E::i(100)}});
    StageScene s(a);
    s.d->variables->setString(3, "a");
    s.textArea->appendString("Hello");
    s.run();
    // With a single listed entry, that entry's own alignments decide the text codes.
    EXPECT_EQ(s.textArea->getTextX(), TextAreaLayer::kStart);
    EXPECT_EQ(s.textArea->getTextY(), TextAreaLayer::kEnd);
    const Rect r = s.textArea->getRect();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.getBottom(), 0);
    // The text rectangle starts at x 0 and ends at y 0. Anchor 790 plus that width would pass 800,
    // so x is pulled back to 800 minus the right edge. At y 5 the top would lie above 0, so y is
    // pushed to -r.y.
    EXPECT_EQ(s.textArea->x, 800 - r.getRight());
    EXPECT_EQ(s.textArea->y, -r.y) << "held inside at the top";
}

TEST(StageCmdTest, WithoutAnchorsTheDefaultPointAndTheMeanOffset)
{
    ScriptAssembler a;
    // These entries have offsets only, no anchors.
    a.cmd(642, {{0, E::str("a")}, {5, E::i(10)}, {6, E::i(-10)}});
    a.cmd(642, {{0, E::str("b")}, {5, E::i(31)}, {6, E::i(-31)}});
    a.cmd(649, {{1, E::i(0)}, {2, E::i(2)}, {5, E::i(40)}, {6, E::i(0)}});
    StageScene s(a);
    s.d->variables->setString(0, "a");
    s.d->variables->setString(1, "b");
    s.textArea->appendString("Hi");
    s.run();
    // Trace: the default point (400, 300) plus the mean offset, with (10+31)/2 = 20 and (-10-31)/2
    // = -20.
    EXPECT_EQ(s.textArea->x, 400 + 20);
    EXPECT_EQ(s.textArea->y, 300 - 20);
}

TEST(StageCmdTest, CountZeroWithoutAPointUsesTheDefaultEntry)
{
    ScriptAssembler a;
    // Tag 2 without tag 1 counts as 0. Only the default entry No Name is created, and the area
    // goes to the default point.
    a.cmd(649, {{5, E::i(40)}, {2, E::i(3)}});
    StageScene s(a);
    s.textArea->appendString("Hi");
    s.run();
    ASSERT_NE(s.entry("No Name"), nullptr);
    EXPECT_EQ(s.stage().getEntries().size(), 1u) << "a count without a first variable is 0";
    EXPECT_EQ(s.textArea->x, 400);
    EXPECT_EQ(s.textArea->y, 300);

    ScriptAssembler b;
    // 650 renames the default entry to narrator and sets the default point's y to 100, while x
    // stays 400.
    b.cmd(650, {{0, E::str("narrator")}, {2, E::i(100)}});
    b.cmd(642, {{0, E::str("narrator")}, {1, E::i(50)}, {2, E::i(60)}, {4, E::i(0)}, {7, E::i(0)}});
    // With count 0 and no point, the default entry narrator is used. The area goes to its anchor
    // (50, 60), not to the default point.
    b.cmd(649, {{5, E::i(40)}});
    StageScene t(b);
    t.textArea->appendString("Hi");
    t.run();
    EXPECT_EQ(t.entry("No Name"), nullptr);
    EXPECT_EQ(t.textArea->getTextX(), TextAreaLayer::kStart);
    EXPECT_EQ(t.textArea->x, 50);
    EXPECT_EQ(t.textArea->y, 60);
    EXPECT_EQ(t.stage().getStaticInfo()->defaultPoint, Point(400, 100));
}

TEST(StageCmdTest, ExplicitPointStillCreatesAndWeighsTheListedEntries)
{
    // A listed obstacle weighs 40: covering it at the point costs more than
    // leaving it; unlisted (10) it costs less, and the area stays on the point.
    auto script = [](bool listed) {
        ScriptAssembler a;
        // A red rule covers 4000×4000 from the layer origin on an 8000×8000 stage, so the point
        // (2000, 2000) lies inside the obstacle.
        a.cmd(648, {{0, E::str("red")}, {3, E::i(0)}, {4, E::i(0)}, {5, E::i(4000)}, {6, E::i(4000)}});
        a.cmd(384, {{0, E::i(31)}, {16, E::i(kRed)}});
        a.cmd(641, {{0, E::str("big")}, {1, E::i(31)}});
        // Tags 3 and 4 give an explicit point, and the count decides whether big and new are
        // listed.
        a.cmd(649, {{1, E::i(0)}, {2, E::i(listed ? 2 : 0)}, {3, E::i(2000)}, {4, E::i(2000)}, {5, E::i(100)}});
        return a;
    };
    StageScene on(script(true), Rect(0, 0, 8000, 8000));
    on.d->variables->setString(0, "big");
    on.d->variables->setString(1, "new");
    on.textArea->appendString("Hello");
    on.run();
    // Listed names are created even though a point is given.
    EXPECT_NE(on.entry("new"), nullptr);
    EXPECT_FALSE(on.textArea->x == 2000 && on.textArea->y == 2000);
    // The area rectangle, moved to the layer's position, must not overlap big's rectangle.
    const Rect moved = Rect::translated(on.textArea->getRect(), on.textArea->x, on.textArea->y);
    EXPECT_FALSE(Rect::intersect(moved, Rect(0, 0, 4000, 4000)).width > 0 &&
                 Rect::intersect(moved, Rect(0, 0, 4000, 4000)).height > 0);

    StageScene off(script(false), Rect(0, 0, 8000, 8000));
    off.textArea->appendString("Hello");
    off.run();
    // With count 0 nothing is listed or created, and the unlisted obstacle does not outweigh
    // staying on the point.
    EXPECT_EQ(off.entry("new"), nullptr);
    EXPECT_EQ(off.textArea->x, 2000);
    EXPECT_EQ(off.textArea->y, 2000);
}

TEST(StageCmdTest, ClearingTagsActInOrder)
{
    ScriptAssembler a;
    // Tag 19 drops what was set before it in the same block. In the second command, only the 30
    // and 40 given after it count.
    a.cmd(649, {{3, E::i(10)}, {4, E::i(20)}, {19, E::i(0)}, {23, E::i(1)}, {6, E::i(0)}});
    a.cmd(649, {{3, E::i(10)}, {19, E::i(0)}, {3, E::i(30)}, {4, E::i(40)}, {6, E::i(0)}, {7, E::i(0)}});
    StageScene s(a);
    s.textArea->appendString("Hi");
    s.run();
    EXPECT_EQ(s.textArea->x, 30);
    EXPECT_EQ(s.textArea->y, 40);
}

TEST(StageCmdTest, NameListEndsAtTheLastStringVariable)
{
    ScriptAssembler a;
    // A count of INT32_MAX starting at variable 6 stops at the last string variable, which gives
    // six and seven.
    a.cmd(649, {{1, E::i(6)}, {2, E::i(2147483647)}, {3, E::i(1)}, {4, E::i(1)}});
    // A negative first index adds nothing and does not stop the script.
    a.cmd(649, {{1, E::i(-5)}, {2, E::i(3)}, {3, E::i(1)}, {4, E::i(1)}});
    StageScene s(a);
    s.d->variables->setString(6, "six");
    s.d->variables->setString(7, "seven");
    s.run();
    std::vector<std::string> names;
    for (const auto& [name, e] : s.stage().getEntries())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"seven", "six"}));
    EXPECT_TRUE(s.blocker.running());
}

TEST(StageCmdTest, WithoutATextAreaNothingHappens)
{
    ScriptAssembler a;
    a.cmd(384, {{0, E::i(31)}, {16, E::i(kRed)}});
    // Tag 0 names image layer 31, which is no text area, so no entry is made and the layer does
    // not move.
    a.cmd(649, {{0, E::i(31)}, {1, E::i(0)}, {2, E::i(1)}});
    StageScene s(a);
    s.d->variables->setString(0, "x");
    s.run();
    EXPECT_TRUE(s.stage().getEntries().empty());
    EXPECT_EQ(s.layer<qel::ImageLayer>(31)->x, 0);
}

// --- entry positions ---------------------------------------------------------------

TEST(StageCmdTest, EntryPositions)
{
    ScriptAssembler a;
    // 651 writes an entry's position into the int variables named by tag 1 (x) and tag 2 (y). An
    // unknown name gives the default point (400, 300).
    a.cmd(651, {{0, E::str("nobody")}, {1, E::i(0)}, {2, E::i(1)}});
    a.cmd(642, {{0, E::str("a")}, {1, E::i(10)}, {2, E::i(20)}, {5, E::i(1)}, {6, E::i(2)}});
    // With an anchor the position is anchor plus offset: (10+1, 20+2) = (11, 22).
    a.cmd(651, {{0, E::str("a")}, {1, E::i(2)}, {2, E::i(3)}});
    a.cmd(642, {{0, E::str("b")}, {5, E::i(5)}, {6, E::i(6)}});
    // Without an anchor it is the default point plus offset: (400+5, 300+6).
    a.cmd(651, {{0, E::str("b")}, {1, E::i(4)}, {2, E::i(5)}});
    a.cmd(642, {{0, E::str("No Name")}, {1, E::i(70)}, {2, E::i(80)}, {5, E::i(9)}});
    // Once No Name has an anchor, an unknown name gives that anchor, (70, 80), leaving out its
    // offset 9.
    a.cmd(651, {{0, E::str("nobody")}, {1, E::i(6)}, {2, E::i(7)}});
    StageScene s(a);
    s.run();
    qel::VariableManager& v = *s.d->variables;
    EXPECT_EQ(v.getInt(0), 400);
    EXPECT_EQ(v.getInt(1), 300);
    EXPECT_EQ(v.getInt(2), 11);
    EXPECT_EQ(v.getInt(3), 22);
    EXPECT_EQ(v.getInt(4), 405);
    EXPECT_EQ(v.getInt(5), 306);
    EXPECT_EQ(v.getInt(6), 70) << "the default entry's anchor, without its offset";
    EXPECT_EQ(v.getInt(7), 80);
}

// --- the solver ----------------------------------------------------------------------

TEST(PlacementSolverTest, WithoutObstaclesThePointItself)
{
    // Without keepInside, the point is returned as given, even outside the area.
    PlacementSolver free(Rect(0, 0, 800, 600), Rect(-50, -10, 100, 20), Point(900, -40), false);
    EXPECT_EQ(free.solve(), Point(900, -40));
    PlacementSolver inside(Rect(0, 0, 800, 600), Rect(-50, -10, 100, 20), Point(900, -40), true);
    // Trace: the right edge 900+50 = 950 passes 800, so x = 800-50 = 750. The top -40-10 = -50
    // lies above 0, so y = 0+10 = 10.
    EXPECT_EQ(inside.solve(), Point(750, 10));
    PlacementSolver fits(Rect(0, 0, 800, 600), Rect(-50, -10, 100, 20), Point(300, 200), true);
    EXPECT_EQ(fits.solve(), Point(300, 200));
}

TEST(PlacementSolverTest, LimitTakesTheLowerBoundFirst)
{
    // A rectangle wider than the area: every x ends at the upper bound.
    PlacementSolver wide(Rect(0, 0, 100, 100), Rect(0, 0, 300, 10), Point(0, 0), true);
    // The x bounds are lower 0-0 = 0 and upper 100-300 = -200. -500 is below the lower bound and
    // takes it. 50 is not below 0 but is above -200, so it takes -200.
    EXPECT_EQ(wide.limit(Point(-500, 5)), Point(0, 5));
    EXPECT_EQ(wide.limit(Point(50, 5)), Point(-200, 5));
    PlacementSolver normal(Rect(10, 10, 100, 100), Rect(0, 0, 10, 10), Point(0, 0), true);
    // Area (10, 10, 100, 100) with a 10×10 rectangle allows x and y from 10 to 100. (100, 100)
    // fits, and (101, 5) becomes (100, 10).
    EXPECT_EQ(normal.limit(Point(100, 100)), Point(100, 100));
    EXPECT_EQ(normal.limit(Point(101, 5)), Point(100, 10));
}

TEST(PlacementSolverTest, OfEqualCostsTheFirstTriedWins)
{
    // At (50, 50) the 10×10 rectangle lies inside the weight-1000 obstacle. At (60, 50) or (50,
    // 60) it just clears it and costs only the distance, 10.
    PlacementSolver solver(Rect(0, 0, 100, 100), Rect(0, 0, 10, 10), Point(50, 50), false);
    solver.addObstacle(Rect(40, 40, 20, 20), 1000);
    ASSERT_EQ(solver.cost(Point(60, 50)), 10);
    ASSERT_EQ(solver.cost(Point(50, 60)), 10);
    // Both candidates cost 10, and the one with the smaller y is tried first and kept.
    EXPECT_EQ(solver.solve(), Point(60, 50)) << "the upper row of cells comes first";
}

TEST(PlacementSolverTest, OverlapWeighsAgainstDistance)
{
    // Full cover costs 100 x weight; leaving the obstacle costs its distance.
    for (int32_t weight : {1, 40}) {
        // The 10×10 rectangle centred at (500, 500) lies fully inside the 200×200 obstacle.
        PlacementSolver solver(Rect(0, 0, 1000, 1000), Rect(-5, -5, 10, 10), Point(500, 500), true);
        solver.addObstacle(Rect(400, 400, 200, 200), weight);
        const Point p = solver.solve();
        if (weight == 1) {
            // With weight 1, staying costs 100×1 = 100, less than moving out at 105 or more, so
            // the point stays.
            EXPECT_EQ(p, Point(500, 500));
        } else {
            // With weight 40, staying costs 4000. The best spot clears the obstacle at distance
            // 105; for example, x 605 puts the left edge on 600.
            EXPECT_EQ(solver.cost(p), 105);
        }
    }
    // A zero-width rectangle has no overlap area, so at any weight the point itself costs nothing.
    PlacementSolver empty(Rect(0, 0, 100, 100), Rect(0, 0, 0, 10), Point(50, 50), false);
    empty.addObstacle(Rect(0, 0, 100, 100), 40);
    EXPECT_EQ(empty.solve(), Point(50, 50)) << "a rectangle of no area covers nothing";
    // Full cover at this size, times a weight of two billion, must still give a positive cost.
    PlacementSolver huge(Rect(0, 0, 100000, 100000), Rect(0, 0, 100000, 100000), Point(0, 0), false);
    huge.addObstacle(Rect(0, 0, 100000, 100000), 2000000000);
    EXPECT_GT(huge.cost(Point(0, 0)), 0);
}

// --- the record ------------------------------------------------------------------------

std::string saved(StageCmdExecutor& stage)
{
    nuvo::io::ByteArrayOutputStream out;
    stage.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

TEST(StageCmdTest, RecordInNameOrderAndTheLaterOfTwoNames)
{
    ScriptAssembler a;
    a.cmd(641, {{0, E::str("zeta")}, {1, E::i(3)}});
    a.cmd(642, {{0, E::str("alpha")}, {1, E::i(1)}, {2, E::i(2)}, {3, E::i(0)}, {5, E::i(7)}, {8, E::i(1)}});
    StageScene s(a);
    s.run();
    const std::string bytes = saved(s.stage());
    // Records are written in name order, alpha before zeta, even though zeta was made first.
    const std::string expected = std::string("\x02\0\0\0", 4) + std::string("\x05\0\0\0", 4) + "alpha" +
                                 std::string("\0\x01\x01\0\0\0\x02\0\0\0\0\x01\x07\0\0\0\0\0\0\0", 20) +
                                 std::string("\xFF\xFF\xFF\xFF\x01\0\0\0", 8) + std::string("\x04\0\0\0", 4) +
                                 "zeta" + std::string("\x01\x03\0\0\0\0", 6) + std::string(8, '\0') +
                                 std::string(8, '\xFF');
    EXPECT_EQ(bytes, expected);

    // The same name twice: the later record wins; loading does not clear.
    nuvo::io::ByteArrayOutputStream out;
    // A hand-built record holding two entries named twice, with ids 5 and 6.
    nuvo::io::writeInt32(out, 2);
    for (int32_t id : {5, 6}) {
        nuvo::io::writeString(out, "twice");
        nuvo::io::writeBool(out, true);
        nuvo::io::writeInt32(out, id);
        nuvo::io::writeBool(out, false);
        for (int i = 0; i < 4; ++i)
            nuvo::io::writeInt32(out, 0);
    }
    nuvo::io::MemoryInputStream in(out.data(), out.size());
    // Loading adds to the entries already present. Of the two twice records the later one, id 6,
    // wins, and zeta survives.
    ASSERT_TRUE(s.stage().loadContext(in));
    EXPECT_EQ(s.entry("twice")->layerId, 6);
    EXPECT_NE(s.entry("zeta"), nullptr);

    // resetContext empties the entries and restores the default entry name.
    s.stage().resetContext();
    EXPECT_TRUE(s.stage().getEntries().empty());
    EXPECT_EQ(s.stage().getStaticInfo()->defaultEntryName, "No Name");
    nuvo::io::MemoryInputStream again(bytes.data(), bytes.size());
    ASSERT_TRUE(s.stage().loadContext(again));
    // Loading the saved record into the reset executor and saving again gives the same bytes.
    EXPECT_EQ(saved(s.stage()), bytes);
}

TEST(StageCmdTest, ShortRecordsThrowAndKeepWhatWasRead)
{
    ScriptAssembler a;
    a.cmd(641, {{0, E::str("a")}, {1, E::i(3)}});
    a.cmd(641, {{0, E::str("b")}, {1, E::i(4)}});
    StageScene s(a);
    s.run();
    const std::string bytes = saved(s.stage());
    s.stage().resetContext();
    // One byte short: loading throws, yet entries read before the end, such as a, are kept.
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size() - 1);
    EXPECT_THROW(s.stage().loadContext(in), nuvo::io::IOFormatException);
    EXPECT_NE(s.entry("a"), nullptr);

    nuvo::io::ByteArrayOutputStream out;
    nuvo::io::writeInt32(out, 1);
    // A count of 1 is followed by a name length of 1048577 with no name bytes behind it, and
    // loading throws.
    nuvo::io::writeInt32(out, 1048577);
    nuvo::io::MemoryInputStream longName(out.data(), out.size());
    EXPECT_THROW(s.stage().loadContext(longName), nuvo::io::IOFormatException);
}

} // namespace
