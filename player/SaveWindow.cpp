/*
 * Implements the save or load window and the command that opens it. The command pauses the game,
 * creates a SaveWindowWui, and on its close resumes and finishes. The window shows one page of
 * slot buttons, each filled from its file's state and summary; a slot, quick or any-file button
 * leads through an overwrite question (save kind, when asked) to a SaveConfirmWindowWui, whose
 * close runs the save or load through the proxy and shows a failure box when it fails. state_
 * gates input: only Idle accepts buttons, page changes, Escape and right clicks.
 */
#include "player/SaveWindow.h"

#include "platform/core/FileDialog.h"
#include "platform/keys/KeyMap.h"
#include "platform/util/MessageCatalog.h"
#include "player/AppSettings.h"
#include "player/OverwriteQuestion.h"
#include "player/SaveConfirmWindow.h"
#include "player/SaveFailure.h"
#include "player/SaveSummary.h"
#include "script/ContextManager.h"
#include "script/UserSaveLoadProxy.h"
#include "ui/compo/ScreenInputComponent.h"

#include <cstdio>

namespace qel {

using nuvo::imagecompo::Component;
using nuvo::imagecompo::KeyEvent;
using nuvo::imagecompo::RoutedEventArgs;
using nuvo::wui::KeyMap;

namespace {

// The slot last saved to, -1 for none, shared by every window in the process; it chooses the page
// a new window opens on.
int32_t latestSlotId = -1;

// A value below -1 or at or past kSaveSlotCount becomes -1, so a bad stored setting opens the
// first page instead of reaching past the last one.
int32_t keptInRange(int32_t slot) { return slot < -1 || slot >= kSaveSlotCount ? -1 : slot; }

template <class T>
T* child(Component* parent, const std::string& id, const char* className = "")
{
    T* c = new T(parent, id, className);
    c->setVisible(true);
    c->release();
    return c;
}

std::string formatted(const char* format, int32_t n)
{
    // snprintf truncates any longer text to the 16-byte buffer.
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<int>(n));
    return text;
}

} // namespace

int32_t getLatestSlotId() { return latestSlotId; }

void setLatestSlotId(int32_t slot) { latestSlotId = keptInRange(slot); }

void loadLatestSlotId(const ZetReader& reader)
{
    AppSettingsReader settings(reader, "");
    if (!settings.isOpen())
        return;
    // On a read error the current value is kept instead of the default -1.
    const int32_t value = settings.readInt("LatestSlotId", -1);
    if (!settings.hasError())
        setLatestSlotId(value);
}

void saveLatestSlotId(const ZetReader& reader)
{
    AppSettingsWriter settings(reader, "");
    if (settings.isOpen())
        settings.writeInt("LatestSlotId", latestSlotId);
}

SaveSlotButton::SaveSlotButton(Component* parent, std::string id, std::string className)
    : PushButton(parent, std::move(id), std::move(className))
{
    // The slot body ignores the mouse so clicks on the thumbnail and texts fall through to the
    // button.
    slotBody = child<nuvo::wui::Panel>(this, "", "slot-body");
    slotBody->mouseTransparent = true;
    thumbnail = child<nuvo::wui::ImageLabel>(slotBody, "", "slot-thumbnail");
    slotText = child<nuvo::wui::Panel>(slotBody, "", "slot-text");
    chapter = child<nuvo::wui::TextLabel>(slotText, "", "slot-chapter");
    date = child<nuvo::wui::TextLabel>(slotText, "", "slot-date");
    comment = child<nuvo::wui::TextLabel>(slotText, "", "slot-comment");
}

