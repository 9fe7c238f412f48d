// Cursors over SDL: the standard cursors as SDL's system cursors (help, which
// SDL lacks, as a picture drawn here), cursor resources as SDL colour cursors.
// Handles point at entries that live for the whole process.
#include "compat/testing/cursor.h"
#include "compat/win32/error.h"
#include "compat/win32/resource.h"
#include "compat/win32/window.h"

#include <SDL.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The SDL cursor is made when the cursor is first shown with SDL's video up,
// so that loading a cursor never starts the video subsystem.
bool systemCursorOf(uint32_t id, SDL_SystemCursor* out);
SDL_Cursor* makeHelpCursor();

// A cursor is either standard, with standard holding its id, or a resource, with resource holding
// its key and picture owning its SDL surface. made is set on the first attempt, so an SDL cursor
// that failed to be made is not retried.
struct Cursor {
    uint32_t standard = 0;
    std::string resource;
    SDL_Surface* picture = nullptr; // a resource's picture
    int hotX = 0;
    int hotY = 0;
    bool made = false;
    SDL_Cursor* sdl = nullptr; // null where the video driver makes no cursors
};

// Called only from SetCursor, with the table locked and video initialised. A resource picture
// takes precedence, the help id is drawn here, and other standard ids map to SDL system cursors;
// any failure leaves sdl null.
void makeSdlCursor(Cursor& c)
{
    if (c.made)
        return;
    c.made = true;
    if (c.picture) {
        c.sdl = SDL_CreateColorCursor(c.picture, c.hotX, c.hotY);
        return;
    }
    SDL_SystemCursor system{};
    if (c.standard == 32651)
        c.sdl = makeHelpCursor();
    else if (systemCursorOf(c.standard, &system))
        c.sdl = SDL_CreateSystemCursor(system);
}

// Entries are held by unique_ptr so a Cursor's address, which is its handle, never moves when the
// map grows; entries are never removed, so handles stay valid for the whole process.
struct CursorTable {
    std::mutex lock;
    // Keys are standard:<id> or resource:<name>, so loading the same cursor twice returns the same
    // handle.
    std::map<std::string, std::unique_ptr<Cursor>> byKey;
    HCURSOR shown = nullptr;
    // Counts every SetCursor call, including ones that repeat or clear the cursor, for tests.
    uint64_t setCount = 0;
};

CursorTable& table()
{
    static CursorTable* t = new CursorTable(); // outlives every static user
    return *t;
}

bool systemCursorOf(uint32_t id, SDL_SystemCursor* out)
{
    switch (id) {
    // Ids 32512 and 32516 share the arrow; an id not listed here has no standard cursor.
    case 32512: *out = SDL_SYSTEM_CURSOR_ARROW; return true;
    case 32513: *out = SDL_SYSTEM_CURSOR_IBEAM; return true;
    case 32514: *out = SDL_SYSTEM_CURSOR_WAIT; return true;
    case 32515: *out = SDL_SYSTEM_CURSOR_CROSSHAIR; return true;
    case 32516: *out = SDL_SYSTEM_CURSOR_ARROW; return true;
    case 32642: *out = SDL_SYSTEM_CURSOR_SIZENWSE; return true;
    case 32643: *out = SDL_SYSTEM_CURSOR_SIZENESW; return true;
    case 32644: *out = SDL_SYSTEM_CURSOR_SIZEWE; return true;
    case 32645: *out = SDL_SYSTEM_CURSOR_SIZENS; return true;
    case 32646: *out = SDL_SYSTEM_CURSOR_SIZEALL; return true;
    case 32648: *out = SDL_SYSTEM_CURSOR_NO; return true;
    case 32649: *out = SDL_SYSTEM_CURSOR_HAND; return true;
    case 32650: *out = SDL_SYSTEM_CURSOR_WAITARROW; return true;
    default: return false;
    }
}

constexpr uint32_t kHelpId = 32651;

// The help cursor: an arrow with a question mark beside it. '#' black, '.' white.
const char* const kHelpPicture[] = {
    "#                               ",
    "##                              ",
    "#.#                             ",
    "#..#                            ",
    "#...#                           ",
    "#....#                          ",
    "#.....#                         ",
    "#......#                        ",
    "#.......#                       ",
    "#........#     ######           ",
    "#.....#####   ##....##          ",
    "#..#..#       #..##..#          ",
    "#.# #..#      ####...#          ",
    "##  #..#         #..##          ",
    "#    #..#       #..##           ",
    "     #..#       #..#            ",
    "      ##        ####            ",
    "                #..#            ",
    "                ####            ",
};

SDL_Cursor* makeHelpCursor()
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
        return nullptr;
    // Cleared to 0, which is fully transparent in ARGB8888, so spaces and the rows below the
    // picture show through.
    std::memset(s->pixels, 0, size_t(s->pitch) * 32);
    for (int y = 0; y < int(sizeof kHelpPicture / sizeof kHelpPicture[0]); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        // Rows shorter than 32 characters stop at their terminator.
        for (int x = 0; x < 32 && kHelpPicture[y][x]; ++x) {
            if (kHelpPicture[y][x] == '#')
                row[x] = 0xFF000000u;
            else if (kHelpPicture[y][x] == '.')
                row[x] = 0xFFFFFFFFu;
        }
    }
    // Hot spot 0,0 is the tip of the arrow in the top-left corner.
    SDL_Cursor* c = SDL_CreateColorCursor(s, 0, 0);
    SDL_FreeSurface(s);
    return c;
}

