/*
 * Stands in for the Win32 global-memory and clipboard calls. GlobalAlloc hands out malloc'ed
 * blocks and records each one in a set, so every other call checks a handle against that set
 * before touching it. Each block carries its requested size and a lock count. OpenClipboard and
 * CloseClipboard bracket EmptyClipboard and SetClipboardData, which only accepts CF_TEXT. That
 * text is converted from the ANSI code page to UTF-8 for SDL's clipboard, and the block then
 * belongs to the clipboard until it is replaced or emptied. One mutex guards all of this state,
 * and the testing hooks at the end read it.
 */
#include "compat/win32/clipboard.h"

#include "compat/testing/clipboard.h"
#include "compat/win32/codepage.h"
#include "compat/win32/error.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

namespace {

// Header placed in front of the caller's bytes; the handle is the Block pointer itself and
// GlobalLock returns the address of bytes.
struct Block {
    // The size the caller asked for, which can be 0 even though at least one byte is allocated.
    size_t size;
    // Incremented by GlobalLock and decremented by GlobalUnlock; GlobalFree does not look at it.
    int locks;
    alignas(std::max_align_t) unsigned char bytes[1];
};

// All handles and the clipboard's ownership, guarded by lock.
struct State {
    std::mutex lock;
    std::unordered_set<Block*> blocks;
    bool open = false;
    // GlobalFree refuses this block; EmptyClipboard or a later SetClipboardData frees it.
    Block* clipboardBlock = nullptr; // owned by the clipboard
};

State& state()
{
    // Allocated once and never deleted, so it is still valid during static destruction.
    static State* s = new State;
    return *s;
}

// Test switch, read without the state lock.
std::atomic<bool> openFails{false};

// Must be called with the lock held.
Block* findBlock(State& s, HGLOBAL handle)
{
    // Only the set is consulted, so a stale or foreign pointer yields null without being
    // dereferenced.
    auto* b = static_cast<Block*>(handle);
    return s.blocks.count(b) != 0 ? b : nullptr;
}

void freeBlock(State& s, Block* b)
{
    s.blocks.erase(b);
    std::free(b);
}

bool ensureSdlVideo()
{
    // SDL's clipboard needs the video subsystem; it is started lazily and left running.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "clipboard: SDL video could not start: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    // A zero-byte request still allocates one byte. If the sum wraps past SIZE_T's range it comes
    // out smaller than bytes, and the request fails.
    size_t total = offsetof(Block, bytes) + (bytes == 0 ? 1 : bytes);
    if (total < bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* b = static_cast<Block*>(std::malloc(total));
    if (b == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->size = bytes;
    b->locks = 0;
    if ((flags & GMEM_ZEROINIT) != 0)
        std::memset(b->bytes, 0, bytes);
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.blocks.insert(b);
    SetLastError(ERROR_SUCCESS);
    return b;
}

LPVOID GlobalLock(HGLOBAL handle)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Block* b = findBlock(s, handle);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Locks nest; each GlobalLock needs its own GlobalUnlock.
    ++b->locks;
    return b->bytes;
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Block* b = findBlock(s, handle);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Unlocking an unlocked block is an error, not a no-op.
    if (b->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --b->locks;
    // FALSE with NO_ERROR when the last lock is gone, as on Windows.
    SetLastError(ERROR_SUCCESS);
    return b->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    if (handle == nullptr)
        return nullptr;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Block* b = findBlock(s, handle);
    // A block owned by the clipboard cannot be freed by the caller; the handle comes back, as with
    // any failure.
    if (b == nullptr || b == s.clipboardBlock) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    freeBlock(s, b);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Block* b = findBlock(s, handle);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Zero both for a zero-byte block and for a bad handle; only the last error tells the two
    // apart.
    return b->size;
}

BOOL OpenClipboard(HWND)
{
    if (openFails.load(std::memory_order_relaxed)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // Only one open at a time, whatever the window argument; a second open fails until
    // CloseClipboard.
    if (s.open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    s.open = true;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CloseClipboard()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    s.open = false;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL EmptyClipboard()
{
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.open) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return FALSE;
        }
        if (s.clipboardBlock != nullptr) {
            freeBlock(s, s.clipboardBlock);
            s.clipboardBlock = nullptr;
        }
    }
    // SDL is cleared after the lock is released, and a failure there does not change the result.
    if (ensureSdlVideo())
        SDL_SetClipboardText("");
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    State& s = state();
    std::string ansi;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.open) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        if (format != CF_TEXT) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        Block* b = findBlock(s, data);
        if (b == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(b->bytes);
        // strnlen stops at the block's size, so text without a terminator is cut there rather than
        // read past the block.
        ansi.assign(text, strnlen(text, b->size));
    }
    std::string utf8;
    // The conversion and the SDL call run without the lock.
    if (!compat::ansiToUtf8(ansi, utf8))
        return nullptr; // last error set by the conversion
    if (!ensureSdlVideo() || SDL_SetClipboardText(utf8.c_str()) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    // The handle is looked up again because the block may have been freed while the lock was
    // released.
    Block* b = findBlock(s, data);
    if (b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Setting the same block again keeps it; a different earlier block is freed.
    if (s.clipboardBlock != nullptr && s.clipboardBlock != b)
        freeBlock(s, s.clipboardBlock);
    s.clipboardBlock = b;
    SetLastError(ERROR_SUCCESS);
    return data;
}

namespace compat::testing {

void setOpenClipboardFails(bool fail) { openFails.store(fail, std::memory_order_relaxed); }

std::string clipboardUtf8()
{
    if (!ensureSdlVideo())
        return {};
    // SDL allocates the returned text, and SDL_free releases it; a null result reads as empty.
    char* text = SDL_GetClipboardText();
    std::string out = text != nullptr ? text : "";
    SDL_free(text);
    return out;
}

size_t liveGlobalBlocks()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // The clipboard-owned block is counted too.
    return s.blocks.size();
}

} // namespace compat::testing
