// Binding and font-mapping texts: the input's lines as "InitialKeyMap" strings,
// as stored key bindings read back from the registry, and as font mappings.
// Every binding that is made must be one stroke on a known key, and every key
// stroke that matches must dispatch without harm.
#include "compat/testing/codepage.h"
#include "compat/testing/registry.h"
#include "compat/windows.h"
#include "player/KeyCmdSender.h"
#include "player/VirtualFontMapping.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <boost/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Registry path for the stored bindings; its "Fuzz\\Bindings" part matches the Manufacturer and
// Application registry options that Setup gives the scenario.
constexpr char kBindingsKey[] = "SOFTWARE\\Fuzz\\Bindings\\keybindings";

// Command whose execute reports completion at once with finish(true); name_ keeps the caller's
// pointer, so the name must outlive the command, which the string literals passed in Setup do.
class Cmd : public qel::UserCmd {
public:
    Cmd(const char* name, int32_t priority, bool exclusive) : name_(name), priority_(priority), exclusive_(exclusive) {}
    const char* getName() const override { return name_; }
    int32_t getPriority() const override { return priority_; }
    bool isExclusive() const override { return exclusive_; }
    void execute() override { finish(true); }

private:
    const char* name_;
    int32_t priority_;
    bool exclusive_;
};

struct Setup {
    // Built once per process: a fresh temporary folder with XDG_CONFIG_HOME pointed at its config
    // directory, code page 932, a registry reporter that discards its messages, a scenario reader
    // carrying the registry options, and three commands.
    Setup()
    {
        char name[] = "/tmp/ro2-fuzz-bindings-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        folder = name;
        std::filesystem::create_directories(folder / "config" / "ro2");
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        compat::testing::setCodePage(932);
        compat::setRegistryReporter([](const std::string&) {});
        std::string b = testsupport::ZetBuilder()
                            .options(testsupport::OptionValue::map(
                                {{"Registry", testsupport::OptionValue::map(
                                                  {{"Manufacturer", testsupport::OptionValue::string("Fuzz")},
                                                   {"Application", testsupport::OptionValue::string("Bindings")}})}}))
                            .bytes();
        if (!reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()))
            std::abort();
        // Of the three commands only FastForwardOffExclusive is exclusive, and it alone has
        // priority 1.
        manager.addCommand(boost::make_shared<Cmd>("Save", 0, false));
        manager.addCommand(boost::make_shared<Cmd>("FastForwardOffExclusive", 1, true));
        manager.addCommand(boost::make_shared<Cmd>("FastForwardOn", 0, false));
    }
    ~Setup()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;
    qel::ZetReader reader;
    qel::UserCmdManager manager;
};

// Function-local static, so the folder, reader and commands are shared by every input; the
// destructor removes the folder when the process ends.
Setup& setup()
{
    static Setup s;
    return s;
}

// Splits only on '\n' and keeps '\r'; the result always has at least one string, so empty input
// gives one empty line and "a\n" gives "a" and "".
std::vector<std::string> lines(const uint8_t* data, size_t size)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(data[i]));
    }
    return out;
}

// Traps unless every binding's key code lies in [0, kKeyCodeCount) with a non-empty key name and
// its modifiers use only the low three bits.
void checkMap(const nuvo::wui::KeyMap& map)
{
    for (const auto& [action, stroke] : map.getBindings()) {
        if (stroke.code < 0 || stroke.code >= nuvo::wui::kKeyCodeCount || nuvo::wui::getKeyName(stroke.code).empty())
            __builtin_trap();
        if ((stroke.modifiers & ~7) != 0)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& s = setup();
    const std::vector<std::string> texts = lines(data, size);

    nuvo::wui::KeyMap defaults;
    nuvo::wui::KeyMap current;
    qel::KeyCmdSender sender(&s.manager, &defaults, &current);
    for (const std::string& t : texts) {
        // Each text may add at most one binding to defaults; leaving the count unchanged or
        // lowering it is allowed.
        const size_t before = defaults.getBindings().size();
        sender.applyBindingText(t);
        if (defaults.getBindings().size() > before + 1)
            __builtin_trap();
    }
    checkMap(defaults);
    // current gets a copy of defaults, then every default stroke is replayed through sendKey with
    // its code, modifiers and press flag.
    current = defaults;
    for (const auto& [action, stroke] : defaults.getBindings())
        sender.sendKey(stroke.code, stroke.modifiers, stroke.press);

    // The lines as stored bindings, an empty line a missing number, and none
    // left from an earlier input.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kBindingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        char name[24];
        // Values bind0 to bind63 are each written or deleted; the written size counts the
        // terminating zero byte.
        for (size_t n = 0; n < 64; ++n) {
            std::snprintf(name, sizeof name, "bind%zu", n);
            if (n < texts.size() && !texts[n].empty())
                RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(texts[n].c_str()),
                               DWORD(texts[n].size() + 1));
            else
                RegDeleteValueA(key, name);
        }
        RegCloseKey(key);
    }
    nuvo::wui::KeyMap loaded = qel::loadKeyBindings(s.reader, defaults);
    checkMap(loaded);
    qel::saveKeyBindings(s.reader, loaded);
    // Round trip: saving the loaded bindings and loading them again must give exactly the same
    // bindings.
    if (qel::loadKeyBindings(s.reader, defaults).getBindings() != loaded.getBindings())
        __builtin_trap();

    qel::VirtualFontNameTable table;
    for (const std::string& t : texts) {
        qel::VirtualFontMapping m;
        if (qel::parseVirtualFontMapping(t, m)) {
            // A parsed mapping may set only the low two flag bits; it is then added, given its
            // default face and looked up again.
            if ((m.flags & ~3) != 0)
                __builtin_trap();
            table.addMapping(m.name, m.displayText, m.flags, m.defaultFace);
            table.setFaceName(m.name, m.defaultFace);
            (void)table.getFaceName(m.name);
        }
    }
    return 0;
}
