/*
 * Keeps a map from layer id to cursor number plus an optional override number, finds the layer of
 * the hovered component through the LayerManager, and shows the matching cursor with SetCursor.
 * Cursors load on first use into a cache keyed by number, and each mutator refreshes the shown
 * cursor at once. As a raw window listener it answers client-area set-cursor requests with the
 * current cursor and recomputes it on mouse moves. The command executor turns tagged script
 * parameters into calls on the manager, and the context methods save and restore the map and the
 * override.
 */
#include "scene/LayerCursorManager.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "ui/compo/ScreenInputComponent.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qel {

namespace {

// A saved record opens with both four-byte tags, and loadContext rejects it unless both match.
const char kTag[4] = {'L', 'y', 'C', 'M'};
const char kSecondTag[4] = {'L', 'x', 'C', 'M'};

constexpr UINT kSetCursor = 0x0020;
constexpr UINT kMouseMove = 0x0200;
constexpr WORD kHitClient = 1;

// The standard cursor of numbers 0-10.
LPCSTR standardCursor(int32_t n)
{
    // Indexed by cursor number, so numbers 11 and up have no standard cursor.
    static const LPCSTR table[] = {IDC_ARROW,  IDC_CROSS,   IDC_HAND,    IDC_IBEAM,   IDC_WAIT,  IDC_HELP,
                                   IDC_SIZEALL, IDC_SIZENESW, IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE};
    return n >= 0 && n < 11 ? table[n] : nullptr;
}

HINSTANCE program() { return GetModuleHandleA(nullptr); }

} // namespace

LayerCursorManager::LayerCursorManager(nuvo::core::WindowWin32Raw* window,
                                       nuvo::imagecompo::ScreenInputComponent* root,
                                       boost::shared_ptr<LayerManager> layers)
    : window_(window), root_(root), layers_(std::move(layers))
{
    arrow_ = LoadCursorA(nullptr, IDC_ARROW);
    // A program resource named ID_CURSOR_DEFAULT, when present, replaces the arrow as the cursor
    // shown over no layer.
    default_ = LoadCursorA(program(), "ID_CURSOR_DEFAULT");
    if (!default_)
        default_ = arrow_;
    // Cursor 0 is the fallback for layers without an entry and for numbers that failed to load.
    zero_ = loadCursor(0);
    current_ = default_;
    if (window_)
        window_->addListener(this);
}

LayerCursorManager::~LayerCursorManager()
{
    // window_ is null once onRawWindowDestroy has run, so a destroyed window is not touched here.
    if (window_)
        window_->removeListener(this);
}

HCURSOR LayerCursorManager::loadCursor(int32_t number)
{
    // Numbers are kept to 0-99, so the two-digit name fits the buffer. Example: 7 gives
    // ID_CURSOR_07.
    if (number < 0 || number > kMaxCursorNumber)
        return nullptr;
    auto it = loaded_.find(number);
    if (it != loaded_.end())
        return it->second;
    char name[16];
    std::snprintf(name, sizeof name, "ID_CURSOR_%02d", int(number));
    HCURSOR cursor = LoadCursorA(program(), name);
    // Lookup order: program resource, then standard cursor, then, for number 2 only, the
    // ID_CURSOR_HAND resource.
    if (!cursor && standardCursor(number))
        cursor = LoadCursorA(nullptr, standardCursor(number));
    if (!cursor && number == 2)
        cursor = LoadCursorA(program(), "ID_CURSOR_HAND");
    // Only successes are cached, so a missing number is looked up again on each call and keeps
    // returning null.
    if (cursor)
        loaded_.emplace(number, cursor);
    return cursor;
}

HCURSOR LayerCursorManager::loadedOrZero(int32_t number) const
{
    auto it = loaded_.find(number);
    // A number that never loaded shows cursor 0 instead of nothing.
    return it != loaded_.end() ? it->second : zero_;
}

