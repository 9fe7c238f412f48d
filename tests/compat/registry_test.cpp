// The registry over settings files: values and their types across runs, keys,
// the read-only machine file, delayed and atomic writes, several processes at
// once and broken lines.
#include "compat/windows.h"

#include "compat/testing/codepage.h"
#include "compat/testing/registry.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::readFile;
using testsupport::SettingsSandbox;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Each test gets its own settings sandbox, code page 932 and a list that collects the registry's
// reports. Members start in declaration order: sandbox first, so dir binds to a sandbox already
// built, then the code page, then reports, which the constructor's reporter fills.
struct RegistryTest : ::testing::Test {
    SettingsSandbox sandbox;
    const TempDir& dir = sandbox.dir();
    compat::testing::ScopedCodePage cp{932};
    std::vector<std::string> reports;

    RegistryTest()
    {
        // The lambda captures this, so the destructor clears the reporter. Without that, the
        // registry would later push into the vector of a destroyed fixture.
        compat::setRegistryReporter([this](const std::string& text) { reports.push_back(text); });
    }
    ~RegistryTest() override { compat::setRegistryReporter({}); }

    std::filesystem::path userFile() const { return sandbox.userFile(); }

    // Uses EXPECT rather than ASSERT, since ASSERT_* only works in functions returning void. On
    // failure this returns nullptr and the caller decides whether to stop.
    static HKEY create(const char* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  LSTATUS(ERROR_SUCCESS));
        return key;
    }
    static void setString(HKEY key, const char* name, const std::string& text)
    {
        // The size counts the terminating zero, so "hello" is stored as 6 bytes. An ASSERT failing
        // here ends only this helper, not the test.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 DWORD(text.size() + 1)),
                  LSTATUS(ERROR_SUCCESS));
    }
    static void setDword(HKEY key, const char* name, DWORD v)
    {
        // Passes the four bytes of v in host order, the same bytes dwordBytes builds for
        // comparisons.
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
                  LSTATUS(ERROR_SUCCESS));
    }
    // Type and data of a value, or type REG_NONE when it cannot be read.
    static std::pair<DWORD, std::string> query(HKEY root, const char* path, const char* name)
    {
        // Opens its own KEY_READ handle, so it sees only what has reached the file, not unwritten
        // changes held by another open handle.
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return {REG_NONE, "no key"};
        DWORD type = 0;
        DWORD size = 0;
        std::pair<DWORD, std::string> out{REG_NONE, "no value"};
        // The first call has no buffer and only learns the size; the second reads, and the result
        // is cut to the size that call reports. The "no key" and "no value" texts only tell the
        // two REG_NONE cases apart in failure messages.
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::string data(size, '\0');
            if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
                ERROR_SUCCESS)
                out = {type, data.substr(0, size)};
        }
        RegCloseKey(key);
        return out;
    }
    // Uses the same host byte order as setDword, so comparisons hold whatever the machine's
    // endianness.
    static std::string dwordBytes(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
};

// The names of the values the tests write: text value i, and value i of process p.
std::string textValueName(size_t i)
{
    // For example, i = 3 gives "s3".
    std::string name = "s";
    name += std::to_string(i);
    return name;
}
std::string processValueName(int p, int i)
{
    // For example, p = 2 and i = 7 give "p2v7", so each process writes names no other process
    // uses.
    std::string name = "p";
    name += std::to_string(p);
    name += 'v';
    name += std::to_string(i);
    return name;
}

} // namespace

