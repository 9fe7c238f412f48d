// Command 52: loads a set of image resources ahead of time and reports whether
// they all load.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"

namespace qel {

class ImageResourceCmdExecutor : public NoBlockCodeCmdExecutorImpl<ImageResourceCmdExecutor> {
public:
    ImageResourceCmdExecutor(ZetReader* zetReader, VariableManager* variables);

    static const CommandTableEntry<ImageResourceCmdExecutor>* commandTable();

    void preloadImages();

private:
    ZetReader* zetReader_;
    VariableManager* variables_;
};

} // namespace qel
