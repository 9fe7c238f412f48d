// Between the message boxes and dialogs and the termination signals.
#pragma once

#include "compat/testing/input.h"

#include <sys/types.h>

namespace compat::detail {

// Takes down the box that is up, if any, and keeps one that is about to come
// up from staying; ends the process of a file dialog that is up as well. Safe
// in a signal handler.
void closeShownMessageBox();

// The process that shows a file dialog while it is up (0 when none).
void setShownDialogProcess(pid_t pid);

// Brackets a box or dialog that keeps the calling thread until it closes:
// made before it shows, ended after it closes. Keys, clicks, characters and
// wheel turns that reach the program's windows meanwhile were given to the
// box and are dropped when it closes; what arrived before it showed stays
// the windows', and so does the release of a key or button that was down for
// them, so that nothing stays down (see fenceInputUnderModal). Only on the
// thread that pumps SDL's events; elsewhere it drops nothing.
class ModalInputScope {
public:
    explicit ModalInputScope(compat::testing::ModalKind kind);
    ~ModalInputScope();
    ModalInputScope(const ModalInputScope&) = delete;
    ModalInputScope& operator=(const ModalInputScope&) = delete;

private:
    bool counted_ = false;
};

} // namespace compat::detail
