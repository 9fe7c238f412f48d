#include "app/SettingsAutoSave.h"

#include <utility>

namespace ro2 {

void SettingsAutoSave::addPart(Part part) { parts_.push_back(Watched{std::move(part), std::nullopt}); }

void SettingsAutoSave::start() { nuvo::core::scheduleTimerTaskFixedDelay(this, kPeriodMs, kPeriodMs); }

void SettingsAutoSave::stop() { nuvo::core::cancelTimerTask(this); }

void SettingsAutoSave::writeChanges()
{
    for (Watched& w : parts_) {
        std::optional<std::string> now = w.part.state ? w.part.state() : std::nullopt;
        if (!now || now == w.written)
            continue;
        // A write that fails is reported once by the registry and not tried
        // again until the part changes once more; the exit tries it as well.
        if (w.part.write)
            w.part.write();
        w.written = std::move(now);
    }
}

} // namespace ro2
