// Cursors: standard ids, the program's cursor resources and what SetCursor shows.
#include "compat/testing/cursor.h"
#include "compat/testing/resources.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using compat::testing::describeCursor;

TEST(CursorTest, StandardCursorsAreSharedHandles)
{
    // Each id is a small integer cast to a pointer, so the failure message prints it as a number
    // and describeCursor's standard field is compared with that number.
    const LPCSTR ids[] = {IDC_ARROW, IDC_IBEAM,  IDC_WAIT, IDC_CROSS, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE,
                          IDC_SIZENS, IDC_SIZEALL, IDC_NO,  IDC_HAND,  IDC_APPSTARTING, IDC_HELP};
    for (LPCSTR id : ids) {
        HCURSOR c = LoadCursorA(nullptr, id);
        ASSERT_NE(c, nullptr) << reinterpret_cast<uintptr_t>(id);
        // Loading the same id again must return the handle already made, not a second cursor.
        EXPECT_EQ(LoadCursorA(nullptr, id), c) << "loaded once";
        const auto info = describeCursor(c);
        EXPECT_TRUE(info.valid);
        EXPECT_EQ(info.standard, uint32_t(reinterpret_cast<uintptr_t>(id)));
        // Standard cursors carry no resource name.
        EXPECT_TRUE(info.resource.empty());
    }
    // An id outside the standard list yields null, and describeCursor reports a null handle as
    // invalid.
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(100)), nullptr);
    EXPECT_FALSE(describeCursor(nullptr).valid);
}

TEST(CursorTest, ProgramResourcesLoadInEitherCase)
{
    // Program cursors are looked up by name in the executable's own module, which
    // GetModuleHandleA(nullptr) returns.
    HINSTANCE program = GetModuleHandleA(nullptr);
    for (const char* name : {"ID_CURSOR_20", "ID_CURSOR_HAND"}) {
        HCURSOR c = LoadCursorA(program, name);
        ASSERT_NE(c, nullptr) << name;
        // A program cursor reports the name it was loaded under and a standard id of 0.
        EXPECT_EQ(describeCursor(c).resource, name);
        EXPECT_EQ(describeCursor(c).standard, 0u);
    }
    // The lookup ignores case: the lower-case name gives the very same handle.
    EXPECT_EQ(LoadCursorA(program, "id_cursor_20"), LoadCursorA(program, "ID_CURSOR_20"));
    // Names the program's resources do not hold give null, with no fallback cursor.
    EXPECT_EQ(LoadCursorA(program, "ID_CURSOR_DEFAULT"), nullptr);
    EXPECT_EQ(LoadCursorA(program, "ID_CURSOR_21"), nullptr);
}

TEST(CursorTest, DamagedResourcesAreRefused)
{
    HINSTANCE program = GetModuleHandleA(nullptr);
    HRSRC res = FindResourceA(program, "ID_CURSOR_HAND", RT_CURSOR);
    ASSERT_NE(res, nullptr);
    // The good resource's bytes are copied out once so each damaged variant can start from them.
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(program, res)));
    const std::vector<uint8_t> good(bytes, bytes + SizeofResource(program, res));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Only the first 60 bytes are kept.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 60);
    std::vector<uint8_t> hotSpotOutside = good;
    hotSpotOutside[0] = 40; // beyond the 32-pixel picture
    std::vector<uint8_t> notBmp = good;
    notBmp[4] = 'X';
    // An empty resource, one of five bytes, the cut copy and two copies with one byte changed;
    // every one must fail to load.
    const Case cases[] = {{"TEST_CURSOR_EMPTY", {}}, {"TEST_CURSOR_SHORT", {1, 0, 1, 0, 'B'}},
                          {"TEST_CURSOR_CUT", cut}, {"TEST_CURSOR_HOT", hotSpotOutside},
                          {"TEST_CURSOR_NOTBMP", notBmp}};
    for (const Case& c : cases) {
        // Each scoped resource exists only for its own iteration, so no case sees another's bytes.
        compat::testing::ScopedResource scoped("1", c.name, c.bytes);
        EXPECT_EQ(LoadCursorA(program, c.name), nullptr) << c.name;
    }
    // The unchanged bytes under a new name do load, so the refusals above come from the damage and
    // not from registering a resource.
    compat::testing::ScopedResource scoped("1", "TEST_CURSOR_GOOD", good);
    EXPECT_NE(LoadCursorA(program, "TEST_CURSOR_GOOD"), nullptr);
}

TEST(CursorTest, SetCursorAnswersThePreviousOne)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    // Showing the arrow first makes it the cursor that the next call replaces.
    SetCursor(arrow);
    // Counted after the first call: the two calls below, the null one included, raise it by
    // exactly 2.
    const uint64_t count = compat::testing::getSetCursorCount();
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(compat::testing::getShownCursor(), hand);
    EXPECT_EQ(SetCursor(nullptr), hand);
    EXPECT_EQ(compat::testing::getShownCursor(), nullptr);
    EXPECT_EQ(compat::testing::getSetCursorCount(), count + 2);
    // A handle that is no cursor shows none.
    SetCursor(reinterpret_cast<HCURSOR>(uintptr_t(0x30)));
    EXPECT_EQ(compat::testing::getShownCursor(), nullptr);
}

} // namespace

namespace {

// Window procedure that passes every message to DefWindowProcA.
LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// With a window, SDL's video is up: showing each cursor makes its SDL cursor
// (or finds the driver makes none) without harm.
TEST(CursorTest, ShowingEveryCursorWithAWindow)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(WNDCLASSEXA);
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "compat cursor test";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "compat cursor test", "cursor", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HINSTANCE program = GetModuleHandleA(nullptr);
    std::vector<HCURSOR> all;
    // Seven standard cursors plus the two program cursors, nine handles in all.
    for (LPCSTR id : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_SIZEALL, IDC_HAND, IDC_HELP})
        all.push_back(LoadCursorA(nullptr, id));
    all.push_back(LoadCursorA(program, "ID_CURSOR_20"));
    all.push_back(LoadCursorA(program, "ID_CURSOR_HAND"));
    // A second round shows each cursor again after it has already been shown once.
    for (int round = 0; round < 2; ++round) {
        for (HCURSOR c : all) {
            ASSERT_NE(c, nullptr);
            SetCursor(c);
            EXPECT_EQ(compat::testing::getShownCursor(), c);
        }
    }
    // The arrow is shown again before the window is destroyed.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    DestroyWindow(window);
}

} // namespace
