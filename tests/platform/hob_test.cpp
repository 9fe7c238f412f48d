/*
 * Tests hob::HobFile and the archive registry on archives that HobWriter builds in memory and the
 * Hob fixture writes to a temporary folder. A test opens the archive, optionally loads every
 * collection, and checks the ResourceLocation for a path: its file, offset and size. On failure it
 * checks the code page 932 message of the hob::IOException, captured by messageOf. The cases cover
 * block, external and nested entries, malformed headers, tables and properties, cycles, lengths
 * larger than the file, a shared lattice whose paths double at each level, the registry's caching,
 * and reading from a memory stream.
 */
#include "compat/windows.h"
#include "platform/hob/ArchiveRegistry.h"
#include "platform/hob/HobFile.h"
#include "tests/support/hob_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using namespace testsupport;
using hob::ResourceLocation;

// Converts a UTF-8 literal to code page 932 bytes so it can be compared with thrown messages. A
// failed conversion fails the test, yet whatever was converted is still returned.
std::string cp932(const char* utf8)
{
    std::string out;
    EXPECT_TRUE(compat::utf8ToCodePage(932, utf8, out));
    return out;
}

// The message of the hob::IOException that f throws ("" when none).
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const hob::IOException& e) {
        return e.getMessage();
    }
    return std::string();
}

// An archive with every kind of entry:
//   /movie.mpg (block), /ext.ogg (external), /nosize (external without size),
//   /sub/deep/clip.avi (block, two collections down), /sub/x.bin (block)
struct Sample {
    HobWriter w;
    uint32_t movie, clip, xbin;
    // Free blocks of 5 and 3 sit before and between the data blocks. The tests therefore take each
    // payload's position from offsetOf rather than from its order.
    Sample()
    {
        w.addFreeBlock(5);
        movie = w.addData("MOVIE-BYTES");
        clip = w.addData("CLIP");
        w.addFreeBlock(3);
        xbin = w.addData("X");
        HobCollection deep;
        deep.children.push_back(HobChild::block("clip.avi", clip));
        uint32_t deepId = w.addCollection(deep);
        HobCollection sub;
        sub.children.push_back(HobChild::collection("deep", deepId));
        sub.children.push_back(HobChild::block("x.bin", xbin));
        uint32_t subId = w.addCollection(sub);
        HobCollection root;
        root.children.push_back(HobChild::block("movie.mpg", movie));
        // An external entry names a file relative to the archive's folder, with offset 100 and
        // size 2000. The same entry without a size resolves to the empty location checked below.
        root.children.push_back(HobChild::external("ext.ogg", "media\\ext.dat", 100, 2000));
        root.children.push_back(HobChild::external("nosize", "media\\ext.dat", 100, std::nullopt));
        root.children.push_back(HobChild::collection("sub", subId));
        HobChild typed; // a value of the wrong type counts as absent: CTYPE as a string is type 0
        // The later BID points at xbin, so "/odd" resolves as a block whose first byte is "X".
        typed.prop("NAME", hobvalue::str("odd")).prop("CTYPE", hobvalue::str("x")).prop("BID", hobvalue::u32(xbin));
        root.children.push_back(typed);
        w.setRoot(w.addCollection(root));
    }
};

class Hob : public ::testing::Test {
protected:
    // Writes the bytes under name in the temporary folder and returns the full path, which is what
    // open and the location checks compare against.
    std::string write(const std::string& name, const std::string& bytes)
    {
        writeFile(dir / name, bytes);
        return (dir / name).string();
    }
    TempDir dir;
};

TEST_F(Hob, MessagesAreCp932Bytes)
{
    hob::HobFile f;
    // An empty name is refused before any file access. A missing file's message quotes the path
    // between two fixed code page 932 pieces.
    std::string m = messageOf([&] { f.open(""); });
    EXPECT_EQ(m, "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC\x82\xAA\x8B\xF3\x82\xC5\x82\xB7\x81\x42"); // ファイル名が空です。
    std::string missing = (dir / "none.hob").string();
    EXPECT_EQ(messageOf([&] { f.open(missing); }),
              cp932("ファイル'") + missing + cp932("'が開けませんでした。"));
}