HCURSOR LayerCursorManager::cursorForComponent(const nuvo::imagecompo::Component* component) const
{
    int32_t layerId = 0;
    // A component that belongs to no layer shows the default cursor even while an override is set;
    // the override applies only over layers.
    if (!component || !layers_ || !layers_->findLayerIdByComponent(component, &layerId))
        return default_;
    if (override_)
        return loadedOrZero(overrideNumber_);
    auto it = cursors_.find(layerId);
    // A layer without its own entry shows cursor 0.
    return it == cursors_.end() ? zero_ : loadedOrZero(it->second);
}

HCURSOR LayerCursorManager::cursorForPosition(int32_t x, int32_t y) const
{
    if (!root_)
        return default_;
    const nuvo::imagecompo::InputTarget target = root_->findPointerTarget(x, y, 0);
    // Empty space under the pointer gives the default cursor.
    return target.component ? cursorForComponent(target.component) : default_;
}

void LayerCursorManager::show(HCURSOR cursor)
{
    SetCursor(cursor);
}

void LayerCursorManager::refresh()
{
    if (enabled_) {
        // The last known pointer position is used, so table changes show without waiting for a
        // mouse move.
        const nuvo::math::Point p = root_ ? root_->getLastPointerPosition() : nuvo::math::Point();
        current_ = cursorForPosition(p.x, p.y);
    } else {
        current_ = arrow_;
    }
    show(current_);
}

void LayerCursorManager::setEnabled(bool enabled)
{
    // An unchanged flag returns early, so no refresh happens.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    refresh();
}

void LayerCursorManager::setLayerCursor(int32_t layerId, int32_t number)
{
    // A full table refuses new ids but still lets an existing id change its number.
    if (cursors_.size() >= kMaxEntries && cursors_.count(layerId) == 0)
        return;
    // Loading first puts the cursor in the cache, so loadedOrZero finds it during the refresh
    // below.
    loadCursor(number);
    cursors_[layerId] = number;
    refresh();
}

void LayerCursorManager::removeLayerCursor(int32_t layerId)
{
    // Refreshes only when an entry was actually removed.
    if (cursors_.erase(layerId) != 0)
        refresh();
}

void LayerCursorManager::setOverrideCursor(int32_t number)
{
    loadCursor(number);
    override_ = true;
    overrideNumber_ = number;
    refresh();
}

void LayerCursorManager::clearCursors()
{
    // The loaded cursor cache is kept; only the mapping and the override are reset.
    override_ = false;
    overrideNumber_ = 0;
    cursors_.clear();
    refresh();
}

void LayerCursorManager::onRawWindowDestroy()
{
    window_ = nullptr;
}

LRESULT LayerCursorManager::onRawMessage(HWND, UINT message, WPARAM, LPARAM lParam, bool& handled)
{
    // Client-area set-cursor requests are answered with the current cursor and reported handled.
    // Any other hit area falls through unhandled.
    if (message == kSetCursor && LOWORD(static_cast<DWORD>(lParam)) == kHitClient) {
        show(current_);
        handled = true;
        return 0;
    }
    if (message == kMouseMove && enabled_) {
        // Mouse moves use the hover target instead of a position search. While disabled, moves
        // leave the cursor unchanged.
        current_ = cursorForComponent(root_ ? root_->getHoverTarget() : nullptr);
        show(current_);
    }
    handled = false;
    return 0;
}

bool LayerCursorManager::resetContext()
{
    clearCursors();
    return true;
}

void LayerCursorManager::saveContext(nuvo::io::OutputStream& out)
{
    // Layout: both tags, an override byte, the override number, the entry count, then id and
    // number pairs in ascending id order, as the map iterates.
    nuvo::io::writeBytes(out, kTag, 4);
    nuvo::io::writeBytes(out, kSecondTag, 4);
    out.writeByte(override_ ? 1 : 0);
    nuvo::io::writeInt32(out, overrideNumber_);
    nuvo::io::writeInt32(out, static_cast<int32_t>(cursors_.size()));
    for (const auto& [id, number] : cursors_) {
        nuvo::io::writeInt32(out, id);
        nuvo::io::writeInt32(out, number);
    }
}

