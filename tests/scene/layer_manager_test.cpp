// The layer manager (ids, kinds, removals, listeners, focus, tree links), the
// "LayM" record and the channel rules shared by the layer kinds.
#include "scene/LayerChannels.h"
#include "scene/LayerManager.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/ContextRig.h"
#include "tests/support/scene_layer_kit.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <functional>

using testsupport::TestLayer;
using testsupport::TestLayerType;
using nuvo::imagecompo::Component;
using nuvo::imagecompo::InputableComponent;

namespace {

// Test listener that logs each deletion as "name:id" followed by the focused id at that moment. It
// adds " gone" when the manager no longer maps the id to the layer it was handed. The expected
// logs below never contain " gone", so listeners run while the layer is still registered. They
// also always read focus 0.
class Listener : public qel::ManagedLayerDeleteListener {
public:
    Listener(qel::LayerManager& m, std::vector<std::string>& log, std::string name) : m_(m), log_(log), name_(name) {}
    void onLayerDeleted(int32_t id, qel::ManagedLayer* layer) override
    {
        // Each call reads the manager from inside the notification: getLayer(id) against the layer
        // pointer, then getFocusedId().
        log_.push_back(name_ + ":" + std::to_string(id) + (m_.getLayer(id).get() == layer ? "" : " gone") +
                       " focus " + std::to_string(m_.getFocusedId()));
        if (hook)
            hook(id);
    }
    // Empty unless a test sets it. It runs after logging, so a test can change the manager from
    // inside a notification and the nested calls still log in order.
    std::function<void(int32_t)> hook;

private:
    // Held by reference, like the log, so a Listener must not outlive the manager or the test's
    // vector.
    qel::LayerManager& m_;
    std::vector<std::string>& log_;
    std::string name_;
};

// Fixture with an input-taking, key-enabled screen as global layer -1. Two kinds are registered
// from the same TestLayerType class under the names "TestLayer" and "OtherLayer", so the type-name
// filters have two kinds to tell apart.
class LayerManagerTest : public ::testing::Test {
protected:
    LayerManagerTest()
    {
        screen->visible = true;
        screen->keyEnabled = true;
        // -1 is the default parent in add(), so new layers hang under this screen.
        manager.addGlobalLayer(-1, boost::make_shared<qel::ManagedGlobalLayer>(screen));
        manager.registerLayerType(boost::make_shared<TestLayerType>("TestLayer"));
        manager.registerLayerType(boost::make_shared<TestLayerType>("OtherLayer"));
    }

    // A new layer of the kind, registered under id and attached to parent.
    TestLayer* add(int32_t id, int32_t parent = -1, const char* type = "TestLayer", int32_t z = 0)
    {
        // createLayer gives a null pointer for an unregistered name, and the cast result is
        // dereferenced at once, so type must be registered.
        qel::ManagedLayerPtr layer = manager.createLayer(type);
        auto* t = dynamic_cast<TestLayer*>(layer.get());
        t->zOrder = z;
        t->visible = true;
        EXPECT_TRUE(manager.addLocalLayer(id, layer));
        // Parent 0 means "register only": the layer keeps no parent, which the record test uses
        // for layer 10.
        if (parent != 0) {
            EXPECT_TRUE(manager.addChildToLayer(t, parent));
        }
        return t;
    }

    // Ids in the order getLayers() walks them. The expectations list them ascending with the
    // global -1 first, so the walk follows id order.
    std::vector<int32_t> ids() const
    {
        std::vector<int32_t> out;
        for (const auto& [id, info] : manager.getLayers())
            out.push_back(id);
        return out;
    }

    // The whole saveContext output as a byte string, so tests can compare, cut and splice records.
    std::string saved()
    {
        nuvo::io::ByteArrayOutputStream out;
        manager.saveContext(out);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }

    // Resetting first makes the record replace the current layers rather than merge with them. A
    // refused record returns false, while the truncation cases below throw instead.
    bool load(const std::string& bytes)
    {
        manager.resetContext();
        nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
        return manager.loadContext(in);
    }