TEST_F(Hob, LocatesBlockExternalAndNestedResources)
{
    Sample s;
    std::string bytes = s.w.build();
    std::string path = write("arc.hob", bytes);
    hob::HobFile f;
    f.open(path);
    f.loadAllCollections();
    EXPECT_EQ(f.getValueA(), 0xAAAAAAAAu);

    ResourceLocation movie = f.getResourceLocation("/movie.mpg");
    EXPECT_EQ(movie.path, path);
    EXPECT_EQ(movie.offset, s.w.offsetOf(s.movie));
    EXPECT_EQ(movie.size, 11u);
    EXPECT_EQ(bytes.substr(movie.offset, movie.size), "MOVIE-BYTES");

    ResourceLocation ext = f.getResourceLocation("/ext.ogg");
    // The archive's folder is joined to the stored relative name as written, and the backslash in
    // it is kept.
    EXPECT_EQ(ext.path, dir.path().string() + "/media\\ext.dat");
    EXPECT_EQ(ext.offset, 100u);
    EXPECT_EQ(ext.size, 2000u);

    ResourceLocation none = f.getResourceLocation("/nosize");
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.offset, 0u);
    EXPECT_EQ(none.size, 0u);

    // "/" and "\\" separate equally, even mixed within one path.
    for (const char* p : {"/sub/deep/clip.avi", "\\sub\\deep\\clip.avi", "/sub\\deep/clip.avi"}) {
        ResourceLocation clip = f.getResourceLocation(p);
        EXPECT_EQ(clip.path, path) << p;
        EXPECT_EQ(bytes.substr(clip.offset, clip.size), "CLIP") << p;
    }
    EXPECT_EQ(bytes.substr(f.getResourceLocation("/odd").offset, 1), "X");

    // Closing the file keeps the directory.
    f.close();
    // Closing drops the file but keeps the directory that was already loaded, so lookups still
    // answer.
    EXPECT_EQ(f.getResourceLocation("/sub/x.bin").size, 1u);
}

TEST_F(Hob, RelativeArchiveNameGivesTheFullPath)
{
    Sample s;
    std::string full = write("rel.hob", s.w.build());
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // The current folder is changed so "rel.hob" is relative to it. It is restored before the
    // checks, so no later test runs inside the temporary folder.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    hob::HobFile f;
    std::string m = messageOf([&] { f.open("rel.hob"); });
    ResourceLocation r = hob::openResource("rel.hob", "/movie.mpg");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(m, "");
    EXPECT_EQ(f.getFullPath(), full);
    // The directory ends in "/", and external names are appended to it directly.
    EXPECT_EQ(f.getDirectory(), dir.path().string() + "/");
    EXPECT_EQ(r.path, full);
    EXPECT_EQ(r.size, 11u);
}

