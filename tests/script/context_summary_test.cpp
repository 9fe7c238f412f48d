// Save summaries: the items, their versions, the names list, comments and thumbnails.
#include "tests/support/ContextRig.h"
#include "tests/support/temp_dir.h"

#include "image/ImageMemory.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Writes little-endian, low byte first. In u32, char(v) keeps only the low byte.
std::string u16(uint16_t v) { return std::string {char(v & 0xFF), char(v >> 8)}; }
std::string u32(uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Lays out one summary item: the name, a zero byte, the version and revision as u16, the payload
// size as u32, then the payload. For example, item("x", 1, 0, "") is 10 bytes.
std::string item(const std::string& name, uint16_t version, uint16_t revision, const std::string& payload)
{
    return name + std::string(1, '\0') + u16(version) + u16(revision) + u32(uint32_t(payload.size())) + payload;
}
// Lays out a game file: kGameHeader, a zero byte, the item count as u32, the items, then the body
// the summary reader does not need.
std::string gameFile(const std::vector<std::string>& items, const std::string& body)
{
    std::string s = std::string(kGameHeader) + '\0' + u32(uint32_t(items.size()));
    for (const auto& i : items)
        s += i;
    return s + body;
}

// Counts the payloads it reads.
class CountingComment : public qel::ContextSummarizerComment {
public:
    qel::ContextSummaryItemPtr readItem(nuvo::io::InputStream& in) override
    {
        ++reads;
        return qel::ContextSummarizerComment::readItem(in);
    }
    int reads = 0;
};

class ContextSummaryTest : public ::testing::Test {
protected:
    TempDir dir;
    ProbeHolder vars;
    // Puts a ProbeHolder in the "Vars" place; every other rig argument keeps its default.
    ContextRig rig {dir.path().string(), {{"Vars", &vars}}};
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Returns a placeholder for a non-string item, so a wrong item type shows up as a failed
    // comparison instead of a null dereference.
    std::string text(const qel::ContextSummary& s, size_t i)
    {
        auto* t = dynamic_cast<qel::ContextSummaryString*>(s[i].second.get());
        return t ? t->text : "<not a string>";
    }
    std::vector<std::string> names(const qel::ContextSummary& s)
    {
        std::vector<std::string> v;
        for (const auto& p : s)
            v.push_back(p.first);
        return v;
    }
};

// Only items whose name, version and revision match a summarizer are kept, in file order. Date
// 3.0, chapter 1.1 and "unknown" are skipped using their size fields, which leaves the comment and
// then the date 2.0.
TEST_F(ContextSummaryTest, VersionsAndRevisionsSelectTheItemsRead)
{
    // The date payload is 8 bytes, the low word followed by the high word.
    std::string date = u32(0x11223344) + u32(0x01D00000);
    writeFile(dir / "v.kzd", gameFile({item("date", 3, 0, date), item("chapter", 1, 1, std::string("New") + '\0'),
                                       item("comment", 1, 0, std::string("Old") + '\0'), item("unknown", 1, 0, "zz"),
                                       item("date", 2, 0, date)},
                                      "body"));
    auto s = rig.manager->readFileSummary(path("v.kzd"), nullptr);
    ASSERT_TRUE(s);
    ASSERT_EQ(names(*s), (std::vector<std::string> {"comment", "date"}));
    EXPECT_EQ(text(*s, 0), "Old");
    auto* d = dynamic_cast<qel::ContextSummaryDate*>((*s)[1].second.get());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->low, 0x11223344u);
    EXPECT_EQ(d->high, 0x01D00000u);
}