SaveWindowWui::SaveWindowWui(Component* parent, bool saveKind, const std::string& quickFileName,
                             UserSaveLoadProxy* front, MessageBoxFactory* boxFactory)
    : Frame(parent, saveKind ? "save-window" : "load-window", "save-window"), parent_(parent), saveKind_(saveKind),
      front_(front), boxFactory_(boxFactory), quickFileName_(quickFileName)
{
    header = child<nuvo::wui::Panel>(this, "header");
    caption = child<nuvo::wui::TextLabel>(header, "caption");
    caption->setText(nuvo::util::translate(saveKind ? "Save" : "Load"));
    caption->mouseTransparent = true;
    pageSelector = child<nuvo::wui::Panel>(header, "page-selector");
    for (int32_t p = 0; p < kSavePageCount; ++p) {
        // The ids run from "page00" and the labels from 1; the group keeps one page button
        // selected and reports changes to onChange.
        auto* b = child<nuvo::wui::RadioButton>(pageSelector, formatted("page%02d", p), "page-button");
        b->setText(formatted("%d", p + 1));
        pageGroup.addButton(nuvo::wui::shareComponent(b));
    }
    pageGroup.addChangeListener(this);

    body = child<nuvo::wui::Panel>(this, "body");
    for (int32_t i = 0; i < kSaveSlotsPerPage; ++i) {
        auto* b = child<SaveSlotButton>(body, formatted("slot%02d", i), "slot-button");
        // The command is kActionFirstSlot plus the button's index on the page; onAction adds the
        // page offset to get the slot number.
        b->setActionCommand(kActionFirstSlot + i, 0, 0);
        b->model.addActionListener(this);
        b->addMouseEnterListener(this, true);
        b->addMouseLeaveListener(this, true);
        slotButtons[static_cast<size_t>(i)] = b;
    }

    footer = child<nuvo::wui::Panel>(this, "footer");
    auto footerButton = [this](const char* id, const char* text, int32_t action) {
        auto* b = child<nuvo::wui::PushButton>(footer, id);
        b->setText(nuvo::util::translate(text));
        b->setActionCommand(action, 0, 0);
        b->model.addActionListener(this);
        return b;
    };
    // hasSavedGame reads the summary of each slot, and then the quick file, until one is found.
    if (!saveKind_ && !hasSavedGame()) {
        // A load window with nothing to load says so.
        noSavesText = child<nuvo::wui::TextLabel>(footer, "no-saves-text");
        noSavesText->setText(nuvo::util::translate("There is no saved game."));
    }
    if (!quickFileName_.empty())
        quickButton = footerButton("quick-button", "Quick", kActionQuick);
    anyButton = footerButton("any-button", "Any file", kActionAnyFile);
    closeButton = footerButton("close-button", "Close", kActionClose);

    keyEnabled = true;
    addKeyListener(this);
    addMouseRButtonDownListener(this);

    // Integer division gives the page of the latest slot; -1 divides to 0, and the clamps keep the
    // page inside 0 to kSavePageCount - 1.
    int32_t first = getLatestSlotId() / kSaveSlotsPerPage;
    if (first < 0)
        first = 0;
    if (first >= kSavePageCount)
        first = kSavePageCount - 1;
    showPage(first);
}

SaveWindowWui::~SaveWindowWui()
{
    // The confirm window and failure box go first, then each listener the constructor added.
    deleteConfirmWindow();
    failureBox_.reset();
    removeKeyListener(this);
    removeRoutedMouseListener(nuvo::imagecompo::kListMouseRButtonDown, this);
    pageGroup.removeChangeListener(this);
    for (SaveSlotButton* b : slotButtons) {
        b->model.removeActionListener(this);
        b->removeRoutedMouseListener(nuvo::imagecompo::kListMouseEnter, this);
        b->removeRoutedMouseListener(nuvo::imagecompo::kListMouseLeave, this);
    }
    // The quick button is null when there is no quick file name, hence the null test.
    for (nuvo::wui::PushButton* b : {quickButton, anyButton, closeButton})
        if (b)
            b->model.removeActionListener(this);
}

void SaveWindowWui::open(bool focus)
{
    updateSize();
    updatePosition();
    setVisible(true);
    if (focus)
        requestFocus();
}

bool SaveWindowWui::hasSavedGame() const
{
    ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
    if (!manager)
        return false;
    for (int32_t slot = 0; slot < kSaveSlotCount; ++slot)
        if (manager->readSlotSummary(slot, nullptr))
            return true;
    // With no slot summary, the quick file counts only when a name is set and its summary can be
    // read.
    return !quickFileName_.empty() && manager->readFileSummary(absoluteQuickPath(), nullptr) != nullptr;
}

std::string SaveWindowWui::absoluteQuickPath() const
{
    ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
    // Without a context manager the name is returned as given.
    return manager ? manager->makeAbsolutePath(quickFileName_) : quickFileName_;
}

