// The record "TxAL": page layout of the bytes, sharing after a load, a reveal
// that continues, font reloads, and every refusal.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/cp932_text.h"
#include "tests/support/text_area_rig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qel::textarealayer::Character;
using qel::textarealayer::CharAtr;
using qel::textarealayer::TextAreaLayer;
using testsupport::TextAreaEventLog;
using testsupport::TextAreaRig;
using testsupport::toCp932;

// Serializes the whole layer record into a string so tests can measure it and search and patch its
// bytes.
std::string saved(TextAreaLayer& layer)
{
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Loads a record into an existing layer; reload is passed straight through to load.
bool loadInto(TextAreaLayer& layer, const std::string& bytes, bool reload = false)
{
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return layer.load(in, reload);
}

// Four bytes of v in host byte order, used to build and to search for fields in the record.
std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// One inline entry of a character whose attributes follow, or not.
constexpr size_t kCharAtrRecord = 4 + 10 + 4 * 4 + 4 + 4 + 3 * 4 + 2 * 4 + 4 + 3 * 4 + 2 * 4; // face "sans-serif"
// Bytes of one inline entry: 1 + 1 + 4 + 4 + 4 + 1 = 15.
constexpr size_t kEntry = 1 + 1 + 4 + 4 + 4 + 1;
// Bytes of the header written for each line that follows a break: 8 + 32 + 4 + 12 = 56.
constexpr size_t kHeader = 8 + 8 * 4 + 4 + 3 * 4;

TEST(TextAreaRecord, PageHeadersAndAttributeRecords)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    const size_t empty = saved(layer).size();
    layer.appendString("A");
    // The first character writes its entry plus one attribute record.
    EXPECT_EQ(saved(layer).size(), empty + kEntry + kCharAtrRecord);
    layer.appendString("\n");
    EXPECT_EQ(saved(layer).size(), empty + 2 * kEntry + kCharAtrRecord); // no header after a final break
    layer.appendString("B");
    // A character after the break opens a line, adding a header; it shares the attribute, so no
    // second attribute record is written.
    EXPECT_EQ(saved(layer).size(), empty + 3 * kEntry + kCharAtrRecord + kHeader);
    layer.clearText();
    layer.appendString("0123456789");
    // After clearing, ten characters with one shared attribute cost ten entries and a single
    // attribute record.
    EXPECT_EQ(saved(layer).size(), empty + 10 * kEntry + kCharAtrRecord);
}

TEST(TextAreaRecord, EmptyPageKeepsItsLineSettings)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // Alignment 2 with paragraph gap 7 as the last argument; with the tab stops, these must
    // survive a page with no text.
    layer.setLineMode(2, 1, 2, 3, 4, 5, 6, 7);
    layer.setTabStops({40, 80});
    const std::string bytes = saved(layer);
    auto copy = rig.makeLayer();
    ASSERT_TRUE(loadInto(*copy, bytes));
    EXPECT_TRUE(copy->getInlines().empty());
    const auto& line = *copy->getLayouter().getCurrentLine();
    EXPECT_EQ(copy->getLineAlign(), 2);
    EXPECT_EQ(line.lineMode->paragraphGap, 7);
    EXPECT_EQ(line.tabSet->stops, (std::vector<int32_t>{40, 80}));
    EXPECT_EQ(line.fixedHeight, layer.getRasterizer().getFontHeight());
    // Saving the loaded copy gives back exactly the original bytes.
    EXPECT_EQ(saved(*copy), bytes);
}

