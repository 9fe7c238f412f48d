// The audio page: rows of the audio classes in tree order, their widgets,
// volume and enable changes, test sounds that mute their class until the
// window goes, and the tree lines.
#include "player/AudioConfigPanel.h"

#include "image/ImageBARGB.h"
#include "image/ImageMemory.h"
#include "media/sound/AudioManager.h"
#include "tests/media/fake_audio_player.h"
#include "tests/player/config_window_kit.h"

#include <gtest/gtest.h>

namespace {

using qel::AudioConfigPanel;

// Masks off the top byte so that pixels compare by colour alone, whatever alpha the image stores.
uint32_t rgb(const boost::shared_ptr<nuvo::image::ImageBARGB>& image, int32_t x, int32_t y) { return image->getPixel(x, y) & 0xFFFFFFu; }

class AudioPanelTest : public playertest::ConfigWindowTest {
protected:
    // Builds one class entry; "Id" is always present, a name only when non-null, and every other
    // field only when it is zero or more, so -1 leaves that key out of the map.
    static OptionValue audioClass(int32_t id, const char* name, int32_t parent = -1, int32_t test = -1,
                                  int32_t testChannel = -1, int32_t testVolume = -1)
    {
        std::vector<std::pair<std::string, OptionValue>> e = {{"Id", i(id)}};
        if (name)
            e.emplace_back("Name", s(name));
        if (parent >= 0)
            e.emplace_back("Parent", i(parent));
        if (test >= 0)
            e.emplace_back("TestResource", OptionValue::resource(test));
        if (testChannel >= 0)
            e.emplace_back("TestAudioId", i(testChannel));
        if (testVolume >= 0)
            e.emplace_back("TestVolume", i(testVolume));
        return OptionValue::map(std::move(e));
    }

    // A scenario with an audio tab and the classes, applied to a new audio
    // manager as the engine does.
    AudioConfigPanel* openPanel(std::vector<OptionValue> classes)
    {
        // Both audio files are registered before the options, so the classes' TestResource values
        // 0 and 1 have resources to refer to in these scenarios.
        testsupport::ZetBuilder b;
        b.audioFile("beep", "ogg", "beep.ogg");
        b.audioFile("chime", "ogg", "chime.ogg");
        b.options(OptionValue::map({{"ConfigWindow", OptionValue::map({{"Tabs", OptionValue::tuple({tab("Sound", "Audio")})}})},
                                    {"AudioClasses", OptionValue::tuple(std::move(classes))}}));
        loadBuilder(b);
        // The parents are applied in option order, one call per entry; this order decides which
        // parent survives when the option describes a cycle.
        audio = boost::make_shared<qel::AudioManager>(reader.get());
        audio->setPlayer(player);
        for (const qel::ZetOptionPtr& e : *reader->readTupleOption("AudioClasses")) {
            auto m = std::dynamic_pointer_cast<const qel::ZetOptionMap>(e);
            // Entries that are not maps, such as the string in the first test, and maps without an
            // integer Id and Parent give the manager no parent, so those classes stay roots.
            if (!m)
                continue;
            auto id = std::dynamic_pointer_cast<const qel::ZetOptionInteger>(m->findChild("Id"));
            auto parent = std::dynamic_pointer_cast<const qel::ZetOptionInteger>(m->findChild("Parent"));
            if (id && parent)
                audio->setClassParent(id->getValue(), parent->getValue());
        }
        openWindow();
        // dynamic_cast yields null if the first page child is not an audio panel, which the tests
        // catch with ASSERT_NE before using the pointer.
        return dynamic_cast<AudioConfigPanel*>(window->getPagePanel()->getChildren().at(0));
    }

    std::vector<int32_t> rowClasses(AudioConfigPanel* p)
    {
        std::vector<int32_t> out;
        for (const auto& r : p->getRows())
            out.push_back(r.classId);
        return out;
    }