void SaveWindowWui::fillSlot(int32_t index, int32_t slot)
{
    SaveSlotButton* b = slotButtons[static_cast<size_t>(index)];
    ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
    // Only a file in state kGood is read for its summary; any other state, or no manager, shows
    // the slot's number and the state's text instead.
    const ContextFileState state =
        manager ? manager->checkContextFile(manager->slotFileName(slot)) : ContextFileState::kMissing;
    const std::shared_ptr<ContextSummary> summary =
        state == ContextFileState::kGood ? manager->readSlotSummary(slot, nullptr) : nullptr;
    if (summary) {
        b->slotBody->setVisible(true);
        b->setText(std::string());
        b->thumbnail->image = summaryThumbnail(*summary);
        b->chapter->setText(summaryText(*summary, "chapter"));
        b->date->setText(formatSummaryDate(findSummaryItem<ContextSummaryDate>(*summary, "date")));
        b->comment->setText(summaryText(*summary, "comment"));
        b->setEnabled(true);
    } else {
        b->slotBody->setVisible(false);
        b->thumbnail->image.reset();
        // The slot's number as the player counts, from 1.
        b->setText(formatted("%02d  ", slot + 1) + nuvo::util::translate(unusableSaveText(state)));
        // An unusable slot can still be clicked in the save window, to write into it, but is
        // disabled in the load window.
        b->setEnabled(saveKind_);
    }
    b->invalidate();
}

void SaveWindowWui::updateQuickButton()
{
    if (!quickButton)
        return;
    if (saveKind_) {
        quickButton->setEnabled(true);
        return;
    }
    ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
    // The load window enables the quick button only when the quick file checks kGood; the save
    // window always enables it.
    quickButton->setEnabled(manager && manager->checkContextFile(absoluteQuickPath()) == ContextFileState::kGood);
}

void SaveWindowWui::showPage(int32_t p)
{
    // Out-of-range pages and the current page are ignored. The group is set only when it differs;
    // any change event it raises comes back through onChange to showPage, which then stops at p ==
    // page_.
    if (p < 0 || p >= kSavePageCount || p == page_)
        return;
    page_ = p;
    refreshPage();
    if (pageGroup.getSelectedIndex() != p)
        pageGroup.setSelectedIndex(p);
}

void SaveWindowWui::refreshPage()
{
    if (page_ < 0)
        return;
    // Slot numbers follow the page: button i on page p shows slot p * kSaveSlotsPerPage + i.
    for (int32_t i = 0; i < kSaveSlotsPerPage; ++i)
        fillSlot(i, page_ * kSaveSlotsPerPage + i);
    updateQuickButton();
    // Size and position are recomputed because the refilled texts and enabled states may change
    // the layout.
    updateSize();
    updatePosition();
    invalidate();
}

void SaveWindowWui::setInputEnabled(bool on)
{
    mouseEnabled = on;
    keyEnabled = on;
}

void SaveWindowWui::onAction(const nuvo::core::ActionEvent& event)
{
    // Clicks arrive only while the window is open and Idle, so nothing is started while a confirm
    // window or box is up.
    if (!isOpen() || state_ != Idle)
        return;
    const int32_t action = event.command[0];
    const char* kind = saveKind_ ? "Save" : "Load";
    // Each branch checks the command and the source button, so a command number alone cannot
    // trigger it.
    if (action == kActionQuick && quickButton && event.source == quickButton->model.source) {
        confirmSave(nuvo::util::translate(saveKind_ ? "Quick Save" : "Quick Load"), absoluteQuickPath(), -1);
    } else if (action == kActionAnyFile && event.source == anyButton->model.source) {
        ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
        const std::string initial = manager ? manager->makeAbsolutePath("default.kzd") : std::string("default.kzd");
        const std::string title = nuvo::util::translate(saveKind_ ? "Save Game Data" : "Load Game Data");
        const std::string filter = std::string(nuvo::util::translate("Saved game data file")) + "(*.kzd)";
        const std::string path = saveKind_ ? nuvo::core::showSaveFileDialog(title, filter, "kzd", initial)
                                           : nuvo::core::showOpenFileDialog(title, filter, "kzd", initial);
        // An empty path means the file dialog was cancelled; the window stays Idle.
        if (path.empty())
            return;
        // The chosen file goes straight to confirm, without this window's overwrite question.
        confirm(nuvo::util::translate(saveKind_ ? "Save : File user selected" : "Load : File user selected"), path,
                -1);
    } else if (action == kActionClose && event.source == closeButton->model.source) {
        close();
    } else if (action >= kActionFirstSlot && action < kActionFirstSlot + kSaveSlotsPerPage) {
        // The button's offset plus the page offset: offset 2 on page 1 gives slot
        // kSaveSlotsPerPage + 2, titled with that number plus one.
        const int32_t n = action - kActionFirstSlot + kSaveSlotsPerPage * page_;
        ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
        char title[256];
        // Slots are numbered from 1 where the player sees them, as the empty slots and the page buttons are.
        std::snprintf(title, sizeof title, "%s : %02d", nuvo::util::translate(kind), static_cast<int>(n + 1));
        confirmSave(title, manager ? manager->slotFileName(n) : std::string(), n);
    }
}

