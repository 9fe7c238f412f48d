// Errors of the running script: translated and reported at level 2.
#pragma once

namespace qel {

void reportScriptError(const char* englishText);

// Counts an error of the script that was reported some other way.
void noteScriptError();

// How many script errors this process has reported (the program's exit
// status tells a run that stopped on one).
int getScriptErrorCount();

} // namespace qel
