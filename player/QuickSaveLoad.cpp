/*
 * Runs quick save and quick load as small state machines that pause the game on entry and resume
 * it and finish the command when they end. Quick save goes from Idle to AskingOverwrite when an
 * overwrite question is needed, to Confirming while the confirm window is open, and to
 * FailureShown after a failed save, before end() returns it to Idle. Quick load opens a confirm
 * window only for a good file; otherwise it shows a box in BoxShown. Frame and message box
 * callbacks move the states on, and each checks the current state so that stray events do nothing.
 */
#include "player/QuickSaveLoad.h"

#include "platform/util/MessageCatalog.h"
#include "player/OverwriteQuestion.h"
#include "player/SaveConfirmWindow.h"
#include "player/SaveFailure.h"
#include "player/UserCmdManager.h"
#include "script/ContextManager.h"
#include "script/UserSaveLoadProxy.h"
#include "ui/compo/ScreenInputComponent.h"

namespace qel {

using nuvo::imagecompo::Component;

namespace {

// The caller's pointer is cleared before teardown, so onFrameEvent, which compares against it,
// ignores this window from then on.
void dropWindow(SaveConfirmWindowWui*& window, nuvo::wui::FrameListener* listener)
{
    if (!window)
        return;
    SaveConfirmWindowWui* w = window;
    window = nullptr;
    w->removeFrameListener(listener);
    w->releaseMouseCapture(w);
    if (Component* p = w->getParent())
        p->removeChild(w);
    w->release();
}

std::string absolutePath(UserSaveLoadProxy* front, const std::string& name)
{
    ContextManager* manager = front ? front->getContextManager() : nullptr;
    // Without a context manager the name is used as it stands.
    return manager ? manager->makeAbsolutePath(name) : name;
}

} // namespace

UserCmdQuickSaveWui::UserCmdQuickSaveWui(std::string quickFileName, UserSaveLoadProxy* front,
                                         nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                                         MessageBoxFactory* boxFactory)
    : quickFileName_(std::move(quickFileName)), front_(front), parent_(parent), pauseState_(pauseState),
      boxFactory_(boxFactory)
{
}

UserCmdQuickSaveWui::~UserCmdQuickSaveWui() { deleteConfirmWindow(); }

void UserCmdQuickSaveWui::deleteConfirmWindow() { dropWindow(confirmWindow_, this); }

void UserCmdQuickSaveWui::execute()
{
    // A second execute while a question, window or box is up is ignored.
    if (state_ != Idle)
        return;
    if (pauseState_)
        pauseState_->pause();
    ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
    if (manager) {
        // A null box means no question is needed, so the confirm window opens at once.
        overwriteBox_ = askBeforeOverwriting(manager, boxFactory_, parent_, absolutePath(front_, quickFileName_), this);
        if (overwriteBox_) {
            state_ = AskingOverwrite;
            return;
        }
        openConfirmWindow(*manager);
        return;
    }
    // Nothing to save into: the command ends as it began.
    if (pauseState_)
        pauseState_->resume();
    finish(true);
}

void UserCmdQuickSaveWui::openConfirmWindow(ContextManager& manager)
{
    // Any earlier window is torn down first, so only one confirm window exists.
    deleteConfirmWindow();
    confirmWindow_ = new SaveConfirmWindowWui(parent_, true);
    confirmWindow_->setCaption(nuvo::util::translate("Quick Save Confirmation"));
    fillFromCurrentSummary(*confirmWindow_, manager);
    confirmWindow_->addFrameListener(this);
    confirmWindow_->open(true);
    state_ = Confirming;
}

void UserCmdQuickSaveWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    // Reacts only to the close of its own window while in the Confirming state.
    if (!confirmWindow_ || event.source != confirmWindow_ || event.kind != nuvo::wui::FrameEvent::Closed ||
        state_ != Confirming)
        return;
    if (confirmWindow_->isConfirmed()) {
        const std::string comment = confirmWindow_->getCommentText();
        const std::string path = absolutePath(front_, quickFileName_);
        // Clearing the error first means the code read after the save reflects only the save. It
        // is read before deleteConfirmWindow, which could change it.
        SetLastError(ERROR_SUCCESS);
        const bool ok = front_->saveWithComment(path, comment);
        const DWORD cause = GetLastError();
        deleteConfirmWindow();
        // Without a factory or a box, a failed save ends the command without telling the player.
        if (!ok && boxFactory_) {
            MessageBoxBase* box = boxFactory_->createWithParent(
                parent_, describeSaveFailure("Failed to save game!", path, cause), kMessageBoxOk);
            if (box) {
                failureBox_.reset(box);
                box->addListener(this);
                box->show();
                state_ = FailureShown;
                return;
            }
        }
    }
    end();
}

void UserCmdQuickSaveWui::onMessageBoxClosed(const MessageBoxEvent&)
{
    // The same callback serves both the failure box and the overwrite box, told apart by the
    // state.
    if (state_ == FailureShown) {
        end();
    } else if (state_ == AskingOverwrite) {
        // The answer is read before reset destroys the box. No, or a box closed without an answer
        // (result 0), ends the command.
        const bool yes = overwriteBox_ && overwriteBox_->getResult() == kMessageBoxResultYes;
        overwriteBox_.reset();
        ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
        if (yes && manager)
            openConfirmWindow(*manager);
        else
            end();
    }
}

