/*
 * Checks that stepping one stage from one seed always gives the same digest. It is run twice in
 * this process and once each in two child copies of this executable, whose fresh heap memory is
 * filled with different bytes. runStage builds and steps the stage, then gathers the digest plus
 * counts that show the play moved. childDigest spawns the binary filtered to PrintDigest, which
 * runs only when the marker variable is set and prints the digest for the parent to parse.
 */
#include "tests/support/field_stage.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kSteps = 3600;
constexpr uint32_t kSeed = 20261215u;
constexpr const char* kChildVariable = "RO2_FIELD_DIGEST_CHILD";

struct StageRun {
    uint64_t digest = 0;
    int objects = 0;
    int pushes = 0;
    int grounded = 0;
};

StageRun runStage(uint32_t seed)
{
    boost::shared_ptr<lumo::FieldModel> model = testsupport::determinismStage().build(seed);
    StageRun run;
    for (int i = 0; i < kSteps; ++i) {
        model->step();
        // Only events whose kind is 16 are counted into pushes.
        for (int e = 0; e < model->getEventCount(); ++e)
            run.pushes += model->getEvent(e).kind == 16 ? 1 : 0;
    }
    run.digest = testsupport::digestModel(*model);
    run.objects = model->getObjectCount();
    for (int i = 0; i < run.objects; ++i) {
        const auto* t = dynamic_cast<const lumo::BasicToken*>(model->getObject(i).get());
        run.grounded += t && t->isOnGround() ? 1 : 0;
    }
    return run;
}

// Runs this executable's child test with heap memory filled with the byte
// and answers the digest it prints.
uint64_t childDigest(int fillByte)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes into the pipe, and the child's copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=FieldDeterminismChild.PrintDigest";
    std::vector<std::string> owned;
    owned.push_back(std::string(kChildVariable) + "=1");
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = asan ? std::string(asan) + ":" : std::string();
    // If the stage read uninitialised heap memory, fill bytes 0x00 and 0xa5 would give different
    // digests; MALLOC_PERTURB_ hands glibc malloc the same byte when ASan is absent.
    asanOptions += "malloc_fill_byte=" + std::to_string(fillByte) + ":max_malloc_fill_size=1073741824";
    owned.push_back("ASAN_OPTIONS=" + asanOptions);
    owned.push_back("MALLOC_PERTURB_=" + std::to_string(fillByte));
    std::vector<char*> envp;
    // GTEST_ variables are left out so the parent's filter or sharding settings cannot change what
    // the child runs.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("GTEST_", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
            entry.rfind("MALLOC_PERTURB_=", 0) == 0)
            continue;
        envp.push_back(*e);
    }
    for (std::string& s : owned)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write end, fgets would never see end of file.
    close(fds[1]);
    uint64_t digest = 0;
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    // Reading before waitpid keeps a child with much output from blocking on a full pipe; the last
    // FIELD-DIGEST line wins and other gtest lines fail the sscanf.
    while (out && std::fgets(line, sizeof(line), out)) {
        uint64_t value = 0;
        if (std::sscanf(line, "FIELD-DIGEST %" SCNx64, &value) == 1)
            digest = value;
    }
    if (out)
        std::fclose(out);
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that crashed or failed answers 0, whatever it printed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 0;
    }
    return digest;
}

TEST(FieldDeterminismChild, PrintDigest)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "runs as a child of FieldDeterminismTest";
    std::printf("FIELD-DIGEST %016" PRIx64 "\n", runStage(kSeed).digest);
}

TEST(FieldDeterminismTest, SameSeedSameDigestInThisAndOtherProcesses)
{
    const StageRun first = runStage(kSeed);
    // The stage really plays: tokens were pushed, some fell out, most rest.
    EXPECT_GT(first.pushes, 100);
    EXPECT_GT(first.objects, 100);
    // For example, 150 objects need at least 76 grounded.
    EXPECT_GT(first.grounded, first.objects / 2);
    const StageRun second = runStage(kSeed);
    EXPECT_EQ(first.digest, second.digest);
    EXPECT_EQ(childDigest(0x00), first.digest);
    EXPECT_EQ(childDigest(0xa5), first.digest);
}

TEST(FieldDeterminismTest, AnotherSeedAnotherDigest)
{
    EXPECT_NE(runStage(kSeed).digest, runStage(kSeed + 1).digest);
}

TEST(FieldDeterminismTest, DigestFollowsEveryRecordedPart)
{
    auto model = testsupport::determinismStage().build(kSeed);
    testsupport::runSteps(*model, 130);
    const uint64_t base = testsupport::digestModel(*model);
    auto token = model->getObject(5);
    const auto velocity = token->getVelocity();
    // Moving one velocity component by the smallest float step must change the digest, and
    // restoring it exactly must bring the digest back.
    token->setVelocity({velocity.x, velocity.y, std::nextafter(velocity.z, 1.0f)});
    EXPECT_NE(testsupport::digestModel(*model), base);
    token->setVelocity(velocity);
    EXPECT_EQ(testsupport::digestModel(*model), base);
    // Drawing one number advances the engine, whose state the digest also covers.
    model->getRandomEngine()();
    EXPECT_NE(testsupport::digestModel(*model), base);
}

} // namespace
