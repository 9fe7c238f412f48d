/*
 * Tests FileHandle open modes, creation of missing files, share flags and errors on a closed
 * handle. It also tests FileInputStream and FileOutputStream for byte layout, seeking, backslash
 * and letter-case lookup, and multibyte names. The FileStreams fixture gives each test a fresh
 * temporary folder and holds the code page at 932 for the whole test. So narrow path strings are
 * read as code page 932 bytes, and path() joins names onto that folder.
 */
#include "compat/testing/codepage.h"
#include "compat/windows.h"
#include "platform/io/FileHandle.h"
#include "platform/io/FileInputStream.h"
#include "platform/io/FileOutputStream.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace nuvo::io;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class FileStreams : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
    // dir is declared before pin, so the folder exists before the code page is pinned and outlives
    // the pin.
    compat::testing::ScopedCodePage pin{932};
};

TEST_F(FileStreams, OpenModes)
{
    struct Case {
        uint32_t mode;
        bool opens;
        std::string contentAfter;
        uint64_t position;
    };
    const Case cases[] = {
        {0x82, true, "", 0},             // write only, default creation: CREATE_ALWAYS, then the (empty) end
        {0x8A, true, "hello", 5},        // OPEN_ALWAYS keeps the content, then the end
        {0x01, true, "hello", 0},        // read only: OPEN_EXISTING at the start
        {0x0F, false, "hello", 0},       // creation field 0x0C is invalid
        {0x1F, false, "hello", 0},       // 0x1C invalid
        {0x3F, false, "hello", 0},       // 0x3C invalid
        {0x16, true, "", 0},             // TRUNCATE_EXISTING
        {0x23, false, "hello", 0},       // CREATE_NEW on an existing file
        {0x13, true, "hello", 0},        // OPEN_EXISTING read/write
    };
    // Each case rewrites "hello" first, so every mode starts from the same file. seek(0, 1) moves
    // by zero from the current position and so reports where the open left it.
    for (const Case& c : cases) {
        writeFile(dir / "f.bin", "hello");
        FileHandle f;
        f.open(path("f.bin"), c.mode, kShareAuto);
        EXPECT_EQ(f.isOpen(), c.opens) << std::hex << c.mode;
        if (f.isOpen()) {
            EXPECT_EQ(f.seek(0, 1), c.position) << std::hex << c.mode;
        }
        f.close();
        EXPECT_FALSE(f.isOpen());
        // The content is read after close, so it reflects what the open mode did to the file:
        // kept, truncated or emptied.
        EXPECT_EQ(readFile(dir / "f.bin"), c.contentAfter) << std::hex << c.mode;
    }
}

TEST_F(FileStreams, CreationOfMissingFiles)
{
    struct Case {
        uint32_t mode;
        bool creates;
    };
    // Each mode runs against a file deleted just before, and the file's existence must match
    // whether the handle opened.
    const Case cases[] = {{0x02, true}, {0x03, false}, {0x0B, true}, {0x13, false},
                          {0x17, false}, {0x22, true}, {0x06, true},  {0x01, false}};
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "m.bin");
        FileHandle f;
        f.open(path("m.bin"), c.mode, kShareAuto);
        EXPECT_EQ(f.isOpen(), c.creates) << std::hex << c.mode;
        EXPECT_EQ(std::filesystem::exists(dir / "m.bin"), c.creates) << std::hex << c.mode;
        f.close();
    }
}