TEST(TextAreaRecord, RoundTripSharesAttributesAndRuby)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    CharAtr red;
    red.bodyColor = 0xFFFF0000;
    red.extraFlagB = 1;
    // Height -1 is passed through; the copy must report the same rectangle after loading.
    layer.setTextRect(3, 4, 300, -1);
    layer.setBackgroundImage(TextAreaRig::kBackground);
    layer.setCharAtr(red);
    // Indices 0 to 10 are the digits and the break; the three ruby bases follow at 11 to 13, then
    // "だ" at 14, the image at 15 and the final break at 16.
    layer.appendString("0123456789\n");
    layer.appendRuby(3, {toCp932("漢"), toCp932("字"), toCp932("書")}, {toCp932("かん"), toCp932("じ"), toCp932("しょ")});
    layer.appendString(toCp932("だ"));
    layer.appendInlineImage(4, TextAreaRig::kIcon);
    layer.appendString("\n");
    layer.pushCharAtr(CharAtr());
    layer.setSpeed(30);
    layer.showAll();
    const std::string bytes = saved(layer);
    auto copy = rig.makeLayer();
    ASSERT_TRUE(loadInto(*copy, bytes));
    EXPECT_EQ(saved(*copy), bytes);
    const auto& in = copy->getInlines();
    ASSERT_EQ(in.size(), layer.getInlines().size());
    EXPECT_EQ(copy->getLayouter().getLogicalLines().size(), 3u);
    const auto atr0 = dynamic_cast<const Character&>(*in[0]).charAtr;
    EXPECT_EQ(atr0->bodyColor, 0xFFFF0000u);
    EXPECT_EQ(atr0->extraFlagB, 1);
    // Loading restores sharing: the nine digits after the first point to the same attribute
    // object, not to equal copies.
    for (size_t i = 1; i < 10; ++i)
        EXPECT_EQ(dynamic_cast<const Character&>(*in[i]).charAtr, atr0);
    const auto& r = in[11]->rubyText;
    ASSERT_TRUE(r && r->group);
    EXPECT_EQ(in[12]->rubyText->group, r->group);
    EXPECT_EQ(in[13]->rubyText->group, r->group);
    EXPECT_NE(in[12]->rubyText, r);
    EXPECT_FALSE(in[14]->rubyText);
    // An inline image has code -1; its height minus ascent is the 4 passed when it was appended.
    EXPECT_EQ(in[15]->code, -1);
    EXPECT_EQ(in[15]->height - in[15]->ascent, 4);
    EXPECT_EQ(copy->getShownCount(), in.size());
    EXPECT_EQ(copy->getCharAtrStack().size(), 1u);
    EXPECT_EQ(copy->getBackgroundImageId(), TextAreaRig::kBackground);
    // Loading appends nothing, so the appended count starts again at 0.
    EXPECT_EQ(copy->getAppendedCount(), 0);
    EXPECT_EQ(copy->getTextRect(), layer.getTextRect());
    ASSERT_TRUE(copy->getRenderedImage());
}

TEST(TextAreaRecord, LoadingMidRevealContinues)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.appendString("abcdef");
    // Starting the reveal shows the first character at once and the next every 15 ms, so after 20
    // ms two are shown.
    layer.startReveal();
    rig.advance(20);
    ASSERT_EQ(layer.getShownCount(), 2u);
    const std::string bytes = saved(layer);
    // Showing all ends the original's reveal without an event, so the one event below can only
    // come from the copy.
    layer.showAll();
    TextAreaEventLog log;
    auto copy = rig.makeLayer();
    copy->addListener(&log);
    ASSERT_TRUE(loadInto(*copy, bytes));
    // The copy resumes revealing and shows one more character at once: three.
    EXPECT_TRUE(copy->isRevealing());
    EXPECT_EQ(copy->getShownCount(), 3u);
    // Two further 15 ms steps reach five by 44 ms; the sixth and last comes at 45, and its end
    // event is delivered by the following pump.
    rig.advance(44);
    EXPECT_EQ(copy->getShownCount(), 5u);
    EXPECT_TRUE(log.events.empty());
    rig.advance(1);
    rig.advance(20);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].layer, copy.get());
    copy->removeListener(&log);
}

