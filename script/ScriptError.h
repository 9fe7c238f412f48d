// Errors of the running script: translated and reported at level 2.
#pragma once

namespace qel {

void reportScriptError(const char* englishText);

} // namespace qel