    boost::shared_ptr<InputableComponent> screen {new InputableComponent()};
    qel::LayerManager manager;
};

TEST_F(LayerManagerTest, IdsTypesAndReverseLookups)
{
    TestLayer* a = add(4);
    // A second layer under a taken id is refused and the first stays registered; a null layer is
    // refused as well.
    EXPECT_FALSE(manager.addLocalLayer(4, manager.createLayer("TestLayer")));
    EXPECT_FALSE(manager.addLocalLayer(5, qel::ManagedLayerPtr()));
    EXPECT_EQ(manager.getLayer(4).get(), a);
    // An unregistered type name yields an empty pointer, not an exception.
    EXPECT_FALSE(manager.createLayer("NoSuchLayer"));
    // A second type under a name keeps the first.
    auto other = boost::make_shared<TestLayerType>("TestLayer");
    // Registering a name that is already taken keeps the earlier type, and a null type is ignored
    // without harm.
    manager.registerLayerType(other);
    manager.registerLayerType(nullptr);
    int32_t id = 0;
    EXPECT_TRUE(manager.findLayerId(a, &id));
    EXPECT_EQ(id, 4);
    // A TestLayer is itself the component and the animation target, so both reverse lookups find
    // it. The component lookup also accepts a null out-pointer.
    EXPECT_TRUE(manager.findLayerIdByComponent(a, nullptr));
    EXPECT_TRUE(manager.findLayerIdByAnimationTarget(a, &id));
    EXPECT_TRUE(manager.findLayerIdByComponent(screen.get(), &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(manager.findLayerIdByComponent(nullptr, &id));
    EXPECT_EQ(manager.getLayerComponent(-1), screen.get());
    EXPECT_EQ(manager.getLayerComponent(99), nullptr);
    add(2, -1, "OtherLayer");
    add(7);
    auto found = manager.findLayersByType("TestLayer");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].get(), a);
    // Global layers report the type name "ManagedGlobalLayer", and a null name matches no layer.
    EXPECT_EQ(manager.findLayersByType("ManagedGlobalLayer").size(), 1u);
    EXPECT_TRUE(manager.findLayersByType(nullptr).empty());
    manager.removeLayer(4);
    EXPECT_FALSE(manager.findLayerId(a, &id)); // only compared, never read
    EXPECT_FALSE(manager.findLayerIdByAnimationTarget(a, &id));
    EXPECT_FALSE(manager.getLayer(4));
    EXPECT_EQ(manager.findLayersByType("TestLayer").size(), 1u);
}

TEST_F(LayerManagerTest, Removals)
{
    manager.addGlobalLayer(4, boost::make_shared<qel::ManagedGlobalLayer>(boost::make_shared<Component>()));
    for (int32_t id : {1, 2, 3, 5, 6})
        add(id, -1, id == 5 ? "OtherLayer" : "TestLayer");
    manager.removeLayersInRange(5, 3);
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1, 1, 2, 3, 4, 5, 6}));
    // The range is inclusive and needs low <= high, since (5, 3) removed nothing. For 3..5 only
    // the local layers 3 and 5 go; the global 4 in the middle stays.
    manager.removeLayersInRange(3, 5);
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1, 1, 2, 4, 6}));
    // Removing a global id, a layer whose type name does not match, or an absent id changes
    // nothing.
    manager.removeLayer(-1);
    manager.removeLayer(4);
    manager.removeLayer(2, "OtherLayer");
    manager.removeLayer(99);
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1, 1, 2, 4, 6}));
    manager.removeLayer(2, "TestLayer");
    add(7, -1, "OtherLayer");
    // The whole int32 range filtered by "OtherLayer" removes only layer 7.
    manager.removeLayersInRange(INT32_MIN, INT32_MAX, "OtherLayer");
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1, 1, 4, 6}));
    // Removing by type takes the remaining TestLayers 1 and 6, and again leaves the global 4.
    manager.removeLayersByType("TestLayer");
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1, 4}));
}

TEST_F(LayerManagerTest, ListenersHearRemovalsInOrderWhileTheLayerIsRegistered)
{
    std::vector<std::string> log;
    Listener first(manager, log, "a"), second(manager, log, "b");
    manager.addDeleteListener(&first);
    manager.addDeleteListener(&second);
    // Registering the same listener twice still notifies it once per removal: the log below has a
    // single "a" entry for layer 2.
    manager.addDeleteListener(&first);
    for (int32_t id : {1, 2, 3, 4})
        add(id);
    manager.removeLayer(2);
    // Listeners are called in the order they were registered.
    EXPECT_EQ(log, (std::vector<std::string> {"a:2 focus 0", "b:2 focus 0"}));
    // A listener that removes layers does not break a walk.
    log.clear();
    first.hook = [this](int32_t id) {
        if (id == 1)
            manager.removeLayer(3);
    };
    manager.removeLayersInRange(1, 4);
    // Trace: "a" hears 1 and its hook removes 3 at once, so both listeners log 3 before "b" hears
    // 1. The walk then skips the already removed 3, goes on to 4, and ends with only the global
    // layer.
    EXPECT_EQ(log, (std::vector<std::string> {"a:1 focus 0", "a:3 focus 0", "b:3 focus 0", "b:1 focus 0",
                                              "a:4 focus 0", "b:4 focus 0"}));
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1}));
}

