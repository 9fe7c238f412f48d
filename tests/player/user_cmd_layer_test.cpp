// User-command button layers: pictures that follow the button's and its
// commands' states, running commands on press and release, the shared tool
// tip, commands 320 and 321, and the "UCLy" record. Mouse input goes through
// the screen input component, the tool tip's delay runs on the manual clock.
#include "player/UserCmdLayer.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "scene/ImageResource.h"
#include "tests/player/ui_style_sheet_kit.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/scene_layer_kit.h"
#include "tests/ui/wui_widget_kit.h"

#include "image/ImageMemory.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuvo::math::Point;
using qel::UserCmdLayer;
using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::ZetBuilder;
using E = testsupport::Expr;

// Resources 0-6: the pictures up, down, hover, downhover, disabled (20 x 10)
// and the tool tips tip (8 x 6 at origin (2, 3)) and tip2.
const char* const kImages[] = {"up", "down", "hover", "downhover", "disabled", "tip", "tip2"};
constexpr int32_t kTip = 5;
constexpr int32_t kTip2 = 6;

// Decodes a file by its name: "<name>.pxg" for the seven names in kImages, anything else gives an
// empty pointer. Each picture is filled with (i + 1) * 0x111111 under a full top byte, so a pixel
// read tells which one shows: up reads 0x111111, disabled 5 * 0x111111 = 0x555555. Tips are 8 x 6
// with origin (2, 3), the others 20 x 10.
nuvo::image::ImagePtr decodeImage(const std::string& path, int, bool)
{
    for (int i = 0; i < 7; ++i) {
        if (path == std::string(kImages[i]) + ".pxg") {
            const bool tip = i >= kTip;
            auto img = nuvo::image::createImageBARGB(tip ? 8 : 20, tip ? 6 : 10, false);
            img->fillRectReplace(0, 0, img->width, img->height, 0xFF000000u | uint32_t(i + 1) * 0x111111u);
            if (tip) {
                img->originX = 2;
                img->originY = 3;
            }
            return img;
        }
    }
    return {};
}

// onRun runs before finish(true), so On and Off can switch each other's states while running.
class TestCmd : public qel::UserCmd {
public:
    TestCmd(std::string name, bool finishAtOnce) : name_(std::move(name)), finishAtOnce_(finishAtOnce) {}
    const char* getName() const override { return name_.c_str(); }
    void execute() override
    {
        ++runs;
        if (onRun)
            onRun();
        if (finishAtOnce_)
            finish(true);
    }
    int runs = 0;
    std::function<void()> onRun;

private:
    std::string name_;
    bool finishAtOnce_;
};

// Records deleted layer ids in the order the manager reports them.
class DeleteLog : public qel::ManagedLayerDeleteListener {
public:
    void onLayerDeleted(int32_t id, qel::ManagedLayer*) override { deleted.push_back(id); }
    std::vector<int32_t> deleted;
};

class UserCmdLayerTest : public wuitest::WidgetScreenTest {
protected:
    UserCmdLayerTest()
    {
        qel::setImageFileDecoder(&decodeImage);
        root.setRect(nuvo::math::Rect(0, 0, 640, 480));
        graph->visible = true;
        graph->mouseEnabled = true;
        graph->setRect(nuvo::math::Rect(0, 0, 640, 480));
        root.addChild(graph.get());
        for (const char* n : {"First", "Second", "On", "Off", "Slow"}) {
            auto c = boost::make_shared<TestCmd>(n, std::string(n) != "Slow");
            cmds[n] = c;
            manager.addCommand(c);
        }
        // On and Off disable each other, as the auto-click pair does.
        cmds["Off"]->disable();
        cmds["On"]->onRun = [this] {
            cmds["On"]->disable();
            cmds["Off"]->enable();
        };
        cmds["Off"]->onRun = [this] {
            cmds["Off"]->disable();
            cmds["On"]->enable();
        };
    }
    // The rig, layers and layer type go while graph is still attached to root; then graph is
    // detached and the image decoder cleared.
    ~UserCmdLayerTest() override
    {
        d.reset();
        layers.reset();
        type.reset();
        root.removeChild(graph.get());
        qel::setImageFileDecoder(nullptr);
    }