TEST(TextAreaRecord, FaceChangeRedrawsAndKeepsRanges)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    rig.fonts->addMapping("msg", "Message", 0, "IPAGothic");
    CharAtr a;
    a.face = "msg";
    a.height = 24;
    layer.setCharAtr(a);
    layer.appendString(toCp932("永"));
    layer.showAll();
    // The first render is drawn with the face the mapping named.
    rig.pump();
    const auto gothic = dynamic_cast<const Character&>(*layer.getInlines()[0]).bodyGlyph;
    auto range = layer.createInlineRange(0, 1);
    layer.addHighlight(range);
    // Renaming the mapped face makes the layer re-rasterize; at least one of size or pixels must
    // differ between the two glyphs.
    rig.fonts->setFaceName("msg", "IPAMincho");
    rig.pump();
    EXPECT_EQ(layer.getRasterizer().getFont().face, "IPAMincho");
    const auto mincho = dynamic_cast<const Character&>(*layer.getInlines()[0]).bodyGlyph;
    ASSERT_TRUE(gothic && mincho);
    EXPECT_TRUE(gothic->width != mincho->width || gothic->height != mincho->height ||
                std::memcmp(gothic->getPixelAddress(0, 0), mincho->getPixelAddress(0, 0), 1) != 0 ||
                [&] {
                    for (int y = 0; y < gothic->height; ++y)
                        if (std::memcmp(gothic->getPixelAddress(0, y), mincho->getPixelAddress(0, y),
                                        size_t(gothic->width)) != 0)
                            return true;
                    return false;
                }());
    // Redrawing after a face change keeps the range attached, the highlight in place and the shown
    // count unchanged.
    EXPECT_EQ(range->layer, &layer);
    EXPECT_EQ(layer.getHighlightedRanges().size(), 1u);
    EXPECT_EQ(layer.getShownCount(), 1u);
    // A context load leaves the page: the ranges are let go.
    nuvo::io::ByteArrayOutputStream out;
    layer.saveContext(out);
    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    // A context load replaces the page, so existing ranges are detached and highlights dropped.
    EXPECT_TRUE(layer.loadContext(in));
    EXPECT_EQ(range->layer, nullptr);
    EXPECT_TRUE(layer.getHighlightedRanges().empty());
}

// --- Refusals ----------------------------------------------------------------

std::string replaceFirst(std::string s, const std::string& from, const std::string& to)
{
    // A missing pattern fails the test and leaves the string unchanged.
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

TEST(TextAreaRecord, RefusedRecords)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    // Distinctive values so their four bytes can be found in the record; the text x and the delay
    // mark where to patch.
    layer.setTextRect(0x5EC7, 0, 400, 200);
    layer.setBackgroundImage(TextAreaRig::kBackground);
    layer.appendRuby(1, {"Q"}, {"r"});
    layer.setSpeed(0x0BADF00D);
    const std::string good = saved(layer);
    const size_t textX = good.find(u32(0x5EC7));
    const size_t delay = good.find(u32(0x0BADF00D));
    ASSERT_NE(textX, std::string::npos);
    ASSERT_NE(delay, std::string::npos);

    std::string kind3 = good;
    // The background kind sits ten bytes before the text x: four for the kind, then the name "bg"
    // with its four-byte length.
    kind3.replace(textX - 4 - 4 - 2, 4, u32(3)); // kind, then the name "bg" with its length
    std::string autoShow = good;
    // Writes 2 into the auto-show field, eight bytes before the delay; a flag with that value must
    // be refused.
    autoShow.replace(delay - 8, 4, u32(2));
    struct Case {
        const char* what;
        std::string bytes;
        int answer; // 0 false, 1 IOFormatException
    };
    // Broken framing (tag, version, truncation, empty input, an oversized face length, an unknown
    // resource name) throws IOFormatException, while bad kind or flag values make load return
    // false.
    const Case cases[] = {
        {"tag", replaceFirst(good, "TxAL", "TxAM"), 1},
        {"version", good.substr(0, 4) + u32(1) + good.substr(8), 1},
        {"short", good.substr(0, good.size() - 1), 1},
        {"empty", std::string(), 1},
        {"long face", replaceFirst(good, u32(10) + "sans-serif", u32(1048577) + "sans-serif"), 1},
        {"unknown resource", replaceFirst(good, u32(2) + "bg", u32(2) + "zz"), 1},
        {"background kind", kind3, 0},
        {"inline kind", replaceFirst(good, u32(1) + u32('Q'), u32(3) + u32('Q')), 0},
        {"ruby element kind", replaceFirst(good, u32(1) + u32('r'), u32(2) + u32('r')), 0},
        {"autoShow", autoShow, 0},
    };
    for (const Case& c : cases) {
        auto target = rig.makeLayer();
        if (c.answer == 1)
            EXPECT_THROW(loadInto(*target, c.bytes), nuvo::io::IOFormatException) << c.what;
        else
            EXPECT_FALSE(loadInto(*target, c.bytes)) << c.what;
        // Neither verdict may leave the target stuck in the loading state.
        EXPECT_FALSE(target->isLoading()) << c.what;
        nuvo::io::MemoryInputStream in(c.bytes.data(), c.bytes.size());
        if (c.answer == 1)
            EXPECT_THROW(rig.type->createFromStream(in), nuvo::io::IOFormatException) << c.what;
        else
            EXPECT_EQ(rig.type->createFromStream(in), nullptr) << c.what;
    }
    auto target = rig.makeLayer();
    // The untouched record still loads into a fresh layer.
    EXPECT_TRUE(loadInto(*target, good));
}

