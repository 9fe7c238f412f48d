/*
 * Tests the Windows file calls in compat against real files in a temporary folder. The covered
 * behaviour includes open dispositions and their error codes, a hook that forces create failures,
 * reading, writing and seeking, attributes, deletion and moves. It also covers names that fail
 * code-page conversion, letter-case-insensitive lookup, lexical full-path names and the module
 * file name. Each test gets a fresh TempDir and a pinned code page through the Files fixture.
 */
#include "compat/testing/codepage.h"
#include "compat/testing/faults.h"
#include "compat/windows.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// path() joins with '/' and leaves the name untouched, so backslashes and mixed case reach the
// calls as written.
class Files : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.path().string() + "/" + name; }
    HANDLE open(const std::string& name, DWORD access, DWORD disposition)
    {
        // Share mode is 0, with no security attributes or template file.
        return CreateFileA(path(name).c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    TempDir dir;
    // Holds the code page at 932 for the length of each test, so the byte names below convert the
    // same way on any host.
    compat::testing::ScopedCodePage pin{932};
};

TEST_F(Files, DispositionsAndErrors)
{
    writeFile(dir / "have.txt", "abc");
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD error; // ERROR_SUCCESS: opens
    };
    const Case cases[] = {
        {"have.txt", GENERIC_READ, CREATE_NEW, ERROR_FILE_EXISTS},
        {"missing.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"nope/x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"have.txt/x", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"folder", GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {"have.txt", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
        {"have.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, ERROR_SUCCESS},
        {"have.txt", GENERIC_READ, OPEN_ALWAYS, ERROR_ALREADY_EXISTS}, // opens, and says it existed
        {"new.txt", GENERIC_WRITE, CREATE_NEW, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        // A value no case expects, so a call that leaves the error untouched fails the check, even
        // where ERROR_SUCCESS is expected.
        SetLastError(12345);
        HANDLE h = open(c.name, c.access, c.disposition);
        // OPEN_ALWAYS on an existing file opens it and still sets ERROR_ALREADY_EXISTS, so that
        // code also counts as opened.
        bool opens = c.error == ERROR_SUCCESS || c.error == ERROR_ALREADY_EXISTS;
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, opens) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name << " " << c.disposition;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
}

// The test hook fails the writing or creating opens of names with its ending,
// with its error; reading them, and other names, are left alone.
TEST_F(Files, ForcedCreateFailureHitsOnlyWritesOfItsNames)
{
    writeFile(dir / "have.rep", "abc");
    // Any open that may write or create fails for names ending in .rep. Reading with OPEN_ALWAYS
    // counts, because it could create the file.
    compat::testing::setFileCreateFails(".rep", ERROR_WRITE_PROTECT);
    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    const Case cases[] = {
        {"new.rep", GENERIC_WRITE, CREATE_ALWAYS, ERROR_WRITE_PROTECT},
        {"have.rep", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, ERROR_WRITE_PROTECT},
        {"have.rep", GENERIC_READ, OPEN_ALWAYS, ERROR_WRITE_PROTECT},
        {"have.rep", GENERIC_READ, OPEN_EXISTING, ERROR_SUCCESS},
        {"new.rep.tmp", GENERIC_WRITE, CREATE_ALWAYS, ERROR_SUCCESS},
        {"other.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_SUCCESS},
    };
    // new.rep.tmp only contains the ending and does not end with it, so it opens normally.
    for (const Case& c : cases) {
        HANDLE h = open(c.name, c.access, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.error == ERROR_SUCCESS) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // A forced failure must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "new.rep"));
    // With the hook turned off, the same create that failed above now succeeds.
    compat::testing::setFileCreateFails("", ERROR_SUCCESS);
    HANDLE h = open("new.rep", GENERIC_WRITE, CREATE_ALWAYS);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(Files, ReadWriteSeekAndSize)
{
    size_t before = compat::liveHandleCount();
    uint64_t opened = compat::fileOpenCount();
    HANDLE h = open("rw.bin", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Each successful open adds one to fileOpenCount.
    EXPECT_EQ(compat::fileOpenCount(), opened + 1);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Starting at 7 shows that GetFileSize overwrites the high part with 0 for a 10-byte file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);

    char buffer[16];
    // The write left the position at 10, and reading at the end succeeds with zero bytes rather
    // than failing.
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr)); // at the end
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    // From offset 4 only 6 of the 10 bytes remain, so the 16-byte buffer receives "456789".
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "456789");
    // Moving -3 from the end of the 10-byte file gives position 7.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // The high part reaches beyond 4 GiB (a sparse position; nothing is written).
    LONG hi = 1;
    // With hi = 1 and low 5, the position is 4294967301. The low part comes back as 5 and hi stays
    // 1.
    EXPECT_EQ(SetFilePointer(h, 5, &hi, FILE_BEGIN), 5u);
    EXPECT_EQ(hi, 1);
    hi = 0;
    // A zero move from FILE_CURRENT reads that position back, split again into 5 and 1.
    EXPECT_EQ(SetFilePointer(h, 0, &hi, FILE_CURRENT), 5u);
    EXPECT_EQ(hi, 1);

    // A target before the start of the file fails and sets a nonzero error.
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(compat::liveHandleCount(), before);

    // After CloseHandle, reads, writes and seeks on the old handle are all refused.
    EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WriteFile(h, buffer, 1, &n, nullptr));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, AttributesDeleteAndRemove)
{
    writeFile(dir / "sub" / "f.txt", "x");
    // A folder reports exactly FILE_ATTRIBUTE_DIRECTORY. SUB\F.TXT finds sub/f.txt despite the
    // backslash and the case.
    EXPECT_EQ(GetFileAttributesA(path("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(path("SUB\\F.TXT").c_str()), FILE_ATTRIBUTE_NORMAL);
    // A missing last component gives ERROR_FILE_NOT_FOUND, while a missing folder on the way gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesA(path("sub/none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(path("none/none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    EXPECT_FALSE(RemoveDirectoryA(path("sub").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // DeleteFileA refuses a folder with ERROR_ACCESS_DENIED.
    EXPECT_FALSE(DeleteFileA(path("sub").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Deleting under another case removes the file, so the second delete finds nothing, and the
    // folder, now empty, can be removed.
    EXPECT_TRUE(DeleteFileA(path("Sub/F.txt").c_str()));
    EXPECT_FALSE(DeleteFileA(path("sub/f.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryA(path("SUB").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
}

TEST_F(Files, MoveReplacesOnlyWhenAsked)
{
    auto contents = [&](const char* name) { return testsupport::readFile(dir / name); };
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "b.txt", "b");
    std::filesystem::create_directories(dir / "folder");

    // Without the flag an existing target stays, and so does the source.
    EXPECT_FALSE(MoveFileExA(path("a.txt").c_str(), path("b.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(contents("a.txt"), "a");
    EXPECT_EQ(contents("b.txt"), "b");
    // An existing folder as the target, without the flag, also fails with ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(MoveFileExA(path("a.txt").c_str(), path("folder").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // A folder is never replaced, nor does a folder replace anything.
    EXPECT_FALSE(MoveFileExA(path("a.txt").c_str(), path("folder").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    std::filesystem::create_directories(dir / "empty");
    EXPECT_FALSE(MoveFileExA(path("empty").c_str(), path("folder").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "empty"));

    // With the flag the target is replaced; to a new name either way.
    EXPECT_TRUE(MoveFileExA(path("a.txt").c_str(), path("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    EXPECT_EQ(contents("b.txt"), "a");
    // A target that does not exist needs no flag.
    EXPECT_TRUE(MoveFileExA(path("b.txt").c_str(), path("c.txt").c_str(), 0));
    EXPECT_EQ(contents("c.txt"), "a");
    EXPECT_TRUE(MoveFileExA(path("empty").c_str(), path("moved").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "moved"));

    EXPECT_FALSE(MoveFileExA(path("none.txt").c_str(), path("d.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, NamesThatDoNotConvertAreInvalid)
{
    // Each call below fails with ERROR_INVALID_NAME, not a not-found code, because the name cannot
    // be converted.
    std::string bad = path("\x81"); // a lead byte without its trail byte
    EXPECT_EQ(open("\x81", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(GetFileAttributesA(bad.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(DeleteFileA(bad.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(Files, LetterCaseLookup)
{
    writeFile(dir / "Data" / "b.TXT", "upper");
    // b.TXT and B.txt differ only in case. B.txt sorts first because 'B' is 0x42 and 'b' is 0x62,
    // so data\b.txt, which matches neither exactly, resolves to B.txt.
    writeFile(dir / "Data" / "B.txt", "lower");
    writeFile(dir / "Data" / "exact.txt", "exact");
    writeFile(dir / "Data" / "EXACT.txt", "EXACT");
    // Written as it exists: that entry. Otherwise the first match in sorted order.
    std::string p;
    ASSERT_TRUE(compat::hostPath(path("data\\b.txt").c_str(), false, p));
    EXPECT_EQ(p, path("Data/B.txt"));
    // exact.txt matches an entry as written and is taken, even though EXACT.txt sorts earlier.
    ASSERT_TRUE(compat::hostPath(path("DATA/exact.txt").c_str(), false, p));
    EXPECT_EQ(p, path("Data/exact.txt"));
    ASSERT_TRUE(compat::hostPath(path("data/EXACT.txt").c_str(), false, p));
    EXPECT_EQ(p, path("Data/EXACT.txt"));

    // A creating call makes the last component as written, inside the found folder.
    HANDLE h = open("DATA\\New.Bin", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(dir / "Data" / "New.Bin"));
    h = open("data/new.bin", GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(Files, FullPathNameIsLexical)
{
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // The working folder is switched so relative names resolve inside the temporary folder, and it
    // is put back at the end.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::string cwd = dir.path().string();
    struct Case {
        const char* name;
        std::string full;
        const char* filePart; // null: none
    };
    const Case cases[] = {
        {"a\\b\\..\\c.txt", cwd + "/a/c.txt", "c.txt"},
        {"./x/./y", cwd + "/x/y", "y"},
        {"/p/q/../../../r", "/r", "r"},
        {"\\abs\\dir\\", "/abs/dir/", nullptr},
        {"\x95\x5C.txt", cwd + "/\x95\x5C.txt", "\x95\x5C.txt"},
    };
    for (const Case& c : cases) {
        char buffer[4096];
        // A non-null start value shows that GetFullPathNameA sets the file part to null when the
        // name ends in a separator.
        char* part = reinterpret_cast<char*>(1);
        DWORD n = GetFullPathNameA(c.name, sizeof buffer, buffer, &part);
        // The return value is the length without the terminating NUL.
        EXPECT_EQ(n, c.full.size()) << c.name;
        EXPECT_EQ(std::string(buffer), c.full) << c.name;
        if (c.filePart == nullptr)
            EXPECT_EQ(part, nullptr) << c.name;
        else
            EXPECT_STREQ(part, c.filePart) << c.name;
    }
    char tiny[4];
    // abc needs cwd plus "/abc", which is cwd.size() + 4 characters, plus one for the NUL. The
    // 4-byte buffer is too small, so that required size is returned.
    EXPECT_EQ(GetFullPathNameA("abc", sizeof tiny, tiny, nullptr), cwd.size() + 5);
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(Files, ModuleFileName)
{
    char buffer[4096];
    // A null module means the running program, whose name is an absolute path to a regular file.
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(GetFileAttributesA(buffer), FILE_ATTRIBUTE_NORMAL);
    char small[4];
    // A too-small buffer returns its own size, sets ERROR_INSUFFICIENT_BUFFER and is cut to 3
    // characters plus the NUL.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[3], '\0');
}

} // namespace
