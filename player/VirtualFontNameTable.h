// The virtual font names of the scenario's text and the installed faces the
// player chose for them. Text layers ask it for the real face of a name; font
// settings change it, and every change reaches the listeners later, through
// the message pump, so that they render their text again.
//
// Header-only: the text layers of the scene and the text areas use it and
// cannot link the player library.
#pragma once

#include "platform/core/ActionListener.h"
#include "platform/util/Vectors.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel {

class VirtualFontNameTable {
public:
    // Flag bits of an entry: the faces the player may choose from.
    enum : int32_t { kFixedPitchOnly = 1, kVariablePitchOnly = 2 };

    struct Entry {
        std::string name;
        std::string displayText;
        int32_t flags = 0;
        std::string defaultFace;
        std::string userFace;
    };

    // The first mapping of a name stays; listeners hear of every call all the same.
    void addMapping(const std::string& name, const std::string& displayText, int32_t flags,
                    const std::string& defaultFace)
    {
        entries_.try_emplace(name, Entry{name, displayText, flags, defaultFace, std::string()});
        notify();
    }

    // The player's face, else the default face; a name without an entry is
    // taken as a real face name and comes back unchanged.
    std::string getFaceName(const std::string& name) const
    {
        const Entry* e = findEntry(name);
        if (!e)
            return name;
        return e->userFace.empty() ? e->defaultFace : e->userFace;
    }

    // Sets the player's face (an empty one goes back to the default face) and
    // notifies, even when the face is the one already set.
    void setFaceName(const std::string& name, const std::string& face)
    {
        auto it = entries_.find(name);
        if (it == entries_.end())
            return;
        it->second.userFace = face;
        notify();
    }

    const Entry* findEntry(const std::string& name) const
    {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }

    std::string getDisplayText(const std::string& name) const
    {
        const Entry* e = findEntry(name);
        return e ? e->displayText : name;
    }

    // Entries by name, in byte order.
    const std::map<std::string, Entry>& getEntries() const { return entries_; }

    void addChangeListener(nuvo::core::ChangeListener* l) { nuvo::util::appendUnique(listeners_, l); }
    void removeChangeListener(nuvo::core::ChangeListener* l) { nuvo::util::eraseValue(listeners_, l); }

private:
    void notify()
    {
        nuvo::core::ChangeEvent event;
        event.source = this;
        nuvo::core::ChangeEventMessage::postToListeners(event, listeners_);
    }

    std::map<std::string, Entry> entries_;
    std::vector<nuvo::core::ChangeListener*> listeners_;
};

} // namespace qel