TEST(TextAreaRecord, StacksFromTheFileKeepTheirNewest)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.setSpeed(0x0BADF00D);
    std::string bytes = saved(layer);
    // Speed stack: count 0 just before the delay; make it six entries.
    const size_t delay = bytes.find(u32(0x0BADF00D));
    std::string six = u32(6);
    for (uint32_t i = 1; i <= 6; ++i)
        six += u32(i);
    // The speed-stack count sits just before the delay; count 0 is replaced by six entries holding
    // 1 to 6.
    bytes.replace(delay - 4, 4, six);
    auto copy = rig.makeLayer();
    ASSERT_TRUE(loadInto(*copy, bytes));
    // Loading keeps only the four newest stored speeds, as pushing does.
    EXPECT_EQ(copy->getSpeedStack(), (std::vector<int32_t>{3, 4, 5, 6}));
    // A count far beyond the data is a short read, not an allocation.
    std::string huge = saved(layer);
    // A count of 0xFFFFFFF0 runs out of bytes and is reported as a format error.
    huge.replace(huge.find(u32(0x0BADF00D)) - 4, 4, u32(0xFFFFFFF0u));
    EXPECT_THROW(loadInto(*copy, huge), nuvo::io::IOFormatException);
}

TEST(TextAreaRecord, ContextHolderOfTheDefaultLayer)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.appendString("xyz");
    // autoShow is turned off so the reset and load below can be seen to change it.
    layer.autoShow = false;
    nuvo::io::ByteArrayOutputStream out;
    layer.saveContext(out);
    // Resetting the context empties the page and restores autoShow to true.
    EXPECT_TRUE(layer.resetContext());
    EXPECT_TRUE(layer.getInlines().empty());
    EXPECT_TRUE(layer.autoShow);
    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    // Loading the saved context brings back the three characters and autoShow false.
    EXPECT_TRUE(layer.loadContext(in));
    EXPECT_EQ(layer.getInlines().size(), 3u);
    EXPECT_FALSE(layer.autoShow);
    EXPECT_TRUE(layer.afterLoadContext());
    // The layer manager still returns this layer under id -2 after the context round trip.
    EXPECT_EQ(rig.layers->getLayer(-2).get(), &layer);
}

} // namespace