// Uses a separate manager with only the date and comment summarizers, so the counting comment is
// the one that reads comment items.
TEST_F(ContextSummaryTest, NamesListLimitsTheItemsRead)
{
    CountingComment comment;
    qel::ContextManager manager;
    manager.setGameHeader(kGameHeader);
    qel::ContextSummarizerDate date;
    manager.addSummarizer(&date);
    manager.addSummarizer(&comment);
    writeFile(dir / "n.kzd",
              gameFile({item("date", 2, 0, u32(1) + u32(2)), item("comment", 1, 0, std::string("c") + '\0')}, "b"));

    std::vector<std::string> wanted {"date"};
    auto s = manager.readFileSummary(path("n.kzd"), &wanted);
    ASSERT_TRUE(s);
    EXPECT_EQ(names(*s), std::vector<std::string> {"date"});
    // Each name that is found is removed from the caller's list, so an empty list afterwards means
    // everything was found.
    EXPECT_TRUE(wanted.empty());
    EXPECT_EQ(comment.reads, 0);

    // An empty names list still succeeds, but reads no item and returns an empty summary.
    std::vector<std::string> none;
    s = manager.readFileSummary(path("n.kzd"), &none);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->empty());
    EXPECT_EQ(comment.reads, 0);

    std::vector<std::string> both {"comment", "absent"};
    s = manager.readFileSummary(path("n.kzd"), &both);
    ASSERT_TRUE(s);
    EXPECT_EQ(names(*s), std::vector<std::string> {"comment"});
    // "absent" is left behind because no item in the file has that name.
    EXPECT_EQ(both, std::vector<std::string> {"absent"});
}

TEST_F(ContextSummaryTest, UnreadableFilesGiveNoSummary)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"other header", std::string("QEL5 GAME CONTEXT FILE:X:1") + '\0' + u32(0)},
        {"100 items", gameFile(std::vector<std::string>(100, item("x", 1, 0, "")), "")},
        {"cut date payload", gameFile({}, "").substr(0, sizeof kGameHeader) + u32(1) + "date" + '\0' + u16(2) +
                                 u16(0) + u32(8) + "abc"},
        {"cut count", std::string(kGameHeader) + '\0' + "\x01"},
        {"comment without its 0 byte", gameFile({item("comment", 1, 0, "abc")}, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "u.kzd", c.bytes);
        EXPECT_FALSE(rig.manager->readFileSummary(path("u.kzd"), nullptr));
    }
    // A missing file and a slot with no save behind it both give no summary.
    EXPECT_FALSE(rig.manager->readFileSummary(path("absent.kzd"), nullptr));
    EXPECT_FALSE(rig.manager->readSlotSummary(7, nullptr));
}

