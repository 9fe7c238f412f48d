/*
 * Adapts engine objects to the setting-item interface: each getter asks its target and each setter
 * forwards at once, with a fixed default when the target is null or lacks the asked-for part.
 * Helpers build translated choice lists, per-class audio keys and window-input lookups. Two
 * factories turn option tuples into audio and virtual-font items. A font item fills its choice
 * list lazily, by one system font enumeration, the first time the list is asked for.
 */
#include "player/EngineSettingItems.h"

#include "compat/windows.h"
#include "media/sound/AudioManager.h"
#include "platform/core/Window.h"
#include "platform/input/WindowJoyToKey.h"
#include "platform/input/WindowMouse.h"
#include "player/VirtualFontMapping.h"
#include "scene/GraphArea.h"
#include "script/ExecSpeed.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qel {

namespace {

// Keys are translated in the given order, so choice index i matches the i-th key.
std::vector<std::string> translatedChoices(std::initializer_list<const char*> keys)
{
    std::vector<std::string> out;
    for (const char* k : keys)
        out.emplace_back(nuvo::util::translate(k));
    return out;
}

template <class T>
std::shared_ptr<T> windowInput(const std::shared_ptr<nuvo::core::Window>& window)
{
    if (!window)
        return {};
    // Found among the window's properties by its shared_ptr type; a window without one yields an
    // empty pointer, which the items read as off.
    const std::shared_ptr<T>* p = window->findProperty<std::shared_ptr<T>>();
    return p ? *p : std::shared_ptr<T>();
}

std::string audioKey(int32_t audioClass, const char* what)
{
    char key[48];
    // Class 3 with "Volume" gives "AudioClass3Volume".
    std::snprintf(key, sizeof key, "AudioClass%d%s", static_cast<int>(audioClass), what);
    return key;
}

// Enumeration callback: param carries the result vector, only TrueType families are kept with
// their face name and pitch-and-family byte, and returning 1 lets the enumeration continue.
int fontFamilyFound(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD fontType, LPARAM param)
{
    auto* found = reinterpret_cast<std::vector<std::pair<std::string, int32_t>>*>(param);
    if (fontType & TRUETYPE_FONTTYPE)
        found->emplace_back(logFont->lfFaceName, logFont->lfPitchAndFamily);
    return 1;
}

} // namespace

// ---- main window ----

SettingItemScreenMode::SettingItemScreenMode(std::shared_ptr<nuvo::core::Window> window)
    : SettingItemChoice("ScreenMode", std::string(),
                        translatedChoices({"ScreenMode:Window", "ScreenMode:Fullscreen"})),
      window_(std::move(window))
{
}

// Without a window the mode reads 0, the window choice.
int32_t SettingItemScreenMode::getValue() const { return window_ && window_->isFullscreen() ? 1 : 0; }

void SettingItemScreenMode::setValue(int32_t value)
{
    // Values other than 0 and 1 are ignored, as is any call without a window.
    if (window_ && (value == 0 || value == 1))
        window_->setFullscreen(value == 1);
}

// The input object is looked up once here; one added to the window later is not seen.
SettingItemGameController::SettingItemGameController(std::shared_ptr<nuvo::core::Window> window)
    : SettingItemBool("UseGameController", std::string()), window_(std::move(window)),
      joyToKey_(windowInput<nuvo::core::WindowJoyToKey>(window_))
{
}

bool SettingItemGameController::getBool() const { return joyToKey_ && joyToKey_->isEnabled(); }

void SettingItemGameController::setBool(bool value)
{
    if (joyToKey_)
        joyToKey_->setEnabled(value);
}

SettingItemMouseHiding::SettingItemMouseHiding(std::shared_ptr<nuvo::core::Window> window)
    : SettingItemBool("HideMouseCursor", std::string()), window_(std::move(window)),
      hider_(windowInput<nuvo::core::WindowMouseHider>(window_))
{
}

bool SettingItemMouseHiding::getBool() const { return hider_ && hider_->isEnabled(); }

void SettingItemMouseHiding::setBool(bool value)
{
    if (hider_)
        hider_->setEnabled(value);
}

// ---- fast-forward ----

SettingItemFastForwardAlways::SettingItemFastForwardAlways(ExecSpeed* execSpeed)
    : SettingItemBool("FastForwardAlways", std::string()), execSpeed_(execSpeed)
{
}

bool SettingItemFastForwardAlways::getBool() const { return execSpeed_ && execSpeed_->isAlways(); }

void SettingItemFastForwardAlways::setBool(bool value)
{
    if (execSpeed_)
        execSpeed_->setAlways(value);
}

SettingItemFastForwardAuto::SettingItemFastForwardAuto(ExecSpeed* execSpeed)
    : SettingItemBool("FastForwardAuto", std::string()), execSpeed_(execSpeed)
{
}

bool SettingItemFastForwardAuto::getBool() const { return execSpeed_ && execSpeed_->isAutoStart(); }

