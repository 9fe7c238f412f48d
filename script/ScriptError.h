// Errors of the running script: translated and reported at level 2. The
// program ends its run on the first one (see setScriptErrorHandler): a damaged
// scenario that would meet the same error again and again shows it once.
#pragma once

#include <functional>

namespace qel {

// Reports the error, counts it and tells the handler. Once the handler has
// been told, later errors only reach the log (level 4), each text once: the
// run is ending, and what the script meets on its way out is that error's
// fallout (a command reading the rest of its parameters meets it again).
void reportScriptError(const char* englishText);

// Counts an error of the script that was reported some other way, and tells
// the handler; call it after the report.
void noteScriptError();

// How many script errors this process has reported (the program's exit
// status tells a run that stopped on one).
int getScriptErrorCount();

// Called once, after the first error reported while it is set (a new handler,
// or none, starts afresh). The application ends the run there.
void setScriptErrorHandler(std::function<void()> handler);

// Whether the handler has been told of an error since it was set.
bool isEndingOnScriptError();

} // namespace qel
