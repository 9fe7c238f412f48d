// Ending the program from outside. SIGTERM, SIGINT and SIGHUP (the terminal
// was closed) close the program's windows as the close button does, so that
// it ends as after the player closed it, writing its settings and records. A
// message box that is up when the signal comes goes at once, and none is
// shown after it: nothing waits for a person who is no longer there.
#pragma once

namespace compat {

// Installs the handlers; the program does this first of all. A signal that
// was ignored when the program started (nohup) stays ignored.
void endOnTerminationSignals();

// What the handlers do, for a caller that is not a signal handler.
void requestTermination();

// Whether the program has been asked to end.
bool isTerminationRequested();

namespace detail {

// Whether the request still has to reach the windows; the message queue
// turns it into WM_CLOSE messages once some window exists (takeTermination).
bool isTerminationPending();
// Marks the request as delivered; false when there was none to deliver.
bool takeTermination();

} // namespace detail

namespace testing {

// Forgets a request (a test that asked for one goes on in the same process).
void clearTerminationRequest();

} // namespace testing

} // namespace compat
