/*
 * Checks the path helpers that let Windows-style paths work on a POSIX file system. They split off
 * the folder, find the last separator, join, make the display form, test existence, delete, and
 * build absolute paths. The string helpers are multibyte-aware, so each string test pins a code
 * page with ScopedCodePage first. The lead bytes of that page decide whether a following 0x5C is a
 * separator or the second half of a character, and the nested 950 block shows the same bytes
 * scanning differently. File tests build real trees in a TempDir and pass backslashes or other
 * letter case to show they are matched as on Windows.
 */
#include "compat/testing/codepage.h"
#include "compat/windows.h"
#include "platform/io/Path.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace nuvo::io;

// Shift-JIS 表 (95 5C) and Big5 許 (A4 5C): trail bytes equal to a backslash.
const std::string kHyou = "\x95\x5C";
const std::string kXu = "\xA4\x5C";

TEST(Path, DirectoryPart)
{
    // Pinned because the lead-byte table of the active code page decides the kHyou rows; under a
    // single-byte page their 0x5C would be taken as a separator.
    compat::testing::ScopedCodePage pin(932);
    struct Case {
        std::string path;
        std::string directory;
    };
    // The directory keeps its trailing separator. "C:f" gives "C:", yet bare "C:" and a lone
    // "\\\\srv" give "". In the kHyou rows the 0x5C that trails a lead byte is never a cut point.
    const Case cases[] = {
        {"C:\\d\\f", "C:\\d\\"},
        {"f", ""},
        {"C:f", "C:"},
        {"C:", ""},
        {"\\\\srv", ""},
        {"\\\\srv\\share\\f", "\\\\srv\\share\\"},
        {"a\\b", "a\\"},
        {"x\\", "x\\"},
        {"\\", "\\"},
        {"", ""},
        {"/usr/lib/x.so", "/usr/lib/"},
        {"dir/sub\\f.txt", "dir/sub\\"},
        {"C:\\" + kHyou, "C:\\"},
        {"d\\" + kHyou + "\\f", "d\\" + kHyou + "\\"},
        {kHyou, ""},
        {"C:" + kHyou, "C:"},
    };
    // The path is streamed into the failure message so a failing row names itself.
    for (const Case& k : cases)
        EXPECT_EQ(getDirectory(k.path), k.directory) << k.path;
}

TEST(Path, TrailBytesAreNeverSeparators)
{
    compat::testing::ScopedCodePage pin(932);
    // Results are byte offsets: the backslashes sit at 2 and 6, and the 0x5C at 8 is the trail of
    // kHyou, so 6 is returned.
    EXPECT_EQ(findLastSeparator("C:\\dir\\" + kHyou), 6);
    // -1 means no separator; kHyou alone holds only a trail 0x5C.
    EXPECT_EQ(findLastSeparator(kHyou), -1);
    EXPECT_EQ(findLastSeparator("a\\b\\c"), 3);
    EXPECT_EQ(findLastSeparator("a/b"), 1);
    EXPECT_EQ(findLastSeparator(""), -1);
    // A lead byte at the very end ends the scan.
    EXPECT_EQ(findLastSeparator("a\\\x95"), 1);

    // The last whole character comes back as a number: a single byte as itself, a double-byte one
    // as lead * 256 + trail, and 0 for an empty string.
    EXPECT_EQ(getLastPathCharacter(""), 0);
    EXPECT_EQ(getLastPathCharacter("ab"), 'b');
    EXPECT_EQ(getLastPathCharacter("a\xA0"), 0xA0); // half-width katakana: one byte
    EXPECT_EQ(getLastPathCharacter("a" + kHyou), 0x955C);
    // A lead byte with no trail is returned with a zero low byte, so 0x95 gives 0x9500.
    EXPECT_EQ(getLastPathCharacter("a\x95"), 0x9500);
    // The backslash after kHyou is a character of its own, not a trail.
    EXPECT_EQ(getLastPathCharacter(kHyou + "\\"), '\\');

    // Under code page 950 the lead bytes differ: 0xA4 leads there, not under 932.
    EXPECT_EQ(findLastSeparator("d\\" + kXu), 3); // under 932, 0xA4 is a byte of its own
    {
        compat::testing::ScopedCodePage big5(950);
        // Here 0xA4 leads, so the 0x5C at offset 3 is its trail and the separator at 1 is the last
        // one.
        EXPECT_EQ(findLastSeparator("d\\" + kXu), 1);
        EXPECT_EQ(getLastPathCharacter("d\\" + kXu), 0xA45C);
        // The last character is 0xA45C, not a separator, so joinPath adds a backslash.
        EXPECT_EQ(joinPath("d\\" + kXu, "n"), "d\\" + kXu + "\\n");
    }
}

