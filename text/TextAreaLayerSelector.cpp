/*
 * Keeps a weak link to the current text area layer, looked up by id in the layer manager, and
 * saves it as a presence byte followed by that layer's id. A load selects the saved id again, so
 * the selection comes back only if that id still names a text area layer.
 */
#include "text/TextAreaLayerSelector.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

namespace qel {

TextAreaLayerSelector::TextAreaLayerSelector(LayerManager* layerManager) : layerManager_(layerManager)
{
    select(kDefaultLayerId);
}

void TextAreaLayerSelector::select(int32_t id)
{
    current_.reset();
    // A missing layer, or a layer of another kind, leaves nothing selected.
    if (layerManager_)
        current_ = boost::dynamic_pointer_cast<textarealayer::TextAreaLayer>(layerManager_->getLayer(id));
}

std::pair<int32_t, bool> TextAreaLayerSelector::getSelectedId() const
{
    const boost::shared_ptr<textarealayer::TextAreaLayer> layer = current_.lock();
    int32_t id = 0;
    if (layer && layerManager_ && layerManager_->findLayerId(layer.get(), &id))
        return {id, true};
    return {kDefaultLayerId, false};
}

bool TextAreaLayerSelector::resetContext()
{
    select(kDefaultLayerId);
    return true;
}

void TextAreaLayerSelector::saveContext(nuvo::io::OutputStream& out)
{
    const auto [id, found] = getSelectedId();
    out.writeByte(found ? 1 : 0);
    if (found)
        nuvo::io::writeInt32(out, id);
}

bool TextAreaLayerSelector::loadContext(nuvo::io::InputStream& in)
{
    // A zero flag leaves the current selection as it is.
    if (nuvo::io::readByteChecked(in) == 0)
        return true;
    select(nuvo::io::readInt32(in));
    return true;
}

} // namespace qel