// Each case alters a valid base archive: one data block and a root holding the block entry "a".
// The open must then throw exactly the case's message and leave the file closed.
TEST_F(Hob, MalformedArchivesThrowTheirMessages)
{
    struct Case {
        const char* what;
        std::function<void(HobWriter&)> change;
        std::string message;
    };
    // The pool holds NAME, CTYPE, BID and X (5 + 6 + 4 + 2 bytes), then the extra bytes.
    constexpr uint32_t kExtra = 17;
    auto rootWith = [](HobWriter& w, const HobCollection& c) { w.setRoot(w.addCollection(c)); };
    std::vector<Case> cases = {
        {"minor version 1", [](HobWriter& w) { w.minor = 1; }, cp932("ファイルヘッダーのバージョンが合っていません。")},
        {"major version 2", [](HobWriter& w) { w.major = 2; }, cp932("ファイルヘッダーのバージョンが合っていません。")},
        {"magic", [](HobWriter& w) { w.magic = "HOB\0"; }, cp932("ファイルヘッダーの識別子が合っていません。")},
        {"one block", [](HobWriter& w) { w.blockCount = 1; }, cp932("ファイル内のブロック数が正しくありません。")},
        {"16777216 blocks", [](HobWriter& w) { w.blockCount = 16777216; },
         cp932("ファイル内のブロック数が正しくありません。")},
        {"duplicate id", [](HobWriter& w) { w.duplicateId = true; }, cp932("ブロックの読み込み・登録に失敗しました。")},
        {"gap", [](HobWriter& w) { w.gapBeforeSecond = true; }, cp932("ブロックの読み込み・登録に失敗しました。")},
        {"end one too large", [](HobWriter& w) { w.endDelta = 1; }, cp932("全ブロック末尾位置が合っていません。")},
        {"name length 0",
         [&](HobWriter& w) {
             // The property's name offset kExtra points just past the standard names, at
             // extraPool, whose first byte is read as the name length. A length of 0 or 128, or
             // one running past the pool, is refused.
             HobCollection c;
             c.children.push_back(HobChild::block("a", 0));
             c.extraPool = std::string("\0", 1);
             c.children[0].properties.push_back({"X", hobvalue::u32(1), kExtra, std::nullopt});
             rootWith(w, c);
         },
         cp932("プロパティ名の位置が正しくありません。")},
        {"name length 128",
         [&](HobWriter& w) {
             HobCollection c;
             c.children.push_back(HobChild::block("a", 0));
             c.extraPool = "\x80" + std::string(128, 'n');
             c.children[0].properties.push_back({"X", hobvalue::u32(1), kExtra, std::nullopt});
             rootWith(w, c);
         },
         cp932("プロパティ名の位置が正しくありません。")},
        {"name past the pool",
         [&](HobWriter& w) {
             HobCollection c;
             c.children.push_back(HobChild::block("a", 0));
             c.extraPool = "\x05" "ab"; // length 5 with 2 bytes left
             c.children[0].properties.push_back({"X", hobvalue::u32(1), kExtra, std::nullopt});
             rootWith(w, c);
         },
         cp932("プロパティ名の位置が正しくありません。")},
        {"child without NAME",
         [&](HobWriter& w) {
             HobCollection c;
             HobChild child;
             child.prop("BID", hobvalue::u32(0));
             c.children.push_back(child);
             rootWith(w, c);
         },
         cp932("読み込んだ子要素をコレクションへ追加できませんでした。")},
        {"repeated name",
         [&](HobWriter& w) {
             HobCollection c;
             c.children.push_back(HobChild::block("a", 0));
             c.children.push_back(HobChild::block("a", 0));
             rootWith(w, c);
         },
         cp932("読み込んだ子要素をコレクションへ追加できませんでした。")},
        {"CTYPE 3",
         [&](HobWriter& w) {
             HobCollection c;
             HobChild child = HobChild::block("a", 0);
             child.prop("CTYPE", hobvalue::u32(3)); // the later value replaces the earlier
             c.children.push_back(child);
             rootWith(w, c);
         },
         cp932("読み込んだ子要素をコレクションへ追加できませんでした。")},
        {"block resource without BID",
         [&](HobWriter& w) {
             HobCollection c;
             HobChild child;
             child.prop("NAME", hobvalue::str("a"));
             c.children.push_back(child);
             rootWith(w, c);
         },
         cp932("読み込んだ子要素をコレクションへ追加できませんでした。")},
        {"too many children",
         [&](HobWriter& w) {
             HobCollection c;
             // 0x100000 (1048576) children are refused by the count check. 0xFFFFF, one fewer,
             // passes it and fails later on a short read, so the limit lies between.
             c.childCount = 0x100000;
             rootWith(w, c);
         },
         cp932("コレクション内の子要素数が大きすぎます。")},
        {"too many properties",
         [&](HobWriter& w) {
             HobCollection c;
             c.children.push_back(HobChild::block("a", 0));
             // 1024 properties are refused by the count, while 1023 passes that check in the
             // short-read cases below.
             c.children[0].propertyCount = 1024;
             rootWith(w, c);
         },
         cp932("プロパティ数が多すぎます。")},
        {"root block missing", [](HobWriter& w) { w.setRoot(999); },
         cp932("コレクションデータのブロック情報を取得できませんでした。")},
    };
    // Each case starts from a fresh writer, so one case's change cannot leak into the next.
    for (const Case& c : cases) {
        HobWriter w;
        w.addData("payload");
        HobCollection root;
        root.children.push_back(HobChild::block("a", 0));
        uint32_t rootId = w.addCollection(root);
        w.setRoot(rootId);
        c.change(w);
        std::string path = write("bad.hob", w.build());
        hob::HobFile f;
        EXPECT_EQ(messageOf([&] { f.open(path); }), c.message) << c.what;
        // A failed open must not leave a half-open file behind.
        EXPECT_FALSE(f.isOpen()) << c.what;
    }
}