TEST_F(RegistryTest, ValuesKeepTheirBytesAndTypesAcrossARestart)
{
    // Each case pairs a label, printed when an expectation fails, with the exact bytes to store.
    struct Case {
        const char* what;
        std::string text;
    };
    // Every case must come back byte for byte with its trailing zero. This includes bytes with no
    // exact UTF-8 form, a lone lead byte at the end and an embedded zero.
    const std::vector<Case> texts = {
        {"plain", "640x480"},
        {"empty", ""},
        {"code page 932 text", "\x93\xfa\x96\x7b\x8c\xea"},      // 日本語
        {"trail byte 0x5C", "\x83\x5c\x83\x74\x83\x67"},        // ソフト
        {"half-width katakana", "\xb1\xb2\xb3"},
        {"duplicate mapping", "\x87\x90\xed\x40"},              // NEC and IBM rows: no exact UTF-8 round trip
        {"invalid bytes", std::string("\x81\x20\xff\x80\xa0\xfd", 6)},
        {"lone lead byte at the end", "abc\x81"},
        {"quote, backslash, controls", "a\"b\\c\nd\re\tf\x7f"},
        {"embedded zero", std::string("a\0b", 3)},
        {"escape look-alike", "\\x41 \\\" ]"},
    };
    HKEY key = create("SOFTWARE\\Maker\\Game");
    ASSERT_NE(key, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = textValueName(i);
        // Uses data() with an explicit size rather than a C string, so "a\0b" is stored as all 4
        // bytes: a, zero, b, zero.
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(texts[i].text.data()),
                                 DWORD(texts[i].text.size() + 1)),
                  LSTATUS(ERROR_SUCCESS));
    }
    // Zero, the all-ones maximum and 42 check that a DWORD keeps every bit.
    setDword(key, "zero", 0);
    setDword(key, "big", 0xFFFFFFFFu);
    setDword(key, "answer", 42);
    setString(key, "\x93\xfa\x96\x7b", "named in code page 932");
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));

    // Drops what the process holds in memory, so the queries below read the file as a new run
    // would.
    compat::testing::forgetSettings();
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = textValueName(i);
        auto [type, data] = query(HKEY_CURRENT_USER, "SOFTWARE\\Maker\\Game", name.c_str());
        EXPECT_EQ(type, DWORD(REG_SZ)) << texts[i].what;
        // The stored zero is part of the data, so "640x480" reads back as 8 bytes.
        EXPECT_EQ(data, texts[i].text + std::string(1, '\0')) << texts[i].what;
    }
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\Maker\\Game", "zero"), std::make_pair(DWORD(REG_DWORD), dwordBytes(0)));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\Maker\\Game", "big"),
              std::make_pair(DWORD(REG_DWORD), dwordBytes(0xFFFFFFFFu)));
    // Path and value name are matched without regard to case.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "software\\MAKER\\game", "ANSWER"),
              std::make_pair(DWORD(REG_DWORD), dwordBytes(42)));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\Maker\\Game", "\x93\xfa\x96\x7b").second,
              std::string("named in code page 932") + '\0');

    // The file is readable text: code page 932 text appears as UTF-8.
    std::string file = readFile(userFile());
    // Backslashes in a section name are doubled in the file.
    EXPECT_NE(file.find("[SOFTWARE\\\\Maker\\\\Game]"), std::string::npos) << file;
    // 42 is written as eight lowercase hex digits, 0000002a.
    EXPECT_NE(file.find("\"answer\"=dword:0000002a"), std::string::npos) << file;
    // The value name set in code page 932 above is searched for as UTF-8 bytes in quotes.
    EXPECT_NE(file.find("\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\""), std::string::npos) << file;
    // None of these values, the invalid bytes included, causes a report.
    EXPECT_TRUE(reports.empty());
}

TEST_F(RegistryTest, NamesDifferingInCaseAreOneValueWithItsFirstSpelling)
{
    HKEY key = create("SOFTWARE\\M\\A");
    setDword(key, "Volume", 1);
    // The same name in other case overwrites the value, which keeps the spelling "Volume". The
    // file therefore holds dword 2 under "Volume" and nothing under "VOLUME".
    setDword(key, "VOLUME", 2);
    // a cp932 trail byte in the letter range is not a letter
    setDword(key, "\x83\x41", 3); // ア
    // The two trail bytes are 0x41 and 0x61; read as ASCII they would be one name in two cases.
    // Values 3 and 4 staying apart shows that case folding passes over trail bytes.
    setDword(key, "\x83\x61", 4); // ャ
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    compat::testing::forgetSettings();
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "volume").second, dwordBytes(2));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "\x83\x41").second, dwordBytes(3));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "\x83\x61").second, dwordBytes(4));
    std::string file = readFile(userFile());
    EXPECT_NE(file.find("\"Volume\"=dword:00000002"), std::string::npos) << file;
    EXPECT_EQ(file.find("VOLUME"), std::string::npos) << file;
}

TEST_F(RegistryTest, DeletedValueIsGoneAfterARestart)
{
    HKEY key = create("SOFTWARE\\M\\A\\keybindings");
    setString(key, "Scenario.Save", "Ctrl+S");
    setString(key, "Scenario.Load", "Ctrl+L");
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A\\keybindings", 0, KEY_ALL_ACCESS, &key),
              LSTATUS(ERROR_SUCCESS));
    // Matching ignores case, so this removes "Scenario.Save". The next call then finds nothing and
    // gets ERROR_FILE_NOT_FOUND, just like a name never written.
    EXPECT_EQ(RegDeleteValueA(key, "scenario.save"), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(RegDeleteValueA(key, "Scenario.Save"), LSTATUS(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValueA(key, "absent"), LSTATUS(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));

    // After a restart the deletion holds and the other value is untouched.
    compat::testing::forgetSettings();
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A\\keybindings", "Scenario.Save").first, DWORD(REG_NONE));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A\\keybindings", "Scenario.Load").second,
              std::string("Ctrl+L") + '\0');
}

