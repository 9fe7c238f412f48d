// The player's settings are written soon after they change, while the game
// runs, so that a crash, a kill or a power cut loses at most the last moment's
// changes. Each part of the settings (the setting items, the key bindings,
// the window's position, the last save slot) tells its state as a text every
// half second; a part whose text differs from the one last written is written
// again. The first look writes every part, so that a first run has its
// settings file at once. A slider dragged for a while is written at most
// twice a second. Main thread only.
#pragma once

#include "platform/core/TimerTask.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ro2 {

class SettingsAutoSave : public nuvo::core::TimerTask {
public:
    static constexpr uint32_t kPeriodMs = 500;

    struct Part {
        // The part's present state; none while it should not be written
        // (a window in full screen has no position to keep).
        std::function<std::optional<std::string>()> state;
        std::function<void()> write;
    };

    SettingsAutoSave() = default;
    ~SettingsAutoSave() override = default;

    void addPart(Part part);
    // Starts the looks (the first one after a period), or stops them; the parts stay.
    void start();
    void stop();
    // One look now: writes each part whose state changed.
    void writeChanges();
    void run() override { writeChanges(); }

private:
    struct Watched {
        Part part;
        std::optional<std::string> written;
    };
    std::vector<Watched> parts_;
};

} // namespace ro2