    // The fake player keeps the opened sounds by handle and a text log of its calls, which the
    // tests read to check playing state and call order.
    boost::shared_ptr<testsupport::FakeAudioPlayer> player = boost::make_shared<testsupport::FakeAudioPlayer>();
};

TEST_F(AudioPanelTest, RowsComeInTreeOrderWithTheirWidgets)
{
    // Music (0) is a root with Voice (3) and BGM (2) under it, and Effects (1) is a root; the
    // nameless class 4 and the bare string are expected to yield no row.
    AudioConfigPanel* p =
        openPanel({audioClass(0, "Music"), audioClass(3, "Voice", 0), audioClass(1, "Effects"),
                   audioClass(2, "BGM", 0, 0, 40, 8000), audioClass(4, nullptr), OptionValue::string("x")});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getId(), "tab0-panel");
    EXPECT_EQ(p->getClassName(), "audio-config-panel");
    EXPECT_EQ(p->getTreeLineColor(), 0xFFAAAAAAu);
    // Children follow their parent and are ordered by id, not by option order: BGM comes before
    // Voice although Voice is listed first, giving 0, 2, 3, 1.
    EXPECT_EQ(rowClasses(p), (std::vector<int32_t> {0, 2, 3, 1}));
    std::vector<int32_t> levels;
    for (const auto& r : p->getRows())
        levels.push_back(r.level);
    EXPECT_EQ(levels, (std::vector<int32_t> {0, 1, 1, 0}));
    const auto& bgm = p->getRows()[1];
    EXPECT_EQ(bgm.name, "BGM");
    EXPECT_EQ(bgm.testChannel, 40);
    EXPECT_EQ(bgm.testResource, 0);
    EXPECT_EQ(bgm.testVolume, 8000);
    // Voice has no test resource, so its row keeps -1.
    EXPECT_EQ(p->getRows()[2].testResource, -1);

    // Four rows of six widgets each make 24 children; BGM is row 1, so its widgets sit at indexes
    // 6 to 11, and its level-1 label carries the "-l1" class.
    ASSERT_EQ(p->getChildCount(), 24u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"sound-class2-text", "sound-class-text-l1"}, {"sound-class2-enabled", "sound-class-enabled"},
        {"sound-class2-down", "sound-class-down"},    {"sound-class2-volume", "sound-class-volume"},
        {"sound-class2-up", "sound-class-up"},        {"sound-class2-test", "sound-class-test"}};
    for (size_t k = 0; k < 6; ++k) {
        auto* w = static_cast<nuvo::wui::UIComponent*>(p->getChildren()[6 + k]);
        EXPECT_EQ(w->getId(), expected[k].first);
        EXPECT_EQ(w->getClassName(), expected[k].second);
    }
    EXPECT_EQ(bgm.label->text, "BGM");
    EXPECT_EQ(bgm.volume->step, 200);
    EXPECT_EQ(bgm.volume->pageStep, 400);
    // The slider shows the class volume of 10000, not the 8000 test volume, which only sets how
    // loud the test sound plays.
    EXPECT_EQ(bgm.volume->getValue(), 10000);
    auto* bgmTest = find<nuvo::wui::PushButton>(p, "sound-class2-test");
    auto* voiceTest = find<nuvo::wui::PushButton>(p, "sound-class3-test");
    EXPECT_EQ(bgmTest->getText(), "Sound");
    EXPECT_TRUE(bgmTest->isVisible());
    // Without a test resource, Voice's test button is both hidden and disabled.
    EXPECT_FALSE(voiceTest->isVisible());
    EXPECT_FALSE(voiceTest->isEnabled());
    EXPECT_EQ(find<nuvo::wui::PushButton>(p, "sound-class2-down")->getText(), "-");
}