TEST_F(RegistryTest, KeysAreMadeWithTheirParentsAndTrailingSeparatorsNameTheSameKey)
{
    HKEY key = nullptr;
    // A failed open leaves the handle null.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_READ, &key), LSTATUS(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);

    DWORD how = 0;
    // One call makes SOFTWARE, M and A; the trailing backslash adds no empty key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &how),
              LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(how, DWORD(REG_CREATED_NEW_KEY));
    setDword(key, "x", 7);
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));

    // Different case and no trailing separator name the same key, so it is reported as opened, not
    // created.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\m\\a", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &how),
              LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(how, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M", 0, KEY_READ, &parent), LSTATUS(ERROR_SUCCESS));
    HKEY child = nullptr;
    // A path relative to an open handle reaches the same key as the full path.
    ASSERT_EQ(RegOpenKeyExA(parent, "A", 0, KEY_READ, &child), LSTATUS(ERROR_SUCCESS));
    DWORD v = 0;
    // A size of 4 fits the DWORD, and the type pointer may be null.
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(child, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(v, 7u);
    RegCloseKey(child);
    RegCloseKey(parent);

    // An empty key survives a restart; a trail byte 0x5C is no separator.
    RegCloseKey(create("SOFTWARE\\\x83\x5c"));
    compat::testing::forgetSettings();
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\\x83\x5c", 0, KEY_READ, &key), LSTATUS(ERROR_SUCCESS));
    RegCloseKey(key);
    // The path cut at the lead byte names no key, so the 0x5C was kept inside the name and not
    // taken as a separator.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\\x83", 0, KEY_READ, &key), LSTATUS(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, QueryAnswersSizesTypesAndRefusals)
{
    HKEY key = create("K");
    setString(key, "s", "hello");
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer only type and size come back: 5 letters plus the zero make 6.
    EXPECT_EQ(RegQueryValueExA(key, "s", nullptr, &type, nullptr, &size), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 6u);
    char small[3];
    // A 3-byte buffer is too small: the call answers ERROR_MORE_DATA and sets size to the 6
    // needed.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "s", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              LSTATUS(ERROR_MORE_DATA));
    EXPECT_EQ(size, 6u);
    // A buffer with no size pointer is refused outright.
    EXPECT_EQ(RegQueryValueExA(key, "s", nullptr, &type, reinterpret_cast<BYTE*>(small), nullptr),
              LSTATUS(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegQueryValueExA(key, "none", nullptr, &type, nullptr, &size), LSTATUS(ERROR_FILE_NOT_FOUND));
    // A REG_DWORD must be 4 bytes, so 2 is refused.
    EXPECT_EQ(RegSetValueExA(key, "d", 0, REG_DWORD, reinterpret_cast<const BYTE*>("ab"), 2),
              LSTATUS(ERROR_INVALID_PARAMETER));
    // REG_BINARY values are not stored at all.
    EXPECT_EQ(RegSetValueExA(key, "b", 0, REG_BINARY, reinterpret_cast<const BYTE*>("ab"), 2),
              LSTATUS(ERROR_NOT_SUPPORTED));
    // REG_SZ without its zero gets one
    EXPECT_EQ(RegSetValueExA(key, "nz", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(RegQueryValueExA(key, "nz", nullptr, &type, nullptr, &size), LSTATUS(ERROR_SUCCESS));
    // 3 bytes were given and 4 stored, since the added zero counts in the size.
    EXPECT_EQ(size, 4u);
    RegCloseKey(key);

    HKEY readOnly = nullptr;
    // A KEY_READ handle may read but may neither set nor delete.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &readOnly), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(RegSetValueExA(readOnly, "s", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteValueA(readOnly, "s"), LSTATUS(ERROR_ACCESS_DENIED));
    RegCloseKey(readOnly);
    // The handle was closed just above, so a second close and any later use give
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(readOnly), LSTATUS(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegQueryValueExA(readOnly, "s", nullptr, &type, nullptr, &size), LSTATUS(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, WritesWaitForTheCloseAndTheWritingHandleSeesThemFirst)
{
    HKEY key = create("SOFTWARE\\M\\A");
    // A set value is held by the handle and not written until the handle is closed.
    setDword(key, "pending", 5);
    EXPECT_EQ(readFile(userFile()).find("pending"), std::string::npos);
    DWORD v = 0;
    DWORD size = 4;
    // The writing handle reads back its own unwritten value.
    EXPECT_EQ(RegQueryValueExA(key, "pending", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
              LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(v, 5u);
    // query opens a separate handle, which sees only the file and so finds nothing yet.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "pending").first, DWORD(REG_NONE));
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    // After the close the value is in the file, and every new handle sees it.
    EXPECT_NE(readFile(userFile()).find("\"pending\"=dword:00000005"), std::string::npos);
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "pending").second, dwordBytes(5));
}

TEST_F(RegistryTest, AFailedWriteLeavesTheOldFileWhole)
{
    HKEY key = create("SOFTWARE\\M\\A");
    setDword(key, "kept", 1);
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    // Keeps the file as written by a successful close, to compare after the failed one.
    std::string before = readFile(userFile());

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_ALL_ACCESS, &key), LSTATUS(ERROR_SUCCESS));
    setDword(key, "kept", 2);
    setString(key, "lost", std::string(100000, 'x'));
    compat::testing::setSettingsWriteFails(true);
    // Every change of this handle rides on this close, so its failure loses both kept = 2 and
    // lost.
    EXPECT_EQ(RegCloseKey(key), LSTATUS(ERROR_DISK_FULL));
    compat::testing::setSettingsWriteFails(false);

    // The old file is unchanged byte for byte.
    EXPECT_EQ(readFile(userFile()), before);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(userFile().parent_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the file and its lock remain, so the failed write left no temporary file behind.
    EXPECT_EQ(names, (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
    compat::testing::forgetSettings();
    // After a restart kept is still 1 and lost does not exist.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "kept").second, dwordBytes(1));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "lost").first, DWORD(REG_NONE));
}

TEST_F(RegistryTest, ProcessesWritingAtOnceKeepEachOthersValues)
{
    // The key exists before the fork, so the children only open it.
    RegCloseKey(create("SOFTWARE\\M\\A"));
    constexpr int kProcesses = 4;
    constexpr int kValues = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // In the child, each value takes its own open, set and close. 4 processes times 15 values
        // make 60 separate writes of the one file, racing one another.
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                HKEY key = nullptr;
                if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
                    ++failures;
                    continue;
                }
                const std::string name = processValueName(p, i);
                DWORD v = DWORD(p * 100 + i);
                // Each failing call adds one to failures, since ERROR_SUCCESS is 0.
                failures += RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != 0;
                failures += RegCloseKey(key) != ERROR_SUCCESS;
            }
            // _exit ends the child without running the fixture's destructor or the test
            // framework's teardown inherited from the parent. The exit status is the child's only
            // report.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal, or one that exited with 1, fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    compat::testing::forgetSettings();
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = processValueName(p, i);
            // Every one of the 60 values must survive; for example, p3v14 holds 3 × 100 + 14 =
            // 314. A write that replaced the file from an old copy would lose another process's
            // values.
            EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", name.c_str()).second, dwordBytes(DWORD(p * 100 + i)))
                << name;
        }
    }
}

TEST_F(RegistryTest, MachineValuesAreReadFromTheFirstFileAlongTheListAndNeverWritten)
{
    std::string machineText = "[SOFTWARE\\\\M\\\\A]\n\"UserDataDirType\"=dword:00000003\n";
    writeFile(dir / "xdg" / "ro2" / "registry.ini", machineText);
    // The machine file path is the file just written in the sandbox.
    EXPECT_EQ(compat::machineSettingsFilePath(), (dir / "xdg" / "ro2" / "registry.ini").string());
    // The value is readable under HKEY_LOCAL_MACHINE.
    EXPECT_EQ(query(HKEY_LOCAL_MACHINE, "SOFTWARE\\M\\A", "UserDataDirType").second, dwordBytes(3));
    // The user's tree does not see machine values.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "UserDataDirType").first, DWORD(REG_NONE));

    HKEY key = nullptr;
    // Any request for write access to a machine key is refused. Creating is refused even when it
    // asks only for KEY_READ.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\M\\A", 0, KEY_ALL_ACCESS, &key),
              LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\M\\A", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
              LSTATUS(ERROR_ACCESS_DENIED));
    DWORD v = 1;
    // Setting a value directly on the machine root is refused too.
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              LSTATUS(ERROR_ACCESS_DENIED));
    // Read access is granted, but writes and deletes through that handle are still refused, and
    // closing it succeeds.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\M\\A", 0, KEY_READ, &key), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteValueA(key, "UserDataDirType"), LSTATUS(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    // The machine file keeps its exact text.
    EXPECT_EQ(readFile(dir / "xdg" / "ro2" / "registry.ini"), machineText);
}

TEST_F(RegistryTest, BrokenLinesAreSkippedWithOneReportEachAndDroppedByTheNextWrite)
{
    // The file mixes CRLF and LF endings. It also has a section header with no closing bracket,
    // values outside any section and spaces around "=".
    writeFile(userFile(), "; comment\n"
                          "\"orphan\"=dword:1\n"
                          "[SOFTWARE\\\\M\\\\A]\r\n"
                          "\"good\"=dword:0000002A\r\n"
                          "\"bad dword\"=dword:123456789\n"
                          "\"bad escape\"=\"\\q\"\n"
                          "\"unterminated\"=\"abc\n"
                          "garbage\n"
                          "  \"text\" = \"kept\"  \n"
                          "[SOFTWARE\\\\broken\n"
                          "\"lost\"=dword:1\n"
                          "[SOFTWARE\\\\M\\\\B]\n"
                          "\"invalid utf8\"=\"\xff\xfe\"\n"
                          "\"other\"=dword:2\n");
    // "2A" in capitals is read as 42, and a CRLF line is read like any other.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "good").second, dwordBytes(42));
    // Spaces around the name, the "=" and after the value are ignored.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "text").second, std::string("kept") + '\0');
    // A valid section header after the broken ones is read normally.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\B", "other").second, dwordBytes(2));
    // Eight lines are reported, each once. The first report is for the value before any section,
    // the last for the invalid UTF-8.
    ASSERT_EQ(reports.size(), 8u);
    EXPECT_NE(reports[0].find("line 2:"), std::string::npos) << reports[0];
    EXPECT_NE(reports[7].find("line 13:"), std::string::npos) << reports[7];

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_ALL_ACCESS, &key), LSTATUS(ERROR_SUCCESS));
    // The write rewrites the file from what was read, so the broken lines are not carried into it.
    setDword(key, "new", 1);
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    // Writing does not read or report the broken lines again.
    EXPECT_EQ(reports.size(), 8u); // not reported again by the write
    reports.clear();
    compat::testing::forgetSettings();
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "good").second, dwordBytes(42));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "new").second, dwordBytes(1));
    // After the restart the rewritten file parses with no report, and both good and new are there.
    EXPECT_TRUE(reports.empty());
}

