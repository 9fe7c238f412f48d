// Loads that fail, through the program over the demo (see demo_driver.h): a
// save of the story's first page cut inside its body, loaded again and again
// as the scenario's own load command would (each load runs part of the way,
// then the game goes back to its last snapshot). The heap the process holds
// stays where it was: a failed load frees what it made, and the pictures it
// made and dropped leave no heap behind that the next ones cannot reuse.
#include "tests/app/demo_driver.h"

#include "script/ContextDigest.h"
#include "script/ContextManager.h"
#include "script/UserSaveLoadProxy.h"

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define RO2_HEAP_OF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RO2_HEAP_OF_ASAN 1
#endif
#endif

#if defined(RO2_HEAP_OF_ASAN)
// The AddressSanitizer runtime's count of the bytes its allocator has handed
// out (its own heap keeps freed blocks in quarantine, so only what is in use
// tells).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using demoplay::Driver;

constexpr int kWarmUp = 5;
constexpr int kLoads = 40;

// The heap the process holds: in use under AddressSanitizer, else everything
// the C library's allocator has taken from the system, in use or free.
size_t heapHeld()
{
#if defined(RO2_HEAP_OF_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.arena + info.hblkhd;
#endif
}

TEST(DemoRun, DISABLED_FailedLoads)
{
    Driver d;
    std::vector<std::string> notes;
    d.addTitleChoiceSteps(0);
    d.steps.push_back({"a cut save loaded again and again", [&d, &notes] {
                           if (!d.pageShown() || d.holding(3))
                               return false;
                           qel::ContextManager& m = *d.assembly().getContextManager();
                           const std::string good = m.slotFileName(1);
                           const std::string cut = m.slotFileName(2);
                           EXPECT_TRUE(d.assembly().getSaveLoadProxy()->saveWithComment(good, "good"));
                           const std::string bytes = testsupport::readFile(good);
                           const size_t body = m.getGameCollector().getSnapshot().size();
                           // Near the body's end: nearly every holder loads before the end comes.
                           testsupport::writeFile(
                               cut, bytes.substr(0, bytes.size() - qel::kContextDigestBlockSize - body / 10));
                           // One after the other, as a script that loads in a loop makes them.
                           size_t before = 0;
                           for (int i = 0; i < kWarmUp + kLoads; ++i) {
                               EXPECT_FALSE(m.loadContextFile(cut)) << i;
                               if (i + 1 == kWarmUp)
                                   before = heapHeld();
                           }
                           const size_t after = heapHeld();
                           notes.push_back("heap growth " + std::to_string(after > before ? after - before : size_t(0)));
                           return true;
                       }});
    d.steps.push_back({"the page again", [&d] { return d.pageShown(); }});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
    demoplay::playInThisProcess(d, notes);
}

TEST(DemoLoads, FailedLoadsLeaveTheHeapAsItWas)
{
    ASSERT_TRUE(std::filesystem::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home, folder;
    const demoplay::RunResult run = demoplay::runChild("failedloads", "FailedLoads", home.path(), folder.path());
    demoplay::expectCleanRun(run, "yes to exit");
    long long growth = -1;
    for (const std::string& note : run.notes)
        if (note.rfind("heap growth ", 0) == 0)
            growth = std::atoll(note.c_str() + 12);
    ASSERT_GE(growth, 0) << run.output;
    // Each failed load builds the game's layers twice (part of the saved
    // game, then the last snapshot again): a heap that kept what they drop
    // grows by megabytes a load.
    EXPECT_LT(growth, 1ll << 20) << "bytes over " << kLoads << " failed loads";
}

} // namespace