TEST_F(LayerManagerTest, FocusFollowsTheFocusedLayer)
{
    std::vector<std::string> log;
    Listener listener(manager, log, "l");
    manager.addDeleteListener(&listener);
    TestLayer* a = add(1);
    // The layer takes keys before it is focused, as the screen does in the fixture.
    a->keyEnabled = true;
    manager.setFocusLayer(1);
    EXPECT_TRUE(manager.isFocusSet());
    EXPECT_EQ(manager.getFocusedId(), 1);
    // A component that does not take input: the focus stays clear.
    manager.addGlobalLayer(-5, boost::make_shared<qel::ManagedGlobalLayer>(boost::make_shared<Component>()));
    // Focusing a plain component that takes no input clears the focus instead of keeping layer 1;
    // the id then reads 0.
    manager.setFocusLayer(-5);
    EXPECT_FALSE(manager.isFocusSet());
    EXPECT_EQ(manager.getFocusedId(), 0);
    manager.setFocusLayer(1);
    // The listener already sees focus 0, so removing the focused layer clears the focus before
    // listeners are told.
    manager.removeLayer(1);
    EXPECT_EQ(log, (std::vector<std::string> {"l:1 focus 0"}));
    EXPECT_FALSE(manager.isFocusSet());
    // An unknown id leaves the focus clear.
    manager.setFocusLayer(42);
    EXPECT_FALSE(manager.isFocusSet());
}

TEST_F(LayerManagerTest, AddChildToLayer)
{
    TestLayer* a = add(1);
    TestLayer* b = add(2, 1);
    TestLayer* c = add(3, 2);
    EXPECT_EQ(b->getParent(), a);
    // Moving a layer under a descendant is refused and changes nothing.
    EXPECT_FALSE(manager.addChildToLayer(a, 3));
    EXPECT_EQ(a->getParent(), screen.get());
    EXPECT_FALSE(manager.addChildToLayer(b, 2));
    EXPECT_EQ(b->getParent(), a);
    // Re-parenting elsewhere moves it.
    EXPECT_TRUE(manager.addChildToLayer(c, -1));
    EXPECT_EQ(c->getParent(), screen.get());
    EXPECT_FALSE(a->hasChild(c));
    // An absent parent leaves the child detached.
    EXPECT_FALSE(manager.addChildToLayer(c, 99));
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_FALSE(manager.addChildToLayer(nullptr, -1));
}

// --- Channels ----------------------------------------------------------------

TEST_F(LayerManagerTest, CommonChannelsOfAKind)
{
    TestLayer* a = add(1);
    EXPECT_EQ(a->getChannelInfo(17), nullptr);
    // Channel 0 is discrete with kind 1 and reads -1 while the layer has no image; channel 17 has
    // no info at all.
    const qel::LayerChannelInfo* image = a->getChannelInfo(0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->discrete);
    EXPECT_EQ(image->kind, 1);
    EXPECT_EQ(a->getValue(0), -1);
    a->x = 10;
    a->y = 20;
    // setValue only stages a value: getValue returns the staged 33.9 while the field x keeps 10
    // until commit.
    a->setValue(qel::kChannelX, 33.9);
    EXPECT_EQ(a->getValue(qel::kChannelX), 33.9); // pending reads back
    EXPECT_EQ(a->x, 10);
    a->commit();
    // Commit truncates 33.9 to the integer 33. Only x moves, because channel 1 is staged alone.
    EXPECT_EQ(a->x, 33);
    EXPECT_EQ(a->y, 20); // channel 1 alone keeps y
    EXPECT_EQ(a->getValue(qel::kChannelX), 33);
    // Beyond the kind's channels: ignored, reads 0.
    a->setValue(30, 5);
    a->commit();
    EXPECT_EQ(a->getValue(30), 0);
    // Flags, mask and z-order; NaN counts as set.
    a->setValue(qel::kChannelVisible, 0);
    a->setValue(qel::kChannelMouseEnabled, 0);
    a->setValue(qel::kChannelMouseTransparent, std::nan(""));
    a->setValue(qel::kChannelMouseTransparentMask, 4294967295.0);
    a->setValue(qel::kChannelKeyEnabled, 1);
    a->setValue(qel::kChannelZOrder, 7.8);
    a->commit();
    EXPECT_FALSE(a->visible);
    EXPECT_FALSE(a->mouseEnabled);
    EXPECT_TRUE(a->mouseTransparent);
    EXPECT_EQ(a->mouseTransparentMask, -1);
    EXPECT_EQ(a->getValue(qel::kChannelMouseTransparentMask), 4294967295.0);
    EXPECT_TRUE(a->keyEnabled);
    EXPECT_EQ(a->zOrder, 7);
    // Committing channels does not move the layer out of the screen.
    EXPECT_EQ(a->getParent(), screen.get());
}

