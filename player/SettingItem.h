// User settings: one item per setting the player can change in the
// configuration window, stored per user in the registry and readable by the
// scenario. Each item adapts the engine object it controls.
#pragma once

#include "platform/util/MessageCatalog.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class ZetReader;

class SettingItem {
public:
    // Kinds: the widget that edits the item and the value it has.
    enum Kind : int32_t { kChoice = 0, kLinear = 1, kBool = 2, kString = 4 };

    virtual ~SettingItem() = default;
    virtual std::string getDisplayName() const = 0;
    // The key of lookups and the registry value's name.
    virtual std::string getKey() const = 0;
    virtual int32_t getKind() const = 0;
    // Whether the item takes part in loading and saving.
    virtual bool isChangeable() const = 0;
    virtual int32_t getValue() const = 0;
    // A value outside the item's range is ignored.
    virtual void setValue(int32_t value) = 0;
    virtual int32_t getMin() const = 0;
    virtual int32_t getMax() const = 0;
    // The texts of a linear item's ends (English keys, translated when shown).
    virtual std::string getMinLabel() const = 0;
    virtual std::string getMaxLabel() const = 0;
    // Choice i of a choice item or suggested text i of a string item; null when there is none.
    virtual const char* getChoiceText(int32_t index) const = 0;
    virtual std::string getString() const = 0;
    virtual void setString(const std::string& text) = 0;
    virtual int32_t getStringChoiceCount() const = 0;
};

using SettingItemPtr = boost::shared_ptr<SettingItem>;

// Kinds 0 to 2 carry an integer value.
inline bool isIntegerSettingKind(int32_t kind) { return kind >= 0 && kind <= 2; }

class SettingItemBase : public SettingItem {
public:
    SettingItemBase(std::string key, std::string displayText)
        : key_(std::move(key)), displayText_(std::move(displayText))
    {
    }

    // The display text as given, else the translation of the key.
    std::string getDisplayName() const override
    {
        return displayText_.empty() ? std::string(nuvo::util::translate(key_.c_str())) : displayText_;
    }
    std::string getKey() const override { return key_; }
    bool isChangeable() const override { return true; }

private:
    std::string key_;
    std::string displayText_;
};

// Items without a string value.
class SettingItemInt : public SettingItemBase {
public:
    using SettingItemBase::SettingItemBase;
    std::string getString() const override { return std::string(); }
    void setString(const std::string&) override {}
    int32_t getStringChoiceCount() const override { return 0; }
};

class SettingItemBool : public SettingItemInt {
public:
    using SettingItemInt::SettingItemInt;
    int32_t getKind() const override { return kBool; }
    int32_t getValue() const override { return getBool() ? 1 : 0; }
    void setValue(int32_t value) override
    {
        if (value == 0 || value == 1)
            setBool(value == 1);
    }
    int32_t getMin() const override { return 0; }
    int32_t getMax() const override { return 1; }
    std::string getMinLabel() const override { return std::string(); }
    std::string getMaxLabel() const override { return std::string(); }
    const char* getChoiceText(int32_t) const override { return nullptr; }

    virtual bool getBool() const = 0;
    virtual void setBool(bool value) = 0;
};

class SettingItemChoice : public SettingItemInt {
public:
    // The choices come translated already.
    SettingItemChoice(std::string key, std::string displayText, std::vector<std::string> choices = {})
        : SettingItemInt(std::move(key), std::move(displayText)), choices_(std::move(choices))
    {
    }
    int32_t getKind() const override { return kChoice; }
    int32_t getMin() const override { return 0; }
    int32_t getMax() const override { return static_cast<int32_t>(choices_.size()) - 1; }
    std::string getMinLabel() const override { return std::string(); }
    std::string getMaxLabel() const override { return std::string(); }
    const char* getChoiceText(int32_t index) const override
    {
        if (index < 0 || static_cast<size_t>(index) >= choices_.size())
            return nullptr;
        return choices_[static_cast<size_t>(index)].c_str();
    }

protected:
    std::vector<std::string> choices_;
};