TEST_F(Hob, PathErrors)
{
    Sample s;
    std::string path = write("arc.hob", s.w.build());
    hob::HobFile f;
    f.open(path);
    f.loadAllCollections();
    struct Case {
        std::string inArchive;
        std::string message;
    };
    // Builds a message with the path quoted between two code page 932 pieces.
    auto framed = [](const char* a, const std::string& p, const char* b) { return cp932(a) + p + cp932(b); };
    // "/" and paths to a collection name no resource, and an empty segment "//" is invalid. Bytes
    // 0x80 and 0x1F are refused as characters. A path must start with a separator, and one that is
    // well formed but absent is reported as not found.
    const Case cases[] = {
        {"", cp932("アーカイブ内パス指定が空です。")},
        {"/", framed("リソース名'", "/", "'が無効です。")},
        {"/sub", framed("リソース名'", "/sub", "'が無効です。")},
        {"/sub/", framed("リソース名'", "/sub/", "'が無効です。")},
        {"\\sub\\deep\\", framed("リソース名'", "\\sub\\deep\\", "'が無効です。")},
        {"movie.mpg", cp932("アーカイブ内パス指定は必ず/や\\で始まらなければなりません。")},
        {"/sub//x.bin", framed("アーカイブ内パス指定'", "/sub//x.bin", "'が無効です。")},
        {"/none/x.bin", framed("アーカイブ内パス指定'", "/none/x.bin", "'が無効です。")},
        {"/\x80x", cp932("パス名に使用できない文字が含まれています。")},
        {"/sub/\x1F", cp932("パス名に使用できない文字が含まれています。")},
        {"/missing.mpg", framed("リソース'", "/missing.mpg", "'が見つかりません。")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { f.getResourceLocation(c.inArchive); }), c.message) << c.inArchive;
}

TEST_F(Hob, CyclesAndHugeLengthsFailCleanly)
{
    auto cycle = cp932("コレクションの読み取りに失敗しました。");
    auto shortRead = cp932("ファイルの読み込みに失敗しました。");
    {
        // root -> a -> b -> a
        HobWriter w;
        // The ids are reserved first so a and b can name each other before either's content is
        // set.
        uint32_t a = w.reserveCollection();
        uint32_t b = w.reserveCollection();
        HobCollection ca, cb, root;
        ca.children.push_back(HobChild::collection("b", b));
        cb.children.push_back(HobChild::collection("a", a));
        root.children.push_back(HobChild::collection("a", a));
        w.setCollection(a, ca);
        w.setCollection(b, cb);
        w.setRoot(w.addCollection(root));
        std::string path = write("cycle.hob", w.build());
        hob::HobFile f;
        f.open(path);
        // This path would keep going round the cycle. The lookup and the full load both stop with
        // the same collection-read message.
        EXPECT_EQ(messageOf([&] { f.getResourceLocation("/a/b/a/b/x"); }), cycle);
        EXPECT_EQ(messageOf([&] { f.loadAllCollections(); }), cycle);
    }
    {
        // A collection naming its own block, below the root and as the root.
        HobWriter w;
        uint32_t self = w.reserveCollection();
        HobCollection c;
        c.children.push_back(HobChild::collection("me", self));
        w.setCollection(self, c);
        w.setRoot(self);
        std::string path = write("self.hob", w.build());
        hob::HobFile f;
        f.open(path);
        EXPECT_EQ(messageOf([&] { f.loadAllCollections(); }), cycle);
        EXPECT_EQ(messageOf([&] { f.getResourceLocation("/me/x"); }), cycle);
    }
    struct Case {
        const char* what;
        std::function<void(HobCollection&)> change;
    };
    // Each length or count points beyond the bytes the file holds, so open fails with the
    // short-read message.
    const Case cases[] = {
        {"pool of 4 GiB", [](HobCollection& c) { c.poolSize = 0xFFFFFFF0u; }},
        {"pool one past the file", [](HobCollection& c) { c.poolSize = 100000; }},
        {"value of 4 GiB", [](HobCollection& c) { c.children[0].properties[0].valueLength = 0xFFFFFFF0u; }},
        {"1048575 children", [](HobCollection& c) { c.childCount = 0xFFFFF; }},
        {"1023 properties", [](HobCollection& c) { c.children[0].propertyCount = 1023; }},
    };
    for (const Case& k : cases) {
        HobWriter w;
        w.addData("z");
        HobCollection root;
        root.children.push_back(HobChild::block("a", 0));
        k.change(root);
        w.setRoot(w.addCollection(root));
        std::string path = write("huge.hob", w.build());
        hob::HobFile f;
        EXPECT_EQ(messageOf([&] { f.open(path); }), shortRead) << k.what;
    }
    {
        // The largest block count with a table of a few bytes: refused before any entry is read.
        HobWriter w;
        w.addData("z");
        HobCollection root;
        w.setRoot(w.addCollection(root));
        // 0xFFFFFF is one below the 16777216 that the count check refuses. It passes that check
        // and is caught as a short read because the table is only a few bytes long.
        w.blockCount = 0xFFFFFF;
        std::string path = write("count.hob", w.build());
        hob::HobFile f;
        EXPECT_EQ(messageOf([&] { f.open(path); }), shortRead);
    }
    // A cut file.
    Sample s;
    std::string bytes = s.w.build();
    // Cuts at 0, 10 and 28 bytes, and one byte short of the end, must each fail with some message.
    for (size_t cut : {size_t{0}, size_t{10}, size_t{28}, bytes.size() - 1}) {
        std::string path = write("cut.hob", bytes.substr(0, cut));
        hob::HobFile f;
        EXPECT_NE(messageOf([&] { f.open(path); }), "") << cut;
    }
}

