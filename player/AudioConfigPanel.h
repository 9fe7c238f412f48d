// The audio page: the scenario's audio classes as an indented tree, one row
// per class with its name, an enable toggle, a volume slider between "-" and
// "+" and a button that plays a test sound of the class. Changes go straight
// to the audio manager. A test sound mutes the rest of its class until the
// panel goes. Main thread only.
#pragma once

#include "ui/wui/Buttons.h"
#include "ui/wui/Labels.h"
#include "ui/wui/Slider.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class AudioManager;
class ZetReader;

class AudioConfigPanel : public nuvo::wui::Panel,
                         public nuvo::core::ChangeListener,
                         public nuvo::core::ActionListener {
public:
    enum Command : int32_t { kTest = 1, kDown = 2, kUp = 3 };
    static constexpr uint32_t kDefaultTreeLineColor = 0xFFAAAAAAu;

    struct Row {
        int32_t classId = 0;
        std::string name;
        int32_t testChannel = 0;
        int32_t testResource = -1;
        int32_t testVolume = 10000;
        nuvo::wui::TextLabel* label = nullptr;
        nuvo::wui::ToggleButton* enabled = nullptr;
        nuvo::wui::Slider* volume = nullptr;
        int32_t level = 0;
    };

    AudioConfigPanel(nuvo::imagecompo::Component* parent, std::string id, std::string className);
    // Stops the test sounds and gives their classes' channels back.
    ~AudioConfigPanel() override;

    // Rows from "AudioClasses", sorted parents first, with their widgets.
    void fill(boost::shared_ptr<AudioManager> audio, const ZetReader& reader);

    void onChange(const nuvo::core::ChangeEvent& event) override;
    void onAction(const nuvo::core::ActionEvent& event) override;
    void drawSelf(nuvo::image::Image& image) override;

    const std::vector<Row>& getRows() const { return rows_; }
    uint32_t getTreeLineColor() const { return treeLineColor_; }

    // The sort key: the class ids of the parent chain from the root down, one
    // per byte from the top, each stored plus one (an empty byte is no class).
    static uint64_t pathKey(AudioManager& audio, int32_t classId);
    // The number of parents, 0..10.
    static int32_t levelOf(AudioManager& audio, int32_t classId);

private:
    Row* findRow(int32_t classId);

    uint32_t treeLineColor_ = kDefaultTreeLineColor;
    std::vector<Row> rows_;
    boost::shared_ptr<AudioManager> audio_;
};

} // namespace qel