void SaveWindowWui::confirmSave(const std::string& title, const std::string& path, int32_t slot)
{
    ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
    // A box comes back only from askBeforeOverwriting in the save kind; without one the
    // confirmation opens at once.
    if (saveKind_)
        overwriteBox_ = askBeforeOverwriting(manager, boxFactory_, parent_, path, this);
    if (!overwriteBox_) {
        confirm(title, path, slot);
        return;
    }
    // The title, path and slot wait here until the box's answer reaches overwriteAnswered.
    setInputEnabled(false);
    pendingTitle_ = title;
    targetPath_ = path;
    targetSlot_ = slot;
    state_ = AskingOverwrite;
}

void SaveWindowWui::overwriteAnswered()
{
    // Anything other than Yes, including a missing box, counts as no. state_ returns to Idle
    // before confirm, which refuses any other state.
    const bool yes = overwriteBox_ && overwriteBox_->getResult() == kMessageBoxResultYes;
    overwriteBox_.reset();
    state_ = Idle;
    setInputEnabled(true);
    if (yes && isOpen())
        confirm(pendingTitle_, targetPath_, targetSlot_);
    else if (isOpen())
        requestFocus();
}

void SaveWindowWui::confirm(const std::string& title, const std::string& path, int32_t slot)
{
    // With no proxy or context manager nothing opens and the state stays Idle.
    if (state_ != Idle || !front_ || !front_->getContextManager())
        return;
    deleteConfirmWindow();
    auto* w = new SaveConfirmWindowWui(parent_, saveKind_);
    w->setCaption(title);
    ContextManager& manager = *front_->getContextManager();
    // The save kind shows the running game's summary; the load kind reads the chosen file's, so a
    // file without a summary opens no window.
    const bool filled = saveKind_ ? fillFromCurrentSummary(*w, manager) : fillFromFileSummary(*w, manager, path);
    // confirmWindow_ is set before the check so a failed fill is torn down by the usual path.
    confirmWindow_ = w;
    if (!filled) {
        deleteConfirmWindow();
        return;
    }
    // Input to this window stays off while the confirmation is up; the target is kept for
    // confirmClosed.
    w->addFrameListener(this);
    w->open(true);
    setInputEnabled(false);
    targetPath_ = path;
    targetSlot_ = slot;
    state_ = Confirming;
}

void SaveWindowWui::deleteConfirmWindow()
{
    if (!confirmWindow_)
        return;
    SaveConfirmWindowWui* w = confirmWindow_;
    // The member is cleared first, so a call made during the teardown finds nothing to delete.
    confirmWindow_ = nullptr;
    w->removeFrameListener(this);
    w->releaseMouseCapture(w);
    if (Component* p = w->getParent())
        p->removeChild(w);
    w->release();
}

void SaveWindowWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    // Only the Closed event of the current confirm window, while Confirming, is taken;
    // deleteConfirmWindow removes the listener before it removes the window.
    if (!confirmWindow_ || event.source != confirmWindow_ || event.kind != nuvo::wui::FrameEvent::Closed ||
        state_ != Confirming)
        return;
    confirmClosed();
}

void SaveWindowWui::confirmClosed()
{
    if (confirmWindow_->isConfirmed()) {
        bool ok;
        if (saveKind_) {
            // The error is cleared first so that a save refused before any file is touched leaves
            // ERROR_SUCCESS, which describeSaveFailure reports with no cause line; it is read
            // right after the call.
            SetLastError(ERROR_SUCCESS);
            ok = front_->saveWithComment(targetPath_, confirmWindow_->getCommentText());
            saveError_ = GetLastError();
            // Quick and any-file saves pass -1, so only slot saves move the latest slot.
            if (ok && targetSlot_ >= 0)
                setLatestSlotId(targetSlot_);
        } else {
            ok = front_->load(targetPath_);
        }
        // The page is refilled after either attempt so a slot shows its new file or its changed
        // state.
        refreshPage();
        if (!ok) {
            showFailure();
            return;
        }
        // A successful load closes the window, which ends the command; a successful save and a
        // cancel return to Idle with the window still open.
        if (!saveKind_) {
            deleteConfirmWindow();
            state_ = Idle;
            close();
            return;
        }
    }
    backToIdle();
}