// Upper-casing the key makes names case-insensitive, so Pointer and POINTER share one entry.
std::string upper(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

HCURSOR handleOf(Cursor* c) { return reinterpret_cast<HCURSOR>(c); }

HCURSOR loadStandard(uint32_t id)
{
    SDL_SystemCursor system{};
    // Unknown ids fail here, before any entry is made, so the table only ever holds standard ids
    // that makeSdlCursor can turn into a cursor.
    if (id != kHelpId && !systemCursorOf(id, &system)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    CursorTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::string key = "standard:" + std::to_string(id);
    auto it = t.byKey.find(key);
    if (it != t.byKey.end())
        return handleOf(it->second.get());
    auto cursor = std::make_unique<Cursor>();
    cursor->standard = id;
    HCURSOR h = handleOf(cursor.get());
    t.byKey.emplace(key, std::move(cursor));
    return h;
}

HCURSOR loadResource(HINSTANCE instance, LPCSTR name)
{
    std::string key;
    // Integer names are keyed as # followed by the number, e.g. 5 gives #5.
    if (IS_INTRESOURCE(name)) {
        key = '#';
        key += std::to_string(reinterpret_cast<uintptr_t>(name));
    } else {
        key = upper(name);
    }
    CursorTable& t = table();
    {
        // The lock is held only for the lookup. Loading and decoding run unlocked, which is why
        // the insert below must allow for another thread getting there first.
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.byKey.find("resource:" + key);
        if (it != t.byKey.end())
            return handleOf(it->second.get());
    }
    HRSRC res = FindResourceA(instance, name, RT_CURSOR);
    if (!res)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
    const DWORD size = SizeofResource(instance, res);
    // Two hot-spot words, then at least a BMP file header.
    if (!bytes || size < 4 + 14) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Little-endian: leading bytes 03 00 05 00 give a hot spot of (3, 5), which must lie inside
    // the picture.
    const int hotX = bytes[0] | (bytes[1] << 8);
    const int hotY = bytes[2] | (bytes[3] << 8);
    // The final 1 makes SDL_LoadBMP_RW close the memory stream whether or not loading succeeds.
    SDL_Surface* picture = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes + 4, int(size - 4)), 1);
    if (!picture || hotX >= picture->w || hotY >= picture->h) {
        if (picture)
            SDL_FreeSurface(picture);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    auto cursor = std::make_unique<Cursor>();
    cursor->resource = key;
    cursor->picture = picture;
    cursor->hotX = hotX;
    cursor->hotY = hotY;
    std::lock_guard<std::mutex> guard(t.lock);
    // Another thread may have loaded it meanwhile: the first entry stays.
    auto [it, inserted] = t.byKey.try_emplace("resource:" + key, std::move(cursor));
    // try_emplace leaves cursor untouched when the key already exists, so the losing copy's
    // surface is freed here and the unique_ptr frees the Cursor itself.
    if (!inserted && cursor)
        SDL_FreeSurface(cursor->picture);
    return handleOf(it->second.get());
}

// A linear search over the entries, so a handle that matches no entry is rejected rather than
// dereferenced; callers hold the table lock.
Cursor* find(HCURSOR h)
{
    if (!h)
        return nullptr;
    for (const auto& [key, cursor] : table().byKey)
        if (handleOf(cursor.get()) == h)
            return cursor.get();
    return nullptr;
}

} // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    // A null instance with an integer name selects a standard cursor; any other name is looked up
    // as a resource of that instance.
    if (!instance && IS_INTRESOURCE(name))
        return loadStandard(uint32_t(reinterpret_cast<uintptr_t>(name)));
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return loadResource(instance, name);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    CursorTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Cursor* c = find(cursor);
    HCURSOR previous = t.shown;
    // An unknown handle is treated like null: it hides the cursor and is not recorded as shown.
    t.shown = c ? cursor : nullptr;
    ++t.setCount;
    // Without SDL video only the bookkeeping changes; the SDL cursor is made on the first
    // SetCursor after video is up.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (c)
            makeSdlCursor(*c);
        // When the driver made no cursor, the previous SDL cursor and its visibility stay as they
        // were.
        if (c && c->sdl) {
            SDL_SetCursor(c->sdl);
            SDL_ShowCursor(SDL_ENABLE);
        } else if (!c) {
            SDL_ShowCursor(SDL_DISABLE);
        }
    }
    // Returns the previously shown handle even when the new one is unknown.
    return previous;
}

namespace compat::testing {

// An unknown handle leaves info as default-constructed.
CursorInfo describeCursor(HCURSOR cursor)
{
    CursorTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    CursorInfo info;
    if (const Cursor* c = find(cursor)) {
        info.valid = true;
        info.standard = c->standard;
        info.resource = c->resource;
    }
    return info;
}

HCURSOR getShownCursor()
{
    CursorTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.shown;
}

uint64_t getSetCursorCount()
{
    CursorTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.setCount;
}

} // namespace compat::testing
