// The button model: view states, change events with their changed bits, and
// action events only with a command.
#include "tests/support/fake_screen.h"
#include "ui/wui/ButtonModel.h"

#include <gtest/gtest.h>

#include <vector>

using nuvo::wui::ButtonModel;

namespace {

// Keeps every delivered event in arrival order, so tests can inspect both the changed bits and the
// full value.
class Recorder : public nuvo::core::ChangeListener, public nuvo::core::ActionListener {
public:
    void onChange(const nuvo::core::ChangeEvent& e) override { changes.push_back(e); }
    void onAction(const nuvo::core::ActionEvent& e) override { actions.push_back(e); }
    std::vector<nuvo::core::ChangeEvent> changes;
    std::vector<nuvo::core::ActionEvent> actions;
};

class Model : public ::testing::Test {
protected:
    Model()
    {
        // Draining posted messages before the listeners are attached keeps events left by earlier
        // code out of the recorder, and the destructor drains again so none outlive the test.
        testsupport::dispatchPostedMessages();
        model.addChangeListener(&recorder);
        model.addActionListener(&recorder);
    }
    ~Model() override { testsupport::dispatchPostedMessages(); }

    ButtonModel model;
    Recorder recorder;
};

} // namespace

TEST(ButtonModelStates, ViewStateTable)
{
    struct Case {
        bool enabled, pressed, hovered, selected, focused;
        int32_t state;
    };
    // Disabled gives 6 whatever else is set, and focus counts as hover. Pressed outranks hover and
    // focus, and selection moves a state up by three, so selected and pressed is 2 + 3 = 5.
    const Case cases[] = {
        {true, false, false, false, false, 0}, {true, false, true, false, false, 1},
        {true, false, false, false, true, 1},  {true, true, false, false, false, 2},
        {true, true, true, false, true, 2},    {true, false, false, true, false, 3},
        {true, false, true, true, false, 4},   {true, false, false, true, true, 4},
        {true, true, false, true, false, 5},   {false, true, true, true, true, 6},
        {false, false, false, false, false, 6},
    };
    for (const Case& c : cases) {
        ButtonModel m;
        m.enabled = c.enabled;
        m.pressed = c.pressed;
        m.hovered = c.hovered;
        m.selected = c.selected;
        m.focused = c.focused;
        EXPECT_EQ(m.getViewState(), c.state)
            << c.enabled << c.pressed << c.hovered << c.selected << c.focused;
    }
}

TEST_F(Model, ChangeEventsCarryChangedAndNewBits)
{
    model.setArmed(true);
    model.setPressed(true);
    model.setPressed(true); // unchanged: no event
    model.notifyStateChanged(); // posts even without a change
    testsupport::dispatchPostedMessages();
    ASSERT_EQ(recorder.changes.size(), 3u);
    EXPECT_EQ(recorder.changes[0].changed, ButtonModel::Armed);
    // value holds the whole state after the change, and Enabled is already set on a new model.
    EXPECT_EQ(recorder.changes[0].value, ButtonModel::Enabled | ButtonModel::Armed);
    EXPECT_EQ(recorder.changes[1].changed, ButtonModel::Pressed);
    // changed 0 marks the notification posted without any change.
    EXPECT_EQ(recorder.changes[2].changed, 0);
    EXPECT_EQ(recorder.changes[2].value, ButtonModel::Enabled | ButtonModel::Armed | ButtonModel::Pressed);
    EXPECT_EQ(recorder.changes[0].source, &model);
}

TEST_F(Model, DisablingAPressedButtonClearsItsFlagsWithoutAnAction)
{
    model.hasActionCommand = true;
    model.setHovered(true);
    model.setArmed(true);
    model.setPressed(true);
    testsupport::dispatchPostedMessages();
    recorder.changes.clear();
    // One event covers everything disabling clears: its changed bits name all four flags, and its
    // value is 0 because nothing stays set.
    model.setEnabled(false);
    model.setHovered(true); // ignored while disabled
    testsupport::dispatchPostedMessages();
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].changed,
              ButtonModel::Enabled | ButtonModel::Armed | ButtonModel::Pressed | ButtonModel::Hovered);
    EXPECT_EQ(recorder.changes[0].value, 0);
    EXPECT_EQ(model.getViewState(), 6);
    EXPECT_TRUE(recorder.actions.empty());
}

TEST_F(Model, ActionsNeedACommand)
{
    // Without hasActionCommand, fireAction posts nothing at all.
    model.fireAction();
    testsupport::dispatchPostedMessages();
    EXPECT_TRUE(recorder.actions.empty());
    model.hasActionCommand = true;
    model.actionCommand[0] = 7;
    model.actionCommand[2] = 9;
    // A null listener does not stop delivery to the recorder, which still gets exactly one action.
    model.addActionListener(nullptr);
    model.fireAction();
    testsupport::dispatchPostedMessages();
    ASSERT_EQ(recorder.actions.size(), 1u);
    EXPECT_EQ(recorder.actions[0].command[0], 7);
    EXPECT_EQ(recorder.actions[0].command[2], 9);
    EXPECT_EQ(recorder.actions[0].source, &model);
}
