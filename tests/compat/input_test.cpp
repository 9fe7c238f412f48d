/*
 * Tests the compat layer's synthetic input. Helpers in compat::testing push key, text, mouse and
 * wheel events at a test window. pumpAll then drains and dispatches the queue and records what
 * arrived, and the assertions check message order, parameters, GetKeyState and the cursor
 * position. Each test gets a fresh window from the fixture, whose class is registered once per
 * process. The modal cases install a callback that the compat layer runs while a message box, file
 * dialog or compressor chooser is up. They check which input stays with that box and which reaches
 * the window afterwards.
 */
#include "compat/windows.h"

#include "compat/testing/file_dialog.h"
#include "compat/testing/input.h"
#include "compat/testing/messagebox.h"
#include "compat/testing/vfw.h"
#include "compat/vfw/vfw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Window procedure that leaves every message to default handling, so the tests see only what the
// queue delivers.
LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

struct Pumped {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Removes and dispatches queued messages until none are left and records each one except WM_PAINT,
// which the tests never count. The 100-entry cap ends the loop if dispatching keeps adding
// messages. TranslateMessage is what turns key downs into the WM_CHAR messages the tests expect.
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
        // The function-local static runs the registration on the first SetUp only. Later fixtures
        // reuse the class, since registering the same class name twice would fail.
        static bool registered = [] {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof(WNDCLASSEXA);
            // Windows reports double clicks only to classes with CS_DBLCLKS, and MouseMessages
            // expects WM_LBUTTONDBLCLK.
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = plainProc;
            wc.lpszClassName = "compat input test";
            return RegisterClassExA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // The position fixes where client points land on screen. MouseMessages expects client
        // (10,20) at screen (60,60), so the client area starts at the window's own origin (50,40).
        window = CreateWindowExA(0, "compat input test", "", WS_OVERLAPPEDWINDOW, 50, 40, 320, 240, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Drains the creation messages so each test counts only the input it pushes itself.
        pumpAll();
    }
    void TearDown() override { DestroyWindow(window); }
    HWND window = nullptr;
};

TEST_F(CompatInputTest, KeyMessagesAndKeyState)
{
    // Ctrl goes down first, and the C events carry the kCtrl modifier, so TranslateMessage yields
    // control character 3 instead of 'c'.
    compat::testing::pushKey(window, true, "Left Ctrl", compat::testing::kCtrl);
    compat::testing::pushKey(window, true, "C", compat::testing::kCtrl);
    compat::testing::pushKey(window, false, "C", compat::testing::kCtrl);
    compat::testing::pushKey(window, false, "Left Ctrl");
    auto msgs = pumpAll();
    // Five messages: Ctrl down, C down, the WM_CHAR made from it, C up and Ctrl up.
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[0].wParam, static_cast<WPARAM>(VK_CONTROL));
    EXPECT_EQ(msgs[1].wParam, static_cast<WPARAM>('C'));
    // The low word of lParam is the repeat count, 1 for a single press.
    EXPECT_EQ(msgs[1].lParam & 0xFFFF, 1);
    EXPECT_EQ(msgs[2].message, WM_CHAR);
    EXPECT_EQ(msgs[2].wParam, 3u); // Ctrl+C
    EXPECT_EQ(msgs[3].message, WM_KEYUP);
    // Bits 30 and 31 both set mark a key-up: the key was down and is being released.
    EXPECT_EQ(static_cast<uint32_t>(msgs[3].lParam) & 0xC0000000u, 0xC0000000u);
    // Bit 0x8000 means held, so after Ctrl's release it must be clear.
    EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
    // Toggle bit flips on each press.
    SHORT before = GetKeyState(VK_CAPITAL);
    compat::testing::pushKey(window, true, "CapsLock");
    compat::testing::pushKey(window, false, "CapsLock");
    pumpAll();
    // Only the low toggle bit is compared, so the test works whatever state CapsLock started in.
    EXPECT_NE(GetKeyState(VK_CAPITAL) & 1, before & 1);
}