    // Runs the script with the button type (unless left out) and a layer
    // manager whose global layer -3 sits under the screen.
    void run(ScriptAssembler a, bool withType = true, const std::function<void()>& beforeStart = {})
    {
        // Images are added in kImages order, which gives resource ids 0 to 6 and the kTip and
        // kTip2 values.
        ZetBuilder b;
        for (const char* n : kImages)
            b.imageFile(n, "file-pxg", std::string(n) + ".pxg", 0);
        // Appending 900 parks the script on the blocker, so blocker.running() shows that every
        // command before it let the script continue.
        a.cmd(900).end();
        b.code(a);
        d = std::make_unique<DecoderRig>(b);
        layers = boost::make_shared<qel::LayerManager>();
        // Buttons name -3 as their parent (tag 1), which puts them under graph.
        layers->addGlobalLayer(-3, boost::make_shared<qel::ManagedGlobalLayer>(graph));
        type = boost::make_shared<qel::UserCmdLayerType>(&d->zet, nullptr, &manager);
        if (withType)
            layers->registerLayerType(type);
        layers->registerLayerType(boost::make_shared<testsupport::TestLayerType>("TestLayer", &d->zet));
        layers->addDeleteListener(&deletes);
        executor = std::make_unique<qel::UserCmdLayerCmdExecutor>(layers);
        d->decoder->addExecutor(executor.get());
        d->decoder->addExecutor(&blocker);
        // Runs after the layer types are registered and before the script starts, so it can place
        // layers the script then acts on.
        if (beforeStart)
            beforeStart();
        d->decoder->start(0);
        d->runUntilIdle(1000);
        // Committing and pumping puts the new layers on screen before any simulated mouse input.
        root.commitPendingChanges();
        pump();
    }
    // 320 for a 20 x 10 button at (x, y) under the graph area, mouse enabled,
    // not transparent to it, its pictures on channels 64-68.
    static std::vector<testsupport::Param> button(int32_t id, const std::string& first, const std::string& second,
                                         int32_t x = 100, int32_t y = 100, int32_t tip = -1)
    {
        // Tag 0 is the layer id, 1 the parent layer, 17 and 18 the position, 80 to 84 picture ids
        // 0 to 4, 5 the tool-tip image and 6 to 8 its x, y and z-order, as the create test reads
        // them back.
        std::vector<testsupport::Param> p = {{0, E::i(id)},  {1, E::i(-3)},  {17, E::i(x)},  {18, E::i(y)},
                                     {21, E::i(1)},  {22, E::i(0)}, {80, E::i(0)},  {81, E::i(1)},  {82, E::i(2)},
                                     {83, E::i(3)},  {84, E::i(4)},  {5, E::i(tip)}, {6, E::i(30)},
                                     {7, E::i(-4)},  {8, E::i(9)}};
        // An empty name leaves its tag out; tag 3 names the first command and tag 2 the second.
        if (!first.empty())
            p.push_back({3, E::str(first)});
        if (!second.empty())
            p.push_back({2, E::str(second)});
        return p;
    }
    // Null when no layer has this id or it is of another kind.
    UserCmdLayer* layer(int32_t id) const { return dynamic_cast<UserCmdLayer*>(layers->getLayer(id).get()); }
    void commit() { root.commitPendingChanges(); }

    boost::shared_ptr<nuvo::imagecompo::InputableComponent> graph =
        boost::make_shared<nuvo::imagecompo::InputableComponent>();
    std::map<std::string, boost::shared_ptr<TestCmd>> cmds;
    qel::UserCmdManager manager;
    std::unique_ptr<DecoderRig> d;
    boost::shared_ptr<qel::LayerManager> layers;
    boost::shared_ptr<qel::UserCmdLayerType> type;
    std::unique_ptr<qel::UserCmdLayerCmdExecutor> executor;
    testsupport::StubExecutor blocker{{900}, true};
    DeleteLog deletes;
};

