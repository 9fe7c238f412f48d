// Tells the player that the settings file cannot be written while the game
// runs (a full disk, a file-size limit, a folder turned read-only): the
// settings changed since are lost when the game ends. Each cause is told once
// in a run, in a box and in the log: the writes that fail after it for that
// cause (every half second, and at the end) are the same failure. A write
// that works in between does not end it: each write takes only the part of
// the settings that changed, so what the failed one lost stays lost, and a
// file-size limit lets small writes through between large ones. A start that
// told that no settings can be saved has told every cause. Main thread only.
#pragma once

#include <cstdint>
#include <set>

namespace ro2 {

class SettingsWriteTeller {
public:
    // Listens to the registry's writes for its life (the one made last
    // listens).
    SettingsWriteTeller();
    ~SettingsWriteTeller();
    SettingsWriteTeller(const SettingsWriteTeller&) = delete;
    SettingsWriteTeller& operator=(const SettingsWriteTeller&) = delete;

    // The start has told that the settings cannot be saved: the writes that
    // fail after it are that failure.
    void noteToldAtStart() { toldAtStart_ = true; }

    // The outcome of one write of the settings file (a Windows error code,
    // ERROR_SUCCESS when it was written).
    void onWrite(uint32_t result);

private:
    bool toldAtStart_ = false;
    std::set<uint32_t> toldCauses_;
};

} // namespace ro2
