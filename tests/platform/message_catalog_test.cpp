/*
 * Tests message catalogues: loading them from resources by prefix and domain, registering raw
 * bytes, selecting the current catalogue, and translating through it by hash table or by binary
 * search. Most catalogues are built in memory by the testsupport writer with chosen hash sizes,
 * slot contents or byte order, and several tests damage the bytes to show that bad offsets,
 * lengths and counts make an entry missing instead of reading outside the buffer. The CatalogTest
 * fixture restores the process-wide current catalogue after each test and keeps every catalogue it
 * installs alive until then.
 */
#include "compat/testing/codepage.h"
#include "compat/testing/resource.h"
#include "compat/windows.h"
#include "platform/util/MessageCatalog.h"
#include "tests/support/mo_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using nuvo::util::MessageCatalog;
using testsupport::buildMoCatalog;
using testsupport::MoEntry;
using testsupport::MoOptions;

namespace {

// Converts UTF-8 expectations to the code page; a failed conversion fails the test but still
// returns what was produced.
std::string cp(UINT codePage, const std::string& utf8)
{
    std::string out;
    EXPECT_TRUE(compat::utf8ToCodePage(codePage, utf8, out)) << utf8;
    return out;
}

// Keeps the current catalogue of the process as it was.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = nuvo::util::getCurrentMessageCatalog(); }
    void TearDown() override { nuvo::util::setCurrentMessageCatalog(saved_); }

    // Makes an exact-size copy of bytes the current catalogue (kept alive by the
    // fixture), so that a read past the end is caught by the sanitizer.
    const MessageCatalog& use(const std::string& bytes)
    {
        storage_.push_back(std::make_unique<char[]>(bytes.size()));
        char* b = storage_.back().get();
        std::memcpy(b, bytes.data(), bytes.size());
        catalogs_.push_back(std::make_unique<MessageCatalog>(MessageCatalog{b, b + bytes.size()}));
        // The new catalogue becomes current at once, so translate uses it without a select call.
        nuvo::util::setCurrentMessageCatalog(catalogs_.back().get());
        return *catalogs_.back();
    }

private:
    const MessageCatalog* saved_ = nullptr;
    // Both vectors only grow during a test, and moving a unique_ptr does not move its target, so
    // the pointers handed out stay valid until TearDown.
    std::vector<std::unique_ptr<char[]>> storage_;
    std::vector<std::unique_ptr<MessageCatalog>> catalogs_;
};

// Writer options that ask for a hash table of the given size.
MoOptions hashed(uint32_t hashSize)
{
    MoOptions o;
    o.hashSize = hashSize;
    return o;
}

MoOptions bigEndianOrder()
{
    MoOptions o;
    o.hashSize = 7;
    o.bigEndian = true;
    return o;
}

// Originals are in sorted order with the empty header entry first, so entry i is index i for both
// lookups.
std::vector<MoEntry> sampleEntries()
{
    return {
        {"", "Project-Id-Version: sample\n"},
        {"Load", "yomikomi"},
        {"Report", "repooto"},
        {"Save", "hozon"},
    };
}

TEST_F(CatalogTest, BuiltCatalogueTranslatesIntoTheCodePage)
{
    compat::testing::ScopedCodePage pin(932);
    ASSERT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
    nuvo::util::selectMessageCatalog("RO2SYS");

    const char* caption = "Error: changeToFullscreen failed.";
    // The translation is the Japanese text followed by the English original, in code page 932.
    EXPECT_EQ(std::string(nuvo::util::translate(caption)),
              cp(932, "エラー: フルスクリーンに切り替えられません Error: changeToFullscreen failed."));
    const char* message = "Failed to change display settings.\n"
                          "Cannot use fullscreen-mode in this computer or current settings.\n"
                          "Please use window-mode or change related settings.";
    std::string translated = nuvo::util::translate(message);
    // rfind(x, 0) == 0 is a starts-with test.
    EXPECT_EQ(translated.rfind(cp(932, "ディスプレイ設定の変更に失敗しました。\n"), 0), 0u);
    // The Japanese lines, then the English ones, as the demo shows every engine text.
    EXPECT_EQ(std::count(translated.begin(), translated.end(), '\n'), 5);
    // The original message closes the translation unchanged.
    EXPECT_EQ(translated.substr(translated.size() - std::string(message).size()), message);

    const char* unknown = "No such message in the catalogue";
    // EXPECT_EQ on C strings compares pointers: an unknown text comes back as the very same
    // pointer.
    EXPECT_EQ(nuvo::util::translate(unknown), unknown);
    // The empty key finds the header entry.
    EXPECT_EQ(std::string(nuvo::util::translate("")).rfind("Project-Id-Version: RO2SYS", 0), 0u);
}

