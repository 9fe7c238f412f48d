// How one kind of field object looks: a view per type id, made by a
// process-wide factory, loaded once per field view and shared by every object
// of its type.
#pragma once

#include "field/FieldObject.h"
#include "platform/util/Guid.h"

#include <map>
#include <memory>

namespace nuvo::d3d {
class RenderDevice;
}

namespace lumo {

class FieldView;

class FieldObjectView {
public:
    virtual ~FieldObjectView() = default;
    virtual bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) = 0;
    // Views cast the object to their own model class and ignore others.
    virtual void buildDrawingUnits(const FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                                   FieldView& view) = 0;
    virtual bool prepareObject(const FieldObjectPtr& object, nuvo::d3d::RenderDevice& device, FieldView& view)
    {
        return true;
    }
    virtual void updateEffects(float dt, const FieldObjectPtr& object, FieldView& view) {}
};

using FieldObjectViewPtr = std::shared_ptr<FieldObjectView>;

class FieldObjectViewFactory {
public:
    using Creator = FieldObjectViewPtr (*)();

    // The first creator of an id stays.
    static void registerCreator(const nuvo::util::Guid& typeId, Creator creator);
    // Empty when no creator is registered for the id.
    static FieldObjectViewPtr create(const nuvo::util::Guid& typeId);

private:
    static std::map<nuvo::util::Guid, Creator>& creators();
};

} // namespace lumo