TEST_F(AudioPanelTest, ButtonsSlidersAndTogglesChangeTheClass)
{
    AudioConfigPanel* p = openPanel({audioClass(0, "Music"), audioClass(5, "Voice", 0)});
    auto* slider = find<nuvo::wui::Slider>(p, "sound-class5-volume");
    auto* down = find<nuvo::wui::PushButton>(p, "sound-class5-down");
    auto* up = find<nuvo::wui::PushButton>(p, "sound-class5-up");
    ASSERT_TRUE(slider && down && up);

    // The class only follows after pump(), so each change is checked after events have run.
    slider->setValue(300);
    pump();
    EXPECT_EQ(audio->getAudioClass(5)->volume, 300);
    // A down click from 300 stops at 0 rather than going below it, and an up click from 9800 stops
    // at 10000; the class volume follows the slider both times.
    clickOn(down);
    pump();
    EXPECT_EQ(slider->getValue(), 0);
    EXPECT_EQ(audio->getAudioClass(5)->volume, 0);
    slider->setValue(9800);
    clickOn(up);
    pump();
    EXPECT_EQ(slider->getValue(), 10000);
    EXPECT_EQ(audio->getAudioClass(5)->volume, 10000);

    // Channel 3 belongs to class 5 (Voice), a child of Music, so switching Music off must silence
    // it even though Voice stays enabled.
    audio->openChannel(3, 5, 0, 10000, 0, 0);
    clickOn(find(p, "sound-class0-enabled"));
    pump();
    EXPECT_FALSE(audio->getAudioClass(0)->enabled);
    EXPECT_FALSE(audio->getChannel(3)->effectiveEnabled); // the parent silences its child
    clickOn(find(p, "sound-class0-enabled"));
    pump();
    EXPECT_TRUE(audio->getChannel(3)->effectiveEnabled);
}

TEST_F(AudioPanelTest, ATestSoundMutesItsClassUntilTheWindowCloses)
{
    // BGM's test plays resource 1 on channel 40 at 7000; channel 7, opened in BGM and playing,
    // shows the mute the test applies to its class.
    AudioConfigPanel* p = openPanel({audioClass(2, "BGM", -1, 1, 40, 7000), audioClass(3, "Voice")});
    audio->openChannel(7, 2, 0, 10000, 0, 0);
    audio->play(7, false);
    auto* test = find<nuvo::wui::PushButton>(p, "sound-class2-test");
    clickOn(test);
    pump();
    qel::Sound* sound = audio->getChannel(40);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->resourceId, 1);
    EXPECT_EQ(sound->volume, 7000);
    EXPECT_EQ(sound->audioClass, 2);
    EXPECT_TRUE(sound->autoClose);
    EXPECT_TRUE(player->sounds.at(size_t(sound->handle)).playing);
    // While the test sound plays, the other channel of the same class is not effectively enabled.
    EXPECT_FALSE(audio->getChannel(7)->effectiveEnabled);

    // The second test closes the first sound before the new one opens.
    const int32_t first = sound->handle;
    player->log.clear();
    clickOn(test);
    pump();
    // The log is cleared first, so these finds see only the second click: the close of the first
    // handle must come before any open.
    const auto closeAt = std::find(player->log.begin(), player->log.end(), "close " + std::to_string(first));
    const auto openAt = std::find_if(player->log.begin(), player->log.end(),
                                     [](const std::string& l) { return l.rfind("open ", 0) == 0; });
    ASSERT_NE(closeAt, player->log.end());
    ASSERT_NE(openAt, player->log.end());
    EXPECT_LT(closeAt - player->log.begin(), openAt - player->log.begin());
    const int32_t second = audio->getChannel(40)->handle;
    EXPECT_TRUE(player->sounds.at(size_t(second)).playing);

    // Closing and releasing the window stops the test sound and removes channel 40, while channel
    // 7 survives and becomes effectively enabled again.
    window->close();
    pump();
    window->release();
    window = nullptr;
    EXPECT_FALSE(player->sounds.at(size_t(second)).playing);
    EXPECT_EQ(audio->getChannel(40), nullptr);
    ASSERT_NE(audio->getChannel(7), nullptr);
    EXPECT_TRUE(audio->getChannel(7)->effectiveEnabled);
}