TEST_F(RegistryTest, AnUnreadableSettingsFileIsNeverReplaced)
{
    // The file is 17 << 20 = 17,825,792 bytes of comment characters.
    std::string big(17u << 20, ';');
    writeFile(userFile(), big);
    // Nothing is read from the file, and it is reported.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "K", "v").first, DWORD(REG_NONE));
    EXPECT_FALSE(reports.empty());
    HKEY key = nullptr;
    // Creating a key is refused rather than writing a new file over the unreadable one, which
    // keeps its size.
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(std::filesystem::file_size(userFile()), big.size());
}

// The names in the user's settings folder, sorted.
std::vector<std::string> settingsFolderNames(const std::filesystem::path& file)
{
    // The names are sorted so that comparisons do not depend on directory order.
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(file.parent_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RegistryTest, AFileCutShortIsKeptAsideAndTheSettingsStartFromDefaults)
{
    HKEY key = create("SOFTWARE\\M\\A");
    // Twenty values give a file of many lines for the cuts below.
    for (int i = 0; i < 20; ++i)
        setString(key, ("bind" + std::to_string(i)).c_str(), "Scenario.Save:Ctrl+S");
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    const std::string whole = readFile(userFile());
    // A whole file starts with a header line naming format 2 and ends with the end line. Each cut
    // below removes all or part of that end line.
    ASSERT_EQ(whole.rfind("; Settings of ro2, format 2,", 0), 0u) << whole.substr(0, 80);
    const std::string endLine = "; End of the settings of ro2.\n";
    ASSERT_EQ(whole.substr(whole.size() - endLine.size()), endLine);

    struct Cut {
        const char* where;
        size_t size;
    };
    // Each damaged file is kept under a name of its own, never over the copy of an earlier one.
    const std::string file = userFile().string();
    std::vector<std::string> kept;
    // There are four cuts: half the file, just before the end line, five bytes short of the end
    // (inside the end line), and the header line alone.
    for (const Cut& cut : {Cut{"in the middle", whole.size() / 2}, Cut{"before the end line", whole.size() - endLine.size()},
                           Cut{"inside the end line", whole.size() - 5}, Cut{"after the first line", whole.find('\n') + 1}}) {
        SCOPED_TRACE(cut.where);
        writeFile(userFile(), whole.substr(0, cut.size));
        compat::testing::forgetSettings();
        // The report comes from the read at the query, not from forgetSettings. Clearing here
        // therefore still leaves exactly the one report to check.
        reports.clear();
        EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "bind0").first, DWORD(REG_NONE));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("is damaged"), std::string::npos) << reports[0];
        // The first copy is file.bak, then file-2.bak, file-3.bak and file-4.bak. With one copy
        // kept, kept.size() + 1 = 2.
        const std::string name = kept.empty() ? file + ".bak" : file + "-" + std::to_string(kept.size() + 1) + ".bak";
        EXPECT_NE(reports[0].find("kept as " + name), std::string::npos) << reports[0];
        kept.push_back(whole.substr(0, cut.size));
        // Every earlier copy must still hold its own cut text.
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(readFile(i == 0 ? file + ".bak" : file + "-" + std::to_string(i + 1) + ".bak"), kept[i]) << i;
        // The damaged file is moved away, not left in place.
        EXPECT_FALSE(std::filesystem::exists(userFile()));
    }
    // The next write starts a whole file again.
    key = create("SOFTWARE\\M\\A");
    setDword(key, "fresh", 1);
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    compat::testing::forgetSettings();
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "fresh").second, dwordBytes(1));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "bind0").first, DWORD(REG_NONE));
}

