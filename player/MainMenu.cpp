/*
 * Builds and runs the main menu. UserCmdMainMenuWui pauses the engine and, on each execute, makes
 * a new MainMenuWindowWui from its stored command names. It then waits for the window's Closed
 * frame event to finish, resume and destroy it. The window keeps one entry per button: a push
 * button hides the menu and runs its command, while a toggle runs one of its two commands and
 * leaves the menu open. state_ lets one command run at a time: Idle accepts clicks, Running
 * ignores them until onUserCmdFinished, and Closed ignores them for good.
 */
#include "player/MainMenu.h"

#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"
#include "ui/compo/ScreenInputComponent.h"

#include <boost/make_shared.hpp>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::math::Rect;
using nuvo::wui::KeyMap;

namespace {

// The menu's own cancel item: ends at once.
class UserCmdMainMenuCancel : public UserCmd {
public:
    const char* getName() const override { return "MainMenuCancel"; }
    void execute() override { finish(true); }
};

// A command is available when present, not disabled and not already running.
bool isAvailable(const UserCmdPtr& c) { return c && c->getDisableCount() <= 0 && !c->isRunning(); }

} // namespace

MainMenuWindowWui::MainMenuWindowWui(Component* parent) : Frame(parent, "", "main-menu-window")
{
    keyEnabled = true;
    addKeyListener(this);
    addMouseLButtonDownListener(this);
    addMouseRButtonDownListener(this);
}