// Worked values in the table: size w*sx by h*sy with the fraction dropped, origin anchor minus the
// scaled anchor. For 101 x 51 at 0.5 with anchor (50, 25) that gives width 50, height 25, x 50-25
// and y 25-12. A negative scale gives a negative width, and 4000000000 * 2 clamps to INT32_MAX.
TEST(LayerChannelsTest, ScaledRectangle)
{
    struct Case {
        uint32_t w, h;
        double sx, sy;
        int32_t ax, ay;
        nuvo::math::Rect rect;
    };
    const Case cases[] = {
        {101, 51, 0.5, 0.5, 50, 25, {50 - 25, 25 - 12, 50, 25}},
        {100, 50, 1.0, 1.0, 7, 9, {0, 0, 100, 50}},
        {100, 50, 2.0, 0.25, 10, 40, {-10, 30, 200, 12}},
        {100, 50, -1.0, 1.0, 10, 0, {20, 0, -100, 50}},
        {4000000000u, 1, 2.0, 1.0, 0, 0, {0, 0, INT32_MAX, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qel::scaledLayerRect(c.w, c.h, c.sx, c.sy, c.ax, c.ay), c.rect) << c.w << " " << c.sx;
}

// --- Record ------------------------------------------------------------------

std::string u32(uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The global layer is not written as an entry, so the layer count after the tag and the zero
// version is 0.
TEST_F(LayerManagerTest, EmptyRecord)
{
    EXPECT_EQ(saved(), "LayM" + u32(0) + u32(0) + std::string(1, '\0') + u32(0));
    // Loading keeps -1, since globals survive resetContext, and leaves focus unset.
    EXPECT_TRUE(load(saved()));
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1}));
    EXPECT_FALSE(manager.isFocusSet());
}

TEST_F(LayerManagerTest, RecordRebuildsLayersLinksAndFocus)
{
    TestLayer* a = add(3);
    a->value = 41;
    a->x = -6;
    add(5, 3, "OtherLayer");
    add(8);
    // Layer 8 is removed below, so 9 is saved without a parent and loads detached.
    add(9, 8); // its parent is removed below
    add(10, 0); // never attached
    TestLayer* focused = add(12, 3);
    focused->keyEnabled = true;
    // Siblings of equal z-order under 3 after 12: 20, 21, 22 in this order.
    add(22, 3);
    add(20, 3);
    add(21, 3);
    manager.removeLayer(8);
    manager.setFocusLayer(12);
    // Filter sequence on layer 3.
    a->filters->add(qel::imagefilter::createFilter("BOX_BLUR_FILTER", nullptr), 0, 0, 100);
    a->setValue(101, 4);
    a->commit();

    const std::string bytes = saved();
    auto childOrder = [this](int32_t parent) {
        std::vector<int32_t> out;
        for (Component* c : manager.getLayerComponent(parent)->getChildren()) {
            int32_t id;
            EXPECT_TRUE(manager.findLayerIdByComponent(c, &id));
            out.push_back(id);
        }
        return out;
    };
    const std::vector<int32_t> before = childOrder(3);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1, 3, 5, 9, 10, 12, 20, 21, 22}));
    auto* back = dynamic_cast<TestLayer*>(manager.getLayer(3).get());
    // Loading builds new layer objects; the fields, the parent and channel 101 are restored into
    // them.
    ASSERT_NE(back, a);
    EXPECT_EQ(back->value, 41);
    EXPECT_EQ(back->x, -6);
    EXPECT_EQ(back->getParent(), screen.get());
    EXPECT_EQ(back->getValue(101), 4);
    EXPECT_STREQ(manager.getLayer(5)->getTypeName(), "OtherLayer");
    // The sibling order under 3 comes back exactly, including the equal-z siblings added out of id
    // order.
    EXPECT_EQ(childOrder(3), before);
    EXPECT_EQ(manager.getLayerComponent(9)->getParent(), nullptr);
    EXPECT_EQ(manager.getLayerComponent(10)->getParent(), nullptr);
    EXPECT_TRUE(manager.isFocusSet());
    EXPECT_EQ(manager.getFocusedId(), 12);
    // Saving the loaded state again gives the same bytes.
    EXPECT_EQ(saved(), bytes);
}