TEST_F(CatalogTest, SecondLoadOfADomainDoesNotTouchTheResource)
{
    ASSERT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
    uint64_t before = compat::testing::findResourceCallCount();
    // An already registered domain is not looked up again, even with a prefix that names no
    // resource, so the resource lookup count does not move.
    EXPECT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
    EXPECT_TRUE(nuvo::util::loadMessageCatalog("NO_SUCH_PREFIX_", "RO2SYS"));
    EXPECT_EQ(compat::testing::findResourceCallCount(), before);
}

TEST_F(CatalogTest, MissingResourceRegistersNothing)
{
    EXPECT_FALSE(nuvo::util::loadMessageCatalog("ID_GMO_", "NOSUCHDOMAIN"));
    EXPECT_EQ(nuvo::util::getMessageCatalogRegistry().count("NOSUCHDOMAIN"), 0u);
    // Selecting it leaves the current catalogue as it was.
    const MessageCatalog& c = use(buildMoCatalog(sampleEntries(), {}));
    // use made the sample current; selecting an unregistered domain neither replaces nor clears
    // it.
    nuvo::util::selectMessageCatalog("NOSUCHDOMAIN");
    EXPECT_EQ(nuvo::util::getCurrentMessageCatalog(), &c);
}

TEST_F(CatalogTest, TraditionalChineseCatalogueIsInCodePage950)
{
    // Fetches the resource for language id 1028 directly and registers its bytes under a new
    // domain name.
    HRSRC found = FindResourceExA(nullptr, "GMO", "ID_GMO_RO2SYS", 1028);
    ASSERT_NE(found, nullptr);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_TRUE(nuvo::util::registerMessageCatalog("RO2SYS_ZH_TW", bytes, SizeofResource(nullptr, found)));
    nuvo::util::selectMessageCatalog("RO2SYS_ZH_TW");
    EXPECT_EQ(std::string(nuvo::util::translate("Save Game Data")), cp(950, "儲存遊戲資料"));
}

TEST_F(CatalogTest, NoCurrentCatalogueLeavesTextsAlone)
{
    // With no current catalogue translate hands back its argument, nullptr included.
    nuvo::util::setCurrentMessageCatalog(nullptr);
    const char* text = "Report";
    EXPECT_EQ(nuvo::util::translate(text), text);
    EXPECT_EQ(nuvo::util::translate(nullptr), nullptr);
}

TEST_F(CatalogTest, RegistrationChecksSizeMagicAndByteOrder)
{
    static const std::string good = buildMoCatalog(sampleEntries(), {});
    static const std::string bigEndian = buildMoCatalog(sampleEntries(), bigEndianOrder());
    EXPECT_EQ(bigEndian.substr(0, 4), std::string("\x95\x04\x12\xDE", 4));
    // The byte-order option changes the first four bytes, and registration refuses that order.
    EXPECT_FALSE(nuvo::util::registerMessageCatalog("BE", bigEndian.data(), bigEndian.size()));
    // 27 bytes is refused and 28 accepted, but a 28-byte catalogue translates nothing.
    EXPECT_FALSE(nuvo::util::registerMessageCatalog("SHORT", good.data(), 27));
    EXPECT_TRUE(nuvo::util::registerMessageCatalog("SHORTEST", good.data(), 28));
    EXPECT_TRUE(nuvo::util::registerMessageCatalog("GOOD", good.data(), good.size()));
    // A second registration under a taken name fails.
    EXPECT_FALSE(nuvo::util::registerMessageCatalog("GOOD", good.data(), good.size()));
    auto& registry = nuvo::util::getMessageCatalogRegistry();
    EXPECT_EQ(registry.count("BE"), 0u);
    EXPECT_EQ(registry.count("SHORT"), 0u);
    nuvo::util::selectMessageCatalog("GOOD");
    EXPECT_STREQ(nuvo::util::translate("Save"), "hozon");
    // A header-only catalogue translates nothing.
    nuvo::util::selectMessageCatalog("SHORTEST");
    EXPECT_STREQ(nuvo::util::translate("Save"), "Save");
}

