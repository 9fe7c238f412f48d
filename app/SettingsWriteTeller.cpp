#include "app/SettingsWriteTeller.h"

#include "compat/windows.h"
#include "platform/util/Report.h"
#include "player/SaveFailure.h"

#include <string>

namespace ro2 {

namespace {

// The teller made last hears the writes.
SettingsWriteTeller* listening = nullptr;

} // namespace

SettingsWriteTeller::SettingsWriteTeller()
{
    listening = this;
    compat::setSettingsWriteListener([](DWORD result) {
        if (listening)
            listening->onWrite(result);
    });
}

SettingsWriteTeller::~SettingsWriteTeller()
{
    if (listening != this)
        return;
    listening = nullptr;
    compat::setSettingsWriteListener({});
}

void SettingsWriteTeller::onWrite(uint32_t result)
{
    // Marked before the box: nothing written while it is up tells it twice.
    if (result == ERROR_SUCCESS || toldAtStart_ || !toldCauses_.insert(result).second)
        return;
    // The file's name as the program's other texts carry it.
    const std::string file = compat::userSettingsFilePath();
    std::string shown;
    if (!compat::utf8ToAnsi(file, shown))
        shown = file;
    const std::string text = qel::saveFailureText(
        "The settings could not be saved: the settings changed in this session are not kept.", shown, result);
    nuvo::util::report(2, "%s", text.c_str());
}

} // namespace ro2
