// The player's switch of the layer cursors ("LayerCursorEnabled"): off shows
// the plain arrow everywhere. The value lives in the layer cursor manager.
#pragma once

#include "player/SettingItem.h"
#include "scene/LayerCursorManager.h"

#include <boost/shared_ptr.hpp>

namespace qel {

class SettingItemLayerCursorEnabled : public SettingItemBool {
public:
    explicit SettingItemLayerCursorEnabled(boost::shared_ptr<LayerCursorManager> manager)
        : SettingItemBool("LayerCursorEnabled", std::string()), manager_(std::move(manager))
    {
    }

    std::string getDisplayName() const override { return std::string(); }
    bool getBool() const override { return manager_ && manager_->isEnabled(); }
    // A changed value is stored and the cursor under the mouse shows at once.
    void setBool(bool value) override
    {
        if (manager_)
            manager_->setEnabled(value);
    }

private:
    boost::shared_ptr<LayerCursorManager> manager_;
};

} // namespace qel
