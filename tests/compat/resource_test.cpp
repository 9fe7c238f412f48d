/*
 * Tests the compat resource API. It covers finding, sizing, loading and locking an embedded
 * gettext .mo catalogue chosen by the current resource language, case-insensitive lookup with
 * language fallback, error codes for missing resources, and LoadStringA over the string table with
 * truncation and scoped injected strings. LanguageGuard switches the compat resource language for
 * one scope. le32 and moLookup read the locked catalogue bytes directly, so the check does not go
 * through the library's own parser.
 */
#include "compat/testing/resources.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Saves the current resource language when constructed and restores it on destruction, so each
// loop iteration or test leaves the language as it found it.
class LanguageGuard {
public:
    explicit LanguageGuard(WORD language) : saved_(compat::resourceLanguage()) { compat::setResourceLanguage(language); }
    ~LanguageGuard() { compat::setResourceLanguage(saved_); }

private:
    WORD saved_;
};

// Reads four bytes as little-endian whatever the host order or alignment. b[3] is widened to
// uint32_t before the shift by 24 so a high byte of 0x80 or more never shifts into the sign bit of
// int. Example: bytes DE 12 04 95 give 0x950412DE.
uint32_t le32(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Looks a msgid up the slow way in a .mo image and returns its translation.
std::string moLookup(const unsigned char* mo, const std::string& key)
{
    // A .mo header holds the string count at offset 8, the offset of the original-strings table at
    // 12 and the translations table at 16. Each table entry is 8 bytes: a length, then an offset
    // into the image.
    uint32_t n = le32(mo + 8), orig = le32(mo + 12), trans = le32(mo + 16);
    for (uint32_t i = 0; i < n; ++i) {
        // Entry i holds its length at orig + 8 * i and its string offset 4 bytes later. The string
        // is built with an explicit length, so it does not depend on a terminating NUL. The scan
        // is linear and ignores the hash table.
        std::string k(reinterpret_cast<const char*>(mo + le32(mo + orig + 8 * i + 4)), le32(mo + orig + 8 * i));
        if (k == key)
            return std::string(reinterpret_cast<const char*>(mo + le32(mo + trans + 8 * i + 4)),
                               le32(mo + trans + 8 * i));
    }
    // An absent key gives an empty string, which cannot equal the non-empty translations expected
    // below.
    return {};
}

TEST(Resources, CatalogueIsFoundLoadedAndLockedInEachLanguage)
{
    struct Case {
        WORD language;
        std::string report; // translation of "Report" in the language's code page
    };
    // Each language has its own catalogue, so the same msgid yields its translation encoded in
    // that language's code page.
    const Case cases[] = {
        {1041, "\x83\x8C\x83\x7C\x81\x5B\x83\x67"}, // レポート in code page 932
        {1028, "\xB3\xF8\xA7\x69"},                 // 報告 in code page 950
    };
    for (const Case& c : cases) {
        LanguageGuard guard(c.language);
        HRSRC found = FindResourceA(nullptr, "ID_GMO_RO2SYS", "GMO");
        ASSERT_NE(found, nullptr) << c.language;
        DWORD size = SizeofResource(nullptr, found);
        // 28 bytes is the seven 32-bit header fields that le32 and moLookup read from.
        ASSERT_GE(size, 28u);
        const void* data = LockResource(LoadResource(nullptr, found));
        ASSERT_NE(data, nullptr);
        // 0x950412DE is the gettext .mo magic as stored by a little-endian writer.
        EXPECT_EQ(le32(data), 0x950412DEu);
        EXPECT_EQ(moLookup(static_cast<const unsigned char*>(data), "Report"), c.report) << c.language;
    }
}

TEST(Resources, NamesAndTypesAreCaseInsensitiveAndLanguageFallsBack)
{
    LanguageGuard guard(1033); // English: no English catalogue, so the Japanese one
    // A null module and GetModuleHandleA(nullptr) both name the executable, and the lowercase name
    // and type still match.
    HRSRC a = FindResourceA(GetModuleHandleA(nullptr), "id_gmo_ro2sys", "gmo");
    HRSRC ja = FindResourceExA(nullptr, "GMO", "ID_GMO_RO2SYS", 1041);
    ASSERT_NE(a, nullptr);
    // The same handle shows that the fallback picked the Japanese catalogue.
    EXPECT_EQ(a, ja);
    // An explicit language in FindResourceExA does not fall back; it fails with the language error
    // instead.
    EXPECT_EQ(FindResourceExA(nullptr, "GMO", "ID_GMO_RO2SYS", 1033), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
}

TEST(Resources, MissingResourcesReportTheirError)
{
    EXPECT_EQ(FindResourceA(nullptr, "ID_GMO_NOTHING", "GMO"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(FindResourceA(nullptr, "ID_GMO_RO2SYS", "NOTYPE"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    // A null resource handle yields size 0 and a null load rather than a failure that stops the
    // test.
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
}

TEST(Resources, StringTableRoundTrip)
{
    // String 1 names the default scenario beside the program.
    char buffer[260];
    // The result is the character count without the terminator: "demo/demo.zet" is 13.
    ASSERT_EQ(LoadStringA(GetModuleHandleA(nullptr), 1, buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "demo/demo.zet");

    char small[3];
    // A 3-byte buffer takes 2 characters plus the NUL, and the result counts only the copied ones.
    EXPECT_EQ(LoadStringA(nullptr, 1, small, sizeof small), 2);
    EXPECT_STREQ(small, "de");

    // An id the table lacks returns 0 and still leaves an empty string in the buffer.
    EXPECT_EQ(LoadStringA(nullptr, 0xFFFF, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(Resources, AnInjectedStringStandsInForTheEmbeddedOneWhileItLives)
{
    char buffer[260];
    {
        // The injected text replaces string 1 only for the lifetime of this object.
        compat::testing::ScopedStringResource outer(1, "NULL");
        EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 4);
        EXPECT_STREQ(buffer, "NULL");
        {
            // The latest one wins; an id the table lacks is served as well.
            compat::testing::ScopedStringResource inner(1, "other.zet");
            compat::testing::ScopedStringResource extra(0xFFFF, "x");
            EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 9);
            EXPECT_STREQ(buffer, "other.zet");
            EXPECT_EQ(LoadStringA(nullptr, 0xFFFF, buffer, sizeof buffer), 1);
        }
        // Destroying the inner injections brings back the outer one, and id 0xFFFF is missing
        // again.
        EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 4);
        EXPECT_EQ(LoadStringA(nullptr, 0xFFFF, buffer, sizeof buffer), 0);
    }
    // With every injection gone, the embedded 13-character string returns.
    EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 13);
}

} // namespace