TEST_F(CatalogTest, LookupByHashAndByBinarySearchAgree)
{
    std::vector<MoEntry> entries = sampleEntries();
    // A 7-slot hash table, so both lookup paths are available.
    const MessageCatalog& c = use(buildMoCatalog(entries, hashed(7)));
    for (size_t i = 0; i < entries.size(); ++i) {
        // Both searches return the entry index; index 0 is the header, found by the empty key.
        EXPECT_EQ(nuvo::util::findMessageByHash(c, entries[i].original.c_str()), static_cast<int>(i));
        EXPECT_EQ(nuvo::util::findMessageByBinarySearch(c, entries[i].original.c_str()), static_cast<int>(i));
        EXPECT_EQ(std::string(nuvo::util::translate(entries[i].original.c_str())), entries[i].translation);
    }
    // Near misses: a key before all, a prefix, an extension, a key after all in sort order, and a
    // high byte.
    for (const char* missing : {"A", "Loa", "Loads", "Zzz", "\xFF"}) {
        EXPECT_EQ(nuvo::util::findMessageByHash(c, missing), -1) << missing;
        EXPECT_EQ(nuvo::util::findMessageByBinarySearch(c, missing), -1) << missing;
        EXPECT_EQ(nuvo::util::translate(missing), missing);
    }
}

TEST_F(CatalogTest, HashKnownValues)
{
    // The empty key hashes to 0, and each byte shifts the hash 4 bits left before being added:
    // "ab" = 0x61 * 16 + 0x62.
    EXPECT_EQ(nuvo::util::hashMessageKey(""), 0u);
    EXPECT_EQ(nuvo::util::hashMessageKey("a"), 0x61u);
    EXPECT_EQ(nuvo::util::hashMessageKey("ab"), 0x61u * 16 + 0x62u);
    // Long keys fold the top nibble back in; bytes count as unsigned.
    const std::string longKey = "Cannot use fullscreen-mode in this computer \x95\x5C";
    // Reference hash: once the top nibble is set it is folded down by 24 bits and cleared; the key
    // is long enough for that to happen, and unsigned char keeps high bytes positive.
    uint32_t h = 0;
    for (unsigned char ch : longKey) {
        h = (h << 4) + ch;
        if (uint32_t g = h & 0xF0000000u)
            h = h ^ (g >> 24) ^ g;
    }
    EXPECT_EQ(nuvo::util::hashMessageKey(longKey.c_str()), h);
}

// Two equal originals with different translations tell which search answered:
// every hash slot points at the first, the binary search lands on the second.
TEST_F(CatalogTest, SmallHashTablesAreNotUsed)
{
    struct Case {
        uint32_t hashSize;
        const char* expected;
    };
    // Sizes 0 and 3 give the binary search's answer and sizes 4 and 5 the hash answer.
    for (const Case& k : {Case{0, "second"}, Case{3, "second"}, Case{4, "first"}, Case{5, "first"}}) {
        std::vector<MoEntry> entries = {{"dup", "first"}, {"dup", "second"}};
        MoOptions options;
        // Slot values are entry index plus 1, so 1 points every slot at entry 0, "first".
        options.hashSlots = std::vector<uint32_t>(k.hashSize, 1);
        use(buildMoCatalog(entries, options));
        EXPECT_STREQ(nuvo::util::translate("dup"), k.expected) << k.hashSize;
    }
}

// The key's hash chain is filled with other strings; the key sits at probe `at`.
TEST_F(CatalogTest, LongHashChainsFallBackToBinarySearch)
{
    // 30 keys, key00 to key29, in sorted order.
    std::vector<MoEntry> entries;
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "key%02d", i);
        entries.push_back({name, std::string("t") + name});
    }
    const std::string key = "key29";
    const uint32_t hashSize = 101;
    // The first 21 slots visited by key29's probe sequence in a 101-slot table.
    std::vector<uint32_t> probes = testsupport::hashProbes(key, hashSize, 21);
    // With key29 at probe 20 the hash lookup gives up and returns -1, yet translate still finds it
    // by binary search.
    for (int at : {0, 19, 20}) {
        std::vector<uint32_t> slots(hashSize, 0);
        for (int p = 0; p < at; ++p)
            slots[probes[p]] = static_cast<uint32_t>(p + 1); // other keys
        slots[probes[at]] = 30;                              // key29 is entry 29
        MoOptions options;
        options.hashSlots = slots;
        const MessageCatalog& c = use(buildMoCatalog(entries, options));
        EXPECT_EQ(nuvo::util::findMessageByHash(c, key.c_str()), at < 20 ? 29 : -1) << at;
        EXPECT_EQ(nuvo::util::findMessageByBinarySearch(c, key.c_str()), 29);
        EXPECT_STREQ(nuvo::util::translate(key.c_str()), "tkey29") << at;
    }
}

