// Scenario option tree: encoding, lookups and sharing across reloads.
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <gtest/gtest.h>

using namespace testsupport;
using qel::ZetReader;

namespace {

// Builds a file whose only option content is root, loads it from memory, and answers what
// readMemory answers.
bool loadOptions(ZetReader& reader, const OptionValue& root)
{
    std::string b = ZetBuilder().options(root).bytes();
    return reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

} // namespace

// With key "A" given twice, the first value, 1, is kept, and the key after the duplicate is still
// read.
TEST(ZetOption, DuplicateKeyKeepsTheFirst)
{
    ZetReader r;
    ASSERT_TRUE(loadOptions(r, OptionValue::map({{"A", OptionValue::integer(1)}, {"A", OptionValue::integer(2)},
                                                 {"B", OptionValue::integer(3)}})));
    EXPECT_EQ(r.readIntOption("A", 0), 1);
    EXPECT_EQ(r.readIntOption("B", 0), 3);
}

TEST(ZetOption, LookupsAnswerDefaultsForOtherClasses)
{
    ZetReader r;
    ASSERT_TRUE(loadOptions(r, OptionValue::map({{"S", OptionValue::string("text")},
                                                 {"E", OptionValue::string("")},
                                                 {"I", OptionValue::integer(-3)},
                                                 {"M", OptionValue::map()},
                                                 {"T", OptionValue::tuple()},
                                                 {"R", OptionValue::resource(4)},
                                                 {"L", OptionValue::label(5)}})));
    // readIntOption answers the default for strings, resources, labels and missing keys; only an
    // integer option gives its own value.
    EXPECT_EQ(r.readIntOption("S", 7), 7);
    EXPECT_EQ(r.readIntOption("R", 7), 7);
    EXPECT_EQ(r.readIntOption("L", 7), 7);
    EXPECT_EQ(r.readIntOption("I", 7), -3);
    EXPECT_EQ(r.readIntOption("missing", 7), 7);
    // An empty string is a present value, so "" comes back rather than the default.
    EXPECT_EQ(r.readStringOption("E", "default"), "");
    EXPECT_EQ(r.readStringOption("I", "default"), "default");
    EXPECT_EQ(r.readStringOption("S", "default"), "text");
    // Map and tuple lookups answer null for the other container class. An empty map or tuple is
    // still returned as present.
    EXPECT_FALSE(r.readMapOption("T"));
    EXPECT_FALSE(r.readTupleOption("M"));
    ASSERT_TRUE(r.readMapOption("M"));
    EXPECT_FALSE(r.readMapOption("M")->findChild("anything"));
    ASSERT_TRUE(r.readTupleOption("T"));
    EXPECT_EQ(r.readTupleOption("T")->begin(), r.readTupleOption("T")->end());

    // The free functions read from any map pointer and answer the default when that pointer is
    // null.
    qel::ZetOptionMapPtr root = r.getOptionRoot();
    EXPECT_EQ(qel::readIntOption(root, "I", 0), -3);
    EXPECT_EQ(qel::readStringOption(root, "S", ""), "text");
    EXPECT_EQ(qel::readIntOption(nullptr, "I", 9), 9);
    EXPECT_EQ(qel::readStringOption(nullptr, "S", "d"), "d");
}

// A file without an option chunk has a null root, and every lookup answers its default or null.
TEST(ZetOption, WithoutOptionChunkEveryLookupIsAbsent)
{
    ZetReader r;
    std::string b = ZetBuilder().code("x").bytes();
    ASSERT_TRUE(r.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    EXPECT_FALSE(r.getOptionRoot());
    EXPECT_EQ(r.readIntOption("A", 11), 11);
    EXPECT_EQ(r.readStringOption("A", "d"), "d");
    EXPECT_FALSE(r.readMapOption("A"));
    EXPECT_FALSE(r.readTupleOption("A"));
}

TEST(ZetOption, KeptSubtreeSurvivesAReload)
{
    ZetReader r;
    ASSERT_TRUE(loadOptions(r, OptionValue::map({{"M", OptionValue::map({{"X", OptionValue::integer(42)}})}})));
    qel::ZetOptionMapPtr kept = r.readMapOption("M");
    ASSERT_TRUE(loadOptions(r, OptionValue::map({{"M", OptionValue::map({{"X", OptionValue::integer(1)}})}})));
    // The pointer taken from the first load still reads 42 after the reload, while the reader's
    // new tree reads 1. The reload builds a new tree and leaves a held subtree alone.
    EXPECT_EQ(qel::readIntOption(kept, "X", 0), 42);
    EXPECT_EQ(qel::readIntOption(r.readMapOption("M"), "X", 0), 1);
}

TEST(ZetOption, TupleKeepsFileOrderAndBytesAfterTheRootAreIgnored)
{
    ZetReader r;
    OptionValue root = OptionValue::map({{"T", OptionValue::tuple({OptionValue::string("a\0b"), OptionValue::integer(2),
                                                                  OptionValue::map({{"k", OptionValue::integer(3)}})})}});
    // The encoded root is followed by extra bytes, yet the load still succeeds and the tree ends
    // where the root value ends.
    std::string b = ZetBuilder().options(OptionValue::rawBytes(root.encode() + "trailing")).bytes();
    ASSERT_TRUE(r.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    auto t = r.readTupleOption("T");
    ASSERT_TRUE(t);
    // The tuple keeps its three elements in file order: a string, an integer, then a map.
    ASSERT_EQ(t->size(), 3u);
    auto it = t->begin();
    EXPECT_EQ(std::dynamic_pointer_cast<const qel::ZetOptionString>(*it++)->getValue(), "a");
    EXPECT_EQ(std::dynamic_pointer_cast<const qel::ZetOptionInteger>(*it++)->getValue(), 2);
    EXPECT_EQ(qel::readIntOption(std::dynamic_pointer_cast<const qel::ZetOptionMap>(*it), "k", 0), 3);
}
