// Between the message boxes and dialogs and the termination signals.
#pragma once

#include <sys/types.h>

namespace compat::detail {

// Takes down the box that is up, if any, and keeps one that is about to come
// up from staying; ends the process of a file dialog that is up as well. Safe
// in a signal handler.
void closeShownMessageBox();

// The process that shows a file dialog while it is up (0 when none).
void setShownDialogProcess(pid_t pid);

} // namespace compat::detail
