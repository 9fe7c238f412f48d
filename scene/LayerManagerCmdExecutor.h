// Commands 368-372, the same for every layer kind: create a layer by type name,
// remove layers, write and read channel values, move the input focus.
#pragma once

#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "script/VariableManager.h"

#include <boost/shared_ptr.hpp>

namespace qel {

class LayerManagerCmdExecutor : public NoBlockCodeCmdExecutorImpl<LayerManagerCmdExecutor> {
public:
    LayerManagerCmdExecutor(boost::shared_ptr<LayerManager> layers, VariableManager* variables)
        : layers_(std::move(layers)), variables_(variables)
    {
    }

    static const CommandTableEntry<LayerManagerCmdExecutor>* commandTable();

    void createLayer();
    void removeLayers();
    void setChannelValues();
    void getChannelValues();
    void setFocus();

private:
    boost::shared_ptr<LayerManager> layers_;
    VariableManager* variables_;
};

} // namespace qel