// Damage to one entry makes that string missing; lookups never read outside the bytes.
TEST_F(CatalogTest, DamagedEntriesCountAsMissing)
{
    const std::vector<MoEntry> entries = sampleEntries();
    const size_t n = entries.size();
    // Offsets of the "Report" entry (index 2) in the two tables; each table entry is 8 bytes, the
    // length then the offset.
    const size_t reportOrig = testsupport::kMoOriginalsTable + 8 * 2;
    const size_t reportTrans = testsupport::moTranslationsTable(n) + 8 * 2;
    struct Case {
        const char* name;
        void (*damage)(std::string& bytes, size_t orig, size_t trans);
        const char* expected; // translate("Report")
    };
    // The first six cases make "Report" missing; in the last three the count or hash table is
    // unusable, yet "Report" is still translated.
    const Case cases[] = {
        {"translation lacks its 0 byte",
         [](std::string& b, size_t, size_t t) { b[testsupport::readLe32(b, t + 4) + testsupport::readLe32(b, t)] = 'X'; },
         "Report"},
        {"translation length reaches the end",
         [](std::string& b, size_t, size_t t) {
             // The length is set so the text ends exactly at the catalogue's last byte, leaving no
             // room for the 0 byte.
             testsupport::writeLe32(b, t, static_cast<uint32_t>(b.size()) - testsupport::readLe32(b, t + 4));
         },
         "Report"},
        {"translation offset past the end",
         [](std::string& b, size_t, size_t t) { testsupport::writeLe32(b, t + 4, 0xFFFFFFF0u); }, "Report"},
        {"translation length larger than the catalogue",
         [](std::string& b, size_t, size_t t) { testsupport::writeLe32(b, t, 0xFFFFFFFFu); }, "Report"},
        {"original offset past the end",
         [](std::string& b, size_t o, size_t) { testsupport::writeLe32(b, o + 4, 0x7FFFFFFFu); }, "Report"},
        {"string table past the end",
         [](std::string& b, size_t, size_t) { testsupport::writeLe32(b, 16, 0xFFFFFFF8u); }, "Report"},
        {"count larger than the tables",
         [](std::string& b, size_t, size_t) { testsupport::writeLe32(b, 8, 0x7FFFFFFFu); }, "repooto"},
        {"hash table past the end",
         [](std::string& b, size_t, size_t) { testsupport::writeLe32(b, 24, 0xFFFFFFFCu); }, "repooto"},
        {"hash slot past the count",
         [](std::string& b, size_t, size_t) {
             // The hash size at byte 20 and the table offset at byte 24; every used slot is
             // pointed past the entry count.
             uint32_t size = testsupport::readLe32(b, 20), at = testsupport::readLe32(b, 24);
             for (uint32_t i = 0; i < size; ++i)
                 if (testsupport::readLe32(b, at + 4 * i) != 0)
                     testsupport::writeLe32(b, at + 4 * i, 0xFFFFFFFFu);
         },
         "repooto"},
    };
    for (const Case& k : cases) {
        std::string bytes = buildMoCatalog(entries, hashed(7));
        k.damage(bytes, reportOrig, reportTrans);
        const MessageCatalog& c = use(bytes);
        EXPECT_STREQ(nuvo::util::translate("Report"), k.expected) << k.name;
        // Indices up to two past the count are fetched from both tables; any string returned must
        // end before c.end with its 0 byte inside.
        for (uint32_t i = 0; i < n + 2; ++i) {
            for (uint32_t table : {testsupport::kMoOriginalsTable, static_cast<uint32_t>(testsupport::moTranslationsTable(n))}) {
                nuvo::util::MessageCatalogString s = nuvo::util::getMessageCatalogString(c, i, table);
                if (s.text != nullptr) {
                    EXPECT_LT(s.text + s.length, c.end) << k.name;
                    EXPECT_EQ(s.text[s.length], '\0') << k.name;
                }
            }
        }
    }
}

TEST_F(CatalogTest, TinyCataloguesGiveNothing)
{
    std::string bytes = buildMoCatalog(sampleEntries(), hashed(7));
    // Cuts at sizes below, at and just past 28 bytes: no lookup finds anything and translate
    // returns the key.
    for (size_t size : {size_t{0}, size_t{4}, size_t{7}, size_t{8}, size_t{27}, size_t{28}, size_t{40}}) {
        std::string cut = bytes.substr(0, size);
        const MessageCatalog& c = use(cut);
        EXPECT_EQ(nuvo::util::findMessageByHash(c, "Report"), -1) << size;
        EXPECT_EQ(nuvo::util::findMessageByBinarySearch(c, "Report"), -1) << size;
        EXPECT_STREQ(nuvo::util::translate("Report"), "Report") << size;
        // Fetching entry 0 from table offset 28 gives a null text at every cut size.
        EXPECT_EQ(nuvo::util::getMessageCatalogString(c, 0, 28).text, nullptr) << size;
    }
}

} // namespace
