// The application-data folder, the user's name and folder creation.
#include "compat/windows.h"

#include "compat/testing/codepage.h"
#include "compat/testing/user_name.h"
#include "tests/support/settings_sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>


// The data home is two levels below a fresh temporary folder that does not exist yet. Asking for
// the folder creates it.
TEST(ShellFolders, AppDataIsTheDataHomeMadeWhenMissing)
{
    testsupport::TempDir dir;
    std::string home = (dir / "deep" / "share").string();
    testsupport::ScopedEnv env("XDG_DATA_HOME", home);
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(std::string(path), home);
    EXPECT_TRUE(std::filesystem::is_directory(home));
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA | CSIDL_FLAG_CREATE, TRUE));
    EXPECT_EQ(std::string(path), home);
    // Only CSIDL_APPDATA is answered; any other folder id gives E_INVALIDARG.
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0005 /* documents */, nullptr, 0, path), E_INVALIDARG);
}

TEST(ShellFolders, AFolderLongerThanTheBufferFails)
{
    testsupport::TempDir dir;
    // The temporary folder plus 250 + 1 + 20 characters exceeds MAX_PATH, so the call fails
    // instead of truncating the path.
    testsupport::ScopedEnv env("XDG_DATA_HOME", (dir / std::string(250, 'x')).string() + "/" + std::string(20, 'y'));
    char path[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path), E_FAIL);
}

TEST(UserName, AnswersTheNameWithSizesAsWindowsDoes)
{
    compat::testing::ScopedCodePage cp{932};
    // The name is set in UTF-8; converted to code page 932 it takes 4 bytes.
    compat::testing::setUserName("\xe5\xa4\xaa\xe9\x83\x8e"); // 太郎
    char buffer[UNLEN + 1];
    DWORD size = 2;
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // The needed size, 4 bytes plus the NUL = 5, is written back even when the buffer is too
    // small.
    EXPECT_EQ(size, 5u);
    size = sizeof buffer;
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(buffer), "\x91\xbe\x98\x59");
    // Makes the following calls fail until resetUserName.
    compat::testing::setUserNameFails();
    size = sizeof buffer;
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    compat::testing::resetUserName();
    size = sizeof buffer;
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    // After the reset the real user's name comes back, so the test checks only that it is
    // non-empty.
    EXPECT_GT(size, 1u);
}

TEST(CreateDirectory, MakesOneLevelAndTellsWhyNot)
{
    compat::testing::ScopedCodePage cp{932};
    testsupport::TempDir dir;
    std::string base = dir.path().string();
    // Backslash separators are accepted and mapped to the host's separators.
    EXPECT_TRUE(CreateDirectoryA((base + "\\a").c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a"));
    EXPECT_FALSE(CreateDirectoryA((base + "\\a").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA((base + "\\missing\\b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // The second byte, 0x5C, is the backslash code, so the path splitting must treat the two bytes
    // as one code page 932 character. The name lands on disk as UTF-8.
    EXPECT_TRUE(CreateDirectoryA((base + "\\\x83\x5c").c_str(), nullptr)); // ソ
    EXPECT_TRUE(std::filesystem::is_directory(dir / "\xe3\x82\xbd"));
}
