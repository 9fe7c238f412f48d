// Loading files again and again keeps the number of open descriptors: saves,
// their summaries, the system file and scenario files, valid, cut short,
// corrupt and missing.
#include "script/ZetReader.h"
#include "tests/support/ContextRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/open_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;

namespace {

// With 2000 loads per path, a leak of one descriptor per load shows up as a difference of 2000.
constexpr int kLoads = 2000;

// Runs the load kLoads times; the count of open descriptors must not move.
void expectNoDescriptorLeak(const char* what, const std::function<void()>& load)
{
    // Labels any failure from this call with the path being tested.
    SCOPED_TRACE(what);
    load(); // anything opened once and kept for good (caches) is opened now
    const size_t before = openDescriptorCount();
    for (int i = 0; i < kLoads; ++i)
        load();
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(DescriptorLeak, ContextFilesCloseOnEveryPath)
{
    TempDir dir;
    ProbeHolder vars, varA, decoder, persistent;
    // rig and sys use separate probe sets in the same directory, and only sys writes the system
    // context file.
    ContextRig rig(dir.path().string(), {{"Vars", &vars}, {"VarA", &varA}, {"Decoder", &decoder}}, 0x21);
    ContextRig sys(dir.path().string(), {{"PersistentVars", &persistent}}, 0x21);
    vars.value = 7;
    rig.manager->takeSnapshot();
    const std::string good = (dir / "good.kzd").string();
    ASSERT_TRUE(rig.manager->saveContextFile(good));
    ASSERT_TRUE(sys.manager->saveSystemContext());
    const std::string goodBytes = readFile(good);
    const std::string systemBytes = readFile(sys.manager->getSystemContextPath());
    const std::string cut = (dir / "cut.kzd").string();
    // The cut file keeps only the first half of the valid save.
    writeFile(cut, goodBytes.substr(0, goodBytes.size() / 2));
    std::string corruptBytes = goodBytes;
    corruptBytes[3] ^= 0x40; // the header no longer matches
    const std::string corrupt = (dir / "corrupt.kzd").string();
    writeFile(corrupt, corruptBytes);
    const std::string missing = (dir / "missing.kzd").string();

    // Each file is first checked to load or fail as intended, so the loops below really take the
    // success or failure paths they are named for.
    ASSERT_TRUE(rig.manager->loadContextFile(good));
    ASSERT_FALSE(rig.manager->loadContextFile(cut));
    ASSERT_FALSE(rig.manager->loadContextFile(corrupt));
    ASSERT_TRUE(rig.manager->readFileSummary(good, nullptr));
    ASSERT_FALSE(rig.manager->readFileSummary(corrupt, nullptr));

    expectNoDescriptorLeak("valid save", [&] { rig.manager->loadContextFile(good); });
    expectNoDescriptorLeak("cut save", [&] { rig.manager->loadContextFile(cut); });
    expectNoDescriptorLeak("corrupt save", [&] { rig.manager->loadContextFile(corrupt); });
    // The missing path is never created, so this load fails without finding a file.
    expectNoDescriptorLeak("missing save", [&] { rig.manager->loadContextFile(missing); });
    expectNoDescriptorLeak("valid summary", [&] { rig.manager->readFileSummary(good, nullptr); });
    expectNoDescriptorLeak("cut summary", [&] { rig.manager->readFileSummary(cut, nullptr); });
    expectNoDescriptorLeak("corrupt summary", [&] { rig.manager->readFileSummary(corrupt, nullptr); });
    expectNoDescriptorLeak("missing summary", [&] { rig.manager->readFileSummary(missing, nullptr); });
    expectNoDescriptorLeak("slot summary", [&] { rig.manager->readSlotSummary(3, nullptr); });
    expectNoDescriptorLeak("valid system file", [&] { sys.manager->loadSystemContext(); });
    // The system file is cut by three bytes only after the valid loop, because that loop needs the
    // whole file.
    writeFile(sys.manager->getSystemContextPath(), systemBytes.substr(0, systemBytes.size() - 3));
    expectNoDescriptorLeak("cut system file", [&] { sys.manager->loadSystemContext(); });
}

TEST(DescriptorLeak, ScenarioFilesCloseOnEveryPath)
{
    TempDir dir;
    // A four-byte code makes a small valid scenario, and dropping its last five bytes gives the
    // cut one.
    const std::string bytes = ZetBuilder().code(std::string("\x01\x02\x03\x04", 4)).bytes();
    const std::string good = (dir / "good.zet").string();
    const std::string cut = (dir / "cut.zet").string();
    writeFile(good, bytes);
    writeFile(cut, bytes.substr(0, bytes.size() - 5));
    {
        qel::ZetReader r;
        ASSERT_TRUE(r.readFile(good));
        qel::ZetReader c;
        ASSERT_FALSE(c.readFile(cut));
    }
    // A fresh reader for each load makes its destruction part of every iteration.
    expectNoDescriptorLeak("valid scenario", [&] { qel::ZetReader().readFile(good); });
    expectNoDescriptorLeak("cut scenario", [&] { qel::ZetReader().readFile(cut); });
    expectNoDescriptorLeak("missing scenario", [&] { qel::ZetReader().readFile((dir / "none.zet").string()); });
}

} // namespace
