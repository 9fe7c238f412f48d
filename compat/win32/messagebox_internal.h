// Between the message boxes and the termination signals.
#pragma once

namespace compat::detail {

// Takes down the box that is up, if any, and keeps one that is about to come
// up from staying. Safe in a signal handler.
void closeShownMessageBox();

} // namespace compat::detail