// The program names the copies; a name already taken (a copy of an earlier
// run, or a file of the player's) is passed over, never replaced.
TEST_F(RegistryTest, ADamagedFileIsKeptUnderTheNameGivenAndNeverOverAnother)
{
    const std::string file = userFile().string();
    std::vector<std::string> asked;
    // The namer gets the file's path and an attempt count starting at 1. Its result is used unless
    // a file of that name already exists.
    compat::setDamagedSettingsNamer([&asked](const std::string& path, int attempt) {
        asked.push_back(path + " " + std::to_string(attempt));
        return path + ".kept" + std::to_string(attempt);
    });
    // The header line is present but there is no end line, and the text stops inside a DWORD.
    const std::string cut = "; Settings of ro2, format 2, one section per key. Written whole by the program.\n"
                            "[SOFTWARE\\\\M\\\\A]\n\"v\"=dword:0000";
    writeFile(userFile(), cut);
    // This file takes the first name the namer will give.
    writeFile(file + ".kept1", "mine");
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "v").first, DWORD(REG_NONE));
    // The namer is cleared right away so that later reads use the default names.
    compat::setDamagedSettingsNamer({});
    // Attempt 1 was taken, so the namer was asked twice and the copy went to .kept2 while "mine"
    // stayed.
    EXPECT_EQ(asked, (std::vector<std::string>{file + " 1", file + " 2"}));
    EXPECT_EQ(readFile(file + ".kept1"), "mine");
    EXPECT_EQ(readFile(file + ".kept2"), cut);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("kept as " + file + ".kept2"), std::string::npos) << reports[0];
}