TEST_F(ContextSummaryTest, CommentIsWrittenOnce)
{
    rig.manager->takeSnapshot();
    rig.proxy->getSaveGroup()->setEnabled(true);
    // The comment given here applies to this save only. The plain save that follows writes an
    // empty comment, which sits at index 2 in the order date, chapter, comment, thumbnail.
    ASSERT_TRUE(rig.proxy->saveWithComment(path("c1.kzd"), "first"));
    ASSERT_TRUE(rig.manager->saveContextFile(path("c2.kzd")));
    auto first = rig.manager->readFileSummary(path("c1.kzd"), nullptr);
    auto second = rig.manager->readFileSummary(path("c2.kzd"), nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(text(*first, 2), "first");
    EXPECT_EQ(text(*second, 2), "");
    std::string file = readFile(dir / "c2.kzd");
    // An empty comment is still stored, as a version 1.0 item whose payload is just the zero byte.
    EXPECT_NE(file.find(item("comment", 1, 0, std::string(1, '\0'))), std::string::npos);

    // Refused while the save group is disabled.
    rig.proxy->getSaveGroup()->setEnabled(false);
    EXPECT_FALSE(rig.proxy->saveWithComment(path("c3.kzd"), "x"));
}

TEST_F(ContextSummaryTest, ThumbnailsRoundTripAndOddSizesGiveAnEmptyItem)
{
    // Byte x of row y gets x+y, so byte 7 of row 5 must read 12 if the rows come back in the right
    // order.
    rig.thumbnail.setCaptureFunction([](int w, int h) {
        auto image = nuvo::image::createImageBRGB(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                image->getPixelAddress(0, y)[x] = uint8_t(x + y);
        return image;
    });
    rig.chapter.setText("ch");
    rig.manager->takeSnapshot();
    ASSERT_TRUE(rig.manager->saveContextFile(path("t.kzd")));
    auto s = rig.manager->readFileSummary(path("t.kzd"), nullptr);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), 4u);
    auto* thumb = dynamic_cast<qel::ContextSummaryImage*>((*s)[3].second.get());
    ASSERT_TRUE(thumb && thumb->image);
    EXPECT_EQ(thumb->image->width, 104);
    EXPECT_EQ(thumb->image->height, 78);
    EXPECT_EQ(thumb->image->getPixelAddress(0, 5)[7], uint8_t(12));
    // The payload is the 8-byte size header (row bytes and height, as u32) plus 312 row bytes
    // times 78 rows: 8 + 24336 = 24344.
    EXPECT_EQ(rig.thumbnail.getPayloadSize(), 8u + 104 * 3 * 78);

    // A capture of the wrong size writes zero pixels of the announced size.
    rig.thumbnail.setCaptureFunction([](int, int) { return nuvo::image::createImageBRGB(3, 3); });
    ASSERT_TRUE(rig.manager->saveContextFile(path("z.kzd")));
    s = rig.manager->readFileSummary(path("z.kzd"), nullptr);
    ASSERT_TRUE(s);
    thumb = dynamic_cast<qel::ContextSummaryImage*>((*s)[3].second.get());
    ASSERT_TRUE(thumb && thumb->image);
    EXPECT_EQ(thumb->image->getPixelAddress(0, 5)[7], 0);

    struct Case {
        const char* what;
        std::string payload;
    } cases[] = {
        {"row bytes 10", u32(10) + u32(2) + std::string(20, '\x7f')},
        {"5000 x 5000", u32(15000) + u32(5000)},
        {"0 x 0", u32(0) + u32(0)},
        {"height 0", u32(30) + u32(0)},
        {"overflowing product", u32(0xFFFFFFFF) + u32(0xFFFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "odd.kzd", gameFile({item("thumbnail", 1, 0, c.payload),
                                             item("chapter", 1, 0, std::string("after") + '\0')},
                                            "body"));
        s = rig.manager->readFileSummary(path("odd.kzd"), nullptr);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->size(), 2u);
        thumb = dynamic_cast<qel::ContextSummaryImage*>((*s)[0].second.get());
        ASSERT_TRUE(thumb);
        EXPECT_FALSE(thumb->image);
        EXPECT_EQ(text(*s, 1), "after");
    }
    // Pixels cut short.
    writeFile(dir / "short.kzd", gameFile({item("thumbnail", 1, 0, u32(6) + u32(2) + "abcdefgh")}, ""));
    EXPECT_FALSE(rig.manager->readFileSummary(path("short.kzd"), nullptr));
}

TEST_F(ContextSummaryTest, SaveWithoutAScreenStillHasASummary)
{
    rig.manager->takeSnapshot();
    ASSERT_TRUE(rig.manager->saveContextFile(path("noscreen.kzd")));
    auto s = rig.manager->readFileSummary(path("noscreen.kzd"), nullptr);
    ASSERT_TRUE(s);
    // With no capture function set, the thumbnail item is still written, just without an image.
    ASSERT_EQ(s->size(), 4u);
    auto* thumb = dynamic_cast<qel::ContextSummaryImage*>((*s)[3].second.get());
    ASSERT_TRUE(thumb);
    EXPECT_FALSE(thumb->image);
}

TEST_F(ContextSummaryTest, CurrentSummaryHasEveryItem)
{
    rig.chapter.setText("now");
    auto s = rig.manager->collectCurrentSummary();
    ASSERT_EQ(names(*s), (std::vector<std::string> {"date", "chapter", "comment", "thumbnail"}));
    EXPECT_EQ(text(*s, 1), "now");
    EXPECT_EQ(rig.manager->findSummarizer("comment"), &rig.comment);
    EXPECT_EQ(rig.manager->findSummarizer("none"), nullptr);
    // Adding a summarizer that is already registered does not add a second item.
    rig.manager->addSummarizer(&rig.comment);
    EXPECT_EQ(rig.manager->collectCurrentSummary()->size(), 4u);
}

} // namespace
