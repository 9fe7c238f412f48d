// Scenario file reader: tables, lookups, refused files and reloads.
#include "script/ZetReader.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using namespace testsupport;
using qel::VariableTable;
using qel::ZetReader;

namespace {

// Serializes the builder, loads the bytes from memory and answers readMemory's result.
bool load(ZetReader& reader, const ZetBuilder& builder)
{
    std::string b = builder.bytes();
    return reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

// A reader with no code answers a null pointer, so size 0 maps to an empty string instead of
// building one from that pointer.
std::string codeOf(const ZetReader& reader)
{
    return reader.getCodeSize() ? std::string(reinterpret_cast<const char*>(reader.getCode()), reader.getCodeSize())
                                : std::string();
}

// Prints an option tree as text: maps as {key:value,...} in iteration order, tuples as [...], and
// leaves with a one-letter class prefix. A null or unknown value prints as "null".
void describeOption(std::ostream& out, const qel::ZetOptionPtr& v)
{
    if (auto m = std::dynamic_pointer_cast<const qel::ZetOptionMap>(v)) {
        out << "{";
        for (const auto& [k, c] : *m) {
            out << k << ":";
            describeOption(out, c);
            out << ",";
        }
        out << "}";
    } else if (auto t = std::dynamic_pointer_cast<const qel::ZetOptionTuple>(v)) {
        out << "[";
        for (const auto& c : *t) {
            describeOption(out, c);
            out << ",";
        }
        out << "]";
    } else if (auto i = std::dynamic_pointer_cast<const qel::ZetOptionInteger>(v)) {
        out << "i" << i->getValue();
    } else if (auto s = std::dynamic_pointer_cast<const qel::ZetOptionString>(v)) {
        out << "s'" << s->getValue() << "'";
    } else if (auto r = std::dynamic_pointer_cast<const qel::ZetOptionResource>(v)) {
        out << "r" << r->getValue();
    } else if (auto l = std::dynamic_pointer_cast<const qel::ZetOptionLabel>(v)) {
        out << "l" << l->getValue();
    } else {
        out << "null";
    }
}

// Everything the reader answers, as one text.
std::string snapshot(const ZetReader& r)
{
    std::ostringstream out;
    out << "files:";
    for (uint32_t i = 0; i < r.getRequiredFileCount(); ++i)
        out << *r.getRequiredFile(i) << ";";
    out << "\noptions:";
    describeOption(out, r.getOptionRoot());
    out << "\nsections:";
    for (uint32_t i = 0; i < r.getSectionCount(); ++i)
        out << r.getSection(i)->name << "@" << r.getSection(i)->start << ";";
    // For each of the three variable tables, lists the total and every group's name, persistence,
    // first slot and count, so any change to a table changes the text.
    for (auto t : {VariableTable::Int, VariableTable::Flag, VariableTable::String}) {
        out << "\nvars" << int(t) << " total " << r.getVariableTotal(t) << ":";
        for (uint32_t i = 0; i < r.getVariableGroupCount(t); ++i) {
            const auto* g = r.getVariableGroup(t, i);
            out << g->name << "," << g->persistent << "," << g->first << "," << g->count << ";";
        }
    }
    out << "\nframes:";
    for (uint32_t i = 0; i < r.getAutoFrameDefinitionCount(); ++i) {
        const auto* f = r.getAutoFrameDefinition(int32_t(i));
        out << f->name << "(" << f->slotCount << ")[";
        for (const auto& v : f->variables)
            out << v.name << "," << int(v.kind) << "," << v.first << "," << v.count << ";";
        out << "]";
    }
    out << "\nexpl:";
    for (const auto& e : r.getExplEntries())
        out << e.name << "=" << e.start << ";";
    out << "\nresources:";
    for (int32_t i = 0; i < r.getResourceCount(); ++i) {
        const auto* res = r.getResource(i);
        out << res->name << "|" << res->type << "|" << res->format << "|" << res->value.size() << ";";
    }
    out << "\ncode:" << codeOf(r);
    return out.str();
}

// A file with every chunk kind.
ZetBuilder fullFile(ScriptAssembler& code)
{
    // The main section refers to label L, which starts section "sub", so the section table holds
    // two entries and "sub" starts at L's offset.
    code.section("main").text("abc").cmd(2, {{1, Expr::label("L")}}).section("sub").label("L").text("x").end();
    ZetBuilder b;
    b.requiredFiles({"data1.hob", "img\\a.iar"});
    b.options(OptionValue::map({{"Title", OptionValue::string("T")},
                                {"ContextKey", OptionValue::integer(-5)},
                                {"MainMenu", OptionValue::map({{"Items", OptionValue::tuple({OptionValue::integer(1),
                                                                                            OptionValue::label(9)})},
                                                               {"Icon", OptionValue::resource(1)}})}}));
    b.rawChunk("XYZW", "abc"); // unknown tag of size 3
    b.sectionsFrom(code);
    // Groups in a table take consecutive slots: iA gets 0..2 and iB gets 3..4, for an Int total of
    // 5.
    b.intGroup("iA", 3);
    b.intGroup("iB", 2, true);
    b.flagGroup("fA", 10);
    b.stringGroup("sA", 4, true);
    // Frame members are name, kind and count. F packs x into slots 0..1 and s into 2..4, for 5
    // slots, while Empty has 0.
    b.frame("F", {{"x", 0, 2}, {"s", 1, 3}});
    b.frame("Empty", {});
    b.expl("e1", 7);
    // An expl start of 0xFFFFFFFF still loads and reads back as written.
    b.expl("e2", 0xFFFFFFFFu);
    b.code(code);
    // The image resource value is its path, a NUL, then 3 as 4 little-endian bytes, 15 bytes in
    // all. The video value is the two names joined by a NUL, 16 bytes.
    b.imageFile("bg", "file-iar", "img\\bg.iar", 3);
    b.hobVideo("op", "movie.hob", "op.mpg");
    b.audioFile("bgm", "file-ogg", "bgm.ogg");
    return b;
}

} // namespace

TEST(ZetReader, FileWithEveryChunkReadsBack)
{
    ScriptAssembler code;
    ZetBuilder b = fullFile(code);
    ZetReader r;
    ASSERT_TRUE(load(r, b));

    ASSERT_EQ(r.getRequiredFileCount(), 2u);
    EXPECT_EQ(*r.getRequiredFile(1), "img\\a.iar");
    // An index equal to the count answers null rather than throwing.
    EXPECT_EQ(r.getRequiredFile(2), nullptr);

    EXPECT_EQ(r.readStringOption("Title", "d"), "T");
    EXPECT_EQ(r.readIntOption("ContextKey", 0), -5);
    auto menu = r.readMapOption("MainMenu");
    ASSERT_TRUE(menu);
    auto items = std::dynamic_pointer_cast<const qel::ZetOptionTuple>(menu->findChild("Items"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<const qel::ZetOptionLabel>(*(items->begin() + 1))->getValue(), 9);
    EXPECT_EQ(std::dynamic_pointer_cast<const qel::ZetOptionResource>(menu->findChild("Icon"))->getValue(), 1);

    ASSERT_EQ(r.getSectionCount(), 2u);
    EXPECT_EQ(r.getSection(1)->name, "sub");
    EXPECT_EQ(r.getSection(1)->start, code.labelOffset("L"));

    EXPECT_EQ(r.getVariableTotal(VariableTable::Int), 5u);
    EXPECT_EQ(r.getVariableTotal(VariableTable::Flag), 10u);
    EXPECT_EQ(r.getVariableTotal(VariableTable::String), 4u);
    const auto* iB = r.getVariableGroup(VariableTable::Int, 1);
    ASSERT_TRUE(iB);
    EXPECT_EQ(iB->name, "iB");
    EXPECT_TRUE(iB->persistent);
    EXPECT_EQ(iB->first, 3u);
    EXPECT_EQ(iB->count, 2u);
    EXPECT_FALSE(r.getVariableGroup(VariableTable::Int, 0)->persistent);
    // Group lookups are per table: "iA" exists only in the Int table, so the String lookup answers
    // -1.
    EXPECT_EQ(r.findVariableGroup(VariableTable::String, "sA"), 0);
    EXPECT_EQ(r.findVariableGroup(VariableTable::String, "iA"), -1);

    ASSERT_EQ(r.getAutoFrameDefinitionCount(), 2u);
    const auto* f = r.getAutoFrameDefinition(0);
    EXPECT_EQ(f->slotCount, 5u);
    ASSERT_EQ(f->variables.size(), 2u);
    EXPECT_EQ(f->variables[1].name, "s");
    EXPECT_EQ(f->variables[1].kind, 1);
    EXPECT_EQ(f->variables[1].first, 2u);
    // Empty has no members and so 0 slots; indexes 2 and -1 are both out of range and answer null.
    EXPECT_EQ(r.getAutoFrameDefinition(1)->slotCount, 0u);
    EXPECT_EQ(r.findAutoFrameDefinition("Empty"), 1);
    EXPECT_EQ(r.getAutoFrameDefinition(2), nullptr);
    EXPECT_EQ(r.getAutoFrameDefinition(-1), nullptr);

    ASSERT_EQ(r.getExplEntries().size(), 2u);
    EXPECT_EQ(r.getExplEntries()[1].start, 0xFFFFFFFFu);

    ASSERT_EQ(r.getResourceCount(), 3);
    const auto* bg = r.getResource(0);
    // imageFile stores the resource type "image" together with the given format.
    EXPECT_EQ(bg->type, "image");
    EXPECT_EQ(bg->format, "file-iar");
    EXPECT_EQ(bg->value, std::string("img\\bg.iar\0\3\0\0\0", 15));
    EXPECT_EQ(r.getResource(1)->value, std::string("movie.hob\0op.mpg", 16));
    EXPECT_EQ(r.findResource("bgm"), 2);
    EXPECT_EQ(r.getResourceName(2), "bgm");

    // The code the reader answers matches the assembler's bytes exactly.
    EXPECT_EQ(codeOf(r), code.finish());
}

TEST(ZetReader, CodeIsUnscrambled)
{
    // A fixed seed keeps the 70 KiB of random code the same on every run. The empty and one-byte
    // codes cover the smallest sizes.
    std::mt19937 rng(7);
    std::string big(70 * 1024, '\0');
    for (auto& c : big)
        c = char(rng());
    big[10] = '\0';
    big[11] = char(0xFF);
    for (const std::string& plain : {std::string(), std::string("\x1A"), big}) {
        ZetReader r;
        ASSERT_TRUE(load(r, ZetBuilder().code(plain)));
        EXPECT_EQ(r.getCodeSize(), plain.size());
        // EXPECT_TRUE on == keeps a failure from printing both 70 KiB strings.
        EXPECT_TRUE(codeOf(r) == plain);
    }
    // The stored form really differs from the plain one.
    EXPECT_NE(ZetBuilder::scramble(big), big);
}

// With no code chunk, the size is 0 and the pointer is null, which codeOf relies on.
TEST(ZetReader, FileWithoutCodeHasEmptyCode)
{
    ZetReader r;
    ASSERT_TRUE(load(r, ZetBuilder()));
    EXPECT_EQ(r.getCodeSize(), 0u);
    EXPECT_EQ(r.getCode(), nullptr);
}

// The load stops at the end chunk, so the bytes after it are never parsed and cannot fail it.
TEST(ZetReader, BytesAfterEndsAreNotRead)
{
    ZetReader r;
    EXPECT_TRUE(load(r, ZetBuilder().code("a").trailing("garbage that is no chunk")));
    EXPECT_EQ(codeOf(r), "a");
}

// Tables with no groups are accepted and give totals and group counts of 0.
TEST(ZetReader, EmptyVariableTablesAreValid)
{
    ZetReader r;
    ASSERT_TRUE(load(r, ZetBuilder().emptyVariables()));
    EXPECT_EQ(r.getVariableTotal(VariableTable::Int), 0u);
    EXPECT_EQ(r.getVariableGroupCount(VariableTable::Flag), 0u);
}

namespace {

std::string u32le(uint32_t v)
{
    std::string s;
    for (int k = 0; k < 4; ++k)
        s.push_back(char(uint8_t(v >> (8 * k))));
    return s;
}

// Builds maps nested levels deep: nested(1) is one empty map and nested(3) is {k:{k:{}}}, since
// the loop wraps levels - 1 times.
OptionValue nested(int levels)
{
    OptionValue v = OptionValue::map();
    for (int i = 1; i < levels; ++i)
        v = OptionValue::map({{"k", v}});
    return v;
}

// Pairs a name for failure messages with a factory, so each use of the list gets a fresh builder.
struct RefusedCase {
    const char* name;
    std::function<ZetBuilder()> make;
};

// Each case builds a file the reader must refuse. The same list serves the fresh-reader test and
// the reload test.
std::vector<RefusedCase> refusedCases()
{
    return {
        {"magic ZET4", [] { return ZetBuilder().magic("ZET4"); }},
        {"version 104001", [] { return ZetBuilder().version(104001); }},
        {"empty file", [] { return ZetBuilder().magic("").version(0).omitEnds().trailing(""); }},
        {"header cut", [] { return ZetBuilder().magic("ZE").omitEnds(); }},
        {"no ENDS", [] { return ZetBuilder().code("abc").omitEnds(); }},
        {"ENDS tag cut", [] { return ZetBuilder().omitEnds().trailing("END"); }},
        {"ENDS size cut", [] { return ZetBuilder().omitEnds().trailing("ENDS\1"); }},
        {"payload past the end", [] { return ZetBuilder().rawChunk("CODE", "abc", 100).omitEnds(); }},
        {"size 0xFFFFFFFF", [] { return ZetBuilder().rawChunk("RESR", "", 0xFFFFFFFFu); }},
        {"unknown chunk past the end", [] { return ZetBuilder().rawChunk("XXXX", "ab", 3).omitEnds(); }},
        {"VARS first slot not the running total",
         [] {
             ZetBuilder b;
             b.intGroup("a", 2);
             // Group b declares first slot 1, but a already took slots 0 and 1, so the running
             // total is 2.
             b.group(ZetBuilder::Int, "b", 3, false, 1);
             return b;
         }},
        {"VARS flag table starting past 0",
         [] {
             ZetBuilder b;
             // A flag table must start at slot 0, so first slot 4 is refused.
             b.group(ZetBuilder::Flag, "a", 2, false, 4);
             return b;
         }},
        {"VARS cut", [] { return ZetBuilder().rawChunk("VARS", u32le(0) + u32le(0)); }},
        {"VARA kind 2",
         [] {
             ZetBuilder b;
             b.frame("F", {{"a", 0, 1}, {"b", 1, 1}});
             // Member 1's kind becomes 2, while frames with kinds 0 and 1 load.
             b.frameMemberKindOverride(0, 1, 2);
             return b;
         }},
        {"OPTN root is a tuple", [] { return ZetBuilder().options(OptionValue::tuple()); }},
        {"OPTN root is an integer", [] { return ZetBuilder().options(OptionValue::integer(1)); }},
        {"option type 6", [] { return ZetBuilder().options(OptionValue::map({{"a", OptionValue::raw(6, u32le(0))}})); }},
        {"empty OPTN", [] { return ZetBuilder().rawChunk("OPTN", ""); }},
        {"payload ends inside a map key",
         [] { return ZetBuilder().options(OptionValue::rawBytes(std::string("\0", 1) + u32le(1) + u32le(5) + "ab")); }},
        {"integer option cut", [] { return ZetBuilder().options(OptionValue::map({{"a", OptionValue::raw(2, "\1\2")}})); }},
        {"string option longer than the payload",
         [] { return ZetBuilder().options(OptionValue::map({{"a", OptionValue::raw(3, u32le(9) + "abc")}})); }},
        {"RTFC count with its top bit set", [] { return ZetBuilder().rawChunk("RTFC", u32le(0x80000001u) + "a\0"); }},
        {"tuple count with its top bit set",
         [] { return ZetBuilder().options(OptionValue::map({{"t", OptionValue::raw(1, u32le(0x80000000u))}})); }},
        {"map count with its top bit set",
         [] { return ZetBuilder().options(OptionValue::rawBytes(std::string("\0", 1) + u32le(0xFFFFFFFFu))); }},
        {"RESR count larger than its entries", [] { return ZetBuilder().rawChunk("RESR", u32le(2) + std::string("a\0b\0c\0", 6) + u32le(0)); }},
        {"resource value past the payload",
         [] { return ZetBuilder().rawChunk("RESR", u32le(1) + std::string("a\0b\0c\0", 6) + u32le(5) + "ab"); }},
        {"name without its NUL", [] { return ZetBuilder().rawChunk("RTFC", u32le(1) + "abc"); }},
        {"unordered sections",
         [] { return ZetBuilder().code(std::string(10, 'a')).sections({{"a", 5}, {"b", 2}}); }},
        {"section past the code", [] { return ZetBuilder().code(std::string(10, 'a')).sections({{"a", 11}}); }},
        {"section past the kept code", [] { return ZetBuilder().sections({{"a", 1000}}); }},
        {"nesting of 65 levels", [] { return ZetBuilder().options(nested(65)); }},
        {"int table of 2^24 + 1 slots",
         [] {
             ZetBuilder b;
             // This makes 2^24 + 1 slots in all, one past the Int size that
             // LimitsThemselvesAreAccepted loads.
             b.intGroup("a", 1u << 24);
             b.intGroup("b", 1);
             return b;
         }},
        {"string table total wrapping 32 bits",
         [] {
             ZetBuilder b;
             // 0xFFFFFFFF + 1 wraps the 32-bit total to 0, which is the first slot b declares.
             // Matching the wrapped total is still refused.
             b.stringGroup("a", 0xFFFFFFFFu);
             b.group(ZetBuilder::String, "b", 1, false, 0);
             return b;
         }},
        {"frame of 2^20 + 1 slots", [] {
             ZetBuilder b;
             // The fourth value is the member's first slot: first 2^20 plus count 1 gives 2^20 + 1
             // slots, one past the accepted size.
             b.frame("F", {{"a", 0, 1, 1u << 20}});
             return b;
         }},
        {"frame slots wrapping 32 bits", [] {
             ZetBuilder b;
             // First slot 0xFFFFFFFF plus count 2 wraps 32 bits to 1.
             b.frame("F", {{"a", 0, 2, 0xFFFFFFFFu}});
             return b;
         }},
    };
}

} // namespace

// A refused file answers false without any report, and a fresh reader keeps no code and no option
// root from it.
TEST(ZetReader, RefusedFilesAnswerFalse)
{
    ReportCapture reports;
    for (const auto& c : refusedCases()) {
        ZetReader r;
        EXPECT_FALSE(load(r, c.make())) << c.name;
        EXPECT_TRUE(reports.texts().empty()) << c.name;
        EXPECT_EQ(r.getCodeSize(), 0u) << c.name;
        EXPECT_FALSE(r.getOptionRoot()) << c.name;
    }
}

TEST(ZetReader, LimitsThemselvesAreAccepted)
{
    ZetReader r;
    // Each limit, just reached, loads: 64 nesting levels, a frame of exactly 2^20 slots from first
    // 2^20 - 1 plus count 1, and an Int table of 2^24 slots.
    EXPECT_TRUE(load(r, ZetBuilder().options(nested(64))));
    ZetBuilder frames;
    frames.frame("F", {{"a", 0, 1, (1u << 20) - 1}});
    EXPECT_TRUE(load(r, frames));
    EXPECT_EQ(r.getAutoFrameDefinition(0)->slotCount, 1u << 20);
    ZetBuilder table;
    table.intGroup("a", 1u << 24);
    EXPECT_TRUE(load(r, table));
    EXPECT_EQ(r.getVariableTotal(VariableTable::Int), 1u << 24);
    // Two sections may share a start, and a section may start exactly at the code end, 10 here.
    EXPECT_TRUE(load(r, ZetBuilder().code(std::string(10, 'a')).sections({{"a", 0}, {"b", 0}, {"c", 10}})));
}

namespace {

// Copies the code on every notification, so that a stale code pointer shows under AddressSanitizer.
class RecordingListener : public qel::ZetReaderEventListener {
public:
    RecordingListener(std::vector<int>& log, int id) : log_(log), id_(id) {}
    // Appends the listener's id so tests can check call order, and copies the code while the
    // reader is still inside the notification.
    void onZetLoaded(ZetReader& reader) override
    {
        log_.push_back(id_);
        code = codeOf(reader);
    }
    std::string code;

private:
    std::vector<int>& log_;
    int id_;
};

} // namespace

// Each refused file is tried on a reader holding a good file, first through open and then through
// readFile. Neither may call a listener or change any answer, the path or the code pointer.
TEST(ZetReader, RefusedReloadLeavesEverythingUnchanged)
{
    TempDir dir;
    ScriptAssembler code;
    auto goodPath = fullFile(code).write(dir, "good.zet");
    int n = 0;
    for (const auto& c : refusedCases()) {
        ZetReader r;
        std::vector<int> log;
        RecordingListener listener(log, 1);
        r.addListener(&listener);
        // The good file is read again for each case, so every refused file is compared against the
        // same state.
        ASSERT_TRUE(r.readFile(goodPath.string()));
        std::string before = snapshot(r);
        std::string path = r.getPath();
        const uint8_t* codeBefore = r.getCode();
        // Each bad file gets its own name in the shared directory.
        auto bad = c.make().write(dir, "bad" + std::to_string(n++) + ".zet");
        // The capture starts after the good load, so only reports from the refused open would
        // show.
        ReportCapture reports;
        EXPECT_FALSE(r.open(bad.string())) << c.name;
        EXPECT_TRUE(reports.texts().empty()) << c.name;
        EXPECT_FALSE(r.readFile(bad.string())) << c.name;
        EXPECT_TRUE(log.empty()) << c.name;
        EXPECT_EQ(snapshot(r), before) << c.name;
        EXPECT_EQ(r.getPath(), path) << c.name;
        EXPECT_EQ(r.getCode(), codeBefore) << c.name;
    }
}

// readFile loads without notifying. open notifies listeners in the order they were added, and they
// already see the new code. A failed open of a missing file notifies nobody.
TEST(ZetReader, OpenTellsListenersInOrderAndReadFileNever)
{
    TempDir dir;
    std::vector<int> log;
    RecordingListener first(log, 1), second(log, 2);
    ZetReader r;
    r.addListener(&first);
    r.addListener(&second);
    auto a = ZetBuilder().code("first code").write(dir, "a.zet");
    auto b = ZetBuilder().code("second").write(dir, "b.zet");
    ASSERT_TRUE(r.readFile(a.string()));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(r.open(b.string()));
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(first.code, "second");
    EXPECT_EQ(second.code, "second");
    EXPECT_FALSE(r.open((dir / "missing.zet").string()));
    EXPECT_EQ(log.size(), 2u);
}

TEST(ZetReader, PathFolderAndResolve)
{
    TempDir dir;
    auto p = ZetBuilder().write(dir, "scenario.zet");
    ZetReader r;
    ASSERT_TRUE(r.readFile(p.string()));
    EXPECT_EQ(r.getPath(), p.string());
    // The folder is the file's directory with a trailing "/", and resolvePath appends a relative
    // path to it.
    EXPECT_EQ(r.getFolder(), dir.path().string() + "/");
    EXPECT_EQ(r.resolvePath("img/a.iar"), dir.path().string() + "/img/a.iar");
}

// A missing file and a directory both answer false, and the path stays empty.
TEST(ZetReader, UnreadableFilesAnswerFalse)
{
    TempDir dir;
    ZetReader r;
    EXPECT_FALSE(r.readFile((dir / "missing.zet").string()));
    EXPECT_FALSE(r.readFile(dir.path().string()));
    EXPECT_EQ(r.getPath(), "");
}

// A file without an expl chunk leaves the entries of the earlier file in place.
TEST(ZetReader, ReloadWithoutExplKeepsTheEntries)
{
    TempDir dir;
    ZetBuilder withExpl;
    withExpl.expl("e", 1);
    ZetReader r;
    ASSERT_TRUE(r.open(withExpl.write(dir, "a.zet").string()));
    ASSERT_TRUE(r.open(ZetBuilder().code("x").write(dir, "b.zet").string()));
    ASSERT_EQ(r.getExplEntries().size(), 1u);
    EXPECT_EQ(r.getExplEntries()[0].name, "e");
}

// A reload replaces only the chunk kinds the new file holds. Code, sections and variables change,
// while expl entries, resources, frames, options and required files stay from the first file.
TEST(ZetReader, ReloadReplacesOnlyTheChunksItHas)
{
    ScriptAssembler code;
    ZetReader r;
    ASSERT_TRUE(load(r, fullFile(code)));
    ZetBuilder second;
    second.code("new");
    second.sections({{"only", 0}});
    second.intGroup("z", 1);
    ASSERT_TRUE(load(r, second));
    EXPECT_EQ(codeOf(r), "new");
    EXPECT_EQ(r.getSectionCount(), 1u);
    EXPECT_EQ(r.getVariableTotal(VariableTable::Int), 1u);
    EXPECT_EQ(r.getVariableTotal(VariableTable::Flag), 0u); // "VARS" holds all three tables
    EXPECT_EQ(r.getExplEntries().size(), 2u);
    EXPECT_EQ(r.getResourceCount(), 3);
    EXPECT_EQ(r.getAutoFrameDefinitionCount(), 2u);
    EXPECT_EQ(r.readStringOption("Title", ""), "T");
    EXPECT_EQ(r.getRequiredFileCount(), 2u);
}

TEST(ZetReader, SectionsCheckedAgainstTheCodeOfTheWholeReload)
{
    ZetReader r;
    ASSERT_TRUE(load(r, ZetBuilder().code(std::string(10, 'a')).sections({{"a", 8}})));
    // Shorter code alone would leave the kept section past its end.
    EXPECT_FALSE(load(r, ZetBuilder().code("abc")));
    // The refused reload leaves the earlier 10-byte code. Sending new sections along with the
    // short code makes it valid, even with a start equal to the new size, 3.
    EXPECT_EQ(r.getCodeSize(), 10u);
    EXPECT_TRUE(load(r, ZetBuilder().code("abc").sections({{"a", 3}})));
}

TEST(ZetReader, DuplicateResourceNamesFindTheFirst)
{
    ZetBuilder b;
    b.resource("same", "t", "f", "one");
    b.resource("same", "t", "f", "two");
    b.resource("", "t", "f", "anon");
    ZetReader r;
    ASSERT_TRUE(load(r, b));
    // With two resources named "same", lookup answers the first, index 0, while the second is
    // still reachable by index.
    EXPECT_EQ(r.findResource("same"), 0);
    EXPECT_EQ(r.getResource(1)->value, "two");
    // The empty name is not found, although index 2 carries it.
    EXPECT_EQ(r.findResource(""), -1);
    EXPECT_EQ(r.findResource("other"), -1);
    EXPECT_EQ(r.getResource(-1), nullptr);
    EXPECT_EQ(r.getResource(3), nullptr);
    // Out-of-range indexes answer null for the resource and an empty string for its name.
    EXPECT_EQ(r.getResourceName(3), "");
    EXPECT_EQ(r.getResourceName(-2), "");
}

TEST(ZetReader, VariableGroupOfSlot)
{
    ZetBuilder b;
    b.intGroup("a", 3);
    b.intGroup("none", 0);
    b.intGroup("b", 2);
    b.intGroup("c", 1);
    ZetReader r;
    ASSERT_TRUE(load(r, b));
    // Groups a, none, b and c take slots 0..2, nothing, 3..4 and 5. Slot 3 maps to group 2 because
    // the empty group 1 covers no slot; slot 6 and above belong to no group.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 3}, {6, -1}, {0xFFFFFFFFu, -1}};
    for (auto [slot, group] : cases)
        EXPECT_EQ(r.findVariableGroupOfSlot(VariableTable::Int, slot), group) << slot;
    // The Flag table has no groups, so even slot 0 answers -1. Group index 4 is past the four Int
    // groups.
    EXPECT_EQ(r.findVariableGroupOfSlot(VariableTable::Flag, 0), -1);
    EXPECT_EQ(r.getVariableGroup(VariableTable::Int, 4), nullptr);
}

TEST(ZetReader, SectionOfPosition)
{
    ZetReader r;
    ASSERT_TRUE(load(r, ZetBuilder().code(std::string(20, 'a')).sections({{"a", 4}, {"b", 10}, {"c", 10}, {"b", 15}})));
    const uint32_t none = r.getSectionCount();
    // Code is 20 bytes with sections at 4, 10, 10 and 15. Positions before 4, at 20 or beyond, or
    // negative all answer the section count as the no-section value. Of the two sections starting
    // at 10, position 10 maps to the later one, index 2.
    const std::pair<int32_t, uint32_t> cases[] = {{-1, none}, {-7, none}, {0, none}, {3, none}, {4, 0},
                                                  {9, 0},     {10, 2},    {14, 2},   {15, 3}, {19, 3},
                                                  {20, none}, {INT32_MAX, none}};
    for (auto [pos, section] : cases)
        EXPECT_EQ(r.findSectionOfPosition(pos), section) << pos;
    // Name lookup answers the first section named "b", index 1, and answers the count for an
    // unknown name.
    EXPECT_EQ(r.findSection("b"), 1u);
    EXPECT_EQ(r.findSection("zz"), none);

    ZetReader empty;
    ASSERT_TRUE(load(empty, ZetBuilder().code("abc")));
    // With no sections the count is 0, so the answer 0 here is the no-section value.
    EXPECT_EQ(empty.findSectionOfPosition(1), 0u);
}