void SettingItemFastForwardAuto::setBool(bool value)
{
    if (execSpeed_)
        execSpeed_->setAutoStart(value);
}

// ---- audio ----

SettingItemAudioEnabled::SettingItemAudioEnabled(boost::shared_ptr<AudioManager> audio, int32_t audioClass,
                                                 const std::string& displayText)
    : SettingItemBool(audioKey(audioClass, "Enabled"), displayText), audio_(std::move(audio)), class_(audioClass)
{
}

bool SettingItemAudioEnabled::getBool() const
{
    const AudioClass* c = audio_ ? audio_->getAudioClass(class_) : nullptr;
    // A class the manager does not have reads as enabled.
    return c ? c->enabled : true;
}

void SettingItemAudioEnabled::setBool(bool value)
{
    AudioClass* c = audio_ ? audio_->getAudioClass(class_) : nullptr;
    if (!c)
        return;
    c->enabled = value;
    // Setting the flag alone does not reach the channels; updateChannelsEnabled applies it.
    audio_->updateChannelsEnabled();
}

SettingItemAudioVolume::SettingItemAudioVolume(boost::shared_ptr<AudioManager> audio, int32_t audioClass,
                                               const std::string& displayText)
    : SettingItemIntLinear(audioKey(audioClass, "Volume"), displayText), audio_(std::move(audio)), class_(audioClass)
{
    min_ = 0;
    max_ = 10000;
    minLabel_ = "Small";
    maxLabel_ = "Big";
}

int32_t SettingItemAudioVolume::getValue() const
{
    const AudioClass* c = audio_ ? audio_->getAudioClass(class_) : nullptr;
    // A stored volume outside 0..10000 is clamped on reading; a missing class reads full volume.
    return c ? std::clamp(c->volume, 0, 10000) : 10000;
}

void SettingItemAudioVolume::setValue(int32_t value)
{
    if (audio_ && audio_->getAudioClass(class_))
        audio_->setClassVolume(class_, std::clamp(value, 0, 10000));
}

std::vector<SettingItemPtr> makeAudioSettingItems(const boost::shared_ptr<AudioManager>& audio,
                                                  const ZetOptionTuplePtr& audioClasses)
{
    std::vector<SettingItemPtr> items;
    if (!audioClasses || !audio)
        return items;
    // Entries are skipped when not a map, lacking an integer Id or a non-empty string Name, or
    // naming a class the manager lacks. Each accepted entry adds an enabled item, then a volume
    // item, their texts being the name followed by translated "Enabled" or "Volume".
    for (const ZetOptionPtr& element : *audioClasses) {
        auto entry = std::dynamic_pointer_cast<const ZetOptionMap>(element);
        if (!entry)
            continue;
        auto id = std::dynamic_pointer_cast<const ZetOptionInteger>(entry->findChild("Id"));
        auto name = std::dynamic_pointer_cast<const ZetOptionString>(entry->findChild("Name"));
        if (!id || !name || name->getValue().empty() || !audio->getAudioClass(id->getValue()))
            continue;
        const std::string& n = name->getValue();
        items.push_back(boost::shared_ptr<SettingItem>(
            new SettingItemAudioEnabled(audio, id->getValue(), n + nuvo::util::translate("Enabled"))));
        items.push_back(boost::shared_ptr<SettingItem>(
            new SettingItemAudioVolume(audio, id->getValue(), n + nuvo::util::translate("Volume"))));
    }
    return items;
}

// ---- message speed ----

SettingItemUserMessageSpeed::SettingItemUserMessageSpeed(boost::shared_ptr<UserMessageSpeed> speed,
                                                         int32_t maxSpeed, int32_t steps)
    : SettingItemIntLinear("UserMessageSpeed", std::string()), speed_(std::move(speed)),
      maxSpeed_(std::max(100, maxSpeed)), steps_(std::max(1, steps))
{
    // maxSpeed_ is at least 100 and steps_ at least 1 from the initializer list, so the divisions
    // below never divide by zero.
    min_ = 0;
    max_ = steps_;
    minLabel_ = "Slow";
    maxLabel_ = "Fast";
}

int32_t SettingItemUserMessageSpeed::getValue() const
{
    const int64_t s = speed_ ? speed_->getValue() : 100;
    // p = steps - s * steps / maxSpeed in 64 bits, clamped to 0..steps. With defaults 200 and 20,
    // s = 100 gives 20 - 10 = 10 and s = 0 gives 20; without a speed object s counts as 100.
    return static_cast<int32_t>(std::clamp<int64_t>(steps_ - s * steps_ / maxSpeed_, 0, steps_));
}

void SettingItemUserMessageSpeed::setValue(int32_t value)
{
    if (!speed_)
        return;
    const int32_t p = std::clamp(value, 0, steps_);
    // Inverse of getValue: p = 15 with the defaults gives (20 - 15) * 200 / 20 = 50, which
    // getValue reads back as 20 - 5 = 15.
    speed_->setValue(static_cast<int32_t>(int64_t(steps_ - p) * maxSpeed_ / steps_));
}

