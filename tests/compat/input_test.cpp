#include "compat/windows.h"

#include "compat/testing/input.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

struct Pumped {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Pumped> pumpAll()
{
    std::vector<Pumped> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && out.size() < 100) {
        if (m.message != WM_PAINT)
            out.push_back({m.message, m.wParam, m.lParam});
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return out;
}

struct CompatInputTest : ::testing::Test {
    void SetUp() override
    {
        static bool registered = [] {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof(WNDCLASSEXA);
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = plainProc;
            wc.lpszClassName = "compat input test";
            return RegisterClassExA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window = CreateWindowExA(0, "compat input test", "", WS_OVERLAPPEDWINDOW, 50, 40, 320, 240, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        pumpAll();
    }
    void TearDown() override { DestroyWindow(window); }
    HWND window = nullptr;
};

TEST_F(CompatInputTest, KeyMessagesAndKeyState)
{
    compat::testing::pushKey(window, true, "Left Ctrl", compat::testing::kCtrl);
    compat::testing::pushKey(window, true, "C", compat::testing::kCtrl);
    compat::testing::pushKey(window, false, "C", compat::testing::kCtrl);
    compat::testing::pushKey(window, false, "Left Ctrl");
    auto msgs = pumpAll();
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[0].wParam, static_cast<WPARAM>(VK_CONTROL));
    EXPECT_EQ(msgs[1].wParam, static_cast<WPARAM>('C'));
    EXPECT_EQ(msgs[1].lParam & 0xFFFF, 1);
    EXPECT_EQ(msgs[2].message, WM_CHAR);
    EXPECT_EQ(msgs[2].wParam, 3u); // Ctrl+C
    EXPECT_EQ(msgs[3].message, WM_KEYUP);
    EXPECT_EQ(static_cast<uint32_t>(msgs[3].lParam) & 0xC0000000u, 0xC0000000u);
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
    // Toggle bit flips on each press.
    SHORT before = GetKeyState(VK_CAPITAL);
    compat::testing::pushKey(window, true, "CapsLock");
    compat::testing::pushKey(window, false, "CapsLock");
    pumpAll();
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, before & 1);
}

TEST_F(CompatInputTest, MouseMessages)
{
    compat::testing::pushMouseMove(window, 10, 20);
    compat::testing::pushMouseButton(window, 3, true, 1, 10, 20);
    compat::testing::pushMouseButton(window, 3, false, 1, 10, 20);
    compat::testing::pushMouseButton(window, 1, true, 2, 10, 20);
    auto msgs = pumpAll();
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].message, WM_SETCURSOR);
    EXPECT_EQ(msgs[0].lParam & 0xFFFF, HTCLIENT);
    EXPECT_EQ(msgs[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(msgs[1].lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(msgs[2].message, WM_RBUTTONDOWN);
    EXPECT_EQ(msgs[2].wParam & MK_RBUTTON, MK_RBUTTON);
    EXPECT_EQ(msgs[3].message, WM_RBUTTONUP);
    EXPECT_EQ(msgs[4].message, WM_LBUTTONDBLCLK);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 60);
    ASSERT_TRUE(ScreenToClient(window, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
}

TEST_F(CompatInputTest, LeaveTrackingOutsideAnswersAtOnce)
{
    compat::testing::pushMouseMove(window, 1000, 1000); // beyond the client
    pumpAll();
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&track));
    auto msgs = pumpAll();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_MOUSELEAVE);
}

TEST(CompatCursorTest, ShowCursorKeepsTheCounter)
{
    int base = compat::testing::cursorCounter();
    EXPECT_EQ(ShowCursor(FALSE), base - 1);
    EXPECT_EQ(ShowCursor(FALSE), base - 2);
    EXPECT_EQ(ShowCursor(TRUE), base - 1);
    EXPECT_EQ(ShowCursor(TRUE), base);
}

} // namespace
