// Opening documents: no shell line, one argument, options refused, headless
// runs record instead of starting.
#include "compat/windows.h"

#include "compat/testing/codepage.h"
#include "compat/testing/shell.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// ShellExecuteA reports success as a value above 32 and failure as a small error code in the
// HINSTANCE. Casting to intptr_t lets the tests compare it with those codes.
intptr_t openResult(const char* verb, const char* file, const char* parameters = nullptr)
{
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, verb, file, parameters, nullptr, SW_SHOWNORMAL));
}

TEST(ShellOpen, HeadlessRunsRecordTheDocumentAndRefuseWhatIsNotOne)
{
    // Drains records left by earlier tests, so the count below sees only this test's opens.
    compat::testing::takeShellOpens();
    // Under code page 932 the ANSI file name is converted to UTF-8 in the record.
    compat::testing::ScopedCodePage cp{932};
    EXPECT_EQ(openResult(nullptr, ""), intptr_t(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(openResult(nullptr, nullptr), intptr_t(ERROR_FILE_NOT_FOUND));
    // A document starting with '-' would be read as an option by the handler, so it is refused.
    EXPECT_EQ(openResult(nullptr, "-x"), intptr_t(SE_ERR_ACCESSDENIED));
    EXPECT_EQ(openResult("print", "a.txt"), intptr_t(SE_ERR_NOASSOC));
    EXPECT_EQ(openResult(nullptr, "a.txt", "--flag"), intptr_t(SE_ERR_NOASSOC));
    // Only the two accepted opens below are recorded; the refused calls leave no record.
    EXPECT_GT(openResult("open", "https://example.org/a b"), 32);
    EXPECT_GT(openResult(nullptr, "\x91\xbe\x98\x59.txt"), 32); // 太郎.txt
    const auto opens = compat::testing::takeShellOpens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].utf8File, "https://example.org/a b");
    EXPECT_EQ(opens[0].showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(opens[1].utf8File, "\xe5\xa4\xaa\xe9\x83\x8e.txt");
}

TEST(ShellOpen, TheHandlerGetsTheTextAsOneArgumentWithoutAShell)
{
    testsupport::TempDir dir;
    const std::filesystem::path log = dir / "args.txt";
    const std::filesystem::path program = dir / "xdg-open";
    {
        // The script writes the argument count and the first argument to a temporary file, then
        // moves it into place. The polling loop therefore sees the log only once it is complete.
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << log.string() << ".tmp'\nmv '" << log.string()
               << ".tmp' '" << log.string() << "'\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The temporary folder is put first on PATH so the fake xdg-open is found before any installed
    // one.
    testsupport::ScopedEnv env("PATH", dir.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
    compat::testing::setShellOpenUsesPrograms(true);
    const std::string text = "https://example.org/a b;$(touch pwned)`touch pwned`";
    EXPECT_GT(openResult(nullptr, text.c_str()), 32);
    compat::testing::setShellOpenUsesPrograms(false);
    // The handler may finish after ShellExecuteA returns, so the loop polls for up to 500 × 10 ms
    // = 5 s.
    for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(log);
    std::stringstream got;
    got << in.rdbuf();
    // "1" shows that the whole text arrived as a single argument. The absent files show that its
    // command substitutions were never run by a shell.
    EXPECT_EQ(got.str(), "1\n" + text + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

} // namespace