TEST_F(RegistryTest, AFileOfTheEarlierFormatIsReadAsItStands)
{
    // Written before the format was named: no format line, no end line.
    const std::string old = "; Settings of ro2, one section per key. Written whole by the program.\n"
                            "[SOFTWARE\\\\M\\\\A]\n"
                            "\"speed\"=dword:00000003\n"
                            "\"bind0\"=\"Scenario.Save:Ctrl+S\"\n\n";
    writeFile(userFile(), old);
    // The file is read in full with no format or end line. There is no report and no .bak copy,
    // unlike a file cut short.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "speed").second, dwordBytes(3));
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "bind0").second, std::string("Scenario.Save:Ctrl+S") + '\0');
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(std::filesystem::exists(userFile().string() + ".bak"));
    // Its first write gives it the lines of the present format.
    HKEY key = create("SOFTWARE\\M\\A");
    setDword(key, "speed", 4);
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    const std::string now = readFile(userFile());
    // The rewrite starts with the present header line.
    EXPECT_EQ(now.rfind("; Settings of ro2, format 2,", 0), 0u);
    compat::testing::forgetSettings();
    // A value the write did not touch carries over into the new file.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "bind0").second, std::string("Scenario.Save:Ctrl+S") + '\0');
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "speed").second, dwordBytes(4));
}

// Only the temporary files the program itself names are leftovers; copies the
// player made beside the file, whatever their names, stay.
TEST_F(RegistryTest, TemporaryFilesOfAKilledWriteAreRemovedAtTheFirstReadAndNothingElse)
{
    HKEY key = create("SOFTWARE\\M\\A");
    setDword(key, "v", 7);
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    const std::string folder = userFile().parent_path().string();
    // Two names of the program's own temporary-file form, as a killed write would leave them.
    for (const char* name : {"registry.ini.ro2-writing-ScCDeU.tmp", "registry.ini.ro2-writing-a1B2c3.tmp"})
        writeFile(folder + "/" + name, "; half a file");
    // Look-alikes must all stay: a five-character tail, a hyphen among the six, an extra suffix,
    // and unrelated names.
    const std::vector<std::string> players = {"notes.txt",
                                              "registry.ini.a1B2c3",
                                              "registry.ini.backup",
                                              "registry.ini.mybak1",
                                              "registry.ini.ro2-writing-a1B2c.tmp",
                                              "registry.ini.ro2-writing-a1B2c3.tmp.old",
                                              "registry.ini.ro2-writing-a1B2-3.tmp"};
    for (const std::string& name : players)
        writeFile(folder + "/" + name, "mine");
    compat::testing::forgetSettings();
    // The first read after the restart removes the two leftovers and still reads v.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", "v").second, dwordBytes(7));
    std::vector<std::string> expected = players;
    expected.push_back("registry.ini");
    expected.push_back("registry.ini.lock");
    std::sort(expected.begin(), expected.end());
    // The folder then holds the player's files, the settings file and its lock, and neither
    // temporary file.
    EXPECT_EQ(settingsFolderNames(userFile()), expected);
    for (const std::string& name : players)
        EXPECT_EQ(readFile(folder + "/" + name), "mine") << name;
}

