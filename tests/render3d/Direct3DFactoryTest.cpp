/*
 * Checks, each in a child process of its own, how nuvo::d3d::getDirect3D behaves when the
 * Direct3DCreate9 export is hidden or its result is forced to E_FAIL. In both cases it must return
 * null on every call and show exactly one error box. Once it has a factory, it must keep returning
 * that pointer. Each child reports through std::_Exit, so the harness compares only the exit code.
 */
#include "render3d/RenderDevice.h"

#include "compat/testing/d3d9.h"
#include "compat/testing/messagebox.h"
#include "compat/testing/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// getDirect3D keeps its first result for the whole process, so each failure
// runs in a process of its own.
TEST(GetDirect3DDeathTest, AMissingFactoryShowsOneBoxOverManyCalls)
{
    // The threadsafe style re-runs the test binary for the child, so the child starts with no
    // cached getDirect3D result.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr output; only exit code 0 passes.
    EXPECT_EXIT(
        {
            compat::testing::setExportHidden("d3d9.dll", "Direct3DCreate9", true);
            compat::testing::takeMessageBoxes();
            bool ok = nuvo::d3d::getDirect3D() == nullptr && nuvo::d3d::getDirect3D() == nullptr &&
                      nuvo::d3d::getDirect3D() == nullptr;
            const auto boxes = compat::testing::takeMessageBoxes();
            ok = ok && boxes.size() == 1 &&
                 boxes[0].text == "Cannot found Direct3DCreate9 in the d3d9.dll.\nPlease install the latest DirectX "
                                  "runtime." &&
                 boxes[0].caption == "Error Report" && boxes[0].owner == nullptr;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The export is present here, but its result is forced to fail, so the second box text applies;
// two calls are enough to show the box is not repeated.
TEST(GetDirect3DDeathTest, ANullFactoryResultShowsItsBoxOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            compat::testing::forceD3DResult("Direct3DCreate9", E_FAIL);
            compat::testing::takeMessageBoxes();
            bool ok = nuvo::d3d::getDirect3D() == nullptr && nuvo::d3d::getDirect3D() == nullptr;
            const auto boxes = compat::testing::takeMessageBoxes();
            ok = ok && boxes.size() == 1 &&
                 boxes[0].text == "Direct3DCreate9() failed.\nPlease install the latest DirectX runtime." &&
                 boxes[0].caption == "Error Report";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The first call uses the real export. Any new lookup after the export is hidden would fail and
// show a box. Getting the same pointer back with no box therefore shows that the first result is
// reused.
TEST(GetDirect3DDeathTest, TheFactoryIsCalledOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IDirect3D9* first = nuvo::d3d::getDirect3D();
            compat::testing::setExportHidden("d3d9.dll", "Direct3DCreate9", true);
            const bool ok = first != nullptr && nuvo::d3d::getDirect3D() == first &&
                            compat::testing::takeMessageBoxes().empty();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
