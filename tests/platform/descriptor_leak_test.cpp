// Opening files again and again keeps the number of open descriptors: hob
// archives (valid, cut short, missing) and the file streams.
#include "platform/hob/HobFile.h"
#include "platform/io/FileInputStream.h"
#include "platform/io/FileOutputStream.h"
#include "platform/io/ScopedFileHandle.h"
#include "tests/support/hob_writer.h"
#include "tests/support/open_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;

namespace {

// With this many loads, leaking even one descriptor per load shows as a difference of 2000 in the
// count.
constexpr int kLoads = 2000;

// Calls load once before counting, so any descriptor a first call opens and keeps is not mistaken
// for a leak. The kLoads calls that follow must then leave the count exactly where it was.
void expectNoDescriptorLeak(const char* what, const std::function<void()>& load)
{
    SCOPED_TRACE(what);
    load();
    const size_t before = openDescriptorCount();
    for (int i = 0; i < kLoads; ++i)
        load();
    EXPECT_EQ(openDescriptorCount(), before);
}

// Opens and fully loads an archive; false when it is refused.
bool loadArchive(const std::string& path)
{
    hob::HobFile f;
    try {
        f.open(path);
        f.loadAllCollections();
        return true;
    } catch (const hob::IOException&) {
        return false;
    }
}

// Builds an archive with root -> sub -> x.bin and a copy missing its last three bytes. The two
// ASSERTs prove that one loads and the other is refused, so each leak loop exercises the intended
// path, success or failure.
TEST(DescriptorLeak, HobArchivesCloseOnEveryPath)
{
    TempDir dir;
    HobWriter w;
    uint32_t data = w.addData("DATA");
    HobCollection sub;
    sub.children.push_back(HobChild::block("x.bin", data));
    uint32_t subId = w.addCollection(sub);
    HobCollection root;
    root.children.push_back(HobChild::collection("sub", subId));
    w.setRoot(w.addCollection(root));
    const std::string bytes = w.build();
    const std::string good = (dir / "good.hob").string(), cut = (dir / "cut.hob").string();
    writeFile(good, bytes);
    writeFile(cut, bytes.substr(0, bytes.size() - 3));
    ASSERT_TRUE(loadArchive(good));
    ASSERT_FALSE(loadArchive(cut));

    expectNoDescriptorLeak("valid archive", [&] { loadArchive(good); });
    expectNoDescriptorLeak("cut archive", [&] { loadArchive(cut); });
    expectNoDescriptorLeak("missing archive", [&] { loadArchive((dir / "none.hob").string()); });
}

TEST(DescriptorLeak, OwnedHandlesCloseWhenTheOwnerGoes)
{
    TempDir dir;
    const std::string path = (dir / "f.bin").string();
    writeFile(path, "abc");
    const size_t before = openDescriptorCount();
    {
        nuvo::io::ScopedFileHandle a(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
        ASSERT_TRUE(a.isOpen());
        EXPECT_EQ(openDescriptorCount(), before + 1);
        // Moving hands the one handle over; the moved-from owner holds none.
        nuvo::io::ScopedFileHandle b(std::move(a));
        EXPECT_FALSE(a.isOpen());
        EXPECT_TRUE(b.isOpen());
        nuvo::io::ScopedFileHandle c(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
        EXPECT_EQ(openDescriptorCount(), before + 2);
        // The count falls from before + 2 to before + 1, so assigning closed the handle c already
        // held before it took b's.
        c = std::move(b); // c's own handle is closed first
        EXPECT_EQ(openDescriptorCount(), before + 1);
        char got[3];
        // c now holds the handle first opened by a, still at offset 0, so all three bytes come
        // back.
        EXPECT_EQ(c->read(got, 3), 3u);
    }
    EXPECT_EQ(openDescriptorCount(), before);
    // Through an exception.
    try {
        nuvo::io::ScopedFileHandle a(path, nuvo::io::kOpenRead, nuvo::io::kShareAuto);
        char got[4];
        // readFully throws when it asks for 4 bytes and only 3 exist. The count checked after the
        // catch shows the destructor closed the handle while the exception unwound.
        a->readFully(got, 4); // three bytes only
        FAIL() << "a short read must throw";
    } catch (const nuvo::io::IOException&) {
    }
    EXPECT_EQ(openDescriptorCount(), before);

    // The streams must close their files when they go out of scope, on the read side and the write
    // side alike.
    expectNoDescriptorLeak("input stream", [&] { nuvo::io::FileInputStream in(path); in.readByte(); });
    expectNoDescriptorLeak("output stream", [&] { nuvo::io::FileOutputStream out((dir / "o.bin").string()); out.writeByte(1); });
}

} // namespace
