/*
 * Tests the per-thread last-error value, the mapping from errno to Windows error codes, and the
 * handle table that owns kernel objects. The handle tests use Probe, which reports its own
 * destruction through a flag. They check when closing a handle destroys the object, when it does
 * not, and how stale handles are refused.
 */
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, IsPerThread)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    DWORD seen = 0;
    // The join comes before the checks, so seen has been written and the thread's own SetLastError
    // has already run.
    std::thread([&] {
        seen = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    // A new thread starts at ERROR_SUCCESS rather than seeing the error set on the calling thread.
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(LastError, ErrnoTable)
{
    const std::pair<int, DWORD> table[] = {
        {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND}, {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED}, {EEXIST, ERROR_FILE_EXISTS},    {ENOSPC, ERROR_DISK_FULL},
        {EBADF, ERROR_INVALID_HANDLE}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {EXDEV, ERROR_GEN_FAILURE},
        // A full disk, and a file past the process's size limit, are causes of their own.
        {EDQUOT, ERROR_DISK_FULL},     {EFBIG, ERROR_FILE_TOO_LARGE},  {EROFS, ERROR_WRITE_PROTECT},
    };
    for (auto [err, code] : table) {
        compat::setLastErrorFromErrno(err);
        // Printing err on failure names the errno that mapped wrongly.
        EXPECT_EQ(GetLastError(), code) << err;
    }
}

// Records its destruction through the pointer, so the caller's flag must outlive the Probe.
struct Probe : compat::KernelObject {
    explicit Probe(bool* destroyed) : destroyed(destroyed) {}
    ~Probe() override { *destroyed = true; }
    bool* destroyed;
};

TEST(Handles, CloseReleasesTheObjectAndRefusesStaleHandles)
{
    bool destroyed = false;
    // The count is compared relative to its starting value, so handles left over from other tests
    // do not matter.
    size_t before = compat::liveHandleCount();
    HANDLE h = compat::registerHandle(std::make_shared<Probe>(&destroyed));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_NE(compat::lookupHandleAs<Probe>(h), nullptr);
    EXPECT_EQ(compat::liveHandleCount(), before + 1);

    // The table held the only reference, so closing the handle destroys the Probe at once.
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(compat::liveHandleCount(), before);

    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(compat::lookupHandle(h), nullptr);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Handles, ObjectOutlivesItsHandleWhileHeld)
{
    bool destroyed = false;
    HANDLE h = compat::registerHandle(std::make_shared<Probe>(&destroyed));
    // The returned shared_ptr shares ownership, so closing the handle drops only the table's
    // reference.
    std::shared_ptr<Probe> held = compat::lookupHandleAs<Probe>(h);
    CloseHandle(h);
    EXPECT_FALSE(destroyed);
    held.reset();
    EXPECT_TRUE(destroyed);
}

} // namespace