// levels collections, each naming the next one twice ("l" and "r"), the last
// holding a block "leaf.bin": 2^levels paths lead to the bottom.
std::string sharedLattice(int levels)
{
    // The bytes grow with levels while the number of paths doubles per level. Each level names the
    // level below twice, and the last level created becomes the root.
    HobWriter w;
    uint32_t leaf = w.addData("LEAF");
    HobCollection bottom;
    bottom.children.push_back(HobChild::block("leaf.bin", leaf));
    uint32_t next = w.addCollection(bottom);
    for (int i = 1; i < levels; ++i) {
        HobCollection c;
        c.children.push_back(HobChild::collection("l", next));
        c.children.push_back(HobChild::collection("r", next));
        next = w.addCollection(c);
    }
    w.setRoot(next);
    return w.build();
}

TEST_F(Hob, SharedCollectionsAreReadWithinABoundSetByTheFileSize)
{
    auto readFailed = cp932("コレクションの読み取りに失敗しました。");
    {
        // A few shared levels load, and every path reaches the same block.
        std::string bytes = sharedLattice(4);
        hob::HobFile f;
        f.open(write("small.hob", bytes));
        f.loadAllCollections();
        for (const char* p : {"/l/l/l/leaf.bin", "/r/l/r/leaf.bin", "/r/r/r/leaf.bin"})
            EXPECT_EQ(bytes.substr(f.getResourceLocation(p).offset, 4), "LEAF") << p;
    }
    // Forty levels: about 2^40 reads if every path were read. One path still
    // resolves; the whole tree is refused once the reads pass the bound.
    std::string bytes = sharedLattice(40);
    // The file stays under 20000 bytes. A read bound set by the file's size therefore allows far
    // fewer than the 2^40 reads a full walk would take.
    ASSERT_LT(bytes.size(), 20000u);
    hob::HobFile f;
    f.open(write("lattice.hob", bytes));
    std::string deep;
    // 39 alternating segments lead from the root through every level down to the bottom
    // collection, which holds leaf.bin.
    for (int i = 1; i < 40; ++i)
        deep += i % 2 ? "/l" : "/r";
    EXPECT_EQ(bytes.substr(f.getResourceLocation(deep + "/leaf.bin").offset, 4), "LEAF");
    // Loading everything is refused once the reads pass the bound.
    EXPECT_EQ(messageOf([&] { f.loadAllCollections(); }), readFailed);
    // What was loaded before stays usable.
    EXPECT_EQ(bytes.substr(f.getResourceLocation(deep + "/leaf.bin").offset, 4), "LEAF");
}