// ---- virtual fonts ----

SettingItemVirtualFontName::FontEnumerator::FontEnumerator(int32_t flags)
{
    // These flags filter by the pitch bits of each family; with neither set every family passes.
    const bool fixedOnly = (flags & VirtualFontNameTable::kFixedPitchOnly) != 0;
    const bool variableOnly = (flags & VirtualFontNameTable::kVariablePitchOnly) != 0;

    CHARSETINFO info{};
    BYTE charset = SHIFTJIS_CHARSET;
    // The charset follows the system ANSI code page, passed by value in the pointer argument as
    // TCI_SRCCODEPAGE expects; if the lookup fails, SHIFTJIS_CHARSET is used.
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(GetACP())), &info, TCI_SRCCODEPAGE))
        charset = static_cast<BYTE>(info.ciCharset);

    LOGFONTA font{};
    font.lfCharSet = charset;
    // An empty face name with this charset asks for every family in it.
    font.lfPitchAndFamily = 0;
    std::vector<std::pair<std::string, int32_t>> found;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(dc, &font, &fontFamilyFound, reinterpret_cast<LPARAM>(&found), 0);
    // The screen DC can go right away: the callback has copied names and pitch bytes.
    ReleaseDC(nullptr, dc);

    for (const auto& [name, pitch] : found) {
        if (fixedOnly && !(pitch & FIXED_PITCH))
            continue;
        if (variableOnly && !(pitch & VARIABLE_PITCH))
            continue;
        // Faces starting with '@' are the vertical variants.
        if (name.empty() || name[0] == '@')
            continue;
        // A family reported more than once keeps its first place.
        if (std::find(names_.begin(), names_.end(), name) != names_.end())
            continue;
        names_.push_back(name);
    }
}

SettingItemVirtualFontName::SettingItemVirtualFontName(const std::string& virtualName,
                                                       boost::shared_ptr<VirtualFontNameTable> table)
    : SettingItemString("VirtualFontName_" + virtualName, std::string()), name_(virtualName),
      table_(std::move(table))
{
}

std::string SettingItemVirtualFontName::getDisplayName() const
{
    // A mapping without a display text shows the translated key, as every
    // other item with an empty display text does.
    const std::string text = table_ ? table_->getDisplayText(name_) : name_;
    // Without a table the virtual name itself is the text.
    return text.empty() ? std::string(nuvo::util::translate(getKey().c_str())) : text;
}

// Without a table the item shows the virtual name, and setString does nothing.
std::string SettingItemVirtualFontName::getString() const { return table_ ? table_->getFaceName(name_) : name_; }

void SettingItemVirtualFontName::setString(const std::string& text)
{
    if (table_)
        table_->setFaceName(name_, text);
}

const SettingItemVirtualFontName::FontEnumerator& SettingItemVirtualFontName::enumerator() const
{
    // Built on first use and kept for the item's life, so the entry's flags are read once; a
    // missing table or entry means no pitch filter.
    if (!fonts_) {
        const VirtualFontNameTable::Entry* e = table_ ? table_->findEntry(name_) : nullptr;
        fonts_ = std::make_unique<FontEnumerator>(e ? e->flags : 0);
    }
    return *fonts_;
}

int32_t SettingItemVirtualFontName::getStringChoiceCount() const
{
    return static_cast<int32_t>(enumerator().getNames().size());
}

const char* SettingItemVirtualFontName::getChoiceText(int32_t index) const
{
    const auto& names = enumerator().getNames();
    if (index < 0 || static_cast<size_t>(index) >= names.size())
        return "";
    // The pointer stays valid as long as the cached enumerator, the item's lifetime.
    return names[static_cast<size_t>(index)].c_str();
}

std::vector<SettingItemPtr> makeVirtualFontSettingItems(const boost::shared_ptr<VirtualFontNameTable>& table,
                                                        const ZetOptionTuplePtr& mappings)
{
    std::vector<SettingItemPtr> items;
    // Each item shares the one table; mappings readVirtualFontMappings leaves out get no item.
    for (const VirtualFontMapping& m : readVirtualFontMappings(mappings))
        items.push_back(boost::shared_ptr<SettingItem>(new SettingItemVirtualFontName(m.name, table)));
    return items;
}

// ---- screen transitions ----

SettingItemVisualEffect::SettingItemVisualEffect(GraphCmdExecutor* graph)
    : SettingItemChoice("VisualEffect", std::string(),
                        translatedChoices({"VisualEffect:SkipAlways", "VisualEffect:Skippable",
                                           "VisualEffect:NonSkippable"})),
      graph_(graph)
{
}

// Without an executor it reads 1.
int32_t SettingItemVisualEffect::getValue() const { return graph_ ? graph_->getVisualEffect() : 1; }

void SettingItemVisualEffect::setValue(int32_t value)
{
    // Values outside 0..2 are ignored.
    if (graph_ && value >= 0 && value <= 2)
        graph_->setVisualEffect(value);
}

} // namespace qel