void SaveWindowWui::showFailure()
{
    if (state_ != Confirming)
        return;
    const std::string text = saveKind_ ? describeSaveFailure("Failed to save game.", targetPath_, saveError_)
                                       : nuvo::util::translate("Failed to load game.\nThe program will restart.");
    // With no factory, or no box made, the failure ends in Idle with nothing shown.
    MessageBoxBase* box = boxFactory_ ? boxFactory_->createWithParent(parent_, text, kMessageBoxOk) : nullptr;
    if (!box) {
        backToIdle();
        return;
    }
    failureBox_.reset(box);
    box->addListener(this);
    box->show();
    setInputEnabled(false);
    state_ = FailureShown;
}

void SaveWindowWui::onMessageBoxClosed(const MessageBoxEvent&)
{
    // One listener serves both boxes; state_ tells which one closed.
    if (state_ == FailureShown)
        backToIdle();
    else if (state_ == AskingOverwrite)
        overwriteAnswered();
}

void SaveWindowWui::backToIdle()
{
    // Used after a cancel, after a successful save and after the failure box closes: each child is
    // removed and input comes back.
    deleteConfirmWindow();
    failureBox_.reset();
    state_ = Idle;
    setInputEnabled(true);
    if (isOpen())
        requestFocus();
}

void SaveWindowWui::onChange(const nuvo::core::ChangeEvent& event)
{
    // Page changes are taken only from the page group while the window is open and Idle.
    if (!isOpen() || state_ != Idle || event.source != &pageGroup)
        return;
    showPage(event.value);
}

bool SaveWindowWui::wantsKey(const KeyEvent& event)
{
    return event.kind == nuvo::imagecompo::kKeyDown &&
           KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape");
}

void SaveWindowWui::onKeyDown(const KeyEvent& event)
{
    // Keys whose source is another component are ignored, as is any key while a confirmation or
    // box is pending.
    if (state_ != Idle || !isOpen() || (event.source && event.source != this))
        return;
    if (KeyMap::matchKeyEvent(event, nuvo::wui::getKeyMap(), "Basic.Escape"))
        close();
}

void SaveWindowWui::onMouseRButtonDown(RoutedEventArgs& args)
{
    if (!isOpen() || state_ != Idle)
        return;
    args.handled = true;
    close();
}

void SaveWindowWui::onMouseEnter(RoutedEventArgs& args)
{
    for (int32_t i = 0; i < kSaveSlotsPerPage; ++i) {
        SaveSlotButton* b = slotButtons[static_cast<size_t>(i)];
        if (args.sender != b)
            continue;
        // Entering a disabled slot, or the one already tracked, changes nothing; otherwise the
        // previous slot's hover flag is cleared so only one slot shows hovered.
        if (i == hoveredSlot_ || !b->isEnabled())
            return;
        if (hoveredSlot_ >= 0)
            slotButtons[static_cast<size_t>(hoveredSlot_)]->model.setHovered(false);
        hoveredSlot_ = i;
        return;
    }
}

void SaveWindowWui::onMouseLeave(RoutedEventArgs& args)
{
    // Leaving clears the tracked slot only when it is the one left.
    if (hoveredSlot_ >= 0 && args.sender == slotButtons[static_cast<size_t>(hoveredSlot_)])
        hoveredSlot_ = -1;
}

UserCmdSaveLoadWui::UserCmdSaveLoadWui(bool saveKind, UserSaveLoadProxy* front,
                                       nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                                       MessageBoxFactory* boxFactory, std::string quickFileName)
    : saveKind_(saveKind), front_(front), parent_(parent), pauseState_(pauseState), boxFactory_(boxFactory),
      quickFileName_(std::move(quickFileName))
{
}

UserCmdSaveLoadWui::~UserCmdSaveLoadWui() { deleteWindow(); }

void UserCmdSaveLoadWui::deleteWindow()
{
    if (!window_)
        return;
    SaveWindowWui* w = window_;
    window_ = nullptr;
    w->removeFrameListener(this);
    if (Component* p = w->getParent())
        p->removeChild(w);
    w->release();
}

void UserCmdSaveLoadWui::execute()
{
    // The game stays paused until the window's Closed event resumes it.
    if (pauseState_)
        pauseState_->pause();
    // A window left from an earlier run is removed first, so a repeated execute shows a single
    // window.
    deleteWindow();
    window_ = new SaveWindowWui(parent_, saveKind_, quickFileName_, front_, boxFactory_);
    window_->addFrameListener(this);
    window_->open(true);
}

void UserCmdSaveLoadWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    if (!window_ || event.source != window_ || event.kind != nuvo::wui::FrameEvent::Closed)
        return;
    if (pauseState_)
        pauseState_->resume();
    // finish runs only while the command is still running; the window is deleted after, from
    // inside its own close event.
    if (isRunning())
        finish(true);
    deleteWindow();
}

} // namespace qel