// Shared by every ending path: it drops all boxes and windows, resumes the game and returns to
// Idle before finishing.
void UserCmdQuickSaveWui::end()
{
    failureBox_.reset();
    overwriteBox_.reset();
    deleteConfirmWindow();
    if (pauseState_)
        pauseState_->resume();
    state_ = Idle;
    finish(true);
}

UserCmdQuickLoadWui::UserCmdQuickLoadWui(std::string quickFileName, UserSaveLoadProxy* front,
                                         nuvo::imagecompo::ScreenInputComponent* parent, PauseState* pauseState,
                                         MessageBoxFactory* boxFactory)
    : quickFileName_(std::move(quickFileName)), front_(front), parent_(parent), pauseState_(pauseState),
      boxFactory_(boxFactory)
{
}

UserCmdQuickLoadWui::~UserCmdQuickLoadWui()
{
    deleteConfirmWindow();
    messageBox_.reset();
}

void UserCmdQuickLoadWui::deleteConfirmWindow() { dropWindow(confirmWindow_, this); }

bool UserCmdQuickLoadWui::showBox(const char* text, MessageBoxListener* listener)
{
    // Any previous box is destroyed first, so only one box exists at a time.
    messageBox_.reset();
    if (!boxFactory_)
        return false;
    messageBox_.reset(boxFactory_->createWithParent(parent_, nuvo::util::translate(text), kMessageBoxOk));
    if (!messageBox_)
        return false;
    if (listener)
        messageBox_->addListener(listener);
    messageBox_->show();
    return true;
}

void UserCmdQuickLoadWui::execute()
{
    if (state_ != Idle)
        return;
    if (pauseState_)
        pauseState_->pause();
    ContextManager* manager = front_ ? front_->getContextManager() : nullptr;
    const std::string path = absolutePath(front_, quickFileName_);
    deleteConfirmWindow();
    // A missing context manager is treated as a missing file.
    const ContextFileState found = manager ? manager->checkContextFile(path) : ContextFileState::kMissing;
    // The window is made only for a good file, which needs a manager, so the dereference below is
    // reached only with a manager.
    confirmWindow_ = found == ContextFileState::kGood ? new SaveConfirmWindowWui(parent_, false) : nullptr;
    if (!confirmWindow_ || !fillFromFileSummary(*confirmWindow_, *manager, path)) {
        deleteConfirmWindow();
        // A file that is there but cannot be loaded is told for what it is.
        const char* text = "There are no quick saved data.";
        if (found == ContextFileState::kOtherScenario)
            text = "The quick saved data belongs to another scenario.";
        else if (found == ContextFileState::kOtherVersion)
            text = "The quick saved data was saved by another version.";
        else if (found != ContextFileState::kMissing)
            text = "The quick saved data is damaged.";
        // The game stays paused under the box, as it is under the menu.
        if (showBox(text, this)) {
            state_ = BoxShown;
            return;
        }
        // With no box shown the command ends at once and the game resumes.
        finish(true);
        if (pauseState_)
            pauseState_->resume();
        return;
    }
    confirmWindow_->setCaption(nuvo::util::translate("Quick Load Confirmation"));
    confirmWindow_->addFrameListener(this);
    confirmWindow_->open(true);
    state_ = Confirming;
}

void UserCmdQuickLoadWui::onFrameEvent(const nuvo::wui::FrameEvent& event)
{
    if (!confirmWindow_ || event.source != confirmWindow_ || event.kind != nuvo::wui::FrameEvent::Closed ||
        state_ != Confirming)
        return;
    // The load failure box has no listener: the command ends now, while messageBox_ keeps the box
    // alive until the next showBox or the destructor.
    if (confirmWindow_->isConfirmed() && !front_->load(absolutePath(front_, quickFileName_)))
        showBox("Failed to load game.\nThe program will restart.");
    deleteConfirmWindow();
    finish(true);
    if (pauseState_)
        pauseState_->resume();
    state_ = Idle;
}

void UserCmdQuickLoadWui::onMessageBoxClosed(const MessageBoxEvent&)
{
    // Boxes shown from other states, such as the load failure box, do not end the command here.
    if (state_ != BoxShown)
        return;
    state_ = Idle;
    finish(true);
    if (pauseState_)
        pauseState_->resume();
}

void UserCmdDefaultSaveLoad::execute()
{
    // A null method pointer gives -1, which runs nothing, but the command still finishes.
    const int32_t method = method_ ? *method_ : -1;
    if (manager_) {
        if (method == kSaveLoadNormal)
            manager_->execute(saveKind_ ? "Save" : "Load");
        else if (method == kSaveLoadQuick)
            manager_->execute(saveKind_ ? "QuickSave" : "QuickLoad");
    }
    finish(true);
}

SettingItemDefaultSaveLoadMethod::SettingItemDefaultSaveLoadMethod(int32_t* method)
    : SettingItemChoice("DefaultSaveLoadMethod", "",
                        {nuvo::util::translate("DefaultSaveLoadMethod:Normal"),
                         nuvo::util::translate("DefaultSaveLoadMethod:Quick")}),
      method_(method)
{
}

// Any stored value other than 1 reads as choice 0, Normal.
int32_t SettingItemDefaultSaveLoadMethod::getValue() const { return method_ && *method_ == 1 ? 1 : 0; }

void SettingItemDefaultSaveLoadMethod::setValue(int32_t value)
{
    // Values outside 0 and 1, and a null pointer, leave the method unchanged.
    if (method_ && (value == 0 || value == 1))
        *method_ = value;
}

} // namespace qel
