// Which text area is the current one: the layer that takes script text and the
// text commands naming no layer. It never keeps a layer alive; a layer the
// layer manager deleted simply stops being current. A game-context holder.
#pragma once

#include "scene/LayerManager.h"
#include "script/ContextHolder.h"
#include "text/TextAreaLayer.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <utility>

namespace qel {

class TextAreaLayerSelector : public ContextHolder {
public:
    static constexpr int32_t kDefaultLayerId = -2;

    explicit TextAreaLayerSelector(LayerManager* layerManager);

    // The text area of the id, else none.
    void select(int32_t id);
    void selectNone() { current_.reset(); }
    // (id, true) while the current layer exists in the layer manager, else (-2, false).
    std::pair<int32_t, bool> getSelectedId() const;
    boost::shared_ptr<textarealayer::TextAreaLayer> getCurrent() const { return current_.lock(); }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

private:
    LayerManager* layerManager_;
    boost::weak_ptr<textarealayer::TextAreaLayer> current_;
};

} // namespace qel