namespace {

TEST(TextAreaRecord, LayerManagerRecreatesTextAreas)
{
    TextAreaRig rig;
    // A layer made by the type can be added to the manager and must be recreated by the manager's
    // context load.
    boost::shared_ptr<qel::ManagedLayer> made(rig.type->create());
    auto* text = dynamic_cast<TextAreaLayer*>(made.get());
    ASSERT_TRUE(text);
    text->appendString(toCp932("ページ"));
    text->showAll();
    ASSERT_TRUE(rig.layers->addLocalLayer(7, made));
    nuvo::io::ByteArrayOutputStream out;
    rig.layers->saveContext(out);
    rig.layers->removeLayer(7);
    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    ASSERT_TRUE(rig.layers->loadContext(in));
    auto* loaded = dynamic_cast<TextAreaLayer*>(rig.layers->getLayer(7).get());
    ASSERT_TRUE(loaded);
    // "ページ" is three double-byte characters; all three come back shown.
    EXPECT_EQ(loaded->getInlines().size(), 3u);
    EXPECT_EQ(loaded->getShownCount(), 3u);
}

TEST(TextAreaRecord, OversizedValuesAreHeldToLimits)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    CharAtr huge;
    // Extreme attribute values must be held to limits rather than producing huge glyphs.
    huge.height = 1000000000;
    huge.bodyBlur[0] = 1000000;
    huge.bodyBlur[1] = -5;
    huge.bodyShift[0] = INT32_MAX;
    layer.setCharAtr(huge);
    layer.setLineMode(0, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    layer.setTabStops({INT32_MAX});
    layer.appendString("A");
    layer.appendInlineImage(INT32_MIN, TextAreaRig::kIcon);
    layer.showAll();
    const auto& ch = dynamic_cast<const Character&>(*layer.getInlines()[0]);
    ASSERT_TRUE(ch.bodyGlyph);
    // The glyph's width and height are checked against these bounds, with room for blur on both
    // sides.
    EXPECT_LE(ch.bodyGlyph->width, 1024 + 2 * 255 + 64);
    EXPECT_LE(ch.bodyGlyph->height, 2048 + 2 * 255);
    // The image appended with INT32_MIN still ends with an ascent no larger than the layer's
    // line-metric limit.
    EXPECT_LE(layer.getInlines()[1]->ascent, TextAreaLayer::kMaxLineMetric);
    // The record keeps what was held, and loads again.
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    auto copy = rig.makeLayer();
    nuvo::io::MemoryInputStream in(out.data(), size_t(out.size()));
    // The record holds the limited values, so it loads again without refusal.
    EXPECT_TRUE(copy->load(in, false));
}

} // namespace

namespace {

// Four bytes of a signed value, written as its unsigned bit pattern.
std::string i32(int32_t v) { return u32(uint32_t(v)); }

TEST(TextAreaRecord, RubyGroupFlagsInThePage)
{
    TextAreaRig rig;
    auto& layer = rig.layer();
    layer.appendRuby(3, {"a", "b", "c"}, {"x", "y", "z"});
    layer.appendString("d");
    const std::string bytes = saved(layer);
    // The first base's entry: one ruby code 'x', group size 3, and flag 1, meaning an attribute
    // record follows.
    const std::string first = std::string("\x01\x00\x01\x00", 4) + u32(1) + u32(1) + u32('x') + i32(3) + "\x01";
    const size_t at = bytes.find(first);
    ASSERT_NE(at, std::string::npos);
    size_t p = at + first.size() + kCharAtrRecord; // the ruby attributes
    // The base character 'a' follows the ruby's attribute record, with its own flag 1 and
    // attribute record.
    const std::string base = u32(1) + u32('a') + i32(1) + "\x01";
    ASSERT_EQ(bytes.substr(p, base.size()), base);
    p += base.size() + kCharAtrRecord;
    for (char r : {'y', 'z'}) {
        // Later members 'y'/'b' and 'z'/'c' repeat the group size 3, but with flag 0 they write no
        // attribute records, reusing the ones already written.
        const std::string next = std::string("\x00\x01\x00", 3) + u32(1) + u32(1) + u32(uint8_t(r)) + i32(3) +
                                 std::string(1, '\0') + u32(1) + u32(uint8_t(r - 'x' + 'a')) + i32(1) +
                                 std::string(1, '\0');
        ASSERT_EQ(bytes.substr(p, next.size()), next) << r;
        p += next.size();
    }
    // The plain 'd' after the group has its own leading flag bytes and also reuses the shared
    // attribute.
    const std::string plain = std::string("\x01\x01\x01\x01", 4) + u32(1) + u32('d') + i32(1) + std::string(1, '\0');
    EXPECT_EQ(bytes.substr(p, plain.size()), plain);
}

} // namespace
