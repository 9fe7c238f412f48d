// The field view's object views: loading, the frame's units and the effect
// update.
#include "field/FieldModel.h"
#include "field/FieldView.h"

namespace lumo {

// A hit may be an empty entry for a failed type and is returned as is; a factory that makes
// nothing leaves no entry, so that type is retried on every call.
FieldObjectViewPtr FieldView::loadObjectView(nuvo::d3d::RenderDevice& device, const nuvo::util::Guid& typeId)
{
    const auto it = viewCache_.find(typeId);
    if (it != viewCache_.end())
        return it->second;
    FieldObjectViewPtr view = FieldObjectViewFactory::create(typeId);
    if (!view)
        return nullptr;
    // The empty entry stays when loading fails, so the type is not tried again.
    viewCache_[typeId] = nullptr;
    if (!view->loadResources(device, *this))
        return nullptr;
    viewCache_[typeId] = view;
    return view;
}

void FieldView::loadObjectViews(nuvo::d3d::RenderDevice& device, bool prepare)
{
    if (!model_)
        return;
    // The local copy keeps the model alive for the loop even if model_ changes.
    const boost::shared_ptr<FieldModel> model = model_;
    for (int i = 0; i < model->getObjectCount(); ++i) {
        const FieldObjectPtr object = model->getObject(i);
        if (!object)
            continue;
        const FieldObjectViewPtr view = loadObjectView(device, object->getTypeId());
        if (view && prepare)
            view->prepareObject(object, device, *this);
    }
    // Images added to the packer while views loaded are uploaded after every object has been seen.
    packSprites(device);
}

void FieldView::packSprites(nuvo::d3d::RenderDevice& device)
{
    // With no packed ids, sprites_ is left unchanged.
    if (packer_.getIdCount() == 0)
        return;
    packer_.uploadPages(device);
    packer_.resolveSubimages(sprites_);
}

void FieldView::buildObjectDrawingUnits(nuvo::d3d::RenderDevice& device)
{
    // Loading first gives objects of a newly seen type a view before units are built.
    loadObjectViews(device, false);
    if (!model_)
        return;
    const boost::shared_ptr<FieldModel> model = model_;
    for (int i = 0; i < model->getObjectCount(); ++i) {
        const FieldObjectPtr object = model->getObject(i);
        if (!object)
            continue;
        const auto it = viewCache_.find(object->getTypeId());
        if (it != viewCache_.end() && it->second)
            it->second->buildDrawingUnits(object, device, *this);
    }
}

void FieldView::updateObjectViewEffects(float dt)
{
    if (!model_)
        return;
    const boost::shared_ptr<FieldModel> model = model_;
    for (int i = 0; i < model->getObjectCount(); ++i) {
        const FieldObjectPtr object = model->getObject(i);
        if (!object)
            continue;
        // Only views already in the cache are used and nothing is loaded here, so a type first
        // seen this step gets no effect update until render loads its view.
        const auto it = viewCache_.find(object->getTypeId());
        if (it != viewCache_.end() && it->second)
            it->second->updateEffects(dt, object, *this);
    }
}

} // namespace lumo
