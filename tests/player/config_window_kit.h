// The configuration window's tests: the built-in style sheet on a widget
// screen, a scenario reader holding the window's options, and a setting
// manager the tests fill.
#pragma once

#include "player/ConfigWindow.h"
#include "player/UserSettingManager.h"
#include "script/ZetReader.h"
#include "tests/player/player_screen_kit.h"
#include "tests/support/ZetBuilder.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace playertest {

// Builds the configuration window from a scenario reader and a settings manager that each test
// fills, over the player screen fixture.
class ConfigWindowTest : public PlayerScreenTest {
protected:
    using OptionValue = testsupport::OptionValue;

    ~ConfigWindowTest() override
    {
        // The window is closed if still open and pumped before being released, so its closing is
        // done before the fixture goes away.
        if (window && window->isOpen())
            window->close();
        pump();
        if (window)
            window->release();
    }

    static OptionValue s(const std::string& text) { return OptionValue::string(text); }
    static OptionValue i(int32_t v) { return OptionValue::integer(v); }
    // Builds a tab as a map of Name and Type, with Items added only when there are any.
    static OptionValue tab(const std::string& name, const std::string& type, std::vector<OptionValue> items = {})
    {
        std::vector<std::pair<std::string, OptionValue>> entries = {{"Name", s(name)}, {"Type", s(type)}};
        if (!items.empty())
            entries.emplace_back("Items", OptionValue::tuple(std::move(items)));
        return OptionValue::map(std::move(entries));
    }

    // A scenario whose "ConfigWindow" holds the tabs and the further entries.
    void loadOptions(std::vector<OptionValue> tabs, std::vector<std::pair<std::string, OptionValue>> config = {},
                     std::vector<std::pair<std::string, OptionValue>> root = {})
    {
        // Tabs goes after the caller's further entries, and ConfigWindow after the caller's root
        // entries.
        config.emplace_back("Tabs", OptionValue::tuple(std::move(tabs)));
        root.emplace_back("ConfigWindow", OptionValue::map(std::move(config)));
        testsupport::ZetBuilder b;
        b.options(OptionValue::map(std::move(root)));
        loadBuilder(b);
    }
    void loadBuilder(testsupport::ZetBuilder& b)
    {
        const std::string bytes = b.bytes();
        // Each load replaces the reader with a fresh one. A failed read returns from this helper
        // only.
        reader = boost::make_shared<qel::ZetReader>();
        ASSERT_TRUE(reader->readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    // The window made as the command makes it (kept by the test), opened and pumped.
    qel::ConfigWindowWui* openWindow()
    {
        // audio and fonts are empty pointers unless a test sets them first.
        window = new qel::ConfigWindowWui(&root, audio, reader, settings, fonts);
        window->open(true);
        pump();
        return window;
    }

    // Depth-first search below from, not counting from itself. A child with the right id but the
    // wrong type is skipped and its children are still searched. The first match is returned, or
    // nullptr.
    template <class T = nuvo::wui::UIComponent>
    static T* find(nuvo::imagecompo::Component* from, const std::string& id)
    {
        for (nuvo::imagecompo::Component* c : from->getChildren()) {
            auto* w = dynamic_cast<nuvo::wui::UIComponent*>(c);
            if (w && w->getId() == id)
                if (T* t = dynamic_cast<T*>(w))
                    return t;
            if (T* t = find<T>(c, id))
                return t;
        }
        return nullptr;
    }
    // Gives the focus to the component and to each of its ancestors.
    void focus(nuvo::imagecompo::InputableComponent* c)
    {
        std::vector<nuvo::imagecompo::InputableComponent*> chain;
        // Walks up to just below the root, putting each ancestor in front, so the outermost gets
        // the focus first and c gets it last.
        for (nuvo::imagecompo::Component* p = c; p && p != &root; p = p->getParent())
            if (auto* in = dynamic_cast<nuvo::imagecompo::InputableComponent*>(p))
                chain.insert(chain.begin(), in);
        for (auto* in : chain)
            in->requestFocus();
        pump();
    }

    boost::shared_ptr<qel::ZetReader> reader = boost::make_shared<qel::ZetReader>();
    boost::shared_ptr<qel::UserSettingManager> settings = boost::make_shared<qel::UserSettingManager>();
    boost::shared_ptr<qel::AudioManager> audio;
    boost::shared_ptr<qel::VirtualFontNameTable> fonts;
    qel::ConfigWindowWui* window = nullptr;
};

} // namespace playertest
