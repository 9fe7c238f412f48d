// The registered setting items: the scenario's forced values and the player's
// stored values applied once at start-up, the values written back (by the
// engine, soon after they change and at exit).
#pragma once

#include "player/SettingItem.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace qel {

class ZetReader;

class UserSettingManager {
public:
    virtual ~UserSettingManager() = default;

    // A repeated key is kept; findItem finds the first.
    void addItem(const SettingItemPtr& item);
    SettingItemPtr findItem(const std::string& key) const;
    const std::vector<SettingItemPtr>& getItems() const { return items_; }

    // Applies "SettingItemForcedStatus" and the values stored under the
    // engine's registry key; items the scenario does not let the player change
    // get their forced value and leave the list.
    void loadFromRegistry(const ZetReader& reader);
    // Writes every item's value under its key; nothing when the key cannot be opened.
    void saveToRegistry(const ZetReader& reader);
    // The values saveToRegistry writes, as one text: equal texts, equal writes.
    std::string describeStoredValues() const;

private:
    std::vector<SettingItemPtr> items_;
};

using UserSettingManagerPtr = boost::shared_ptr<UserSettingManager>;

} // namespace qel
