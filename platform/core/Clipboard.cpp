/*
 * Copies the text with its 0 byte into a movable global block and hands the block to the clipboard
 * as CF_TEXT.
 */
#include "platform/core/Clipboard.h"

#include "compat/windows.h"

#include <cstring>

namespace nuvo::core {

void setClipboardText(const std::string& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block == nullptr)
        return;
    void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        GlobalFree(block);
        return;
    }
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    // After SetClipboardData succeeds, the system owns the block; only on failure is it freed
    // here.
    if (SetClipboardData(CF_TEXT, block) == nullptr)
        GlobalFree(block);
    CloseClipboard();
}

} // namespace nuvo::core
