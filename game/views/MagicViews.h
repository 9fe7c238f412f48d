// What the magic does on screen: the water stream of scrolling translucent
// boxes, the flower's petals and the flowers blooming on block tops around
// it, the rainbow arc that sweeps open and closed, and the objects the magic
// leaves behind: the thunder cloud with its strikes, the tornado's spiral
// ribbons and the magic block.
#pragma once

#include "game/views/ItemViews.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <utility>

namespace lumo {
class FieldModel;
class FieldPlain;
} // namespace lumo

namespace ro2 {

class ItemMagicWater;
class Tornado;

class ItemMagicWaterView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // The gem, the door facing the use direction and, while in use, the
    // stream.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    // One box a segment, the texture scrolling one repeat a second; falling
    // segments take their sides from the last horizontal direction.
    void drawWaterStreams(const ItemMagicWater& item, lumo::FieldView& view) const;
    void addWaterStreamBox(lumo::FieldView& view, const lumo::Box& box, const Vector3& direction,
                           const Vector3& previousDirection, float scroll) const;

private:
    MagicItemViewPart part_;
    lumo::TexturePtr texture_;
};

// An empty cell over a solid one where a flower may bloom: the middle of the
// cell's floor.
struct FlowerSpot {
    boost::shared_ptr<lumo::FieldPlain> plain;
    Vector3 point;
};

class ItemMagicFlowerView : public lumo::FieldObjectView {
public:
    static constexpr float kBloomRadius = 8.0f;

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // The gem and door; while in use a petal per frame from 0.2 to 0.8 s
    // after the use and a flower per frame during the first second.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    // A random block top strictly within the radius of the centre, or a
    // random point of that ball when the field has none (or there is no
    // field).
    static Vector3 findFlowerSpot(const Vector3& centre, float radius, const lumo::FieldModel* model,
                                  lumo::FieldView& view);

private:
    MagicItemViewPart part_;
};

class ItemMagicRainbowView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // The gem and door; while vanishing, the arc: a half circle from 45 to
    // -135 degrees drawn one degree per 1/180 s from 0.5 s on, its tail
    // erased the same way from 0.8 s on.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    // The arc's segment range (count, first) after tv seconds of vanishing.
    static std::pair<int32_t, int32_t> getSegmentRange(float tv);

private:
    MagicItemViewPart part_;
    lumo::TexturePtr texture_;
};

class CloudThunderView : public lumo::FieldObjectView {
public:
    static constexpr float kScale = 0.020833334f;

    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // The cloud half a unit towards the camera: growing while it waits,
    // darker frames while charging, fading out while leaving.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;
    // On the first step after a strike: the bolt, forty sparks and a flash.
    void updateEffects(float dt, const lumo::FieldObjectPtr& object, lumo::FieldView& view) override;

private:
    lumo::TexturePtr texture_;
};

class TornadoView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // Four ribbons, two of them a unit higher, a quarter turn apart.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

    // One ribbon turned by phaseOffset turns and raised by lift.
    void addTornadoUnit(const Tornado& tornado, lumo::FieldView& view, float phaseOffset, float lift) const;

private:
    lumo::TexturePtr texture_;
};

class MagicBlockView : public lumo::FieldObjectView {
public:
    bool loadResources(nuvo::d3d::RenderDevice& device, lumo::FieldView& view) override;
    // A textured box fading in over 0.2 s after it is placed.
    void buildDrawingUnits(const lumo::FieldObjectPtr& object, nuvo::d3d::RenderDevice& device,
                           lumo::FieldView& view) override;

private:
    lumo::TexturePtr texture_;
};

} // namespace ro2
