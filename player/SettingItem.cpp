/*
 * Builds and range-checks the integer settings a scenario declares. readSettingItemAny walks the
 * entries of the "SettingItemAny" option and passes each valid one to makeChoice, makeLinear or
 * makeBool, which set only the fields their kind uses. getMin and getMax derive the range from the
 * kind, and setValue stores a value and notifies observers only when it lies within that range.
 */
#include "player/SettingItem.h"

#include "script/ZetReader.h"

#include <boost/make_shared.hpp>

namespace qel {

// The value starts at the default without a range check; min_ and max_ stay 0 unless makeLinear
// sets them.
SettingItemAnyInt::SettingItemAnyInt(std::string key, std::string title, int32_t type, int32_t defaultValue)
    : SettingItemInt(std::move(key), std::move(title)), type_(type), default_(defaultValue), value_(defaultValue)
{
}

SettingItemPtr SettingItemAnyInt::makeChoice(const std::string& key, const std::string& title, int32_t defaultValue,
                                             std::vector<std::string> choices)
{
    auto item = boost::make_shared<SettingItemAnyInt>(key, title, kChoice, defaultValue);
    item->choices_ = std::move(choices);
    return item;
}

SettingItemPtr SettingItemAnyInt::makeLinear(const std::string& key, const std::string& title, int32_t defaultValue,
                                             int32_t min, int32_t max, std::string captionMin, std::string captionMax)
{
    auto item = boost::make_shared<SettingItemAnyInt>(key, title, kLinear, defaultValue);
    item->min_ = min;
    item->max_ = max;
    item->captionMin_ = std::move(captionMin);
    item->captionMax_ = std::move(captionMax);
    return item;
}

SettingItemPtr SettingItemAnyInt::makeBool(const std::string& key, const std::string& title, int32_t defaultValue)
{
    return boost::make_shared<SettingItemAnyInt>(key, title, kBool, defaultValue);
}

// Out-of-range values are dropped without any notice. For example, a linear item with min 1 and
// max 5 ignores 0 and 6, and a bool item takes only 0 and 1.
void SettingItemAnyInt::setValue(int32_t value)
{
    if (value < getMin() || value > getMax())
        return;
    value_ = value;
    // setChanged must come first, because notifyObservers does nothing while the changed flag is
    // clear.
    setChanged();
    notifyObservers();
}

int32_t SettingItemAnyInt::getMin() const { return type_ == kLinear ? min_ : 0; }

int32_t SettingItemAnyInt::getMax() const
{
    switch (type_) {
    // Three choices give the range 0..2; an empty list would give -1, and setValue would then
    // reject every value.
    case kChoice: return static_cast<int32_t>(choices_.size()) - 1;
    case kLinear: return max_;
    case kBool: return 1;
    // Any other kind, such as kString, has the range 0..0.
    default: return 0;
    }
}

const char* SettingItemAnyInt::getChoiceText(int32_t index) const
{
    if (type_ == kChoice && index >= 0 && static_cast<size_t>(index) < choices_.size())
        return choices_[static_cast<size_t>(index)].c_str();
    // An out-of-range index, or an item that is not a choice item, gives an empty string.
    return "";
}

std::vector<SettingItemPtr> readSettingItemAny(const ZetReader& reader)
{
    std::vector<SettingItemPtr> out;
    ZetOptionMapPtr root = reader.readMapOption("SettingItemAny");
    if (!root)
        return out;
    auto items = std::dynamic_pointer_cast<const ZetOptionTuple>(root->findChild("Items"));
    if (!items)
        return out;
    for (const ZetOptionPtr& element : *items) {
        auto entry = std::dynamic_pointer_cast<const ZetOptionMap>(element);
        if (!entry)
            continue;
        const std::string id = readStringOption(entry, "Id", "");
        const std::string title = readStringOption(entry, "Title", "");
        const std::string type = readStringOption(entry, "Type", "");
        // Entries without an Id or a Title are skipped, and an unknown Type makes no item either.
        if (id.empty() || title.empty())
            continue;
        const int32_t defaultValue = readIntOption(entry, "Default", 0);
        if (type == "IntChoice") {
            std::vector<std::string> choices;
            if (auto tuple = std::dynamic_pointer_cast<const ZetOptionTuple>(entry->findChild("Choices"))) {
                for (const ZetOptionPtr& c : *tuple) {
                    auto text = std::dynamic_pointer_cast<const ZetOptionString>(c);
                    // The choice list stops at the first element that is not a string; the strings
                    // read before it are kept.
                    if (!text)
                        break;
                    choices.push_back(text->getValue());
                }
            }
            // A choice entry with no string choices makes no item.
            if (!choices.empty())
                out.push_back(SettingItemAnyInt::makeChoice(id, title, defaultValue, std::move(choices)));
        } else if (type == "IntLinear") {
            // Missing Min and Max both read as 0, which gives a range holding only 0.
            out.push_back(SettingItemAnyInt::makeLinear(id, title, defaultValue, readIntOption(entry, "Min", 0),
                                                        readIntOption(entry, "Max", 0),
                                                        readStringOption(entry, "CaptionMin", ""),
                                                        readStringOption(entry, "CaptionMax", "")));
        } else if (type == "IntBool") {
            out.push_back(SettingItemAnyInt::makeBool(id, title, defaultValue));
        }
    }
    return out;
}

} // namespace qel