TEST_F(CompatInputTest, MouseMessages)
{
    // Button 3 maps to the right button and 1 to the left, as the expected messages show. The
    // count of 2 on the last press asks for a double click.
    compat::testing::pushMouseMove(window, 10, 20);
    compat::testing::pushMouseButton(window, 3, true, 1, 10, 20);
    compat::testing::pushMouseButton(window, 3, false, 1, 10, 20);
    compat::testing::pushMouseButton(window, 1, true, 2, 10, 20);
    auto msgs = pumpAll();
    ASSERT_EQ(msgs.size(), 5u);
    // A move first yields WM_SETCURSOR with hit-test HTCLIENT in the low word, then the
    // WM_MOUSEMOVE itself.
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
    // Client (10,20) plus the window origin (50,40) gives screen (60,60).
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 60);
    ASSERT_TRUE(ScreenToClient(window, &p));
    EXPECT_EQ(p.x, 10);
    // The double-click press was never released, so the left button still reads as held.
    EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
}

TEST_F(CompatInputTest, LeaveTrackingOutsideAnswersAtOnce)
{
    compat::testing::pushMouseMove(window, 1000, 1000); // beyond the client
    pumpAll();
    // The pointer is already outside the window, so TME_LEAVE yields WM_MOUSELEAVE at once rather
    // than waiting for a move out.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, HOVER_DEFAULT};
    EXPECT_TRUE(TrackMouseEvent(&track));
    auto msgs = pumpAll();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, WM_MOUSELEAVE);
}

// ---- input given while a box or dialog is up ----

struct ModalCase {
    const char* name;
    compat::testing::ModalKind kind;
    // Opens the modal UI with the given owner. The test expects the setInputUnderModal callback to
    // have run by the time it returns.
    std::function<void(HWND)> show;
};

const ModalCase kModalCases[] = {
    {"message box", compat::testing::ModalKind::MessageBox,
     [](HWND owner) { MessageBoxA(owner, "Go on?", "Question", MB_YESNO); }},
    {"file dialog", compat::testing::ModalKind::FileDialog,
     [](HWND owner) {
         char file[260] = "";
         OPENFILENAMEA ofn{};
         ofn.lStructSize = sizeof(ofn);
         ofn.hwndOwner = owner;
         ofn.lpstrFile = file;
         ofn.nMaxFile = sizeof file;
         // The answer is queued before the dialog opens, so the dialog has a path to return.
         compat::testing::queueFileDialogAnswer("/tmp/play.avi");
         GetSaveFileNameA(&ofn);
     }},
    {"compressor choice", compat::testing::ModalKind::CompressorChoice,
     [](HWND owner) {
         COMPVARS cv{};
         cv.cbSize = sizeof(cv);
         // Likewise queues the codec the chooser will report before it is shown.
         compat::testing::queueCompressorChoice(mmioFOURCC('F', 'F', 'V', '1'));
         ICCompressorChoose(owner, 0, nullptr, nullptr, &cv, nullptr);
     }},
};

// Installs the callback for input under a modal and clears it on destruction, so an ASSERT that
// leaves the loop early does not leave the hook set for later cases or tests.
struct ScopedInputUnderModal {
    explicit ScopedInputUnderModal(std::function<void(compat::testing::ModalKind)> give)
    {
        compat::testing::setInputUnderModal(std::move(give));
    }
    ~ScopedInputUnderModal() { compat::testing::setInputUnderModal({}); }
};

// Formats messages as message:wParam pairs for the failure output when a count does not match.
std::string describe(const std::vector<Pumped>& msgs)
{
    std::string text;
    for (const Pumped& m : msgs)
        text += std::to_string(m.message) + ":" + std::to_string(m.wParam) + " ";
    return text;
}