TEST(Path, Join)
{
    compat::testing::ScopedCodePage pin(932);
    struct Case {
        std::string folder, name, joined;
    };
    // A separator is added only when the folder does not already end in one or in a drive colon,
    // and an empty side yields the other unchanged. The name is appended as it stands, so a
    // leading backslash ends up doubled.
    const Case cases[] = {
        {"C:", "n", "C:n"},
        {"d/", "n", "d/n"},
        {"d\\", "n", "d\\n"},
        {"d", "n", "d\\n"},
        {"", "n", "n"},
        {"d", "", "d"},
        {"", "", ""},
        {"C:\\" + kHyou, "n", "C:\\" + kHyou + "\\n"},
        {"d", "\\abs\\n", "d\\\\abs\\n"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(joinPath(k.folder, k.name), k.joined) << k.folder << " + " << k.name;
}

// What the player is shown: slashes only, the program's own backslashes too,
// but never a trail byte of a double-byte character.
TEST(Path, DisplayFormHasSlashesOnly)
{
    compat::testing::ScopedCodePage pin(932);
    struct Case {
        std::string path, shown;
    };
    // Every backslash that is a separator becomes a slash, including the one before the unpaired
    // lead byte at the end. A 0x5C that trails a lead byte stays, so kHyou + kHyou comes back
    // unchanged.
    const Case cases[] = {
        {"/home/p/.local/share\\ro2\\Demo\\", "/home/p/.local/share/ro2/Demo/"},
        {"/a/b", "/a/b"},
        {"", ""},
        {"/d\\" + kHyou + "\\x.avi", "/d/" + kHyou + "/x.avi"},
        {kHyou + kHyou, kHyou + kHyou},
        {"a\\\x95", "a/\x95"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(toDisplayPath(k.path), k.shown) << k.path;
}

TEST(Path, FileExists)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "file.txt", "x");
    std::filesystem::create_directory(dir / "folder");
    // Paths are built as strings so the separators and letter case in each literal reach
    // fileExists as written.
    const std::string base = dir.path().string();
    EXPECT_TRUE(fileExists(base + "/file.txt"));
    EXPECT_TRUE(fileExists(base + "\\FILE.TXT")); // separators and letter case as on Windows
    // A folder counts as existing.
    EXPECT_TRUE(fileExists(base + "/folder"));
    EXPECT_FALSE(fileExists(base + "/missing.txt"));
    EXPECT_FALSE(fileExists(base + "/missing/file.txt"));
    // Using a file as a folder gives false rather than an error.
    EXPECT_FALSE(fileExists(base + "/file.txt/below"));
    // The pin comes late because only the last check depends on the code page.
    compat::testing::ScopedCodePage pin(932);
    EXPECT_FALSE(fileExists(base + "/\x81")); // not a name in the code page
}

TEST(Path, UnreadableFileStillExists)
{
    // Root passes permission checks, so the locked folder would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not apply to root";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "locked" / "f", "x");
    // Mode 0 on the folder takes away search permission on its contents, yet fileExists must still
    // answer true for the file below.
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
    EXPECT_TRUE(fileExists((dir / "locked" / "f").string()));
    // Permission is given back so the tree can be removed afterwards.
    chmod((dir / "locked").c_str(), 0700);
}

TEST(Path, DeleteFileOrDirectory)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "file.txt", "x");
    testsupport::writeFile(dir / "full" / "inner.txt", "x");
    std::filesystem::create_directory(dir / "empty");
    const std::string base = dir.path().string();
    // True on success; an empty folder is removed as well, here named with a backslash.
    EXPECT_TRUE(deleteFileOrDirectory(base + "/file.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "file.txt"));
    EXPECT_TRUE(deleteFileOrDirectory(base + "\\empty"));
    EXPECT_FALSE(std::filesystem::exists(dir / "empty"));
    // A folder with contents is refused and left intact; a missing path also gives false.
    EXPECT_FALSE(deleteFileOrDirectory(base + "/full"));
    EXPECT_TRUE(std::filesystem::exists(dir / "full" / "inner.txt"));
    EXPECT_FALSE(deleteFileOrDirectory(base + "/missing"));
}

TEST(Path, FullPaths)
{
    // Relative paths resolve against the process's current directory, and their backslashes come
    // out as slashes.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(getFullPath("a\\b.zet"), cwd + "/a/b.zet");
    EXPECT_EQ(getFullPathDirectory("a\\b.zet"), cwd + "/a/");
    // ".." is resolved, so the directory of z.zet is /x/.
    EXPECT_EQ(getFullPathDirectory("/x/y/../z.zet"), "/x/");
    // A folder given with its separator has no file part: the whole path.
    EXPECT_EQ(getFullPathDirectory("/x/y/"), "/x/y/");
    EXPECT_EQ(getFullPath(""), "");
    EXPECT_EQ(getFullPathDirectory(""), "");

    // Deep folders beyond 260 bytes work; beyond the buffer they give "".
    std::string deep = "/" + std::string(1000, 'd') + "/f.zet";
    EXPECT_EQ(getFullPath(deep), deep);
    EXPECT_EQ(getFullPathDirectory(deep), "/" + std::string(1000, 'd') + "/");
    // fits is kFullPathBufferSize - 1 bytes long, leaving room for a terminator. tooLong is one
    // byte more and yields "". With a buffer of N, N - 1 bytes fit and N do not.
    std::string fits = "/" + std::string(kFullPathBufferSize - 2, 'e');
    EXPECT_EQ(getFullPath(fits), fits);
    std::string tooLong = "/" + std::string(kFullPathBufferSize - 1, 'e');
    EXPECT_EQ(getFullPath(tooLong), "");
    EXPECT_EQ(getFullPathDirectory(tooLong + "/f"), "");
}

} // namespace