bool LayerCursorManager::loadContext(nuvo::io::InputStream& in)
{
    char tag[4], second[4];
    nuvo::io::readFully(in, tag, 4);
    nuvo::io::readFully(in, second, 4);
    if (std::memcmp(tag, kTag, 4) != 0 || std::memcmp(second, kSecondTag, 4) != 0)
        return false;
    const bool override = nuvo::io::readByteChecked(in) != 0;
    const int32_t number = nuvo::io::readInt32(in);
    // The override number is range-checked only when the override is on; a cleared override may
    // carry any number.
    if (override && (number < 0 || number > kMaxCursorNumber))
        return false;
    const uint32_t count = nuvo::io::readUInt32(in);
    if (count > kMaxEntries)
        return false;
    // Every check above runs before any member changes, so a rejected record leaves the state as
    // it was.
    override_ = override;
    overrideNumber_ = number;
    if (override_)
        loadCursor(number);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = nuvo::io::readInt32(in);
        const int32_t cursor = nuvo::io::readInt32(in);
        loadCursor(cursor);
        // emplace does not replace an id already in the table, so an existing entry keeps its
        // number. A stored number that fails to load shows as cursor 0.
        cursors_.emplace(id, cursor);
    }
    refresh();
    return true;
}

// --- commands 416 and 417 --------------------------------------------------

const CommandTableEntry<LayerCursorCmdExecutor>* LayerCursorCmdExecutor::commandTable()
{
    using E = LayerCursorCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {416, 0, &E::setCursors},
        {417, 0, &E::clearCursors},
        {0, 1, nullptr},
    };
    return table;
}

void LayerCursorCmdExecutor::setCursors()
{
    bool hasId = false, hasFirst = false, hasLast = false, hasNumber = false, override = false;
    int32_t id = 0, first = 0, last = 0, number = 0;
    // Tags are read until 0xFF. An unknown tag has its expression skipped so later tags still
    // parse, and a repeated tag overwrites the earlier value.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: first = reader_->readInt(); hasFirst = true; break;
        case 2: last = reader_->readInt(); hasLast = true; break;
        case 3: override = reader_->readBool(); break;
        case 4: number = reader_->readInt(); hasNumber = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    // Without a cursor number nothing changes, even when other tags were given.
    if (!hasNumber || !manager_)
        return;
    // Override, single id and range may all come in one command. They apply in that order, each
    // refreshing the cursor.
    if (override)
        manager_->setOverrideCursor(number);
    if (hasId)
        manager_->setLayerCursor(id, number);
    // Example: first 5 and last 7 map ids 5, 6 and 7; a first above last maps none.
    if (hasFirst && hasLast) {
        // Ids in 64 bits, so that a range ending at the top id ends; a full
        // table takes no more.
        for (int64_t i = first; i <= last; ++i) {
            if (manager_->getLayerCursors().size() >= LayerCursorManager::kMaxEntries)
                break;
            manager_->setLayerCursor(int32_t(i), number);
        }
    }
}

void LayerCursorCmdExecutor::clearCursors()
{
    bool hasId = false, hasFirst = false, hasLast = false, all = false;
    int32_t id = 0, first = 0, last = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: first = reader_->readInt(); hasFirst = true; break;
        case 2: last = reader_->readInt(); hasLast = true; break;
        case 3: all = reader_->readBool(); break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!manager_)
        return;
    // Clearing everything runs first, so a given id or range afterwards finds nothing left to
    // remove.
    if (all)
        manager_->clearCursors();
    if (hasId)
        manager_->removeLayerCursor(id);
    if (hasFirst && hasLast && first <= last) {
        const auto& table = manager_->getLayerCursors();
        std::vector<int32_t> ids;
        // Ids are copied out before removal, because removing erases from the same map this
        // iterator walks.
        for (auto it = table.lower_bound(first); it != table.end() && it->first <= last; ++it)
            ids.push_back(it->first);
        for (int32_t i : ids)
            manager_->removeLayerCursor(i);
    }
}

} // namespace qel