TEST_F(UserCmdLayerTest, CreateSetsUpTheButtonFromItsTags)
{
    ScriptAssembler a;
    a.cmd(320, button(5, "First", "", 100, 100, kTip));
    run(a);
    EXPECT_TRUE(blocker.running());
    UserCmdLayer* l = layer(5);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getParent(), graph.get());
    EXPECT_EQ(l->getFirstName(), "First");
    EXPECT_EQ(l->getSecondName(), "");
    EXPECT_FALSE(l->isToggleMode());
    EXPECT_EQ(l->getToolTipImageId(), kTip);
    EXPECT_EQ(l->getToolTipX(), 30);
    EXPECT_EQ(l->getToolTipY(), -4);
    EXPECT_EQ(l->getToolTipZOrder(), 9);
    // The z-order comes out as -5 for layer id 5.
    EXPECT_EQ(l->zOrder, -5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(l->getStateImageId(i), i);
        EXPECT_EQ(l->getValue(64 + static_cast<uint32_t>(i)), i);
    }
    EXPECT_EQ(l->getValue(69), kTip);
    EXPECT_EQ(l->getChannelInfo(64)->kind, 1);
    EXPECT_EQ(l->getShownPicture(), UserCmdLayer::Up);
    // 0x111111 is the up picture's fill.
    EXPECT_EQ(l->getSourceImage()->getPixel(0, 0), 0x111111u);
    // A channel set but not committed reads back pending.
    l->setValue(66, 6);
    EXPECT_EQ(l->getValue(66), 6);
    EXPECT_EQ(l->getStateImageId(UserCmdLayer::Hovered), 2);
}

// Pressing and releasing a button with a command on press, on release or both, with the
// command enabled or not and the pointer leaving before the release, as one table.
TEST_F(UserCmdLayerTest, PressAndReleaseRunTheirCommands)
{
    // Each case gets a fresh script, layer manager and type from run; cmds and manager live across
    // cases, so run counts are reset and every disable is undone at the end.
    enum Step { Press, Release, Leave, DisableSecond, EnableSecond, DisableFirst };
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        std::vector<Step> steps;
        int firstRuns, secondRuns;
        int32_t picture; // shown at the end
    };
    const Case cases[] = {
        {"second only: runs on release", "", "Second", {Press, Release}, 0, 1, UserCmdLayer::Hovered},
        {"second only: pressed shows down", "", "Second", {Press}, 0, 0, UserCmdLayer::DownHovered},
        {"second only: greys out while disabled", "", "Second", {DisableSecond, Press, Release}, 0, 0,
         UserCmdLayer::Disabled},
        {"second only: back when enabled", "", "Second", {DisableSecond, EnableSecond, Press, Release}, 0, 1,
         UserCmdLayer::Hovered},
        {"first only: runs on press", "First", "", {Press}, 1, 0, UserCmdLayer::DownHovered},
        {"first only: never greys out", "First", "", {DisableFirst, Press, Release}, 0, 0, UserCmdLayer::Hovered},
        {"first only: press, leave, release outside", "First", "", {Press, Leave, Release}, 1, 0, UserCmdLayer::Up},
        {"second only: press, leave, release outside", "", "Second", {Press, Leave, Release}, 0, 0,
         UserCmdLayer::Up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmds["First"]->runs = cmds["Second"]->runs = 0;
        ScriptAssembler a;
        a.cmd(320, button(5, c.first, c.second));
        run(a);
        UserCmdLayer* l = layer(5);
        ASSERT_NE(l, nullptr);
        int disabledSecond = 0, disabledFirst = 0;
        for (Step s : c.steps) {
            switch (s) {
            case Press: press(105, 105); break;
            // A release goes on the button while the pointer still hovers it and at (300, 300)
            // after a Leave.
            case Release: release(l->isHovered() ? 105 : 300, l->isHovered() ? 105 : 300); break;
            case Leave: move(300, 300); break;
            case DisableSecond: cmds["Second"]->disable(); ++disabledSecond; break;
            case EnableSecond: cmds["Second"]->enable(); --disabledSecond; break;
            case DisableFirst: cmds["First"]->disable(); ++disabledFirst; break;
            }
        }
        EXPECT_EQ(cmds["First"]->runs, c.firstRuns);
        EXPECT_EQ(cmds["Second"]->runs, c.secondRuns);
        EXPECT_EQ(l->getShownPicture(), c.picture);
        EXPECT_EQ(l->isEnabled(), c.picture != UserCmdLayer::Disabled);
        while (disabledSecond-- > 0)
            cmds["Second"]->enable();
        while (disabledFirst-- > 0)
            cmds["First"]->enable();
        // Moving off leaves the button unhovered before the next case builds its own.
        move(300, 300);
    }
}