TEST_F(LayerManagerTest, RecordLinkFields)
{
    add(1);
    add(2, 1);
    const std::string bytes = saved();
    // Entry 1: id, name, linked 1, parent -1, index 0; entry 2: parent 1, index 0.
    const std::string one = u32(1) + u32(9) + "TestLayer" + u32(1) + u32(uint32_t(-1)) + u32(0);
    // 12-byte header: tag, version word 0, then the entry count 2.
    ASSERT_EQ(bytes.substr(0, 12), "LayM" + u32(0) + u32(2));
    // The first entry follows the header: id, name length and name, linked flag, parent id and
    // child index, each word little-endian.
    EXPECT_EQ(bytes.substr(12, one.size()), one);
    EXPECT_NE(bytes.find(u32(2) + u32(9) + "TestLayer" + u32(1) + u32(1) + u32(0)), std::string::npos);
}

TEST_F(LayerManagerTest, RefusedRecords)
{
    add(1);
    add(2, 1);
    const std::string bytes = saved();
    std::string tag = bytes;
    // A wrong tag, a version other than 0, an unregistered type name, or a layer record whose kind
    // refuses it make load return false instead of throwing.
    tag[0] = 'l';
    EXPECT_FALSE(load(tag));
    std::string version = bytes;
    version[4] = 1;
    EXPECT_FALSE(load(version));
    // An unregistered type name.
    std::string unknown = bytes;
    unknown.replace(unknown.find("TestLayer"), 9, "TestLayeX");
    EXPECT_FALSE(load(unknown));
    // A layer record its kind refuses.
    std::string kind = bytes;
    // These four bytes sit in the TestLayer's own part of the entry, so only the kind's loader
    // sees the change.
    kind.replace(kind.find("TstL"), 4, "TstX");
    EXPECT_FALSE(load(kind));
    // Every cut of a good record, from empty up to one byte short, throws a format error.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_THROW(load(bytes.substr(0, cut)), nuvo::io::IOFormatException) << cut;
    // A huge count reserves nothing.
    EXPECT_THROW(load("LayM" + u32(0) + u32(0xFFFFFFFF)), nuvo::io::IOFormatException);
}

TEST_F(LayerManagerTest, LinksThatWouldMakeACycleLoadDetached)
{
    add(1);
    add(2, 1);
    std::string bytes = saved();
    // Layer 1 under 1 (itself), layer 2 under 1.
    const std::string link = u32(1) + u32(9) + "TestLayer" + u32(1);
    const size_t at = bytes.find(link) + link.size();
    bytes.replace(at, 4, u32(1));
    ASSERT_TRUE(load(bytes));
    // The self-link is dropped and layer 1 loads detached, while 2 still goes under 1.
    EXPECT_EQ(manager.getLayerComponent(1)->getParent(), nullptr);
    EXPECT_EQ(manager.getLayerComponent(2)->getParent(), manager.getLayerComponent(1));
    // 1 under 2 and 2 under 1: the first link in (parent, index) order wins.
    bytes.replace(at, 4, u32(2));
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(manager.getLayerComponent(2)->getParent(), manager.getLayerComponent(1));
    EXPECT_EQ(manager.getLayerComponent(1)->getParent(), nullptr);
}

TEST_F(LayerManagerTest, RoundTripThroughTheGameFile)
{
    testsupport::TempDir dir;
    // The manager takes part in the game file as the holder named "LayerManager".
    testsupport::ContextRig rig(dir.path().string(), {{"LayerManager", &manager}});
    add(1);
    add(2, 1)->value = 5;
    rig.manager->takeSnapshot();
    ASSERT_TRUE(rig.manager->saveContextFile((dir.path() / "g.kzd").string()));
    // With no type name every local layer goes; 7 is then added so the load must drop it.
    manager.removeLayersByType();
    add(7);
    ASSERT_TRUE(rig.manager->loadContextFile((dir.path() / "g.kzd").string()));
    EXPECT_EQ(ids(), (std::vector<int32_t> {-1, 1, 2}));
    EXPECT_EQ(dynamic_cast<TestLayer*>(manager.getLayer(2).get())->value, 5);
    EXPECT_EQ(manager.getLayerComponent(2)->getParent(), manager.getLayerComponent(1));
}

} // namespace