TEST_F(AudioPanelTest, AClassCycleInTheOptionStillOpens)
{
    // Class 0 names 1 as its parent and class 1 names 0; because parents are applied in option
    // order, class 0 sits under class 1.
    AudioConfigPanel* p = openPanel({audioClass(0, "A", 1), audioClass(1, "B", 0)});
    // The manager keeps the first parent and refuses the one closing the cycle.
    EXPECT_EQ(rowClasses(p), (std::vector<int32_t> {1, 0}));
    EXPECT_EQ(p->getRows()[0].level, 0);
    EXPECT_EQ(p->getRows()[1].level, 1);
    // Class 0 under class 1 keeps a byte of its own below its parent's.
    EXPECT_EQ(AudioConfigPanel::pathKey(*audio, 0), (uint64_t(2) << 56) | (uint64_t(1) << 48));
    EXPECT_EQ(AudioConfigPanel::pathKey(*audio, 1), uint64_t(2) << 56);
}

TEST_F(AudioPanelTest, TreeLinesJoinChildrenToTheirParent)
{
    AudioConfigPanel* p = openPanel({audioClass(0, "Music"), audioClass(2, "BGM", 0), audioClass(3, "Voice", 0),
                                     audioClass(1, "Effects"), audioClass(6, "Orphan", 9)});
    // Commits pending changes so the labels have their layout before drawing and before their
    // rectangles are measured.
    root.commitPendingChanges();
    auto image = nuvo::image::createImageBARGB(640, 480, true);
    p->drawSelf(*image);
    // Drawn in the panel's own coordinates; the labels' content rectangles moved there.
    const int32_t ox = 0;
    const int32_t oy = 0;
    // Gives the label's content rectangle shifted by the label's position, in the panel
    // coordinates that drawSelf uses.
    auto content = [&](size_t row) {
        auto* label = p->getRows().at(row).label;
        nuvo::math::Rect r = label->getContentRect();
        r.x += label->getX();
        r.y += label->getY();
        return r;
    };
    auto mid = [&](size_t row) { return content(row).y + content(row).height / 2; };
    // The image keeps the colour, not its alpha.
    const uint32_t line = 0xAAAAAAu;
    // The vertical line runs 7 pixels right of the first row label's content edge.
    const int32_t x = content(0).x + 7;
    ASSERT_EQ(rowClasses(p), (std::vector<int32_t> {0, 2, 3, 1, 6}));
    ASSERT_LT(mid(1) + 10, mid(2)); // the rows are laid out
    // From under "Music" down to each child's middle, then across to its label.
    const int32_t top = content(0).y + content(0).height + 3;
    for (int32_t y : {top, mid(1), (mid(1) + mid(2)) / 2, mid(2)})
        EXPECT_EQ(rgb(image, ox + x, oy + y), line) << y;
    // Each child's branch runs from one pixel right of the vertical line to 2 pixels left of its
    // label, leaving the pixel right next to the label unpainted.
    for (size_t row : {1u, 2u}) {
        EXPECT_EQ(rgb(image, ox + x + 1, oy + mid(row)), line);
        EXPECT_EQ(rgb(image, ox + content(row).x - 2, oy + mid(row)), line);
        EXPECT_NE(rgb(image, ox + content(row).x - 1, oy + mid(row)), line);
    }
    EXPECT_NE(rgb(image, ox + x, oy + mid(2) + 1), line); // the line ends at the last child
    // Roots and the row without a parent row draw nothing left of their labels.
    for (size_t row : {3u, 4u})
        for (int32_t dx = 2; dx < 20; ++dx)
            EXPECT_NE(rgb(image, ox + content(row).x - dx, oy + mid(row)), line) << row << " " << dx;
}

} // namespace
