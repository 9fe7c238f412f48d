// Mouse cursors per layer: a cursor number for each layer id (or one override
// number for every layer), shown whenever the mouse moves over the layer's
// component. Cursor n is the program's cursor resource "ID_CURSOR_nn", else for
// n below 11 a standard cursor. Saved as the record "LyCM". Main thread only.
#pragma once

#include "compat/windows.h"
#include "platform/core/WindowWin32.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

namespace nuvo::imagecompo {
class Component;
class ScreenInputComponent;
} // namespace nuvo::imagecompo

namespace qel {

class LayerCursorManager : public nuvo::core::WindowWin32RawListener, public ContextHolder {
public:
    static constexpr size_t kMaxEntries = 65535;
    static constexpr int32_t kMaxCursorNumber = 99;

    // Loads the arrow, the default cursor and cursor 0, shows nothing yet, and
    // listens to the window's raw messages (window and root may be null).
    LayerCursorManager(nuvo::core::WindowWin32Raw* window, nuvo::imagecompo::ScreenInputComponent* root,
                       boost::shared_ptr<LayerManager> layers);
    ~LayerCursorManager() override;
    LayerCursorManager(const LayerCursorManager&) = delete;
    LayerCursorManager& operator=(const LayerCursorManager&) = delete;

    // Nothing once the table is full; else loads the cursor, maps the id and refreshes.
    void setLayerCursor(int32_t layerId, int32_t number);
    void removeLayerCursor(int32_t layerId);
    void setOverrideCursor(int32_t number);
    void clearCursors();
    // Shows the cursor for the last known pointer position (the arrow when disabled).
    void refresh();

    bool isEnabled() const { return enabled_; }
    // A change stores the flag and refreshes.
    void setEnabled(bool enabled);

    // The cursor of number n, loaded once; null when none exists.
    HCURSOR loadCursor(int32_t number);
    HCURSOR cursorForComponent(const nuvo::imagecompo::Component* component) const;
    HCURSOR cursorForPosition(int32_t x, int32_t y) const;

    HCURSOR getCurrentCursor() const { return current_; }
    HCURSOR getDefaultCursor() const { return default_; }
    HCURSOR getArrowCursor() const { return arrow_; }
    const std::map<int32_t, int32_t>& getLayerCursors() const { return cursors_; }
    bool hasOverride() const { return override_; }
    int32_t getOverrideNumber() const { return overrideNumber_; }

    void onRawWindowDestroy() override;
    LRESULT onRawMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    void show(HCURSOR cursor);
    HCURSOR loadedOrZero(int32_t number) const;

    nuvo::core::WindowWin32Raw* window_;
    nuvo::imagecompo::ScreenInputComponent* root_;
    boost::shared_ptr<LayerManager> layers_;
    bool enabled_ = true;
    HCURSOR arrow_ = nullptr;
    HCURSOR default_ = nullptr;
    HCURSOR zero_ = nullptr;
    HCURSOR current_ = nullptr;
    std::map<int32_t, int32_t> cursors_;
    bool override_ = false;
    int32_t overrideNumber_ = 0;
    std::map<int32_t, HCURSOR> loaded_;
};

// Commands 416 (set layer cursors) and 417 (clear layer cursors).
class LayerCursorCmdExecutor : public NoBlockCodeCmdExecutorImpl<LayerCursorCmdExecutor> {
public:
    explicit LayerCursorCmdExecutor(boost::shared_ptr<LayerCursorManager> manager) : manager_(std::move(manager)) {}

    static const CommandTableEntry<LayerCursorCmdExecutor>* commandTable();

    void setCursors();
    void clearCursors();

private:
    boost::shared_ptr<LayerCursorManager> manager_;
};

} // namespace qel
