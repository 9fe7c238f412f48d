// The question a save asks before it replaces a file that holds data which
// cannot be loaded (damaged, of another scenario or of another version). The
// save window's buttons and the quick-save command ask it alike.
#pragma once

#include "player/MessageBox.h"

#include <memory>
#include <string>

namespace nuvo::imagecompo {
class Component;
}

namespace qel {

class ContextManager;

// When the file at `path` is there and cannot be loaded: a Yes/No box under
// `parent` saying what it holds and asking whether to overwrite it, with the
// listener added and shown. Null when the save may go on without asking: no
// such file, a good one, or no box could be made.
std::unique_ptr<MessageBoxBase> askBeforeOverwriting(ContextManager* manager, MessageBoxFactory* boxes,
                                                     nuvo::imagecompo::Component* parent, const std::string& path,
                                                     MessageBoxListener* listener);

} // namespace qel