// The values of a key one by one: the file's, with the handle's unwritten
// changes on top, each once.
TEST_F(RegistryTest, ValuesAreListedAsTheHandleSeesThem)
{
    HKEY key = create("SOFTWARE\\M\\A");
    setDword(key, "one", 1);
    setString(key, "Two", "zwei");
    setDword(key, "three", 3);
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
    compat::testing::forgetSettings();

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_ALL_ACCESS, &key), LSTATUS(ERROR_SUCCESS));
    // These changes are made through this handle and not yet written: one deletion, one new value,
    // and an overwrite of "Two" spelled "TWO".
    ASSERT_EQ(RegDeleteValueA(key, "three"), LSTATUS(ERROR_SUCCESS));
    setDword(key, "four", 4);
    setString(key, "TWO", "deux");
    std::vector<std::string> listed;
    char name[16];
    BYTE data[16];
    // Indexes run from 0 until ERROR_NO_MORE_ITEMS.
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        DWORD size = sizeof data;
        const LSTATUS status = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &size);
        if (status == LSTATUS(ERROR_NO_MORE_ITEMS))
            break;
        ASSERT_EQ(status, LSTATUS(ERROR_SUCCESS));
        // nameSize comes back as the name's length without its zero.
        ASSERT_EQ(nameSize, std::strlen(name));
        // DWORD data is shown by its first byte only.
        listed.push_back(std::string(name) + "=" + (type == REG_SZ ? std::string(reinterpret_cast<char*>(data))
                                                                   : std::to_string(data[0])));
        // Stops a listing that never ends.
        ASSERT_LT(index, 10u);
    }
    std::sort(listed.begin(), listed.end());
    // The deleted value is missing and four appears once. The overwrite keeps the first spelling
    // "Two" with the new text.
    EXPECT_EQ(listed, (std::vector<std::string>{"Two=deux", "four=4", "one=1"}));

    // Buffers that are too small are refused with the sizes needed.
    DWORD nameSize = 3;
    DWORD size = sizeof data;
    // The 3-character name buffer is too small for index 0, so nameSize is set to the 5 needed.
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, data, &size), LSTATUS(ERROR_MORE_DATA));
    EXPECT_EQ(nameSize, 5u); // "four" and its zero
    nameSize = sizeof name;
    size = 2;
    // A 2-byte data buffer cannot take a 4-byte DWORD, so size is set to 4.
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, data, &size), LSTATUS(ERROR_MORE_DATA));
    EXPECT_EQ(size, 4u);
    // A null name buffer is refused.
    EXPECT_EQ(RegEnumValueA(key, 0, nullptr, &nameSize, nullptr, nullptr, nullptr, nullptr),
              LSTATUS(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M", 0, KEY_READ, &key), LSTATUS(ERROR_SUCCESS));
    nameSize = sizeof name;
    // M itself holds no values, so index 0 already ends the list.
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              LSTATUS(ERROR_NO_MORE_ITEMS));
    RegCloseKey(key);
}

TEST_F(RegistryTest, AFailedWriteIsReportedOnceAndAFolderThatTakesNoFilesIsFound)
{
    // The check passes on the sandbox folder; with write failure forced it answers
    // ERROR_DISK_FULL.
    EXPECT_EQ(compat::checkUserSettingsWritable(), DWORD(ERROR_SUCCESS));
    compat::testing::setSettingsWriteFails(true);
    EXPECT_EQ(compat::checkUserSettingsWritable(), DWORD(ERROR_DISK_FULL));
    for (const char* name : {"one", "two"}) {
        HKEY key = nullptr;
        // Each creation fails with the same cause as the check.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  LSTATUS(ERROR_DISK_FULL));
        (void)name;
    }
    compat::testing::setSettingsWriteFails(false);
    // Three failures are seen but only one report is made.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("cannot be written (the disk is full)"), std::string::npos) << reports[0];

    // A settings folder that cannot be made.
    std::filesystem::create_directories(userFile().parent_path().parent_path());
    std::filesystem::remove_all(userFile().parent_path());
    writeFile(userFile().parent_path(), "a file where the folder belongs");
    EXPECT_NE(compat::checkUserSettingsWritable(), DWORD(ERROR_SUCCESS));
}