// Writes fuzz/corpus/hob_archive/shared_lattice. Disabled; run as
// RO2_CORPUS_DIR=fuzz/corpus test_platform --gtest_also_run_disabled_tests
// --gtest_filter='*WriteHobFuzzCorpus*'
TEST(FuzzCorpus, DISABLED_WriteHobFuzzCorpus)
{
    // The test stops at the ASSERT when the variable is unset, before creating any folder.
    const char* root = std::getenv("RO2_CORPUS_DIR");
    ASSERT_NE(root, nullptr);
    std::filesystem::path dir = std::filesystem::path(root) / "hob_archive";
    std::filesystem::create_directories(dir);
    writeFile(dir / "shared_lattice", sharedLattice(40));
}

// The registry opens an archive once and answers later lookups from what it loaded, so the file's
// open count rises by exactly one.
TEST_F(Hob, RegistryReadsEachArchiveOnce)
{
    Sample s;
    std::string bytes = s.w.build();
    std::string path = write("reg.hob", bytes);
    uint64_t before = compat::fileOpenCount();
    ResourceLocation a = hob::openResource(path, "/movie.mpg");
    ResourceLocation b = hob::openResource(path, "/sub/deep/clip.avi");
    EXPECT_EQ(compat::fileOpenCount(), before + 1);
    EXPECT_EQ(a.path, path);
    EXPECT_EQ(bytes.substr(b.offset, b.size), "CLIP");

    // Replacing the file changes no answer.
    HobWriter other;
    other.addData("other");
    HobCollection root;
    root.children.push_back(HobChild::block("movie.mpg", 0));
    other.setRoot(other.addCollection(root));
    // The file on disk now holds a different archive, yet the answers still come from the
    // directory loaded at the first open.
    write("reg.hob", other.build());
    ResourceLocation again = hob::openResource(path, "/movie.mpg");
    EXPECT_EQ(again.offset, a.offset);
    EXPECT_EQ(again.size, a.size);
    EXPECT_EQ(hob::openResource(path, "/sub/x.bin").size, 1u);
    EXPECT_EQ(compat::fileOpenCount(), before + 1);
    // Repeated calls return the same archive object.
    EXPECT_EQ(hob::getArchive(path), hob::getArchive(path));

    // Unknown resources give the empty answer, without touching the file.
    EXPECT_EQ(hob::openResource(path, "/none").path, "");
    EXPECT_EQ(hob::openResource(path, "").path, "");
    EXPECT_EQ(hob::openResource("", "/movie.mpg").path, "");
    EXPECT_EQ(compat::fileOpenCount(), before + 1);
}

// A broken archive is not cached. Each request opens the file again, so the count rises by one per
// call (before + i), and no registry entry remains.
TEST_F(Hob, MalformedArchiveIsOpenedAgainEachTime)
{
    HobWriter w;
    w.addData("x");
    HobCollection root;
    root.children.push_back(HobChild::block("a", 0));
    w.setRoot(w.addCollection(root));
    // endDelta 1 makes the end-position check fail on open, as in the "end one too large" case.
    w.endDelta = 1;
    std::string path = write("broken.hob", w.build());
    uint64_t before = compat::fileOpenCount();
    for (int i = 1; i <= 3; ++i) {
        ResourceLocation r = hob::openResource(path, "/a");
        EXPECT_EQ(r.path, "");
        EXPECT_EQ(r.offset, 0u);
        EXPECT_EQ(r.size, 0u);
        EXPECT_EQ(compat::fileOpenCount(), before + static_cast<uint64_t>(i));
    }
    EXPECT_EQ(hob::getArchive(path), nullptr);
    EXPECT_EQ(hob::getArchiveRegistry().count(path), 0u);
    // A missing archive: empty, nothing cached.
    EXPECT_EQ(hob::openResource((dir / "nothing.hob").string(), "/a").path, "");
}

TEST_F(Hob, MemoryStreamReadsTheSameDirectory)
{
    Sample s;
    std::string bytes = s.w.build();
    hob::HobFile f;
    // openStream takes the byte stream together with the full path and folder to report.
    // "/ext.ogg" is therefore resolved against "/x/", not against any folder on disk.
    f.openStream(std::make_unique<hob::MemoryInputStream>(bytes.data(), bytes.size()), "/x/a.hob", "/x/");
    f.loadAllCollections();
    EXPECT_EQ(f.getResourceLocation("/sub/deep/clip.avi").offset, s.w.offsetOf(s.clip));
    EXPECT_EQ(f.getResourceLocation("/ext.ogg").path, "/x/media\\ext.dat");
}

} // namespace
