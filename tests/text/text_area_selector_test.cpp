// The current text area: selection by id, a removed layer, and the record.
#include "text/TextAreaLayerSelector.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/scene_layer_kit.h"
#include "tests/support/text_area_rig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using qel::TextAreaLayerSelector;
using testsupport::TextAreaRig;

// Copies the bytes saveContext writes into a string so the tests can compare the record byte for
// byte.
std::string saved(TextAreaLayerSelector& s)
{
    nuvo::io::ByteArrayOutputStream out;
    s.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Wraps the bytes in a memory stream and returns loadContext's own result. An exception thrown by
// loadContext passes straight to the caller, which the last test relies on.
bool loadBytes(TextAreaLayerSelector& s, const std::string& bytes)
{
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return s.loadContext(in);
}

TEST(TextAreaLayerSelector, StartsOnTheDefaultLayer)
{
    TextAreaRig rig;
    TextAreaLayerSelector selector(rig.layers.get());
    EXPECT_EQ(selector.getCurrent(), rig.layerPtr());
    // A fresh selector reports id -2 with found true, the same layer the rig exposes as current.
    EXPECT_EQ(selector.getSelectedId(), (std::pair<int32_t, bool>(-2, true)));
    EXPECT_EQ(saved(selector), std::string("\x01\xFE\xFF\xFF\xFF", 5));
}

TEST(TextAreaLayerSelector, SelectsOnlyTextAreas)
{
    TextAreaRig rig;
    TextAreaLayerSelector selector(rig.layers.get());
    // The layer added as 4 is a plain test layer rather than one from makeLayer. Selecting it
    // below must therefore fail.
    ASSERT_TRUE(rig.layers->addLocalLayer(4, boost::make_shared<testsupport::TestLayer>("ColourLayer", nullptr)));
    ASSERT_TRUE(rig.layers->addLocalLayer(5, rig.makeLayer()));
    selector.select(5);
    EXPECT_EQ(selector.getSelectedId(), (std::pair<int32_t, bool>(5, true)));
    // Selecting a layer that isn't a text area does not keep the earlier choice of 5. The id falls
    // back to -2 with found false.
    selector.select(4);
    EXPECT_FALSE(selector.getCurrent());
    EXPECT_EQ(selector.getSelectedId(), (std::pair<int32_t, bool>(-2, false)));
    selector.select(5);
    selector.selectNone();
    EXPECT_FALSE(selector.getCurrent());
    // An id that no layer has also leaves nothing current.
    selector.select(99);
    EXPECT_FALSE(selector.getCurrent());
}

TEST(TextAreaLayerSelector, RemovedLayerStopsBeingCurrent)
{
    TextAreaRig rig;
    TextAreaLayerSelector selector(rig.layers.get());
    ASSERT_TRUE(rig.layers->addLocalLayer(5, rig.makeLayer()));
    selector.select(5);
    // The removal goes through the layer manager only, yet the selector must stop returning the
    // removed layer.
    rig.layers->removeLayer(5);
    EXPECT_FALSE(selector.getCurrent());
    EXPECT_EQ(selector.getSelectedId(), (std::pair<int32_t, bool>(-2, false)));
    // With nothing selected, the record is a single zero byte.
    EXPECT_EQ(saved(selector), std::string(1, '\0'));
}

TEST(TextAreaLayerSelector, RecordRoundTripsAndRefusesShortOnes)
{
    TextAreaRig rig;
    TextAreaLayerSelector selector(rig.layers.get());
    ASSERT_TRUE(rig.layers->addLocalLayer(5, rig.makeLayer()));
    selector.select(5);
    const std::string bytes = saved(selector);
    // A second selector over the same layer manager loads the first one's record, so both resolve
    // id 5 against the same layers.
    TextAreaLayerSelector other(rig.layers.get());
    EXPECT_TRUE(loadBytes(other, bytes));
    EXPECT_EQ(other.getSelectedId(), (std::pair<int32_t, bool>(5, true)));
    // found 0 keeps the reset's choice; an unknown id selects none.
    EXPECT_TRUE(other.resetContext());
    EXPECT_TRUE(loadBytes(other, std::string(1, '\0')));
    EXPECT_EQ(other.getSelectedId(), (std::pair<int32_t, bool>(-2, true)));
    // This id names no layer in the manager. Loading still returns true but selects nothing.
    EXPECT_TRUE(loadBytes(other, std::string("\x07\x09\x00\x00\x00", 5)));
    EXPECT_FALSE(other.getCurrent());
    // Both records are too short and must throw IOFormatException rather than return false.
    for (const std::string& bad : {std::string(), std::string("\x01\x05\x00", 3)})
        EXPECT_THROW(loadBytes(other, bad), nuvo::io::IOFormatException);
}

} // namespace
