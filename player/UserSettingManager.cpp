/*
 * Keeps setting items in registration order and moves their values between the items and the
 * engine's stored settings. loadFromRegistry applies forced and stored values and prunes the list.
 * The writer and the description then walk the pruned list with the same kind tests.
 */
#include "player/UserSettingManager.h"

#include "player/AppSettings.h"
#include "script/ZetReader.h"

namespace qel {

void UserSettingManager::addItem(const SettingItemPtr& item)
{
    if (item)
        items_.push_back(item);
}

SettingItemPtr UserSettingManager::findItem(const std::string& key) const
{
    // This is a linear search, so the first item with the key wins over later duplicates.
    for (const SettingItemPtr& item : items_)
        if (item->getKey() == key)
            return item;
    return SettingItemPtr();
}

void UserSettingManager::loadFromRegistry(const ZetReader& reader)
{
    AppSettingsReader settings(reader, "");
    ZetOptionMapPtr forced = reader.readMapOption("SettingItemForcedStatus");
    std::vector<SettingItemPtr> kept;
    kept.reserve(items_.size());
    for (const SettingItemPtr& item : items_) {
        // Items that are not changeable are kept as they are, and no forced or stored value is
        // read for them.
        if (!item->isChangeable()) {
            kept.push_back(item);
            continue;
        }
        const std::string key = item->getKey();
        ZetOptionMapPtr entry;
        if (forced)
            entry = std::dynamic_pointer_cast<const ZetOptionMap>(forced->findChild(key));
        const bool changeable = readIntOption(entry, "Changeable", 1) != 0;
        const int32_t kind = item->getKind();
        if (isIntegerSettingKind(kind)) {
            // The forced DefaultValue replaces the item's own value as the fallback. A stored
            // value read under the key overrides it only when the item is changeable.
            int32_t v = readIntOption(entry, "DefaultValue", item->getValue());
            if (changeable)
                v = settings.readInt(key, v);
            // A value outside [min, max] is dropped and the current value stays; with min 0 and
            // max 10, a stored 12 changes nothing.
            if (item->getMin() <= v && v <= item->getMax())
                item->setValue(v);
        } else if (kind == 3 || kind == SettingItem::kString) {
            std::string s = readStringOption(entry, "DefaultValue", item->getString());
            if (changeable)
                s = settings.readString(key, s);
            item->setString(s);
        }
        // Changeable 0 applies the default value and then drops the item, so later saves and
        // descriptions skip it.
        if (changeable)
            kept.push_back(item);
    }
    items_ = std::move(kept);
}

void UserSettingManager::saveToRegistry(const ZetReader& reader)
{
    AppSettingsWriter settings(reader, "");
    if (!settings.isOpen())
        return;
    for (const SettingItemPtr& item : items_) {
        if (!item->isChangeable())
            continue;
        const int32_t kind = item->getKind();
        if (isIntegerSettingKind(kind))
            settings.writeInt(item->getKey(), item->getValue());
        else if (kind == 3 || kind == SettingItem::kString)
            settings.writeString(item->getKey(), item->getString());
    }
}

std::string UserSettingManager::describeStoredValues() const
{
    std::string text;
    for (const SettingItemPtr& item : items_) {
        if (!item->isChangeable())
            continue;
        const int32_t kind = item->getKind();
        text += item->getKey();
        if (isIntegerSettingKind(kind)) {
            text += "=d:";
            text += std::to_string(item->getValue());
        } else if (kind == 3 || kind == SettingItem::kString) {
            text += "=s:";
            text += item->getString();
        }
        // Each item ends with a NUL: key vol holding 5 gives vol=d:5 and a NUL, and other kinds
        // give the key alone.
        text += '\0';
    }
    return text;
}

} // namespace qel