MainMenuWindowWui::~MainMenuWindowWui()
{
    removeKeyListener(this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseLButtonDown, this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
    if (started_ && started_->resultListener == this)
        started_->resultListener = nullptr;
    for (Entry& e : entries_) {
        e.button->model.removeActionListener(this);
        e.button->model.removeChangeListener(this);
    }
}

void MainMenuWindowWui::addItem(UserCmdManager* manager, const std::string& name, const std::string& secondName)
{
    Entry e;
    // The cancel item needs no manager.
    if (name == "MainMenuCancel") {
        e.first = boost::make_shared<UserCmdMainMenuCancel>();
    } else {
        if (!manager)
            return;
        e.first = manager->find(name);
        // If the manager does not find the second name, the entry stays a push button.
        if (!secondName.empty())
            e.second = manager->find(secondName);
    }
    if (!e.first)
        return;
    const std::string id = std::string("button") + e.first->getName();
    nuvo::wui::AbstractButton* b;
    if (e.second)
        b = new nuvo::wui::ToggleButton(this, id, "cmd-button");
    else
        b = new nuvo::wui::PushButton(this, id, "cmd-button");
    e.button = nuvo::wui::shareComponent(b);
    b->release();
    // The action command is the entry's index, set before push_back.
    b->setActionCommand(static_cast<int32_t>(entries_.size()), 0, 0);
    b->setVisible(true);
    // Example: a running first command with an idle second one gives an enabled toggle shown as on
    // and named after the second; two unavailable commands give a disabled button.
    const bool first = isAvailable(e.first);
    const bool second = isAvailable(e.second);
    b->setEnabled(first || second);
    b->model.setSelected(!first && second);
    // A toggle that shows as on names what a click does now: its second command.
    const UserCmdPtr& named = b->model.selected && e.second ? e.second : e.first;
    b->setText(nuvo::util::translate(named->getName()));
    entries_.push_back(e);
    b->model.addActionListener(this);
    b->model.addChangeListener(this);
}

void MainMenuWindowWui::open(bool focus)
{
    updateSize();
    setVisible(true);
    if (focus)
        requestFocus();
    captureMouse(this, false);
}

void MainMenuWindowWui::close()
{
    Frame::close();
    // Once the state is Closed, runCommand refuses any further run.
    state_ = Closed;
}

void MainMenuWindowWui::popupAt(int32_t x, int32_t y)
{
    Component* parent = getParent();
    // Without a parent the menu is placed within a 640 by 480 area at the origin.
    const Rect p = parent ? parent->getRect() : Rect(0, 0, 640, 480);
    Rect r = computeStyleRect(nuvo::math::Size(p.width, p.height));
    if (position.isAbsolutePosition()) {
        setPosition(r.x, r.y);
        return;
    }
    // Example: parent 0 to 640 wide, menu 200 wide, x = 500. The right edge at 700 passes 640 and
    // 300 ≥ 0 leaves room, so the menu opens leftward at 300.
    const bool leftFree = x - r.width >= p.x;
    const bool rightOver = r.getRight() + x > p.getRight();
    const bool topFree = y - r.height >= p.y;
    const bool bottomOver = r.getBottom() + y > p.getBottom();
    r = Rect::translated(r, x, y);
    if (rightOver && leftFree)
        r.x = x - r.width;
    if (bottomOver && topFree)
        r.y = y - r.height;
    // The steps below push the menu back inside the parent where it fits.
    if (r.x < p.x)
        r.x = p.x;
    if (r.y < p.y)
        r.y = p.y;
    if (r.getRight() > p.getRight())
        r.x -= r.getRight() - p.getRight();
    if (r.getBottom() > p.getBottom())
        r.y -= r.getBottom() - p.getBottom();
    setPosition(r.x, r.y);
}

const MainMenuWindowWui::Entry* MainMenuWindowWui::entryOfSource(const void* source) const
{
    // Entries are matched by their button model's event source.
    for (const Entry& e : entries_)
        if (e.button->model.source == source)
            return &e;
    return nullptr;
}

void MainMenuWindowWui::runCommand(const UserCmdPtr& cmd, bool closeFirst)
{
    // Runs one command at a time, and none after close.
    if (state_ != Idle || !cmd)
        return;
    // Set before hiding or running, so events during the run are ignored.
    state_ = Running;
    if (closeFirst) {
        // A push button's menu hides now and closes in onUserCmdFinished; an unavailable command
        // closes it at once.
        setVisible(false);
        releaseMouseCapture(this);
        if (!isAvailable(cmd)) {
            close();
            return;
        }
    } else if (!isAvailable(cmd)) {
        // For a toggle, the menu stays open and ready again.
        state_ = Idle;
        return;
    }
    started_ = cmd;
    cmd->run(this);
}

void MainMenuWindowWui::onAction(const nuvo::core::ActionEvent& event)
{
    const Entry* e = entryOfSource(event.source);
    if (!e)
        return;
    // A toggle's command starts from onChange; its action only closes the menu.
    if (e->second)
        close();
    else
        runCommand(e->first, true);
}

void MainMenuWindowWui::onChange(const nuvo::core::ChangeEvent& event)
{
    const Entry* e = entryOfSource(event.source);
    // Only selection changes of toggles count. Turning on runs the first command and turning off
    // runs the second, whichever name the toggle showed before the click.
    if (!e || !e->second || !(event.changed & nuvo::wui::ButtonModel::Selected))
        return;
    // Copies: the run may end in a close that lets go of the entries' owner.
    const UserCmdPtr cmd = (event.value & nuvo::wui::ButtonModel::Selected) ? e->first : e->second;
    runCommand(cmd, false);
}

void MainMenuWindowWui::onUserCmdFinished(UserCmd* cmd, bool)
{
    // Clears started_ only for the command this window started.
    if (started_.get() == cmd)
        started_.reset();
    // A visible menu means a toggle ran, so it takes clicks again; a hidden one means a push
    // button ran, so it closes now.
    if (isVisible())
        state_ = Idle;
    else
        close();
}

bool MainMenuWindowWui::wantsKey(const KeyEvent& event)
{
    return event.kind == nuvo::imagecompo::kKeyDown && KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape");
}

void MainMenuWindowWui::onKeyDown(const KeyEvent& event)
{
    // Ignored while a command runs, when closed, and for events from other components such as the
    // buttons.
    if (state_ != Idle || !isOpen() || (event.source && event.source != this))
        return;
    if (KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape"))
        close();
}

void MainMenuWindowWui::pressed(RoutedEventArgs& args)
{
    // A button press routed to the window while idle closes the menu and is marked handled.
    if (state_ != Idle || !isOpen())
        return;
    args.handled = true;
    close();
}

void MainMenuWindowWui::onMouseLButtonDown(RoutedEventArgs& args) { pressed(args); }
void MainMenuWindowWui::onMouseRButtonDown(RoutedEventArgs& args) { pressed(args); }

UserCmdMainMenuWui::UserCmdMainMenuWui(nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                                       UserCmdManager* manager)
    : parent_(parent), pauseState_(pauseState), manager_(manager)
{
}

UserCmdMainMenuWui::~UserCmdMainMenuWui() { deleteMenu(); }

void UserCmdMainMenuWui::addItem(const std::string& name, const std::string& secondName)
{
    items_.emplace_back(name, secondName);
}

void UserCmdMainMenuWui::deleteMenu()
{
    // Does nothing without a menu, which both execute and the destructor rely on.
    if (!menu_)
        return;
    MainMenuWindowWui* m = menu_;
    // Cleared first, so onFrameEvent ignores any event from this menu from here on.
    menu_ = nullptr;
    m->removeFrameListener(this);
    if (Component* p = m->getParent())
        p->removeChild(m);
    m->release();
}

void UserCmdMainMenuWui::execute()
{
    // Paused here and resumed in onFrameEvent when the menu closes.
    if (pauseState_)
        pauseState_->pause();
    // A menu left from an earlier run is removed. The items are looked up anew, so the buttons
    // reflect each command's current state.
    deleteMenu();
    menu_ = new MainMenuWindowWui(parent_);
    for (const auto& item : items_)
        menu_->addItem(manager_, item.first, item.second);
    menu_->addFrameListener(this);
    menu_->open(true);
    // Without a parent, the menu pops up at (0, 0).
    const nuvo::math::Point at = parent_ ? parent_->getLastPointerPosition() : nuvo::math::Point();
    menu_->popupAt(at.x, at.y);
}

void UserCmdMainMenuWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    if (!menu_ || event.source != menu_ || event.kind != nuvo::wui::FrameEvent::Closed)
        return;
    // The Closed event of a push-button menu comes only after its command has finished, so the
    // pause lasts until then.
    if (isRunning())
        finish(true);
    if (pauseState_)
        pauseState_->resume();
    deleteMenu();
}

} // namespace qel
