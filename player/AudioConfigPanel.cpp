/*
 * Builds one row of widgets for each audio class listed in the scenario, ordered so that every
 * class comes after its ancestors, and passes the widgets' events to the shared audio manager.
 * onChange finds the row by the event's source, and onAction finds it by the class id carried in
 * the action command. drawSelf draws the tree lines from the label positions, using per-level
 * state that is carried down the sorted rows. The destructor removes the listeners and, for rows
 * with a test sound, stops its channel and enables its class again.
 */
#include "player/AudioConfigPanel.h"

#include "media/sound/AudioManager.h"
#include "platform/util/MessageCatalog.h"
#include "script/ZetReader.h"
#include "ui/wui/Shape.h"

#include <algorithm>
#include <cstdio>

namespace qel {

using nuvo::imagecompo::Component;

namespace {

template <class T>
T* child(Component* parent, const std::string& id, const std::string& className)
{
    T* c = new T(parent, id, className);
    c->setVisible(true);
    c->release();
    return c;
}

// Example: "sound-class%d-volume" with 7 gives "sound-class7-volume".
std::string numbered(const char* format, int32_t n)
{
    char text[48];
    std::snprintf(text, sizeof text, format, static_cast<int>(n));
    return text;
}

// Null when the key is missing or holds an option of another type.
template <class T>
std::shared_ptr<const T> childOf(const ZetOptionMapPtr& map, const char* key)
{
    return std::dynamic_pointer_cast<const T>(map->findChild(key));
}

// A walk up the parents never takes more steps than there are classes.
constexpr int32_t kMaxChain = AudioManager::kClassCount;

} // namespace

AudioConfigPanel::AudioConfigPanel(Component* parent, std::string id, std::string className)
    : Panel(parent, std::move(id), std::move(className))
{
    // Only an integer style value replaces the default color.
    const nuvo::wui::LayoutProperty color =
        getLayoutPropertyStyle("tree-line-color", nuvo::wui::LayoutProperty());
    if (color.kind == nuvo::wui::LayoutProperty::Integer)
        treeLineColor_ = static_cast<uint32_t>(color.value);
}

AudioConfigPanel::~AudioConfigPanel()
{
    // Listeners are removed first, so no event reaches a panel that is being destroyed.
    for (Row& row : rows_) {
        if (row.enabled)
            row.enabled->model.removeChangeListener(this);
        if (row.volume)
            row.volume->removeChangeListener(this);
    }
    for (Component* c : getChildren())
        if (auto* b = dynamic_cast<nuvo::wui::PushButton*>(c))
            b->model.removeActionListener(this);
    // Without a manager, fill created no rows and no test sound can have started.
    if (!audio_)
        return;
    for (const Row& row : rows_) {
        // Only rows with a test resource can have muted their class, so only those are given back.
        if (row.testResource < 0)
            continue;
        audio_->stop(row.testChannel, 0);
        audio_->setChannelsEnabledInClass(true, row.classId);
    }
}

uint64_t AudioConfigPanel::pathKey(AudioManager& audio, int32_t classId)
{
    uint64_t key = 0;
    int32_t id = classId;
    for (int32_t steps = 0; steps < kMaxChain; ++steps) {
        const AudioClass* c = audio.getAudioClass(id);
        if (!c)
            break;
        // One more than the id, so that class 0 still sorts after its parent.
        key = (key >> 8) | (uint64_t(uint8_t(id + 1)) << 56);
        // Example: class 5 with parent 2, where 2 has no parent class. The first step gives 6 in
        // the top byte; the second shifts it down and puts 3 on top, 0x0306… in all. Class 2 alone
        // gives 0x0300…, which is smaller, so the parent sorts first. Only the low byte of each
        // id+1 is kept, and kMaxChain bounds a chain that loops.
        id = c->parent;
    }
    return key;
}

int32_t AudioConfigPanel::levelOf(AudioManager& audio, int32_t classId)
{
    int32_t level = 0;
    const AudioClass* c = audio.getAudioClass(classId);
    // Counts the parents that exist. Example: 5 → 2 → none gives 1.
    while (c && level < kMaxChain) {
        c = audio.getAudioClass(c->parent);
        if (c)
            ++level;
    }
    // The clamp keeps m + 1 in drawSelf inside its 12-entry arrays.
    return std::clamp(level, 0, 10);
}

void AudioConfigPanel::fill(boost::shared_ptr<AudioManager> audio, const ZetReader& reader)
{
    audio_ = std::move(audio);
    if (!audio_)
        return;
    // A scenario without "AudioClasses" leaves the panel empty.
    ZetOptionTuplePtr classes = reader.readTupleOption("AudioClasses");
    if (!classes)
        return;
    std::vector<Row> rows;
    for (const ZetOptionPtr& element : *classes) {
        auto entry = std::dynamic_pointer_cast<const ZetOptionMap>(element);
        // Entries that are not maps, or that lack an integer Id or a string Name, are skipped.
        if (!entry)
            continue;
        auto id = childOf<ZetOptionInteger>(entry, "Id");
        auto name = childOf<ZetOptionString>(entry, "Name");
        if (!id || !name)
            continue;
        Row row;
        row.classId = id->getValue();
        row.name = name->getValue();
        if (auto v = childOf<ZetOptionInteger>(entry, "TestAudioId"))
            row.testChannel = v->getValue();
        if (auto v = childOf<ZetOptionResource>(entry, "TestResource"))
            row.testResource = v->getValue();
        if (auto v = childOf<ZetOptionInteger>(entry, "TestVolume"))
            row.testVolume = std::clamp(v->getValue(), 0, 10000);
        rows.push_back(row);
    }
    // A stable sort keeps scenario order among equal keys. The key is computed again on each
    // comparison.
    std::stable_sort(rows.begin(), rows.end(), [this](const Row& a, const Row& b) {
        return pathKey(*audio_, a.classId) < pathKey(*audio_, b.classId);
    });

    for (Row& row : rows) {
        const int32_t id = row.classId;
        // A class the manager does not know gets a selected toggle and full volume.
        const AudioClass* record = audio_->getAudioClass(id);
        row.level = levelOf(*audio_, id);

        // The style class carries the level, so the indentation comes from the styles.
        row.label = child<nuvo::wui::TextLabel>(this, numbered("sound-class%d-text", id),
                                                numbered("sound-class-text-l%d", row.level));
        row.label->setText(row.name);
        row.label->mouseTransparent = true;

        row.enabled = child<nuvo::wui::ToggleButton>(this, numbered("sound-class%d-enabled", id), "sound-class-enabled");
        row.enabled->model.setSelected(record ? record->enabled : true);
        row.enabled->model.addChangeListener(this);

        // The command carries its kind and the class id, which onAction reads as command[0] and
        // command[1].
        auto button = [&](const char* format, const char* className, const std::string& text, int32_t command) {
            auto* b = child<nuvo::wui::PushButton>(this, numbered(format, id), className);
            b->setText(text);
            b->setActionCommand(command, id, 0);
            b->model.addActionListener(this);
            return b;
        };
        button("sound-class%d-down", "sound-class-down", "-", kDown);

        row.volume = child<nuvo::wui::Slider>(this, numbered("sound-class%d-volume", id), "sound-class-volume");
        row.volume->minimum = 0;
        row.volume->maximum = 10000;
        row.volume->page = 0;
        row.volume->step = 200;
        row.volume->pageStep = 400;
        row.volume->setValue(record ? std::clamp(record->volume, 0, 10000) : 10000);
        row.volume->addChangeListener(this);

        button("sound-class%d-up", "sound-class-up", "+", kUp);
        auto* test = button("sound-class%d-test", "sound-class-test", nuvo::util::translate("Sound"), kTest);
        // With no test resource, the button is hidden and cannot be pressed.
        if (row.testResource < 0) {
            test->setVisible(false);
            test->setEnabled(false);
        }
        // rows_ keeps the sorted order, which drawSelf relies on.
        rows_.push_back(row);
    }
}

AudioConfigPanel::Row* AudioConfigPanel::findRow(int32_t classId)
{
    for (Row& row : rows_)
        if (row.classId == classId)
            return &row;
    return nullptr;
}

void AudioConfigPanel::onChange(const nuvo::core::ChangeEvent& event)
{
    if (!audio_)
        return;
    for (const Row& row : rows_) {
        if (row.enabled && event.source == row.enabled->model.source) {
            // Changes of the toggle other than its selection are ignored.
            if (!(event.changed & nuvo::wui::ButtonModel::Selected))
                return;
            if (AudioClass* c = audio_->getAudioClass(row.classId)) {
                c->enabled = row.enabled->model.selected;
                // The manager applies the changed flag to its channels only when
                // updateChannelsEnabled is called.
                audio_->updateChannelsEnabled();
            }
            return;
        }
        if (row.volume && event.source == row.volume) {
            // Only value changes reach the manager.
            if (event.changed == nuvo::wui::kSliderValueChanged)
                audio_->setClassVolume(row.classId, row.volume->getValue());
            return;
        }
    }
}

void AudioConfigPanel::onAction(const nuvo::core::ActionEvent& event)
{
    if (!audio_)
        return;
    // command[1] is the class id set in fill.
    Row* row = findRow(event.command[1]);
    if (!row)
        return;
    switch (event.command[0]) {
    case kTest:
        if (row->testResource < 0)
            return;
        // The channel is closed first, so another press starts the sound again; the class's other
        // channels stay muted until the destructor.
        audio_->closeChannel(row->testChannel);
        audio_->setChannelsEnabledInClass(false, row->classId);
        audio_->openChannel(row->testChannel, row->classId, row->testResource, row->testVolume, 0, 0);
        audio_->play(row->testChannel, true);
        break;
    case kDown:
        // Each press moves the slider by its pageStep of 400. Example: 10000 becomes 9600.
        row->volume->setValue(row->volume->getValue() - row->volume->pageStep);
        break;
    case kUp:
        row->volume->setValue(row->volume->getValue() + row->volume->pageStep);
        break;
    default:
        break;
    }
}

void AudioConfigPanel::drawSelf(nuvo::image::Image& image)
{
    Panel::drawSelf(image);
    // A color whose top byte is 0 draws no lines.
    if ((treeLineColor_ >> 24) == 0 || !audio_)
        return;
    // Per level: the x of its vertical line and the y where the line goes on.
    int32_t lineX[12] = {};
    // Every level starts at 0 until a row of the level above sets it.
    int32_t lineY[12] = {};
    for (const Row& row : rows_) {
        if (!row.label)
            continue;
        // The label's content rectangle in this panel's coordinates.
        const nuvo::math::Rect r = row.label->getContentRect();
        nuvo::math::Point origin(r.x, r.y);
        row.label->toParentCoords(origin);
        const int32_t left = origin.x;
        const int32_t top = origin.y;
        const int32_t bottom = top + r.height;
        const int32_t mid = (top + bottom) / 2;
        const int32_t m = row.level;
        // A row whose parent class has no row has no line to join.
        const AudioClass* record = audio_->getAudioClass(row.classId);
        // The vertical line runs from below the parent, or from the previous sibling's middle,
        // down to this label's middle; the horizontal line runs from there to just left of the
        // label.
        if (m > 0 && record && findRow(record->parent)) {
            image.drawLine(lineX[m], lineY[m], lineX[m], mid, treeLineColor_);
            image.drawLine(lineX[m] + 1, mid, left - 2, mid, treeLineColor_);
            lineY[m] = mid;
        }
        // Sets where the children's lines start. Example: a label with left 40 and bottom 60 gives
        // its children a line at x 47 starting from y 63.
        lineX[m + 1] = left + 7;
        lineY[m + 1] = bottom + 3;
    }
}

} // namespace qel