// Under kShareAuto, any mode that writes shares nothing, read-only shares reads, and no access
// shares both. Explicit share values here are 3 for both and 2 for write only.
TEST_F(FileStreams, ShareFlagsFollowTheAutomaticRule)
{
    EXPECT_EQ(FileHandle::shareFlags(kOpenWrite, kShareAuto), 0u);
    EXPECT_EQ(FileHandle::shareFlags(kOpenRead | kOpenWrite, kShareAuto), 0u);
    EXPECT_EQ(FileHandle::shareFlags(kOpenRead, kShareAuto), FILE_SHARE_READ);
    EXPECT_EQ(FileHandle::shareFlags(0, kShareAuto), FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(FileHandle::shareFlags(kOpenWrite, 3), FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(FileHandle::shareFlags(kOpenRead, 2), FILE_SHARE_WRITE);
}

// Every operation on a never-opened handle throws IOException. Streams built on a missing file or
// folder construct without throwing, report closed, and throw on first use.
TEST_F(FileStreams, ClosedHandleThrows)
{
    FileHandle f;
    char b[4];
    EXPECT_THROW(f.read(b, 4), IOException);
    EXPECT_THROW(f.write(b, 4), IOException);
    EXPECT_THROW(f.seek(0, 0), IOException);

    FileInputStream in(path("missing.bin"));
    EXPECT_FALSE(in.isOpen());
    EXPECT_THROW(in.readByte(), IOException);
    FileOutputStream out(path("no/such/folder/x.bin"));
    EXPECT_FALSE(out.isOpen());
    EXPECT_THROW(out.writeByte(1), IOException);
}

TEST_F(FileStreams, WriteReadSeekRoundTrip)
{
    {
        FileOutputStream out(path("r.bin"));
        ASSERT_TRUE(out.isOpen());
        // The layout is 4 bytes of the int, lowest byte first, then a 32-bit length 3, "abc", and
        // the low byte 0xFE of 0x1FE. That makes 4 + 4 + 3 + 1 = 12 bytes.
        writeInt32(out, 0x01020304);
        writeString(out, "abc");
        out.writeByte(0x1FE);
    }
    EXPECT_EQ(readFile(dir / "r.bin"), std::string("\4\3\2\1\3\0\0\0abc\xFE", 12));
    FileInputStream in(path("r.bin"));
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(readInt32(in), 0x01020304);
    // 10 is only an upper limit, and the stored length 3 decides how much is read.
    EXPECT_EQ(readString(in, 10), "abc");
    EXPECT_EQ(in.readByte(), 0xFE);
    EXPECT_EQ(in.readByte(), -1);
    // Origin 2 counts from the end: 12 - 4 = 8, the offset of 'a'.
    EXPECT_EQ(in.handle().seek(-4, 2), 8u);
    EXPECT_EQ(in.readByte(), 'a');
    // Origin 1 counts from the current position: readByte left it at 9, so 9 + 1 = 10.
    EXPECT_EQ(in.handle().seek(1, 1), 10u);
    EXPECT_EQ(in.handle().seek(2, 7), 2u); // any other origin is the start
    char buffer[20];
    // From offset 2 only 10 bytes remain, so a demand for 20 throws IOFormatException.
    EXPECT_THROW(in.handle().readFully(buffer, 20), IOFormatException);
    // A position before the start is refused with IOException.
    EXPECT_THROW(in.handle().seek(-100, 0), IOException);
}

TEST_F(FileStreams, BackslashesAndLetterCaseFindTheFile)
{
    writeFile(dir / "data" / "img" / "a.iar", "IAR");
    // The file was created in lower case with "/" separators. It must still open through
    // backslashes and other letter case.
    FileInputStream in(path("") + "Data\\IMG\\A.IAR");
    ASSERT_TRUE(in.isOpen());
    char buffer[8];
    EXPECT_EQ(in.read(buffer, 8), 3u);
    EXPECT_EQ(std::string(buffer, 3), "IAR");
}

TEST_F(FileStreams, Cp932NameWithTrailByte5C)
{
    // The name's second byte is 0x5C, the same value as a backslash, and must stay part of the
    // character rather than split the path.
    std::string name = path("") + "\x95\x5C"; // 表
    {
        FileOutputStream out(name);
        ASSERT_TRUE(out.isOpen());
        out.writeByte('x');
    }
    // The file lands directly in dir under the UTF-8 form of the name, not in a subfolder.
    EXPECT_TRUE(std::filesystem::exists(dir / "\xE8\xA1\xA8"));
    // The compat GetFileAttributesA accepts the same code page 932 name and reports an ordinary
    // file.
    EXPECT_EQ(GetFileAttributesA(name.c_str()), FILE_ATTRIBUTE_NORMAL);
    FileInputStream in(name);
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(in.readByte(), 'x');
}

} // namespace