// Keys, clicks, characters and wheel turns given while the box is up stay
// with it; what came before it, pointer moves and the releases of what was
// held before it reach the window, and nothing is left down.
TEST_F(CompatInputTest, InputGivenToABoxStaysWithIt)
{
    for (const ModalCase& c : kModalCases) {
        SCOPED_TRACE(c.name);
        // Held before the box: Shift and the right button, read by the window.
        compat::testing::pushMouseButton(window, 1, false, 1, 5, 5);
        compat::testing::pushKey(window, true, "Left Shift", compat::testing::kShift);
        compat::testing::pushMouseButton(window, 3, true, 1, 5, 5);
        pumpAll();
        ASSERT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
        ASSERT_TRUE(GetKeyState(VK_RBUTTON) & 0x8000);
        // Pressed just before the box and not read yet.
        compat::testing::pushKey(window, true, "A");
        bool given = false;
        ScopedInputUnderModal under([&](compat::testing::ModalKind kind) {
            EXPECT_EQ(kind, c.kind);
            given = true;
            // Of everything pushed while the box is up, only the move and the releases of Shift
            // and the right button are expected to reach the window. Those two were held before
            // the box opened.
            compat::testing::pushKey(window, true, "G");
            compat::testing::pushText(window, "g");
            compat::testing::pushKey(window, false, "G");
            compat::testing::pushMouseMove(window, 30, 40);
            compat::testing::pushMouseButton(window, 1, true, 1, 30, 40);
            compat::testing::pushMouseButton(window, 1, false, 1, 30, 40);
            compat::testing::pushMouseWheel(window, 1);
            compat::testing::pushKey(window, false, "Left Shift");
            compat::testing::pushMouseButton(window, 3, false, 1, 30, 40);
            // Pressed under the box and still held when it closes.
            compat::testing::pushKey(window, true, "X");
        });
        c.show(window);
        ASSERT_TRUE(given);
        // X goes on repeating, then comes up; A, pressed before, comes up too.
        compat::testing::pushKey(window, true, "X", 0, true);
        compat::testing::pushText(window, "x");
        compat::testing::pushKey(window, false, "X");
        compat::testing::pushKey(window, false, "A");
        const std::vector<Pumped> msgs = pumpAll();
        // Six messages: A down, the cursor-and-move pair from the move under the box, the releases
        // of Shift and the right button, then A up.
        ASSERT_EQ(msgs.size(), 6u) << describe(msgs);
        EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
        EXPECT_EQ(msgs[0].wParam, static_cast<WPARAM>('A'));
        EXPECT_EQ(msgs[1].message, WM_SETCURSOR);
        EXPECT_EQ(msgs[2].message, WM_MOUSEMOVE);
        EXPECT_EQ(msgs[3].message, WM_KEYUP);
        EXPECT_EQ(msgs[3].wParam, static_cast<WPARAM>(VK_SHIFT));
        EXPECT_EQ(msgs[4].message, WM_RBUTTONUP);
        EXPECT_EQ(msgs[5].message, WM_KEYUP);
        EXPECT_EQ(msgs[5].wParam, static_cast<WPARAM>('A'));
        // Nothing may read as held, not even X, whose release the box kept.
        for (int vk : {VK_SHIFT, VK_RBUTTON, VK_LBUTTON, int('G'), int('X'), int('A')})
            EXPECT_EQ(GetKeyState(vk) & 0x8000, 0) << vk;
        // After its release X is the window's again.
        compat::testing::pushKey(window, true, "X");
        compat::testing::pushText(window, "x");
        compat::testing::pushKey(window, false, "X");
        const std::vector<Pumped> after = pumpAll();
        ASSERT_EQ(after.size(), 3u) << describe(after);
        EXPECT_EQ(after[0].message, WM_KEYDOWN);
        EXPECT_EQ(after[1].message, WM_CHAR);
        EXPECT_EQ(after[2].message, WM_KEYUP);
    }
    // The recorded boxes, dialogs and chooser calls are taken and discarded so they do not carry
    // over into other tests.
    compat::testing::takeMessageBoxes();
    compat::testing::takeFileDialogs();
    compat::testing::takeCompressorChooseCalls();
}

TEST(CompatCursorTest, ShowCursorKeepsTheCounter)
{
    // Values are relative to the counter as found, since earlier tests may have moved it. Each
    // call returns the counter's new value.
    int base = compat::testing::cursorCounter();
    EXPECT_EQ(ShowCursor(FALSE), base - 1);
    EXPECT_EQ(ShowCursor(FALSE), base - 2);
    EXPECT_EQ(ShowCursor(TRUE), base - 1);
    EXPECT_EQ(ShowCursor(TRUE), base);
}

} // namespace