// A write listener hears the outcome of every write of the user's file, and
// the registry then reports no failure of its own. Past the process's
// file-size limit a write fails as a file too large, not as a full disk, and
// the old file stays whole.
TEST_F(RegistryTest, AWriteListenerHearsEveryWriteWithItsTrueCause)
{
    std::vector<DWORD> heard;
    // The listener hears every result, success included, and while it is set the registry reports
    // nothing itself.
    compat::setSettingsWriteListener([&heard](DWORD result) { heard.push_back(result); });
    auto writeValue = [](const std::string& text) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\M\\A", 0, KEY_ALL_ACCESS, &key),
                  LSTATUS(ERROR_SUCCESS));
        setString(key, "text", text);
        return RegCloseKey(key);
    };
    // Creating the key is the first write heard, so two successes come before the two failures.
    RegCloseKey(create("SOFTWARE\\M\\A"));
    EXPECT_EQ(writeValue("kept"), LSTATUS(ERROR_SUCCESS));
    // Every write now fails with this forced cause, which is what the close returns.
    compat::testing::setSettingsWriteError(ERROR_WRITE_PROTECT);
    EXPECT_EQ(writeValue("lost"), LSTATUS(ERROR_WRITE_PROTECT));
    EXPECT_EQ(writeValue("lost"), LSTATUS(ERROR_WRITE_PROTECT));
    compat::testing::setSettingsWriteError(ERROR_SUCCESS);
    EXPECT_EQ(heard, (std::vector<DWORD>{ERROR_SUCCESS, ERROR_SUCCESS, ERROR_WRITE_PROTECT, ERROR_WRITE_PROTECT}));
    EXPECT_TRUE(reports.empty()) << reports.front();

    const std::string before = readFile(userFile());
    ASSERT_NE(before.find("\"kept\""), std::string::npos);
    // The fork keeps the file-size limit and the ignored signal to the child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the program runs: SIGXFSZ ignored, the limit below the file's size.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // 1024 bytes is far below the file the 4000-byte value makes; the hard limit stays as
        // getrlimit gave it.
        limit.rlim_cur = 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        // This clears the child's own copy of heard, so only this write's result is counted.
        heard.clear();
        const LSTATUS answer = writeValue(std::string(4000, 'x'));
        if (answer != LSTATUS(ERROR_FILE_TOO_LARGE))
            _exit(1);
        // The exit code tells the parent which check failed; the codes are listed in the message
        // below.
        _exit(heard == std::vector<DWORD>{ERROR_FILE_TOO_LARGE} ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another answer, 2: another cause heard, 3: no limit";
    // The failed write left the old file whole.
    EXPECT_EQ(readFile(userFile()), before);
    compat::setSettingsWriteListener({});
}

TEST(SettingsFileText, FormattedTextParsesBackToTheSameKeys)
{
    compat::testing::ScopedCodePage cp{932};
    // The second key's path and value name hold bytes the file syntax uses: 0x5C as a trail byte,
    // a closing bracket and a quote. Its data reads like an escape.
    std::vector<compat::SettingsKey> keys = {
        {"SOFTWARE\\M\\A", {{"a", REG_DWORD, std::string("\x01\x02\x03\x04", 4)}, {"b", REG_SZ, std::string("x\0", 2)}}},
        {"SOFTWARE\\\x83\x5c]", {{"\x81\x20\"", REG_SZ, std::string("\\x00\0", 5)}}},
    };
    std::string text = compat::formatSettingsFile(keys);
    std::vector<std::string> broken;
    // Lines that fail to parse would be listed in broken, which must stay empty.
    auto back = compat::parseSettingsFile(text, &broken);
    EXPECT_TRUE(broken.empty());
    ASSERT_EQ(back.size(), 2u);
    // Keys come back in the order written; names, paths and data are compared, types are not.
    EXPECT_EQ(back[0].path, keys[0].path);
    ASSERT_EQ(back[0].values.size(), 2u);
    EXPECT_EQ(back[0].values[0].data, keys[0].values[0].data);
    EXPECT_EQ(back[0].values[1].data, keys[0].values[1].data);
    EXPECT_EQ(back[1].path, keys[1].path);
    ASSERT_EQ(back[1].values.size(), 1u);
    EXPECT_EQ(back[1].values[0].name, keys[1].values[0].name);
    EXPECT_EQ(back[1].values[0].data, keys[1].values[0].data);
}
