// Commands 48-50 on the resource read check list: count, branch on and mark
// read resources.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/ResourceReadCheckList.h"
#include "script/VariableManager.h"

namespace qel {

class ResourceCmdExecutor : public NoBlockCodeCmdExecutorImpl<ResourceCmdExecutor> {
public:
    ResourceCmdExecutor(VariableManager* variables, ResourceReadCheckList* readCheckList);

    static const CommandTableEntry<ResourceCmdExecutor>* commandTable();

    void countRead();
    void branchOnRead();
    void markRead();

private:
    VariableManager* variables_;
    ResourceReadCheckList* readCheckList_;
};

} // namespace qel