// Slow never finishes by itself, so the button stays disabled and ignores a second click until the
// command ends; the pointer still over it then brings back the hovered picture.
TEST_F(UserCmdLayerTest, PlainButtonGreysOutWhileItsCommandRuns)
{
    ScriptAssembler a;
    a.cmd(320, button(5, "", "Slow"));
    run(a);
    UserCmdLayer* l = layer(5);
    ASSERT_NE(l, nullptr);
    click(105, 105);
    EXPECT_EQ(cmds["Slow"]->runs, 1);
    EXPECT_FALSE(l->isEnabled());
    EXPECT_EQ(l->getShownPicture(), UserCmdLayer::Disabled);
    EXPECT_EQ(l->getSourceImage()->getPixel(0, 0), 0x555555u);
    click(105, 105);
    EXPECT_EQ(cmds["Slow"]->runs, 1);
    cmds["Slow"]->finish(true);
    EXPECT_TRUE(l->isEnabled());
    EXPECT_EQ(l->getShownPicture(), UserCmdLayer::Hovered);
}

// A button with both names toggles: it shows down while Off can run and up while On can, whoever
// ran the command.
TEST_F(UserCmdLayerTest, ToggleShowsTheStateOfTheCommandThatCanRun)
{
    ScriptAssembler a;
    a.cmd(320, button(5, "On", "Off"));
    run(a);
    UserCmdLayer* l = layer(5);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->isToggleMode());
    EXPECT_FALSE(l->isDown());
    click(105, 105);
    EXPECT_EQ(cmds["On"]->runs, 1);
    EXPECT_TRUE(l->isDown());
    EXPECT_EQ(l->getShownPicture(), UserCmdLayer::DownHovered);
    // Switched elsewhere (by key or menu): the button follows.
    EXPECT_TRUE(manager.execute("Off"));
    EXPECT_FALSE(l->isDown());
    EXPECT_EQ(l->getShownPicture(), UserCmdLayer::Hovered);
    click(105, 105);
    click(105, 105);
    EXPECT_EQ(cmds["On"]->runs, 2);
    EXPECT_EQ(cmds["Off"]->runs, 2);
    EXPECT_FALSE(l->isDown());
    // Neither can run: disabled, position kept.
    cmds["On"]->disable();
    EXPECT_FALSE(l->isEnabled());
    EXPECT_EQ(l->getShownPicture(), UserCmdLayer::Disabled);
    click(105, 105);
    EXPECT_EQ(cmds["On"]->runs, 2);
    cmds["On"]->enable();
    EXPECT_TRUE(l->isEnabled());
}

// One tool tip shared by all buttons of the type, parented to root, shown 100 ms after the pointer
// enters a button with a tip image.
TEST_F(UserCmdLayerTest, ToolTipAppearsAHundredMillisecondsAfterEnteringItsButton)
{
    ScriptAssembler a;
    a.cmd(320, button(5, "First", "", 100, 100, kTip)).cmd(320, button(6, "First", "", 120, 100, kTip2));
    a.cmd(320, button(7, "First", "", 200, 100, -1));
    run(a);
    const qel::ToolTipPtr& tip = type->getToolTip();
    move(105, 105);
    EXPECT_EQ(tip->getParent(), &root);
    EXPECT_FALSE(tip->isVisible());
    advance(99);
    EXPECT_FALSE(tip->isVisible());
    advance(1);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->getImage(), layer(5)->getToolTipImage());
    // Button x 100 plus tip x 30 gives 130; y 100 plus -4 gives 96.
    EXPECT_EQ(tip->x, 130);
    EXPECT_EQ(tip->y, 96);
    EXPECT_EQ(tip->zOrder, 9);
    // The rect starts at minus the origin (2, 3) and spans the tip's 8 x 6.
    EXPECT_EQ(tip->rect, nuvo::math::Rect(-2, -3, 8, 6));
    // Into the neighbour: the first tip goes at once, the second comes 100 ms later.
    move(125, 105);
    EXPECT_FALSE(tip->isVisible());
    advance(60);
    EXPECT_FALSE(tip->isVisible());
    advance(40);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->getImage(), layer(6)->getToolTipImage());
    // Button x 120 plus 30 gives 150.
    EXPECT_EQ(tip->x, 150);
    // A press hides it.
    press(125, 105);
    EXPECT_FALSE(tip->isVisible());
    release(125, 105);
    // No tool-tip image: nothing shows.
    move(205, 105);
    advance(200);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(tip->getImage());
}