class SettingItemIntLinear : public SettingItemInt {
public:
    using SettingItemInt::SettingItemInt;
    int32_t getKind() const override { return kLinear; }
    int32_t getMin() const override { return min_; }
    int32_t getMax() const override { return max_; }
    std::string getMinLabel() const override { return minLabel_; }
    std::string getMaxLabel() const override { return maxLabel_; }
    const char* getChoiceText(int32_t) const override { return nullptr; }

protected:
    int32_t min_ = 0;
    int32_t max_ = 100;
    std::string minLabel_;
    std::string maxLabel_;
};

class SettingItemString : public SettingItemBase {
public:
    using SettingItemBase::SettingItemBase;
    int32_t getValue() const override { return 0; }
    void setValue(int32_t) override {}
    int32_t getMin() const override { return 0; }
    int32_t getMax() const override { return 0; }
    std::string getMinLabel() const override { return std::string(); }
    std::string getMaxLabel() const override { return std::string(); }
    const char* getChoiceText(int32_t) const override { return ""; }
    int32_t getStringChoiceCount() const override { return 0; }
};

class SettingItemObservable;

class SettingItemObserver {
public:
    virtual ~SettingItemObserver() = default;
    virtual void onSettingItemChanged(SettingItemObservable* item) = 0;
};

// A changed flag and observers told, in order, when a set flag is notified.
class SettingItemObservable {
public:
    virtual ~SettingItemObservable() = default;

    void addObserver(SettingItemObserver* o) { observers_.push_back(o); }
    void removeObserver(SettingItemObserver* o)
    {
        for (auto it = observers_.begin(); it != observers_.end(); ++it) {
            if (*it == o) {
                observers_.erase(it);
                return;
            }
        }
    }
    void setChanged() { changed_ = true; }
    bool hasChanged() const { return changed_; }
    void notifyObservers()
    {
        if (!changed_)
            return;
        std::vector<SettingItemObserver*> list = observers_;
        for (SettingItemObserver* o : list)
            o->onSettingItemChanged(this);
        changed_ = false;
    }

private:
    bool changed_ = false;
    std::vector<SettingItemObserver*> observers_;
};

// An integer setting the scenario defines; it controls nothing but its value.
class SettingItemAnyInt : public SettingItemInt, public SettingItemObservable {
public:
    // type: kChoice, kLinear or kBool. The default is not tested against the range.
    SettingItemAnyInt(std::string key, std::string title, int32_t type, int32_t defaultValue);

    static SettingItemPtr makeChoice(const std::string& key, const std::string& title, int32_t defaultValue,
                                     std::vector<std::string> choices);
    static SettingItemPtr makeLinear(const std::string& key, const std::string& title, int32_t defaultValue,
                                     int32_t min, int32_t max, std::string captionMin, std::string captionMax);
    static SettingItemPtr makeBool(const std::string& key, const std::string& title, int32_t defaultValue);

    int32_t getKind() const override { return type_; }
    int32_t getValue() const override { return value_; }
    // Notifies also when the value is the one already set.
    void setValue(int32_t value) override;
    int32_t getMin() const override;
    int32_t getMax() const override;
    std::string getMinLabel() const override { return captionMin_; }
    std::string getMaxLabel() const override { return captionMax_; }
    const char* getChoiceText(int32_t index) const override;
    int32_t getDefaultValue() const { return default_; }

private:
    int32_t type_;
    int32_t default_;
    int32_t min_ = 0;
    int32_t max_ = 0;
    std::string captionMin_;
    std::string captionMax_;
    std::vector<std::string> choices_;
    int32_t value_;
};

// The items of the scenario option "SettingItemAny", in the order of its
// entries; malformed entries make no item.
std::vector<SettingItemPtr> readSettingItemAny(const ZetReader& reader);

} // namespace qel