// A 320 with no id creates nothing; a second create under id 5 deletes the first (logged once) and
// keeps the new one.
TEST_F(UserCmdLayerTest, CreateWithoutAnIdDoesNothingAndAUsedIdIsReplaced)
{
    ScriptAssembler a;
    a.cmd(320, {{1, E::i(-3)}, {3, E::str("First")}});
    a.cmd(320, button(5, "First", "")).cmd(320, button(5, "", "Second"));
    run(a);
    EXPECT_TRUE(blocker.running());
    EXPECT_EQ(layers->getLayers().size(), 2u) << "the graph area and layer 5";
    EXPECT_EQ(deletes.deleted, std::vector<int32_t>{5});
    ASSERT_NE(layer(5), nullptr);
    EXPECT_EQ(layer(5)->getSecondName(), "Second");
    // Tags 2 and 4 both name the second command; the last one wins.
    ScriptAssembler b;
    // A second run builds a new layer manager, so only layer 8 is checked here; it has no tag 1
    // and so no parent.
    b.cmd(320, {{0, E::i(8)}, {4, E::str("Off")}, {2, E::str("Second")}, {4, E::str("First")}});
    run(b);
    ASSERT_NE(layer(8), nullptr);
    EXPECT_EQ(layer(8)->getSecondName(), "First");
    EXPECT_EQ(layer(8)->getParent(), nullptr);
}

// Without the registered type the script stops once, the blocker is never reached, the report
// names the type, and only the graph layer exists.
TEST_F(UserCmdLayerTest, CreateWithTheTypeUnregisteredReportsAndStops)
{
    playertest::ReportCollector reports;
    ScriptAssembler a;
    a.cmd(320, button(5, "First", ""));
    run(a, false);
    EXPECT_FALSE(blocker.running());
    EXPECT_EQ(d->stops.stops.size(), 1u);
    EXPECT_TRUE(reports.contains("UserCmdLayer"));
    EXPECT_EQ(layers->getLayers().size(), 1u);
}

// Command 321 acts on its tags in order: tag 0 removes one layer by id, tag 1 with 1 removes every
// button layer, and tag 0 again removes layer 4 of the other type; tag 9 makes no further
// deletion.
TEST_F(UserCmdLayerTest, RemoveActsOnItsTagsInOrder)
{
    ScriptAssembler a;
    a.cmd(320, button(1, "First", "")).cmd(320, button(2, "First", "")).cmd(320, button(3, "First", ""));
    a.cmd(321, {{0, E::i(3)}, {1, E::i(1)}, {0, E::i(4)}, {9, E::i(0)}});
    // Layer 4 is added before the script starts so the remove command can find it.
    run(a, true, [this] { layers->addLocalLayer(4, layers->createLayer("TestLayer")); });
    EXPECT_TRUE(blocker.running());
    // 3 alone, then every button layer, then 4 of another kind.
    EXPECT_EQ(deletes.deleted, (std::vector<int32_t>{3, 1, 2, 4}));
    EXPECT_EQ(layers->getLayers().size(), 1u);
}

// --- the "UCLy" record ----------------------------------------------------

std::string saved(qel::ManagedLayer* layer)
{
    // Writes one layer through its own save and returns the bytes as a string.
    nuvo::io::ByteArrayOutputStream out;
    layer->save(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

class UserCmdLayerRecordTest : public UserCmdLayerTest {
protected:
    std::unique_ptr<UserCmdLayer> load(const std::string& bytes)
    {
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        // createFromStream returns a raw pointer that the unique_ptr then owns; a layer of another
        // type casts to null.
        return std::unique_ptr<UserCmdLayer>(dynamic_cast<UserCmdLayer*>(type->createFromStream(in)));
    }
};

TEST_F(UserCmdLayerRecordTest, SaveAndLoadRestoreTheButton)
{
    ScriptAssembler a;
    a.cmd(320, button(5, "On", "Off", 100, 100, kTip)).cmd(320, button(6, "First", "", 200, 100, kTip2));
    run(a);
    // A filter with its parameter on channel 100 is set and committed so the record must carry it.
    layer(5)->addFilter("BOX_BLUR_FILTER", 3, 3, 100);
    layer(5)->getFilters()->setParamById(3, 0, 2);
    layer(5)->commit();
    // Running On disables it and enables Off, which makes the toggle show down.
    click(105, 105);       // the toggle goes on
    press(205, 105);       // the plain button stays down
    ASSERT_TRUE(layer(5)->isDown());
    ASSERT_TRUE(layer(6)->isDown());

    const std::string toggle = saved(layer(5));
    const std::string plain = saved(layer(6));
    // A record starts with the tag "UCLy" and four zero bytes.
    EXPECT_EQ(toggle.substr(0, 8), std::string("UCLy\0\0\0\0", 8));
    std::unique_ptr<UserCmdLayer> t = load(toggle);
    std::unique_ptr<UserCmdLayer> p = load(plain);
    ASSERT_TRUE(t && p);
    EXPECT_TRUE(t->isToggleMode());
    EXPECT_EQ(t->getFirstName(), "On");
    EXPECT_EQ(t->getSecondName(), "Off");
    // After loading, the toggle's position comes from which of its commands can run, not from the
    // saved press.
    EXPECT_TRUE(t->isDown()) << "On is disabled while on: the toggle takes its position from its commands";
    EXPECT_EQ(t->getShownPicture(), UserCmdLayer::Down);
    EXPECT_FALSE(p->isToggleMode());
    EXPECT_FALSE(p->isDown()) << "a plain button comes back up";
    EXPECT_EQ(p->getShownPicture(), UserCmdLayer::Up);
    EXPECT_EQ(t->getToolTipX(), 30);
    EXPECT_EQ(t->getToolTipY(), -4);
    EXPECT_EQ(t->getToolTipZOrder(), 9);
    EXPECT_EQ(t->getToolTipImageId(), kTip);
    EXPECT_TRUE(t->getToolTipImage());
    EXPECT_EQ(p->getToolTipImageId(), kTip2);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(t->getStateImageId(i), i);
    EXPECT_EQ(t->x, 100);
    EXPECT_TRUE(t->getFilters()->hasFilter(3));
    EXPECT_EQ(t->getFilters()->getParamByChannel(100).first, 2);
    // The loaded layer follows its commands again.
    EXPECT_TRUE(manager.execute("Off"));
    EXPECT_FALSE(t->isDown());
    // And writes the same record again.
    EXPECT_EQ(saved(p.get()), plain);
}

// Changing byte 3, setting byte 4 to 1 or setting bytes 12 and 13 to 0xFF each makes loading
// throw, and so does every prefix shorter than the whole record.
TEST_F(UserCmdLayerRecordTest, RefusedRecordsAreFormatErrors)
{
    ScriptAssembler a;
    a.cmd(320, button(5, "On", "Off", 100, 100, kTip));
    run(a);
    const std::string good = saved(layer(5));
    ASSERT_TRUE(load(good));
    std::string wrongTag = good;
    wrongTag[3] = 'x';
    std::string wrongVersion = good;
    wrongVersion[4] = 1;
    std::string longName = good;
    longName[12] = '\xFF';
    longName[13] = '\xFF';
    for (const std::string& bad : {wrongTag, wrongVersion, longName})
        EXPECT_THROW(load(bad), nuvo::io::IOFormatException);
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(load(good.substr(0, n)), nuvo::io::IOFormatException) << n;
}

// The whole manager record restores both buttons under the graph layer, the toggle down, and a
// plain button whose click runs its command.
TEST_F(UserCmdLayerRecordTest, LayerManagerRecordRebuildsTheButtons)
{
    ScriptAssembler a;
    a.cmd(320, button(5, "On", "Off", 100, 100, kTip)).cmd(320, button(6, "", "Second", 200, 100));
    run(a);
    click(105, 105);
    nuvo::io::ByteArrayOutputStream out;
    layers->saveContext(out);
    const std::string record(reinterpret_cast<const char*>(out.data()), out.size());
    ASSERT_TRUE(layers->resetContext());
    EXPECT_EQ(layer(5), nullptr);
    nuvo::io::MemoryInputStream in(record.data(), record.size());
    ASSERT_TRUE(layers->loadContext(in));
    // The restored layers join the screen only after pending changes are committed.
    root.commitPendingChanges();
    ASSERT_NE(layer(5), nullptr);
    ASSERT_NE(layer(6), nullptr);
    EXPECT_EQ(layer(5)->getParent(), graph.get());
    EXPECT_TRUE(layer(5)->isDown());
    EXPECT_EQ(layer(6)->getSecondName(), "Second");
    // The rebuilt button works.
    click(205, 105);
    EXPECT_EQ(cmds["Second"]->runs, 1);
}

} // namespace
